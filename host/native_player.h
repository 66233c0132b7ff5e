// Plays one station or episode at a time through GStreamer in the host process, and keeps
// the song on air: the titles a stream sends, and the stream's own bytes of the current
// song, so that it can be saved without re-encoding. Needs a running GLib main loop; all
// calls and all events belong to its thread.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "answer_reader.h"

namespace kavo {

// GStreamer's first start reads, or on a fresh system builds, its plug-in registry, which
// can take seconds; it runs beside the window instead of before it. Safe to call again.
void start_gstreamer();
bool gstreamer_ready();   // without waiting
void await_gstreamer();   // waits for start_gstreamer's work

// playbin's flags for sound only, with its own volume element.
inline constexpr guint kPlaybinAudioOnly = 0x02 | 0x10;

struct PlayerSettings {
  std::string proxy;       // empty: the system's
  bool strict_tls = true;  // only the desktop tests' proxy answers with its own certificate
  std::string episodes_folder;  // the one folder whose files may be played
};

// A web source (souphttpsrc) set up as the player reads the web: its proxy, certificates,
// time limit and ICY titles.
void configure_web_source(GstElement* source, const PlayerSettings& settings);

// What saving the current song did.
struct KeptSong {
  std::string path;        // empty when nothing could be saved
  bool from_start = false;  // false: the song began before the station was tuned in
  std::string error;
};

class NativePlayer {
 public:
  // type: playing, waiting, ended, error, playlist (an answer that may be one: its first
  // bytes in base64 and its content type, in place of an error), loadedmetadata, seeked,
  // time, title, kept.
  // Every event carries the serial of the load it belongs to.
  using Listener = std::function<void(const std::string& type, nlohmann::json detail)>;

  NativePlayer(PlayerSettings settings, Listener listener);
  ~NativePlayer();
  NativePlayer(const NativePlayer&) = delete;
  NativePlayer& operator=(const NativePlayer&) = delete;

  // Only http and https addresses are taken, and files inside the episodes folder (their
  // real paths compared); false for anything else.
  bool playable(const std::string& url) const;
  // An http or https address, with no white space in it.
  static bool web_address(const std::string& url);

  // start: where an episode begins (its saved place); it is prerolled there before it plays.
  bool load(const std::string& url, double serial, double start = 0);
  void play();
  void pause();
  void stop();
  void set_volume(double volume);
  void set_rate(double rate);
  void seek(double seconds);

  double volume() const { return volume_; }
  double serial() const { return serial_; }  // of the load now playing
  const std::string& url() const { return url_; }
  double position() const;  // seconds
  const std::string& title() const { return title_; }  // the song heard now
  // Saves the current song into folder as "<station> - <title>.<ext>" (a free name): all of
  // it that was received, and on until the stream names the next song.
  KeptSong keep(const std::string& folder, const std::string& station);

  struct Song;  // the bytes of the song on air; shared with the streaming threads

 private:
  struct Sound;      // what reaches the sound device

  static gboolean on_bus(GstBus*, GstMessage* message, gpointer self);
  static gboolean on_tick(gpointer self);
  static void on_element_added(GstBin*, GstBin*, GstElement* element, gpointer self);
  static void on_about_to_finish(GstElement* pipeline, gpointer self);

  void configure_source(GstElement* source) const;
  void handle(GstMessage* message);
  void prerolled();
  void emit(const std::string& type, nlohmann::json detail = nlohmann::json::object());
  void fail(const std::string& message);
  void take_title(const GstTagList* tags);
  void take_title(const std::optional<std::string>& song);
  void listen_for_sound();
  static gboolean on_listen(gpointer self);
  void stop_listening();
  void not_heard();
  void watch_for_dry();
  static gboolean on_dry_check(gpointer self);


  static void on_have_type(GstElement* typefind, guint, GstCaps* caps, gpointer);
  void note_answer(GstMessage* message);
  bool read_answer();
  void apply_rate();
  void play_if_ready();
  void restart_at(double seconds);
  void tick(bool on);
  double duration() const;

  PlayerSettings settings_;
  Listener listener_;
  GstElement* pipeline_ = nullptr;
  guint bus_watch_ = 0;
  guint tick_source_ = 0;
  double serial_ = 0;
  double volume_ = 1;
  double rate_ = 1;
  double pending_seek_ = -1;
  bool want_playing_ = false;
  bool buffering_ = false;
  bool prerolled_ = false;
  bool seeking_ = false;
  bool failed_ = false;
  bool ended_ = false;
  bool on_air_ = false;  // a live stream plays
  std::string title_;
  std::shared_ptr<Song> song_;
  std::shared_ptr<Sound> sound_;
  guint listen_source_ = 0;
  guint dry_source_ = 0;
  bool heard_ = false;    // "playing" was said for the sound heard now
  std::atomic<bool> live_{false};  // a live stream plays: its end connects it again
  // What the address answered, for telling a playlist: its content type, what GStreamer's
  // typefinding made of its bytes, and the reading of a playlist's bytes.
  std::string url_;
  bool local_source_ = false;  // the next file source is the episode's own file
  bool answered_ = false;
  std::string answer_type_;
  std::string found_type_;
  std::unique_ptr<AnswerReader> answer_reader_;
};

}  // namespace kavo
