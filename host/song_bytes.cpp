/*
 * Files the stream's bytes under the titles that begin announces, so that keep can write a song
 * out later. take adds to the newest part and to the files still open on it; one lock covers all
 * three.
 */
#include "song_bytes.h"

namespace kavo {

void SongBytes::take(std::string_view bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  if (parts_.empty() || parts_.back().title.empty()) return;
  for (const auto& file : files_) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  parts_.back().bytes.append(bytes);
  held_ += bytes.size();
  trim();
}

// Older songs go first; a song longer than the limit loses its start.
void SongBytes::trim() {
  while (held_ > limit_ && parts_.size() > 1) {
    held_ -= parts_.front().bytes.size();
    parts_.pop_front();
  }
  if (held_ > limit_) {
    held_ = 0;
    parts_.back().bytes.clear();
    parts_.back().start_heard = false;
  }
}

// A new title, or the station saying none is on, ends the song before it.
void SongBytes::begin(const std::string& title) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!parts_.empty() && parts_.back().title == title) return;
  finish();
  // The first part has none before it, so its start counts as not heard.
  parts_.push_back({title, std::string(), !parts_.empty()});
  while (parts_.size() > kSongsHeld) {
    held_ -= parts_.front().bytes.size();
    parts_.pop_front();
  }
}

void SongBytes::finish() { files_.clear(); }

bool SongBytes::keep(const std::string& title, std::FILE* into, bool& from_start) {
  // Takes ownership at once, so the file is closed on each failing return too.
  std::unique_ptr<std::FILE, FileCloser> owned(into);
  std::lock_guard<std::mutex> hold(lock_);
  if (title.empty()) return false;
  for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) {
    if (part->title != title) continue;
    from_start = part->start_heard;
    std::fwrite(part->bytes.data(), 1, part->bytes.size(), owned.get());
    // Only the newest part still grows, so its file stays open for take until finish.
    if (part == parts_.rbegin()) files_.push_back(std::move(owned));
    return true;
  }
  return false;
}

}  // namespace kavo
