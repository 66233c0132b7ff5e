// What the host keeps for the page while it plays alone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "media/handover_state.h"

namespace {

using Json = nlohmann::json;

// The page table plays the page's own copy of the item, which has to come back unchanged under
// "item" in a position.
kavo::PlayItem item(const std::string& id, const std::string& kind, const std::string& name = "") {
  kavo::PlayItem i;
  i.id = id;
  i.kind = kind;
  i.name = name;
  i.page = {{"id", id}, {"title", "copy of " + id}};
  return i;
}

// Five reports leave two entries. The second report of e1 replaces its first and moves it behind
// e2; as it is marked done, its place reads 180, the full length, and not the 170 reported.
TEST(HandoverState, PositionsTheNewestLastAndAnEndAsPlayed) {
  kavo::HandoverState state;
  state.position(item("e1", "episode"), 30.4, 180, false);
  state.position(item("e2", "episode"), 10, 100, false);
  state.position(item("e1", "episode"), 170, 180, true);
  state.position(item("s1", "station"), 10, 100, false);  // stations have no place
  state.position(item("e3", "episode"), 10, 0, false);    // nor an episode of no known length
  const Json positions = state.to_json(nullptr)["positions"];
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions[0], (Json{{"id", "e2"}, {"t", 10}, {"d", 100}, {"done", false}, {"item", item("e2", "episode").page}}));
  EXPECT_EQ(positions[1]["id"], "e1");
  EXPECT_EQ(positions[1]["t"], 180);
  EXPECT_EQ(positions[1]["done"], true);
}

// Six reports leave three titles. Repeats are judged per station, so "Song 1" on s1 is no change
// even after s2 has played in between, while the same title on s2 counts. The empty title adds no
// entry.
TEST(HandoverState, SongsOncePerChangeAndUpNextRemovalsOnce) {
  kavo::HandoverState state;
  EXPECT_TRUE(state.empty());
  const kavo::PlayItem a = item("s1", "station", "Radio <A>"), b = item("s2", "station", "B");
  const struct {
    const kavo::PlayItem& station;
    const char* title;
  } told[] = {{a, "Song 1"}, {a, "Song 1"}, {b, "Song 1"}, {a, "Song 1"}, {a, ""}, {a, "Song 2"}};
  double at = 1000;
  for (const auto& t : told) state.heard(t.station, t.title, at++);
  state.left_up_next("e1");
  state.left_up_next("e1");
  const Json out = state.to_json({{"id", "s1"}});
  std::vector<std::string> heard;
  for (const Json& h : out["heard"]) heard.push_back(h["sid"].get<std::string>() + ":" + h["title"].get<std::string>());
  EXPECT_EQ(heard, (std::vector<std::string>{"s1:Song 1", "s2:Song 1", "s1:Song 2"}));
  EXPECT_EQ(out["heard"][0]["sname"], "Radio <A>");
  EXPECT_EQ(out["upNextRemoved"], Json({"e1"}));
  EXPECT_EQ(out["playing"]["id"], "s1");
}

// The titles all differ, so none is dropped as a repeat and the limit alone sets the count. Song
// 249 at the end shows that the newest title is kept when the list is full.
TEST(HandoverState, AtMostThePagesNumberOfTitles) {
  kavo::HandoverState state;
  const kavo::PlayItem a = item("s1", "station");
  for (int i = 0; i < 250; ++i) state.heard(a, "Song " + std::to_string(i), i);
  const Json heard = state.to_json(nullptr)["heard"];
  ASSERT_EQ(heard.size(), kavo::kHeardLimit);
  EXPECT_EQ(heard.back()["title"], "Song 249");
}

}  // namespace
