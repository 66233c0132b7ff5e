// The host's copy of the page's queue: stepping as the page's engine steps, Up Next after an
// episode's end, and the checks on every field of the copy.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "media/play_queue.h"

namespace {

using kavo::PlayItem;
using kavo::PlayQueue;
using Json = nlohmann::json;

// The address is derived from the id, so an id alone identifies an item in these tests. The kind
// defaults to station, so tests of episodes must pass it.
PlayItem item(const std::string& id, const std::string& kind = "station") {
  PlayItem i;
  i.id = id;
  i.kind = kind;
  i.candidates = {"https://media.kavo.test/" + id + ".mp3"};
  return i;
}

std::vector<PlayItem> items(const std::vector<std::string>& ids, const std::string& kind) {
  std::vector<PlayItem> out;
  for (const std::string& id : ids) out.push_back(item(id, kind));
  return out;
}

// Order counts in the result: e1 then e3 gives "e1,e3", and an empty list gives "".
std::string ids_of(const std::vector<PlayItem>& list) {
  std::string out;
  for (const PlayItem& i : list) out += (out.empty() ? "" : ",") + i.id;
  return out;
}

// One row of the stepping table. The deltas and visits run in parallel, so a row needs a visit for
// each delta; at is a zero-based index into list.
struct Steps {
  const char* what;
  std::vector<std::string> list;
  std::size_t at;
  std::string kind;
  std::vector<std::string> up_next;
  std::vector<int> deltas;
  std::vector<std::string> visits;  // the current item after each step
  bool can_step;                    // before the first step
};

// In the row with x and y playing from x and e1, e2 queued, the first step forward enters Up Next
// at e1, the second reaches e2 and the third wraps to e1. The rest of the list, y, is not visited.
TEST(PlayQueue, StepsAsThePagesEngineSteps) {
  const std::vector<Steps> table = {
      {"stations wrap both ways", {"a", "b", "c"}, 0, "station", {}, {1, 1, 1, -1, -1}, {"b", "c", "a", "c", "b"}, true},
      {"a station alone stays", {"a"}, 0, "station", {}, {1, -1}, {"a", "a"}, false},
      {"Up Next does not steer stations", {"a", "b"}, 1, "station", {"e1", "e2"}, {1}, {"a"}, true},
      {"an episode in Up Next steps through it", {"x", "e2"}, 1, "episode", {"e1", "e2", "e3"}, {1, 1, -1}, {"e3", "e1", "e3"}, true},
            // once in Up Next, it steps through Up Next alone
      {"an episode outside Up Next comes first", {"x", "y"}, 0, "episode", {"e1", "e2"}, {1, 1, 1}, {"e1", "e2", "e1"}, true},
      {"an episode outside it goes back to the last", {"x"}, 0, "episode", {"e1", "e2"}, {-1}, {"e2"}, true},
      {"an episode with Up Next empty steps its list", {"x", "y"}, 0, "episode", {}, {1, 1}, {"y", "x"}, true},
      {"its only episode queued alone", {"e1"}, 0, "episode", {"e1"}, {1}, {"e1"}, false},
  };
  for (const Steps& t : table) {
    SCOPED_TRACE(t.what);
    // The list takes the row's kind, but Up Next is built of episodes even when stations play; the
    // row with stations a and b relies on that mix.
    PlayQueue queue(items(t.list, t.kind), t.at, items(t.up_next, "episode"), true);
    EXPECT_EQ(queue.can_step(), t.can_step);
    for (std::size_t i = 0; i < t.deltas.size(); ++i) {
      const PlayItem* now = queue.step(t.deltas[i]);
      // Stops the test before a null item is dereferenced below.
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now->id, t.visits[i]) << "step " << i;
    }
  }
}

// One row of the table for an episode's end. The left field is compared with ids_of, so it is
// written as ids joined by commas.
struct Ends {
  const char* what;
  std::vector<std::string> up_next;
  std::string playing;
  bool continuing;
  std::string next;  // empty: nothing starts
  std::string left;  // Up Next afterwards
  std::vector<std::string> removed;
};

