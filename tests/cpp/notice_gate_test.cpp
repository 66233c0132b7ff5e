#include "notice_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Ask {
  double now;
  bool active;
  bool shows;
};

TEST(NoticeGate, OnlyInTheBackgroundAndAtMostOnePerInterval) {
  const std::vector<Ask> asks = {
      {0, true, false},     // the window has the focus
      {1, false, true},     // in the background: the first shows
      {5, false, false},    // too soon after it
      {20.9, false, false},
      {21, false, true},    // the interval has passed
      {30, true, false},    // focused again: none, and the wait is not reset
      {41, false, true},
      {41, false, false},
  };
  kavo::NoticeGate gate(20);
  for (const Ask& a : asks) EXPECT_EQ(gate.allow(a.now, a.active), a.shows) << "at " << a.now << (a.active ? " focused" : "");
}

}  // namespace
