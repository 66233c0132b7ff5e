/*
 * Refused asks change nothing, so the interval runs from the last allowed notice.
 */
#include "notice_gate.h"

namespace kavo {

bool NoticeGate::allow(double now, bool window_active) {
  if (window_active) return false;
  if (shown_ && now - last_ < interval_) return false;
  shown_ = true;
  last_ = now;
  return true;
}

}  // namespace kavo
