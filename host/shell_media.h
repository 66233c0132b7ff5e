// Playback in the host for the window's document: the native player and the desktop's
// media controls, reached from the page through one script message handler that takes a
// short table of named operations. Events go back to the page through the shell's
// receiver (see shell_scripts.cpp). It lives as long as the program: a web view is attached
// while the window is there, and playback may go on between windows.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "address_check.h"
#include "media/host_playback.h"
#include "mpris.h"
#include "native_player.h"
#include "network/episode_downloads.h"
#include "resolver.h"
#include "notices.h"

namespace kavo {

class PictureService;

// What the page asked the host to say in its own words (in the page's language).
struct PlayOnWords {
  std::string reason;       // why the machine should not suspend now
  std::string not_shown;    // the window could not be shown again; the sound plays on
};

class MediaBridge {
 public:
  struct Hooks {
    std::function<void()> raise;  // shows the window, a new one when it is gone
    std::function<void(const std::string& status)> status_changed;  // Playing, Paused or Stopped
    std::function<void()> item_changed;  // what plays, its song or its state
  };

  // pictures: the window's outside pictures, handed to the desktop as files.
  MediaBridge(const std::string& app_id, const PlayerSettings& settings, PictureService& pictures, Hooks hooks);
  ~MediaBridge();
  MediaBridge(const MediaBridge&) = delete;
  MediaBridge& operator=(const MediaBridge&) = delete;

  // The window's web view: its page drives playback until detach. After detach nothing
  // reaches the view; what plays goes on, for the next page to adopt.
  void attach(WebKitWebView* view, GtkWindow* window);
  void detach();

  // One operation from the page; throws std::invalid_argument for input it refuses.
  nlohmann::json run(const std::string& op, const nlohmann::json& arg);
  // The page's language, "nl" or "en", for the status icon's words.
  const std::string& language() const { return language_; }

  bool play_on() const { return play_on_; }  // the page's setting, as last told
  const PlayOnWords& words() const { return words_; }
  const std::string& status() const { return mpris_.status(); }
  std::string item_name() const;                      // the station or episode playing
  const std::string& song() const { return player_.title(); }  // the song on air
  // A command as the desktop's media controls give it (play, pause, playpause, next, ...):
  // the page's while a page drives playback, else the host's own.
  void act(const std::string& action, double value = 0);
  // Says on the desktop that a new window could not be shown, while the sound goes on.
  void tell_not_shown();

  // What plays on while the window is closed.
  HostPlayback& host_playback() { return host_playback_; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
  static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  void send(const std::string& type, const nlohmann::json& detail);
  void player_event(const std::string& type, nlohmann::json detail);
  void show_track();
  std::string art_address(const std::string& page_art);
  std::string cached_asset(const std::string& path);
  std::string picture_art(const std::string& address);
  std::string picture_file(const std::string& address, const AppAnswer& picture);
  void tune(double volume);
  void end_tune();
  static gboolean on_tune_bus(GstBus*, GstMessage* message, gpointer self);
  nlohmann::json keep(const std::string& station);
  void start_check(const nlohmann::json& arg, JSCContext* context, WebKitScriptMessageReply* reply);
  void end_checks();
  nlohmann::json adopt();

  WebKitWebView* view_ = nullptr;
  std::string app_id_;
  Hooks hooks_;
  bool play_on_ = false;
  PlayOnWords words_;
  bool kept_ = false;  // playback went on past a window: the next page adopts it
  gulong message_handler_ = 0, load_handler_ = 0;
  std::string episodes_;  // the folder downloaded episodes live in
  PlayerSettings settings_;
  NativePlayer player_;
  Mpris mpris_;
  Notices notices_;
  EpisodeDownloads downloads_;
  MprisTrack page_track_;  // what the page says plays; the song title goes on top
  GstElement* tune_ = nullptr;  // the start-up tune, apart from the player and its controls
  guint tune_watch_ = 0;
  bool tune_played_ = false;  // once per document: a late volume change never starts it again
  std::string language_ = "nl";
  PictureService& pictures_;
  std::string art_wanted_;  // the outside picture of the track, while it is being fetched
  std::string art_file_;    // the file the desktop was last handed
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for answers that come after the end
  // Addresses being checked, each answered when its check is done.
  struct PendingCheck {
    std::unique_ptr<AddressCheck> check;
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;  // the asking document's, which the answer is made in
  };
  std::map<unsigned, PendingCheck> checks_;
  unsigned next_check_ = 0;
  // Last, so it ends before the player and controls it drives.
  HostPlayback host_playback_;
};

}  // namespace kavo
