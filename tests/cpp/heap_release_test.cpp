// The heap release after a burst of work: one release per quiet period however much work
// came before it, none once its owner is gone.
#include "network/heap_release.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavo {
namespace {

constexpr unsigned kQuietMs = 20;

struct Burst {
  const char* name;
  int work_before;  // after_work() calls in a row
  int bursts;       // each waited out
};

class HeapReleaseTest : public ::testing::TestWithParam<Burst> {
 protected:
  void SetUp() override { context_ = g_main_context_new(); }
  void TearDown() override { g_main_context_unref(context_); }

  void run_until_released(const HeapRelease& heap) {
    while (heap.pending()) g_main_context_iteration(context_, TRUE);
  }

  GMainContext* context_ = nullptr;
};

TEST_P(HeapReleaseTest, ReleasesOncePerQuietPeriod) {
  const Burst& burst = GetParam();
  int released = 0;
  HeapRelease heap(context_, kQuietMs, [&released] { ++released; });
  for (int b = 0; b < burst.bursts; ++b) {
    for (int i = 0; i < burst.work_before; ++i) heap.after_work();
    run_until_released(heap);
  }
  EXPECT_EQ(released, burst.bursts);
  EXPECT_FALSE(g_main_context_pending(context_));
}

INSTANTIATE_TEST_SUITE_P(Bursts, HeapReleaseTest,
                         ::testing::Values(Burst{"one_piece_of_work", 1, 1}, Burst{"many_pieces_in_a_row", 5, 1},
                                           Burst{"two_bursts", 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeapRelease, NothingRunsOnceItsOwnerIsGone) {
  GMainContext* context = g_main_context_new();
  int released = 0;
  auto heap = std::make_unique<HeapRelease>(context, 0, [&released] { ++released; });
  heap->after_work();
  heap.reset();
  while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
  EXPECT_EQ(released, 0);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace kavo
