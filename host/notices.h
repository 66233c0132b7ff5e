// Desktop notifications through GIO: a new song (its station as the body, the station's
// picture as the icon) and a round's new episodes. Each kind replaces its own notice only,
// and activating either raises the window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "notice_gate.h"
#include "notice_rules.h"

namespace kavo {

class Notices {
 public:
  Notices(GtkWindow* window, const std::string& app_id);
  ~Notices();
  Notices(const Notices&) = delete;
  Notices& operator=(const Notices&) = delete;

  // Shows the notice; a song's only while the window is in the background and not too soon
  // after the one before. picture: a file:// address for the icon, or empty. Tells whether
  // it showed.
  bool show(const NoticeText& notice, const std::string& picture);
  // The window comes and goes while playback goes on; none counts as in the background.
  void set_window(GtkWindow* window) { window_ = window; }
  // What activating a notice does in place of presenting the window (which may be gone).
  void set_raise(std::function<void()> raise) { raise_hook_ = std::move(raise); }

 private:
  static void on_raise(GSimpleAction*, GVariant*, gpointer self);
  bool server_reads_markup();

  GtkWindow* window_;
  std::function<void()> raise_hook_;
  std::string app_id_;
  NoticeGate song_gate_;
  GSimpleAction* raise_ = nullptr;
  int reads_markup_ = -1;  // -1 until the notification server has told
};

}  // namespace kavo
