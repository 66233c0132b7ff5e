// Episode downloads over HTTP (libsoup), into <folder>/<podcast id>/<episode id>.<ext>
// through a ".part" file renamed when its length is complete. A download cut off continues
// with Range and If-Range; a server that ignores the range sends the whole file again. At
// most two run at once, the rest wait in the order asked. Needs a running GLib main loop;
// all calls and all events belong to its thread.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavo {

struct DownloadSettings {
  std::string folder;      // the episodes folder
  std::string proxy;       // empty: the system's
  bool strict_tls = true;  // only the desktop tests' proxy answers with its own certificate
};

class EpisodeDownloads {
 public:
  // One download's state: {podcast, episode, state, have, total, error?, file?, bytes?};
  // state is one of waiting, running, paused, retrying, failed, done, none.
  using Listener = std::function<void(const nlohmann::json& detail)>;

  EpisodeDownloads(DownloadSettings settings, Listener listener);
  ~EpisodeDownloads();
  EpisodeDownloads(const EpisodeDownloads&) = delete;
  EpisodeDownloads& operator=(const EpisodeDownloads&) = delete;

  // Each throws std::invalid_argument for ids that make no safe name or an address that is
  // no web address.
  nlohmann::json start(const std::string& podcast, const std::string& episode, const std::string& url);
  void pause(const std::string& podcast, const std::string& episode);
  void resume(const std::string& podcast, const std::string& episode);
  void cancel(const std::string& podcast, const std::string& episode);
  std::int64_t remove_file(const std::string& podcast, const std::string& episode);  // the bytes freed
  // Every download asked for this run and every file in the folder, finished or in part.
  nlohmann::json list() const;
  // played: {"<podcast>/<episode>": ms played at}; removes what choose_cleanup picks.
  nlohmann::json cleanup(const nlohmann::json& played, std::int64_t now_ms, std::int64_t max_age_ms,
                         std::int64_t limit_bytes);

  const std::string& folder() const { return settings_.folder; }
  // The most bytes of a body any download held at once: each goes to disk before the next
  // is read, so a file of any size costs this much.
  std::size_t largest_chunk() const { return largest_chunk_; }

  struct Entry;
  struct Job;

 private:
  Entry* find(const std::string& podcast, const std::string& episode) const;
  Entry& entry_for(const std::string& podcast, const std::string& episode);
  void pump();
  void run(Entry& entry);
  void halt(Entry& entry, const char* state);
  void tell(const Entry& entry, const std::string& error = "");
  void drop(Entry& entry);
  void discard_part(Entry& entry);
  void stop_job(std::unique_ptr<Job> job);
  void went_wrong(std::unique_ptr<Job> job, GError* error);
  bool answered(Job& job);
  void read_more(std::unique_ptr<Job> job);
  void finish(std::unique_ptr<Job> job);
  void interrupted(Entry& entry);
  void failed(Entry& entry, const std::string& reason);
  static void on_sent(GObject* source, GAsyncResult* result, gpointer data);
  static void on_read(GObject* source, GAsyncResult* result, gpointer data);
  static void on_written(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean on_retry(gpointer data);

  DownloadSettings settings_;
  Listener listener_;
  struct Session;
  std::unique_ptr<Session> session_;
  std::vector<std::unique_ptr<Entry>> queue_;  // in asking order
  std::size_t largest_chunk_ = 0;
};

}  // namespace kavo
