// The saved window placement: reading, writing and deciding whether to use it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "placement.h"

namespace {

using kavo::WindowPlacement;

// Each test starts from a known good placement, turns it into the saved text with format_placement
// and reads it back, with one thing changed where a refusal is expected. Reading is checked at two
// levels: parse_placement for the text as a whole, and placement_to_restore, which also takes a
// window label and the monitors. That second call gives nothing for damaged text, for an absent
// label or for a window that would be out of reach.
const std::vector<kavo::ScreenRect> kOneScreen = {{0, 0, 1920, 1080}};
// The second monitor covers x 1920 to 3199 and y -200 to 823, so its top edge lies above that of
// the first.
const std::vector<kavo::ScreenRect> kTwoScreens = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};

WindowPlacement sample() {
  // The six numbers all differ and one is negative, so two members swapped on the way through the
  // file would show up in expect_same.
  WindowPlacement p;
  p.width = 1100;
  p.height = 700;
  p.x = 40;
  p.y = -20;
  p.prev_x = 50;
  p.prev_y = 60;
  p.maximized = true;
  p.visible = true;
  p.decorated = false;
  p.fullscreen = false;
  return p;
}

void expect_same(const WindowPlacement& a, const WindowPlacement& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.prev_x, b.prev_x);
  EXPECT_EQ(a.prev_y, b.prev_y);
  EXPECT_EQ(a.maximized, b.maximized);
  EXPECT_EQ(a.visible, b.visible);
  EXPECT_EQ(a.decorated, b.decorated);
  EXPECT_EQ(a.fullscreen, b.fullscreen);
}

TEST(Placement, RoundTripsThroughTheFileWithTenMembersPerWindow) {
  const std::string text = kavo::format_placement({{"main", sample()}});
  const auto json = nlohmann::json::parse(text);
  ASSERT_TRUE(json.contains("main"));
  EXPECT_EQ(json["main"].size(), 10u);
  EXPECT_NE(text.find("\n  \"main\": {\n"), std::string::npos) << "pretty-printed";
  const auto file = kavo::parse_placement(text);
  ASSERT_TRUE(file);
  expect_same(file->at("main"), sample());
}

TEST(Placement, DamagedFilesAreRejected) {
  const std::string good = kavo::format_placement({{"main", sample()}});
  // Each call parses the good text afresh, so a case has exactly one defect and its refusal can't
  // come from an earlier edit.
  const auto without = [&](const char* member) {
    auto json = nlohmann::json::parse(good);
    json["main"].erase(member);
    return json.dump();
  };
  const auto with = [&](const char* member, nlohmann::json value) {
    auto json = nlohmann::json::parse(good);
    json["main"][member] = value;
    return json.dump();
  };
  const std::string cases[] = {
      "",
      "{",
      good.substr(0, good.size() / 2),
      "[]",
      "null",
      "{\"main\": 3}",
      without("width"),
      without("prev_y"),
      without("fullscreen"),
      with("width", -5),
      with("width", 0),
      with("height", "700"),
      with("x", 1.5),
      with("x", 9999999999LL),
      with("maximized", 1),
      with("visible", nullptr),
      std::string("\xff\xfe{}"),
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(kavo::parse_placement(text)) << text;
    EXPECT_FALSE(kavo::placement_to_restore(text, "main", kOneScreen)) << text;
  }
}

TEST(Placement, OffScreenPositionsGiveTheFirstStartPlacement) {
  // The window is 1100 by 700. At x -1000 its right edge is at 100 and enough stays visible; at x
  // -1090 only 10 columns remain and it is refused. At y -690 only 10 rows remain.
  const struct {
    int x, y;
    bool maximized;
    int prev_x, prev_y;
    const std::vector<kavo::ScreenRect>* screens;
    bool restored;
  } cases[] = {
      {100, 100, false, 0, 0, &kOneScreen, true},
      {-1000, 100, false, 0, 0, &kOneScreen, true},     // mostly off, right part still on
      {-1090, 100, false, 0, 0, &kOneScreen, false},    // only a sliver left
      {5000, 100, false, 0, 0, &kOneScreen, false},
      {100, 5000, false, 0, 0, &kOneScreen, false},
      {100, -690, false, 0, 0, &kOneScreen, false},
      {2000, 0, false, 0, 0, &kOneScreen, false},
      {2000, 0, false, 0, 0, &kTwoScreens, true},        // on the second monitor
      {0, 0, true, 5000, 5000, &kOneScreen, false},     // maximised: the position it goes back to counts
      {5000, 5000, true, 10, 10, &kOneScreen, true},
      {100, 100, false, 0, 0, nullptr, false},          // no monitors known
  };
  const std::vector<kavo::ScreenRect> none;
  for (const auto& c : cases) {
    WindowPlacement p = sample();
    p.x = c.x;
    p.y = c.y;
    // sample() is maximised, so this must be overwritten: the flag decides whether x and y or
    // prev_x and prev_y are tested against the monitors.
    p.maximized = c.maximized;
    p.prev_x = c.prev_x;
    p.prev_y = c.prev_y;
    const auto text = kavo::format_placement({{"main", p}});
    const auto restored = kavo::placement_to_restore(text, "main", c.screens ? *c.screens : none);
    EXPECT_EQ(restored.has_value(), c.restored) << c.x << "," << c.y << (c.maximized ? " maximised" : "");
  }
}

TEST(Placement, OnlyTheRequestedLabelIsUsed) {
  const auto text = kavo::format_placement({{"other", sample()}});
  // The only entry has a good position, so the refusal comes from the label alone.
  EXPECT_FALSE(kavo::placement_to_restore(text, "main", kOneScreen));
  const auto both = kavo::format_placement({{"other", sample()}, {"main", sample()}});
  EXPECT_TRUE(kavo::placement_to_restore(both, "main", kOneScreen));
}

}  // namespace
