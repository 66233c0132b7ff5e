/*
 * Decides the steps of keeping episodes as files from plain values alone, without touching disk,
 * network or clock. The caller hands in sizes, times, states and an answer's fields, and carries
 * out the choice that comes back. Files are named from checked ids and a known extension; answers
 * are judged against the bytes already kept. A negative length, total or free space counts as
 * unknown.
 */
#include "download_rules.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kavo {

namespace {

constexpr std::size_t kIdMax = 80;
constexpr std::int64_t kProgressGapMs = 1000;
constexpr std::int64_t kTenthMb = 100000;
constexpr std::int64_t kDiskReserve = 64LL * 1024 * 1024;

// The sound files an episode may be kept as, by content type.
const std::pair<const char*, const char*> kTypes[] = {
    {"audio/mpeg", "mp3"}, {"audio/mp3", "mp3"},     {"audio/x-mpeg", "mp3"}, {"audio/mp4", "m4a"},
    {"audio/x-m4a", "m4a"}, {"audio/m4a", "m4a"},    {"audio/aac", "aac"},    {"audio/aacp", "aac"},
    {"audio/ogg", "ogg"},   {"application/ogg", "ogg"}, {"audio/opus", "opus"}, {"audio/flac", "flac"},
    {"audio/x-flac", "flac"}, {"audio/wav", "wav"},  {"audio/x-wav", "wav"},  {"video/mp4", "mp4"},
    {"audio/x-m4b", "m4b"},
};
const char* const kExtensions[] = {"mp3", "m4a", "m4b", "aac", "ogg", "oga", "opus", "flac", "wav", "mp4"};
// The last resort for a sound whose type and address say nothing: the player finds out.
constexpr char kUnknownSound[] = "audio";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Parameters are dropped: " Audio/MPEG; x=1" gives "audio/mpeg". Text of blanks alone becomes
// empty, as the first erase then takes everything.
std::string media_type(std::string_view content_type) {
  std::string type = lower(content_type.substr(0, content_type.find(';')));
  type.erase(0, type.find_first_not_of(" \t"));
  type.erase(type.find_last_not_of(" \t") + 1);
  return type;
}

bool is_page(const std::string& type) {
  return type == "text/html" || type == "application/xhtml+xml";
}

// The query and fragment go first, so a dot in them does not count: "/a/show.MP3?v=1.2" gives
// "mp3". An ending outside kExtensions gives an empty string.
std::string extension_of_address(std::string_view url) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string ext = lower(path.substr(dot + 1));
  for (const char* known : kExtensions)
    if (ext == known) return ext;
  return "";
}

// Whole percents when the total is known, else tenths of a megabyte: 250000 bytes are step 25 of a
// total of 1000000, and step 2 without one.
std::int64_t shown_step(std::int64_t bytes, std::int64_t total) {
  return total > 0 ? bytes * 100 / total : bytes / kTenthMb;
}

}  // namespace

// Neither slash nor dot gets through, so an id stays a single path component. An overlong id is
// refused rather than cut, since cutting could make two ids alike.
std::string safe_id(std::string_view id) {
  if (id.empty() || id.size() > kIdMax) return "";
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return "";
  return std::string(id);
}

// A known content type wins over the address: "audio/mpeg" for "/a.ogg" gives "mp3".
std::string episode_extension(std::string_view content_type, std::string_view url) {
  const std::string type = media_type(content_type);
  for (const auto& known : kTypes)
    if (type == known.first) return known.second;
  const std::string from_address = extension_of_address(url);
  return from_address.empty() ? kUnknownSound : from_address;
}

// Empty when either id or the extension is refused, so the caller must check before using it. The
// extension must match exactly, in lower case.
std::string episode_path(std::string_view podcast_id, std::string_view episode_id, std::string_view ext) {
  const std::string pid = safe_id(podcast_id), eid = safe_id(episode_id);
  bool known = ext == kUnknownSound;
  for (const char* k : kExtensions) known = known || ext == k;
  if (pid.empty() || eid.empty() || !known) return "";
  return pid + "/" + eid + "." + std::string(ext);
}

