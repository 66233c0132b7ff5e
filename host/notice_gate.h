// When a song notice may show: only while the window is in the background, and at most one
// per interval, so a station that changes its title often does not flood the desktop.
#pragma once

namespace kavo {

class NoticeGate {
 public:
  explicit NoticeGate(double interval_seconds = 20) : interval_(interval_seconds) {}

  // now in seconds on a clock that never goes back; true when the notice is to show.
  bool allow(double now, bool window_active);

 private:
  double interval_;
  bool shown_ = false;
  double last_ = 0;
};

}  // namespace kavo
