// The stream's own bytes of the last few songs, each under its title, so that the song the
// listener hears can be saved without re-encoding. The bytes arrive ahead of what is heard
// (a server sends seconds at once, an HLS player fetches segments ahead), so the song heard
// may be an older one than the song arriving. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kavo {

// A song longer than this in bytes (about nine minutes at 128 kbit/s) is no longer kept
// whole in memory; it then loses its start.
inline constexpr std::size_t kSongBytesLimit = 8u << 20;
inline constexpr std::size_t kSongsHeld = 4;

class SongBytes {
 public:
  explicit SongBytes(std::size_t limit = kSongBytesLimit) : limit_(limit) {}

  // Bytes of the stream, in order; those before the first title belong to no song.
  void take(std::string_view bytes);
  // The stream names the song that begins here; an empty title says none is on air.
  void begin(const std::string& title);
  // Writes the song titled `title` into `into` (taking it over): every byte of it that is
  // held and, while it still arrives, the rest until it ends. from_start tells whether the
  // file begins where the song began. False when that song is not held.
  bool keep(const std::string& title, std::FILE* into, bool& from_start);

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  struct Part {
    std::string title;
    std::string bytes;
    bool start_heard;  // false for the song that was on when the stream was tuned in
  };

  void trim();
  void finish();

  std::size_t limit_;
  std::mutex lock_;
  std::deque<Part> parts_;  // oldest first; the last one is still arriving
  std::size_t held_ = 0;    // bytes in parts_
  std::vector<std::unique_ptr<std::FILE, FileCloser>> files_;  // the last part goes on into each
};

}  // namespace kavo
