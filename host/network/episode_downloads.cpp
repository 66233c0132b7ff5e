/*
 * Fetches podcast episodes over HTTP into one folder per podcast, and goes on with a broken
 * download from the bytes already on disk. A request from the page changes an entry in queue_, and
 * pump() starts whichever waiting entries to_start picks. Each request is a Job that travels
 * through asynchronous callbacks: on_sent judges the headers, then on_read and on_written take
 * turns until the body ends and finish renames the part. An entry's state says what the page
 * wants, its job whether a request still exists, and the two can differ while a cancelled request
 * winds down. Callbacks and retry timers need a running GLib main loop.
 */
#include "network/episode_downloads.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "download_rules.h"
#include "glib_text.h"

namespace kavo {

namespace {

using Json = nlohmann::json;

// The most that one read asks for. The next read starts only after this one is written, so a
// download holds about one chunk in memory, however long the episode.
constexpr gsize kChunk = 64 * 1024;
constexpr guint kFirstRetryS = 3;
constexpr guint kLastRetryS = 30;
constexpr char kPart[] = ".part";
constexpr char kNote[] = ".part.json";  // beside a part: the file's validator and extension

template <typename T>
struct Unref {
  void operator()(T* p) const { if (p) g_object_unref(p); }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

// Monotonic time, so setting the system clock can't upset the spacing of progress events. It is no
// date and can't be compared with a file's modification time.
std::int64_t now_ms() { return g_get_monotonic_time() / 1000; }

std::string join(const std::string& a, const std::string& b) {
  Text path(g_build_filename(a.c_str(), b.c_str(), nullptr));
  return path.get();
}

// Gives -1 when the file can't be examined; callers that want a count of bytes received clamp that
// to 0.
std::int64_t file_size(const std::string& path) {
  GStatBuf st;
  return g_stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool is_web_address(const std::string& url) {
  return (g_str_has_prefix(url.c_str(), "https://") || g_str_has_prefix(url.c_str(), "http://")) && url.size() <= 8192 &&
         url.find_first_of(" \t\r\n") == std::string::npos;
}

// Ids become folder and file names, so they are checked here before a path is built from them; a
// refused id throws.
std::string checked_id(const std::string& id) {
  std::string safe = safe_id(id);
  if (safe.empty()) throw std::invalid_argument("not a safe id");
  return safe;
}

// The finished file of an episode in its podcast's folder, whatever its extension.
std::string finished_file(const std::string& dir, const std::string& episode) {
  // Matches on the id with its dot, so episode "12" finds "12.mp3" but not "123.mp3". episode_path
  // then has to accept the extension; the "p" only fills its podcast argument. A folder that can't
  // be read counts as holding no file.
  Ref<GFile> folder(g_file_new_for_path(dir.c_str()));
  Ref<GFileEnumerator> files(g_file_enumerate_children(folder.get(), G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  if (!files) return "";
  const std::string stem = episode + ".";
  while (GFileInfo* info = g_file_enumerator_next_file(files.get(), nullptr, nullptr)) {
    const std::string name = g_file_info_get_name(info);
    g_object_unref(info);
    if (name.rfind(stem, 0) != 0) continue;
    const std::string ext = name.substr(stem.size());
    if (!episode_path("p", episode, ext).empty()) return join(dir, name);
  }
  return "";
}

std::string uri_of(const std::string& path) {
  Text uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

}  // namespace

// The one libsoup session that all requests share, with its proxy and time limit.
struct EpisodeDownloads::Session {
  Ref<SoupSession> soup;
};

// One episode in the queue. Jobs and retry timers keep plain pointers to it, so it must stay at
// its address until its job has ended and its timer is removed.
struct EpisodeDownloads::Entry {
  EpisodeDownloads* owner = nullptr;
  std::string podcast, episode, url;
  std::string state = "waiting";
  // have counts the bytes in the part file; total is the full size, or -1 while it is unknown.
  std::int64_t have = 0, total = -1;
  Job* job = nullptr;       // the request running for it
  bool dropping = false;    // cancelled: its part goes once the request has ended
  guint retry = 0;          // the timer of the next try after an interruption
  guint retries = 0;
  // Time and byte count of the last progress event, which progress_due compares with the present
  // ones.
  std::int64_t told_ms = 0, told_bytes = 0;
  // Chosen when a body starts from byte 0, and read back from the note when a part is resumed,
  // since the finished file is named with it.
  std::string ext;

  std::string dir(const std::string& root) const { return join(root, podcast); }
  std::string part(const std::string& root) const { return join(dir(root), episode + kPart); }
  std::string note(const std::string& root) const { return join(dir(root), episode + kNote); }
};

// One HTTP request with its streams. Exactly one asynchronous call is pending on it at a time: the
// raw pointer goes along as callback data, and the callback puts it back into a unique_ptr, so
// every way out frees it.
struct EpisodeDownloads::Job {
  // Becomes null when the downloads object is destroyed first; each callback tests it before
  // touching the entry.
  EpisodeDownloads* owner;
  Entry* entry;
  // Made anew for each request, because a GCancellable stays cancelled once it has been used.
  Ref<GCancellable> cancel{g_cancellable_new()};
  Ref<SoupMessage> message;
  Ref<GInputStream> in;
  Ref<GOutputStream> out;
  // The bytes being written. The asynchronous write doesn't copy them, so they must live until
  // on_written.
  GBytes* chunk = nullptr;
  bool asked_again = false;

  ~Job() {
    if (chunk) g_bytes_unref(chunk);
    // Closed without the cancellable, so that a cancelled request still closes its part properly.
    if (out) g_output_stream_close(out.get(), nullptr, nullptr);
  }
};

// The test proxy answers https with its own certificate.
static gboolean accept_any_certificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) { return TRUE; }

EpisodeDownloads::EpisodeDownloads(DownloadSettings settings, Listener listener)
    : settings_(std::move(settings)), listener_(std::move(listener)), session_(std::make_unique<Session>()) {
  if (settings_.proxy.empty()) {
    session_->soup.reset(soup_session_new());
  } else {
    Ref<GProxyResolver> resolver(g_simple_proxy_resolver_new(settings_.proxy.c_str(), nullptr));
    session_->soup.reset(soup_session_new_with_options("proxy-resolver", resolver.get(), nullptr));
  }
  // The timeout is in seconds: a connection that stalls that long ends with an error, which
  // went_wrong turns into a later retry.
  g_object_set(session_->soup.get(), "user-agent", "Kavo", "timeout", 30u, nullptr);
}

// Pending requests outlive this object. Their jobs are cut loose from it and cancelled, and their
// callbacks then only free the job. Retry timers are removed because they point at entries that
// are about to go.
EpisodeDownloads::~EpisodeDownloads() {
  for (auto& entry : queue_) {
    if (entry->retry) g_source_remove(entry->retry);
    if (!entry->job) continue;
    entry->job->owner = nullptr;
    entry->job->entry = nullptr;
    g_cancellable_cancel(entry->job->cancel.get());
  }
}

// --- what the page asks --------------------------------------------------------------------

EpisodeDownloads::Entry* EpisodeDownloads::find(const std::string& podcast, const std::string& episode) const {
  // An entry being dropped counts as gone, so pause and resume can't reach it while its request
  // ends.
  for (const auto& e : queue_)
    if (e->podcast == podcast && e->episode == episode && !e->dropping) return e.get();
  return nullptr;
}

EpisodeDownloads::Entry& EpisodeDownloads::entry_for(const std::string& podcast, const std::string& episode) {
  Entry* entry = find(checked_id(podcast), checked_id(episode));
  if (!entry) throw std::invalid_argument("no such download");
  return *entry;
}

// Answers at once with the finished file if there is one. Otherwise it queues the episode, or
// takes up the entry already there, whether paused, failed or waiting for a retry. A running
// request is left alone.
Json EpisodeDownloads::start(const std::string& podcast, const std::string& episode, const std::string& url) {
  const std::string pid = checked_id(podcast), eid = checked_id(episode);
  if (!is_web_address(url)) throw std::invalid_argument("not a web address");
  const std::string done = finished_file(join(settings_.folder, pid), eid);
  if (!done.empty()) return {{"podcast", pid}, {"episode", eid}, {"state", "done"}, {"file", uri_of(done)}, {"bytes", file_size(done)}};
  Entry* entry = find(pid, eid);
  if (!entry) {
    queue_.push_back(std::make_unique<Entry>());
    entry = queue_.back().get();
    entry->owner = this;
    entry->podcast = pid;
    entry->episode = eid;
    // Shows the page what an earlier run left on disk before any request is made; run() measures
    // it again.
    entry->have = std::max<std::int64_t>(0, file_size(entry->part(settings_.folder)));
  }
  entry->url = url;
  // Asking again cuts short the wait for a retry. The timer has to go, or it would fire later and
  // set the state back to waiting.
  if (entry->retry) g_source_remove(entry->retry);
  entry->retry = 0;
  if (entry->state != "running") {
    entry->state = "waiting";
    tell(*entry);
  }
  pump();
  // Read after pump(), so the state may already be "running".
  return {{"podcast", pid}, {"episode", eid}, {"state", entry->state}, {"have", entry->have}, {"total", entry->total}};
}

void EpisodeDownloads::pause(const std::string& podcast, const std::string& episode) {
  halt(entry_for(podcast, episode), "paused");
}

// Can come while the paused request is still ending. pump() then starts nothing for this entry, as
// its job is still set; the end of that request calls pump() again and finds it waiting.
void EpisodeDownloads::resume(const std::string& podcast, const std::string& episode) {
  Entry& entry = entry_for(podcast, episode);
  if (entry.state == "running" || entry.state == "waiting") return;
  if (entry.retry) g_source_remove(entry.retry);
  entry.retry = 0;
  entry.state = "waiting";
  tell(entry);
  pump();
}

void EpisodeDownloads::cancel(const std::string& podcast, const std::string& episode) {
  if (!find(checked_id(podcast), checked_id(episode))) {
    // A part left by an earlier run: nothing runs for it.
    Entry left;
    left.podcast = podcast;
    left.episode = episode;
    discard_part(left);
    if (listener_) listener_({{"podcast", podcast}, {"episode", episode}, {"state", "none"}});
    return;
  }
  Entry& entry = entry_for(podcast, episode);
  // The page hears "none" at once, but with a request still open the entry must outlive it, since
  // the job points to it. stop_job or went_wrong then does the drop.
  halt(entry, "none");
  entry.dropping = true;
  if (!entry.job) drop(entry);
}

// Also ends a download of the same episode that is still queued. Returns the size of the deleted
// file, or 0 when there was none, and throws if it can't be deleted.
std::int64_t EpisodeDownloads::remove_file(const std::string& podcast, const std::string& episode) {
  const std::string pid = checked_id(podcast), eid = checked_id(episode);
  if (find(pid, eid)) cancel(pid, eid);
  const std::string done = finished_file(join(settings_.folder, pid), eid);
  const std::int64_t bytes = done.empty() ? 0 : file_size(done);
  if (!done.empty() && g_remove(done.c_str()) != 0) throw std::runtime_error("could not delete the file");
  g_rmdir(join(settings_.folder, pid).c_str());  // only when empty
  if (listener_) listener_({{"podcast", pid}, {"episode", eid}, {"state", "none"}});
  return bytes;
}

// Merges two sources: files on disk, and the queue, whose entries know more than their part files
// do. A part without an entry is told as "paused" with an unknown total, so the page can offer to
// go on with it.
Json EpisodeDownloads::list() const {
  Json out = Json::array();
  Ref<GFile> root(g_file_new_for_path(settings_.folder.c_str()));
  Ref<GFileEnumerator> podcasts(g_file_enumerate_children(root.get(), G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  while (GFileInfo* pinfo = podcasts ? g_file_enumerator_next_file(podcasts.get(), nullptr, nullptr) : nullptr) {
    const std::string pid = g_file_info_get_name(pinfo);
    g_object_unref(pinfo);
    if (safe_id(pid).empty()) continue;
    const std::string dir = join(settings_.folder, pid);
    Ref<GFile> folder(g_file_new_for_path(dir.c_str()));
    Ref<GFileEnumerator> files(g_file_enumerate_children(folder.get(), "standard::name,standard::size,time::modified", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    while (GFileInfo* info = files ? g_file_enumerator_next_file(files.get(), nullptr, nullptr) : nullptr) {
      const std::string name = g_file_info_get_name(info);
      const std::int64_t bytes = g_file_info_get_size(info);
      const std::int64_t modified = static_cast<std::int64_t>(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
      g_object_unref(info);
      // Split at the first dot: "e7.part" gives the id "e7" and the rest "part".
      const std::size_t dot = name.find('.');
      if (dot == std::string::npos) continue;
      const std::string eid = name.substr(0, dot), rest = name.substr(dot + 1);
      if (find(pid, eid)) continue;  // told below with its state
      if (rest == "part") {
        out.push_back({{"podcast", pid}, {"episode", eid}, {"state", "paused"}, {"have", bytes}, {"total", -1}});
      } else if (!episode_path(pid, eid, rest).empty()) {
        // The modification time is in seconds, doneMs in milliseconds. The rename in finish()
        // keeps that time, so it marks the last write of the body.
        out.push_back({{"podcast", pid}, {"episode", eid}, {"state", "done"}, {"bytes", bytes}, {"doneMs", modified * 1000},
                       {"file", uri_of(join(dir, name))}});
      }
    }
  }
  for (const auto& e : queue_) {
    if (e->dropping) continue;
    out.push_back({{"podcast", e->podcast}, {"episode", e->episode}, {"state", e->state}, {"have", e->have}, {"total", e->total}});
  }
  return out;
}

// played maps "podcast/episode" to the time it was played in milliseconds; an episode missing
// there counts as 0. Only finished files are offered to choose_cleanup, and the keys it returns
// are split at the slash again for remove_file.
Json EpisodeDownloads::cleanup(const Json& played, std::int64_t now, std::int64_t max_age_ms, std::int64_t limit_bytes) {
  std::vector<KeptEpisode> kept;
  for (const Json& item : list()) {
    if (item.at("state") != "done") continue;
    const std::string key = item.at("podcast").get<std::string>() + "/" + item.at("episode").get<std::string>();
    std::int64_t played_ms = 0;
    if (played.is_object() && played.contains(key) && played.at(key).is_number()) played_ms = played.at(key).get<std::int64_t>();
    kept.push_back({key, item.at("bytes").get<std::int64_t>(), item.at("doneMs").get<std::int64_t>(), played_ms});
  }
  const CleanupChoice choice = choose_cleanup(kept, now, max_age_ms, limit_bytes);
  for (const std::string& key : choice.remove) {
    const std::size_t slash = key.find('/');
    remove_file(key.substr(0, slash), key.substr(slash + 1));
  }
  return {{"removed", choice.remove}, {"unplayedOverLimit", choice.unplayed_over_limit}};
}

// --- the queue -------------------------------------------------------------------------------

void EpisodeDownloads::pump() {
  // The job is looked at before the state: a paused entry whose request hasn't ended yet still
  // counts as running, so it can't get a second request writing to the same part.
  std::vector<QueueState> states;
  for (const auto& e : queue_)
    states.push_back(e->job ? QueueState::Running : e->state == "waiting" ? QueueState::Waiting : QueueState::Other);
  for (std::size_t i : to_start(states)) run(*queue_[i]);
}

// Stops the request of an entry; its part stays, and the request's end lets the next start.
void EpisodeDownloads::halt(Entry& entry, const char* state) {
  if (entry.retry) g_source_remove(entry.retry);
  entry.retry = 0;
  entry.state = state;
  if (entry.job) g_cancellable_cancel(entry.job->cancel.get());
  // For "none" the event carries only the ids and the state, as the byte counts no longer mean
  // anything.
  if (std::string(state) != "none") tell(entry);
  else if (listener_) listener_({{"podcast", entry.podcast}, {"episode", entry.episode}, {"state", "none"}});
}

void EpisodeDownloads::tell(const Entry& entry, const std::string& error) {
  if (!listener_) return;
  Json detail = {{"podcast", entry.podcast}, {"episode", entry.episode}, {"state", entry.state}, {"have", entry.have}, {"total", entry.total}};
  if (!error.empty()) detail["error"] = error;
  listener_(detail);
}

// Starts the request for one entry, resuming its part where may_resume allows it. Only pump()
// calls this, for entries without a job.
void EpisodeDownloads::run(Entry& entry) {
  const std::string root = settings_.folder;
  g_mkdir_with_parents(entry.dir(root).c_str(), 0700);
  // The file itself is measured rather than trusting the counter: a write that failed halfway may
  // have added bytes that on_written never counted.
  entry.have = std::max<std::int64_t>(0, file_size(entry.part(root)));
  std::string validator;
  gchar* note = nullptr;
  if (g_file_get_contents(entry.note(root).c_str(), &note, nullptr, nullptr)) {
    // Parsing without exceptions: a damaged note gives a value that is no object, and so no
    // validator.
    const Json saved = Json::parse(note, nullptr, false);
    if (saved.is_object() && saved.value("validator", Json()).is_string()) validator = saved.at("validator");
    if (saved.is_object() && saved.value("ext", Json()).is_string()) entry.ext = saved.at("ext");
  }
  g_free(note);
  if (!may_resume(entry.have, validator)) entry.have = 0;

  auto job = std::make_unique<Job>();
  job->owner = this;
  job->entry = &entry;
  job->message.reset(soup_message_new("GET", entry.url.c_str()));
  if (!job->message) return failed(entry, "status");
  SoupMessageHeaders* headers = soup_message_get_request_headers(job->message.get());
  if (entry.have > 0) {
    // With 1000 bytes on disk this asks for "bytes=1000-". If-Range makes the server send the
    // whole file instead when it has changed, so that old and new bytes are never joined.
    soup_message_headers_set_range(headers, entry.have, -1);
    soup_message_headers_replace(headers, "If-Range", validator.c_str());
  }
  if (!settings_.strict_tls) g_signal_connect(job->message.get(), "accept-certificate", G_CALLBACK(accept_any_certificate), nullptr);
  entry.state = "running";
  // Set before tell(), so that the entry already counts as running if the listener calls back in.
  entry.job = job.get();
  tell(entry);
  entry.told_ms = now_ms();
  entry.told_bytes = entry.have;
  Job* raw = job.release();  // owned by the request's callbacks from here on
  soup_session_send_async(session_->soup.get(), raw->message.get(), G_PRIORITY_LOW, raw->cancel.get(), on_sent, raw);
}

// --- one request ----------------------------------------------------------------------------

// The part and its note go, and the entry with them.
void EpisodeDownloads::drop(Entry& entry) {
  // The reference is dead after the erase; callers must not touch the entry again.
  discard_part(entry);
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const auto& e) { return e.get() == &entry; }), queue_.end());
}

void EpisodeDownloads::discard_part(Entry& entry) {
  g_remove(entry.part(settings_.folder).c_str());
  g_remove(entry.note(settings_.folder).c_str());
  entry.have = 0;
}

// A request is over: a cancelled or finished entry leaves the queue, and the next may start.
void EpisodeDownloads::stop_job(std::unique_ptr<Job> job) {
  // The entry is fetched first, then the job is destroyed, which closes the part before drop()
  // deletes it. An entry in another state, such as paused or retrying, stays in the queue.
  Entry* entry = job->entry;
  job.reset();
  entry->job = nullptr;
  if (entry->dropping) drop(*entry);
  else if (entry->state == "done") queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const auto& e) { return e.get() == entry; }), queue_.end());
  pump();
}

// Network gone, the server gone or a body cut off: the part stays and a later try goes on.
void EpisodeDownloads::interrupted(Entry& entry) {
  // The wait doubles and is then capped: 3, 6, 12, 24 and from then on 30 seconds. Bounding the
  // shift also keeps it from overflowing after many tries.
  const guint delay = std::min(kLastRetryS, kFirstRetryS << std::min(entry.retries, 4u));
  entry.retries++;
  entry.state = "retrying";
  entry.retry = g_timeout_add_seconds(delay, on_retry, &entry);
  tell(entry);
}

// The id is cleared because returning G_SOURCE_REMOVE ends the timer; a stale id would later be
// handed to g_source_remove.
gboolean EpisodeDownloads::on_retry(gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  entry->retry = 0;
  entry->state = "waiting";
  entry->owner->pump();
  return G_SOURCE_REMOVE;
}

// Unlike an interruption, this deletes the part and sets no timer: the episode waits until the
// page starts or resumes it, and then begins at byte 0.
void EpisodeDownloads::failed(Entry& entry, const std::string& reason) {
  discard_part(entry);
  entry.state = "failed";
  tell(entry, reason);
}

// Ends a request that went wrong: cancelled by the page, else interrupted, else failed.
void EpisodeDownloads::went_wrong(std::unique_ptr<Job> job, GError* error) {
  // The entry belongs to the queue, so the reference outlives the job. The error stays the
  // caller's to free.
  Entry& entry = *job->entry;
  // A pause can arrive just as the network fails. The state then no longer says "running", and the
  // page's wish wins over a retry.
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || entry.state != "running";
  const bool no_space = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE);
  job.reset();  // the part is closed before it is judged
  if (cancelled) {
  } else if (no_space) {
    failed(entry, "disk-full");
  } else {
    interrupted(entry);
  }
  entry.job = nullptr;
  if (entry.dropping) drop(entry);
  pump();
}

// The headers are in, or the request failed. The body is read only if answered() accepts the head;
// otherwise answered() has already set the state and stop_job clears up.
void EpisodeDownloads::on_sent(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  EpisodeDownloads* self = job->owner;
  if (!self) return;
  GError* error = nullptr;
  job->in.reset(soup_session_send_finish(self->session_->soup.get(), result, &error));
  if (!job->in) {
    self->went_wrong(std::move(job), error);
    g_clear_error(&error);
    return;
  }
  // Paused or cancelled after the headers came but before this callback ran.
  if (job->entry->state != "running") return self->stop_job(std::move(job));
  if (self->answered(*job)) self->read_more(std::move(job));
  else self->stop_job(std::move(job));
}

// Reads the answer's head; true when its body is to be written.
bool EpisodeDownloads::answered(Job& job) {
  Entry& entry = *job.entry;
  SoupMessage* message = job.message.get();
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  DownloadAnswer answer;
  answer.status = static_cast<int>(soup_message_get_status(message));
  goffset start = -1, end = -1, total = -1;
  // Without a Content-Range header the answer keeps its defaults, and judge_answer decides from
  // the status and the rest.
  if (soup_message_headers_get_content_range(headers, &start, &end, &total)) {
    answer.range_start = start;
    answer.range_total = total;
  }
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    answer.length = soup_message_headers_get_content_length(headers);
  const char* type = soup_message_headers_get_content_type(headers, nullptr);
  answer.content_type = type ? type : "";
  const AnswerChoice choice = judge_answer(entry.have, answer);
  if (choice.use == AnswerUse::Refuse) {
    failed(entry, choice.reason);
    return false;
  }
  // The part can't be used with this answer. It is deleted and the entry set to waiting, so the
  // pump() in stop_job can ask again, now without a range.
  if (choice.use == AnswerUse::Again) {
    discard_part(entry);
    entry.state = "waiting";
    return false;
  }
  entry.total = choice.total;
  const std::string root = settings_.folder;
  Ref<GFile> part(g_file_new_for_path(entry.part(root).c_str()));
  GError* error = nullptr;
  // The body starts at byte 0, either on a first try or because the server didn't honour the
  // range. The note is written before the body, so that a download cut off midway can be resumed.
  if (choice.use == AnswerUse::Overwrite) {
    entry.have = 0;
    entry.ext = episode_extension(answer.content_type, entry.url);
    // The ETag is preferred, with Last-Modified in its place if there is none; it goes back to the
    // server as If-Range.
    const char* etag = soup_message_headers_get_one(headers, "ETag");
    const char* modified = soup_message_headers_get_one(headers, "Last-Modified");
    const Json note = {{"validator", etag ? etag : modified ? modified : ""}, {"ext", entry.ext}};
    const std::string text = note.dump();
    g_file_set_contents(entry.note(root).c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
    job.out.reset(G_OUTPUT_STREAM(g_file_replace(part.get(), nullptr, FALSE, G_FILE_CREATE_PRIVATE, nullptr, &error)));
  } else {
    job.out.reset(G_OUTPUT_STREAM(g_file_append_to(part.get(), G_FILE_CREATE_PRIVATE, nullptr, &error)));
  }
  const bool no_space = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE);
  g_clear_error(&error);
  if (!job.out) {
    failed(entry, no_space ? "disk-full" : "write");
    return false;
  }
  Ref<GFile> dir(g_file_new_for_path(entry.dir(root).c_str()));
  Ref<GFileInfo> fs(g_file_query_filesystem_info(dir.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE, nullptr, nullptr));
  const std::int64_t free_bytes =
      fs && g_file_info_has_attribute(fs.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE)
          ? static_cast<std::int64_t>(g_file_info_get_attribute_uint64(fs.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE))
          : -1;
  // Only what is still to come has to fit: with 80 MB in total and 30 MB on disk, 50 MB. Either
  // figure is -1 when unknown.
  if (!fits_on_disk(free_bytes, entry.total < 0 ? -1 : entry.total - entry.have)) {
    // The stream goes first, so that closing it can't bring the part back after failed() has
    // deleted it.
    job.out.reset();
    failed(entry, "disk-full");
    return false;
  }
  tell(entry);
  return true;
}

void EpisodeDownloads::read_more(std::unique_ptr<Job> job) {
  Job* raw = job.release();
  g_input_stream_read_bytes_async(raw->in.get(), kChunk, G_PRIORITY_LOW, raw->cancel.get(), on_read, raw);
}

void EpisodeDownloads::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  EpisodeDownloads* self = job->owner;
  // Without an owner the job is simply freed on return. Otherwise no bytes means an error, which
  // is different from the empty block that marks the end of the body.
  if (!self || !bytes) {
    if (self) self->went_wrong(std::move(job), error);
    if (bytes) g_bytes_unref(bytes);
    g_clear_error(&error);
    return;
  }
  if (job->entry->state != "running") {
    g_bytes_unref(bytes);
    return self->stop_job(std::move(job));
  }
  if (g_bytes_get_size(bytes) == 0) {
    g_bytes_unref(bytes);
    return self->finish(std::move(job));
  }
  // The previous chunk has been written by now, as reads and writes strictly alternate.
  if (job->chunk) g_bytes_unref(job->chunk);
  job->chunk = bytes;
  self->largest_chunk_ = std::max(self->largest_chunk_, g_bytes_get_size(bytes));
  Job* raw = job.release();
  gsize size = 0;
  const void* at = g_bytes_get_data(raw->chunk, &size);
  g_output_stream_write_all_async(raw->out.get(), at, size, G_PRIORITY_LOW, raw->cancel.get(), on_written, raw);
}

void EpisodeDownloads::on_written(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  GError* error = nullptr;
  gsize written = 0;
  const bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, &written, &error);
  EpisodeDownloads* self = job->owner;
  if (!self || !ok) {
    if (self) self->went_wrong(std::move(job), error);
    g_clear_error(&error);
    return;
  }
  Entry& entry = *job->entry;
  // Counted only once written, so have never runs ahead of the part.
  entry.have += static_cast<std::int64_t>(written);
  // Progress was made, so the next interruption waits 3 seconds again.
  entry.retries = 0;
  const std::int64_t now = now_ms();
  if (progress_due(entry.told_ms, now, entry.told_bytes, entry.have, entry.total)) {
    entry.told_ms = now;
    entry.told_bytes = entry.have;
    self->tell(entry);
  }
  self->read_more(std::move(job));
}

// The body ended: complete when its length is the one announced, else cut off.
void EpisodeDownloads::finish(std::unique_ptr<Job> job) {
  Entry& entry = *job->entry;
  GError* error = nullptr;
  // Closed explicitly, because a failed write may only show up here; the rename below must not
  // happen after one.
  const bool closed = g_output_stream_close(job->out.get(), nullptr, &error);
  job->out.reset();
  if (!closed) {
    const bool no_space = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE);
    g_clear_error(&error);
    if (no_space) failed(entry, "disk-full");
    else interrupted(entry);
    return stop_job(std::move(job));
  }
  // If 80 bytes were announced and 50 came, the part stays and a retry asks for the rest. With an
  // unknown total the end of the body is taken as complete.
  if (entry.total >= 0 && entry.have != entry.total) {
    interrupted(entry);
    return stop_job(std::move(job));
  }
  const std::string root = settings_.folder;
  const std::string name = episode_path(entry.podcast, entry.episode, entry.ext.empty() ? "audio" : entry.ext);
  const std::string path = join(root, name);
  // The finished name appears only through this rename, so finished_file() and list() don't take a
  // half-written body for a finished episode.
  if (name.empty() || g_rename(entry.part(root).c_str(), path.c_str()) != 0) {
    failed(entry, "write");
    return stop_job(std::move(job));
  }
  g_remove(entry.note(root).c_str());
  entry.state = "done";
  // Sent directly rather than through tell(), to add the file's address and size. have also stands
  // in for total, which may still be -1.
  if (listener_)
    listener_({{"podcast", entry.podcast}, {"episode", entry.episode}, {"state", "done"}, {"file", uri_of(path)},
               {"bytes", file_size(path)}, {"have", entry.have}, {"total", entry.have}});
  // Removes the entry, as its state is "done", and lets the next one start.
  stop_job(std::move(job));
}

}  // namespace kavo
