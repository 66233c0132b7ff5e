// The desktop notification of a new song, through GIO: the song as its title, the station
// as its body and the station's picture as its icon. Each one replaces the one before, and
// activating it raises the window.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "notice_gate.h"

namespace kavo {

struct SongNotice {
  std::string title;
  std::string station;
  std::string picture;  // a file:// address of the station's picture, or empty
};

class SongNotices {
 public:
  SongNotices(GtkWindow* window, const std::string& app_id);
  ~SongNotices();
  SongNotices(const SongNotices&) = delete;
  SongNotices& operator=(const SongNotices&) = delete;

  // Shows the notice unless the window is active or one showed too recently; tells which.
  bool show(const SongNotice& notice);

 private:
  static void on_raise(GSimpleAction*, GVariant*, gpointer self);

  GtkWindow* window_;
  std::string app_id_;
  NoticeGate gate_;
  GSimpleAction* raise_ = nullptr;
};

}  // namespace kavo
