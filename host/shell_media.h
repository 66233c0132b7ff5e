// Playback in the host for the window's document: the native player and the desktop's
// media controls, reached from the page through one script message handler that takes a
// short table of named operations. Events go back to the page through the shell's
// receiver (see shell_scripts.cpp).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "address_check.h"
#include "mpris.h"
#include "native_player.h"
#include "network/episode_downloads.h"
#include "resolver.h"
#include "notices.h"

namespace kavo {

class PictureService;

class MediaBridge {
 public:
  // pictures: the window's outside pictures, handed to the desktop as files.
  MediaBridge(WebKitWebView* view, GtkWindow* window, const std::string& app_id, const PlayerSettings& settings,
              PictureService& pictures);
  ~MediaBridge();
  MediaBridge(const MediaBridge&) = delete;
  MediaBridge& operator=(const MediaBridge&) = delete;

  // One operation from the page; throws std::invalid_argument for input it refuses.
  nlohmann::json run(const std::string& op, const nlohmann::json& arg);
  // The page's language, "nl" or "en", for the status icon's words.
  const std::string& language() const { return language_; }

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

  WebKitWebView* view_;
  GtkWindow* window_;
  std::string app_id_;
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
};

}  // namespace kavo