AnswerChoice judge_answer(std::int64_t have, const DownloadAnswer& a) {
  // A 416 matters only with bytes kept: the range asked for does not fit the file, so the download
  // begins again. With nothing kept it is a refusal like other statuses.
  if (a.status != 200 && a.status != 206 && !(a.status == 416 && have > 0)) return {AnswerUse::Refuse, -1, "status"};
  if (a.status == 416) return {AnswerUse::Again, -1, ""};
  // Comes before the 200 case, or a web page sent with a good status would be stored as the
  // episode.
  if (is_page(media_type(a.content_type))) return {AnswerUse::Refuse, -1, "not-audio"};
  // A 200 brings the whole file, even when a part was asked for, so appending it would double the
  // beginning.
  if (a.status == 200) return {AnswerUse::Overwrite, a.length, ""};
  // A part of the file: it must begin where the kept bytes end.
  if (a.range_start < 0) return {AnswerUse::Refuse, -1, "range"};
  std::int64_t total = a.range_total;
  // Without a stated total the part is taken to run to the end: start 1000 and length 500 make
  // 1500.
  if (total < 0 && a.length >= 0) total = a.range_start + a.length;
  // Another start would leave a gap or an overlap, and a total below the kept bytes cannot belong
  // to the same file.
  if (a.range_start != have || (total >= 0 && total < have)) return {AnswerUse::Again, -1, ""};
  return {have == 0 ? AnswerUse::Overwrite : AnswerUse::Append, total, ""};
}

// Without a validator nothing can show that the kept bytes and the rest come from the same file.
bool may_resume(std::int64_t have, const std::string& validator) {
  return have > 0 && !validator.empty();
}

// Running downloads take their places first, then waiting ones in queue order: with running 2 and
// the states Running, Waiting, Waiting, only index 1 starts.
std::vector<std::size_t> to_start(const std::vector<QueueState>& queue, std::size_t running) {
  std::size_t busy = static_cast<std::size_t>(std::count(queue.begin(), queue.end(), QueueState::Running));
  std::vector<std::size_t> start;
  for (std::size_t i = 0; i < queue.size() && busy < running; ++i) {
    if (queue[i] != QueueState::Waiting) continue;
    start.push_back(i);
    ++busy;
  }
  return start;
}

bool progress_due(std::int64_t last_told_ms, std::int64_t now_ms, std::int64_t told_bytes, std::int64_t bytes,
                  std::int64_t total) {
  // The end is told even within the gap, so the last step is not lost.
  if (total > 0 && bytes >= total) return true;
  if (now_ms - last_told_ms < kProgressGapMs) return false;
  // Time alone is not enough: going from 40.2 to 40.9 percent tells nothing new.
  return shown_step(bytes, total) != shown_step(told_bytes, total);
}

bool fits_on_disk(std::int64_t free_bytes, std::int64_t remaining) {
  if (free_bytes < 0 || remaining < 0) return true;  // unknown: the writes will tell
  return free_bytes - remaining >= kDiskReserve;
}

// Only played episodes can be removed, the longest ago played first; zero for the age or the limit
// turns that rule off.
CleanupChoice choose_cleanup(const std::vector<KeptEpisode>& kept, std::int64_t now_ms, std::int64_t max_age_ms,
                             std::int64_t limit_bytes) {
  std::vector<const KeptEpisode*> played;
  std::int64_t total = 0;
  for (const KeptEpisode& k : kept) {
    total += k.bytes;
    if (k.played_ms > 0) played.push_back(&k);
  }
  std::stable_sort(played.begin(), played.end(),
                   [](const KeptEpisode* a, const KeptEpisode* b) { return a->played_ms < b->played_ms; });
  CleanupChoice choice;
  for (const KeptEpisode* k : played) {
    const bool too_old = max_age_ms > 0 && now_ms - k->played_ms >= max_age_ms;
    const bool over = limit_bytes > 0 && total > limit_bytes;
    if (!too_old && !over) continue;
    choice.remove.push_back(k->key);
    // Each removal counts at once, so no more go than needed: with a limit of 100 and a total of
    // 120, removing 30 leaves 90, and the next stays unless too old.
    total -= k->bytes;
  }
  // Still over here means that removing every played episode was not enough.
  choice.unplayed_over_limit = limit_bytes > 0 && total > limit_bytes;
  return choice;
}

}  // namespace kavo