// With e1, e2, e3 queued and e2 ending, e2 is removed, e1,e3 stay, and e3 follows because it stood
// after e2. An episode that was not queued removes nothing, so the first queued one follows.
TEST(PlayQueue, AnEndedEpisodeLeavesUpNextAndTheOneAfterItFollows) {
  const std::vector<Ends> table = {
      {"the one after it", {"e1", "e2", "e3"}, "e2", true, "e3", "e1,e3", {"e2"}},
      {"the last goes back to the top", {"e1", "e2"}, "e2", true, "e1", "e1", {"e2"}},
      {"one not queued starts the first", {"e1", "e2"}, "x", true, "e1", "e1,e2", {}},
      {"the only one ends the queue", {"e1"}, "e1", true, "", "", {"e1"}},
      {"continuing off leaves it still", {"e1", "e2"}, "e1", false, "", "e2", {"e1"}},
  };
  for (const Ends& t : table) {
    SCOPED_TRACE(t.what);
    // The list holds just the playing episode, so a follower can come only from Up Next.
    PlayQueue queue({item(t.playing, "episode")}, 0, items(t.up_next, "episode"), t.continuing);
    std::vector<std::string> removed;
    const auto next = queue.ended(&removed);
    EXPECT_EQ(next ? next->id : "", t.next);
    EXPECT_EQ(ids_of(queue.up_next()), t.left);
    EXPECT_EQ(removed, t.removed);
    EXPECT_EQ(queue.current()->id, t.playing) << "only take makes it current";
    // Guarded because there is nothing to dereference when the queue ends or continuing is off.
    if (next) EXPECT_EQ(queue.take(*next)->id, t.next);
  }
}

// The list and Up Next hold separate items for e1, so the position must be written to both. The
// step lands on the Up Next one, which would still have its old position if only the list's were
// updated.
TEST(PlayQueue, APositionFollowsTheEpisodeInEveryList) {
  PlayQueue queue({item("e1", "episode"), item("e2", "episode")}, 0, items({"e1"}, "episode"), true);
  queue.set_position(42);
  EXPECT_EQ(queue.current()->position, 42);
  EXPECT_EQ(queue.up_next()[0].position, 42);
  queue.step(1);  // through Up Next with e1 in it: e1 again
  EXPECT_EQ(queue.current()->position, 42);
}

// A valid copy that the bad cases start from. It has no position, so the first check also shows
// that the field may be absent.
Json good() {
  return {{"id", "s1"}, {"kind", "station"}, {"name", "<b>Radio</b>"}, {"subtitle", "Jazz"}, {"album", "Kavo · Live"},
          {"art", "https://pics.example/s1.png"}, {"candidates", {"https://media.kavo.test/live.mp3", "http://b.example/x"}},
          {"page", {{"id", "s1"}, {"name", "<b>Radio</b>"}}}};
}

TEST(PlayQueue, EveryFieldOfTheCopyIsChecked) {
  // Searching backwards from index 0 can match only at the start, so this is a prefix test. It
  // accepts https and http, which leaves script and file addresses refused.
  const auto web = [](const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; };
  const PlayItem kept = kavo::play_item(good(), web);
  EXPECT_EQ(kept.name, "<b>Radio</b>");
  EXPECT_EQ(kept.candidates.size(), 2u);
  EXPECT_EQ(kept.page["id"], "s1");

  std::vector<std::pair<const char*, Json>> bad;
  // Starts from a new good copy on each call and replaces or adds one key, so a refusal can be
  // traced to that key.
  const auto with = [&](const char* what, const char* key, Json value) {
    Json copy = good();
    copy[key] = std::move(value);
    bad.emplace_back(what, copy);
  };
  with("numeric id", "id", 7);
  with("empty id", "id", "");
  with("long id", "id", std::string(201, 'i'));
  with("unknown kind", "kind", "video");
  with("name not text", "name", Json::array());
  with("long name", "name", std::string(1001, 'n'));
  with("long art", "art", std::string(8193, 'a'));
  with("no candidates", "candidates", Json::array());
  with("candidates not a list", "candidates", "https://a.example/");
  with("a script address", "candidates", {"javascript:alert(1)"});
  with("a file outside the episodes", "candidates", {"file:///etc/passwd"});
  with("a candidate not text", "candidates", {5});
  with("too many candidates", "candidates", Json(std::vector<std::string>(51, "https://a.example/")));
  with("a negative position", "position", -1);
  with("a position not a number", "position", "10");
  with("the page's copy not a table", "page", "x");
  with("a huge page copy", "page", {{"x", std::string(20001, 'x')}});
  // Added directly, since setting a key by name works on a table and not on an array.
  bad.emplace_back("not a table", Json::array());
  // The JSON library's own type errors do not derive from invalid_argument, so a field read
  // without checking its type first would fail here.
  for (const auto& [what, copy] : bad) EXPECT_THROW(kavo::play_item(copy, web), std::invalid_argument) << what;
}

}  // namespace
