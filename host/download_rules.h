// The rules of episode downloads that need no network and no toolkit: the names files get,
// what an answer to a (resumed) request means, which waiting downloads start, when progress
// is worth telling, whether a file fits, and which downloads a cleanup removes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavo {

// An id as a file name part: letters, digits, '-' and '_' only, 1 to 80 of them; empty when
// the id holds anything else (nothing is mapped, so two ids never share a name).
std::string safe_id(std::string_view id);

// A known sound extension for the answer: its content type first, else the address's last
// path part; empty when neither names a sound file.
std::string episode_extension(std::string_view content_type, std::string_view url);

// "<podcast>/<episode>.<ext>" inside the episodes folder; empty when any part is unsafe.
std::string episode_path(std::string_view podcast_id, std::string_view episode_id, std::string_view ext);

// What the server answered to a request that asked from `have` bytes on (0: from the start).
struct DownloadAnswer {
  int status = 0;
  std::int64_t range_start = -1;  // the first byte of a Content-Range, -1 without one
  std::int64_t range_total = -1;  // its total, -1 without one or when it says "*"
  std::int64_t length = -1;       // Content-Length, -1 without one
  std::string content_type;
};

enum class AnswerUse {
  Append,     // the body continues the bytes kept
  Overwrite,  // the body is the whole file: the bytes kept go
  Again,      // the kept bytes no longer fit the file: drop them and ask from the start
  Refuse,     // nothing to keep: `reason` says why
};

struct AnswerChoice {
  AnswerUse use = AnswerUse::Refuse;
  std::int64_t total = -1;  // the whole file's length when known, else -1
  std::string reason;       // "status", "not-audio", "range" for a refusal
};

AnswerChoice judge_answer(std::int64_t have, const DownloadAnswer& answer);

// A download kept in part resumes (Range with If-Range) only when a validator of the file
// (an ETag, else a Last-Modified date) came with the first answer: without one a changed
// file could not be told, so it starts over.
bool may_resume(std::int64_t have, const std::string& validator);

// The queue in asking order: which waiting entries start now, so that at most `running`
// run at once, the earliest asked first.
enum class QueueState { Waiting, Running, Other };
std::vector<std::size_t> to_start(const std::vector<QueueState>& queue, std::size_t running = 2);

// Progress is told at most once a second, and only when what the page shows (whole percent,
// or tenths of a MB without a length) changed; the end is always told.
bool progress_due(std::int64_t last_told_ms, std::int64_t now_ms, std::int64_t told_bytes, std::int64_t bytes,
                  std::int64_t total);

// Whether `remaining` more bytes may be written where `free_bytes` are free, keeping a
// reserve for the rest of the system.
bool fits_on_disk(std::int64_t free_bytes, std::int64_t remaining);

// A finished download as a cleanup sees it.
struct KeptEpisode {
  std::string key;
  std::int64_t bytes = 0;
  std::int64_t done_ms = 0;    // when it finished
  std::int64_t played_ms = 0;  // when it was played; 0 for an unplayed one
};

struct CleanupChoice {
  std::vector<std::string> remove;  // in the order chosen
  bool unplayed_over_limit = false;  // still over the limit with only unplayed ones left
};

// Played ones older than `max_age_ms` (0: never by age) go; then, while the total exceeds
// `limit_bytes` (0: none), the played ones played longest ago go first. Unplayed ones are
// never chosen: the caller asks the user when the result says the limit still is not met.
CleanupChoice choose_cleanup(const std::vector<KeptEpisode>& kept, std::int64_t now_ms, std::int64_t max_age_ms,
                             std::int64_t limit_bytes);

}  // namespace kavo
