// The desktop notification of a new song, through GIO: the song as its title, the station
// as its body and the station's picture as its icon. Each one replaces the one before, and
// activating it raises the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "notice_gate.h"

namespace kavo {

struct SongNotice {
  std::string title;
  std::string station;
  std::string picture;  // http(s) address, or empty
};

class SongNotices {
 public:
  SongNotices(WebKitWebView* view, GtkWindow* window, const std::string& app_id);
  ~SongNotices();
  SongNotices(const SongNotices&) = delete;
  SongNotices& operator=(const SongNotices&) = delete;

  // Shows the notice unless the window is active or one showed too recently; tells which.
  bool show(const SongNotice& notice);

 private:
  static void on_raise(GSimpleAction*, GVariant*, gpointer self);
  static void on_destination(WebKitDownload*, gchar*, gpointer self);
  static void on_fetched(WebKitDownload*, gpointer self);
  static void on_failed(WebKitDownload*, GError*, gpointer self);
  std::string picture_file(const std::string& address) const;
  void send(const std::string& icon_file);

  WebKitWebView* view_;
  GtkWindow* window_;
  std::string app_id_;
  NoticeGate gate_;
  GSimpleAction* raise_ = nullptr;
  SongNotice pending_;
  WebKitDownload* download_ = nullptr;  // the picture of the pending notice
};

}  // namespace kavo
