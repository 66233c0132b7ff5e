// The host playing alone with the window closed: the real native player against the fake
// world, through a copy of the page's queue, with short rules so each run takes seconds.
#include "media/host_playback.h"

#include "fake_world.h"
#include "glib_text.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kavo {
namespace {

using Json = nlohmann::json;

constexpr char kMedia[] = "http://media.kavo.test/";

Json rules() {
  return {{"waits", {100, 200}}, {"recoverFor", 1500}, {"stall", 300}, {"settle", 5000}, {"stationLimit", 15000},
          {"episodeLimit", 30000}, {"fade", 400}, {"fadeStep", 50}, {"saveEvery", 500}};
}

Json station(const std::string& id, const std::string& path) {
  return {{"id", id}, {"kind", "station"}, {"name", "Station " + id}, {"subtitle", "Jazz"}, {"candidates", {kMedia + path}},
          {"page", {{"id", id}, {"name", "Station " + id}}}};
}

Json episode(const std::string& id, const std::string& path) {
  return {{"id", id}, {"kind", "episode"}, {"name", "Episode " + id}, {"subtitle", "Show"}, {"candidates", {kMedia + path}},
          {"duration", 3}, {"page", {{"kind", "episode"}, {"id", id}, {"url", kMedia + path}}}};
}

Json copy_of(Json items, const std::string& state, Json extra = Json::object()) {
  Json copy = {{"items", std::move(items)}, {"at", 0}, {"state", state}, {"rules", rules()}, {"rates", {0.8, 1, 2}},
               {"texts", {{"lost", "Kavo gave up"}}}, {"volume", 1}};
  copy.update(extra);
  return copy;
}

class HostPlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No session bus: the media controls stay unpublished, and nothing is started for them.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavo-test-bus", TRUE);
    await_gstreamer();
  }

  void SetUp() override { ASSERT_FALSE(world_.address().empty()); }

  void TearDown() override {
    host_.reset();
    Text folder(g_path_get_dirname(HostPlayback::handover_path(app_id_).c_str()));
    g_remove(HostPlayback::handover_path(app_id_).c_str());
    g_rmdir(folder.get());
  }

  HostPlayback& host() {
    if (!host_)
      host_ = std::make_unique<HostPlayback>(player_, mpris_, notices_, app_id_,
                                             HostPlayback::Hooks{[this](const MprisTrack& t) { tracks_.push_back(t.title); },
                                                                 [this] { states_.push_back(host_->state()); }});
    return *host_;
  }

  // Runs the main loop until `done` holds, or a generous limit for a run that never gets there.
  bool wait_for(const std::function<bool()>& done, double seconds = 30) {
    const gint64 limit = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    const guint wake = g_timeout_add(100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && g_get_monotonic_time() < limit) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return done();
  }

  bool playing(const std::string& id) {
    return wait_for([&] { return host().current() && host().current()->id == id && host().state() == "playing"; });
  }

  World world_;
  const std::string app_id_ = "kavo-host-playback-test-" + std::to_string(getpid());
  std::unique_ptr<HostPlayback> host_;
  NativePlayer player_{{world_.address(), false, ""}, [this](const std::string& type, Json detail) {
                         if (host_) host_->on_player_event(type, detail);
                       }};
  Mpris mpris_{"org.mpris.MediaPlayer2.kavotest", "Kavo", "kavo-test", {}};
  Notices notices_{nullptr, app_id_};
  std::vector<std::string> tracks_, states_;
};

// Next and previous go through the list that was playing, wrapping round, and the
// desktop's controls show each item.
TEST_F(HostPlaybackTest, NextAndPreviousPlayThroughTheCopiedList) {
  host().set_list(copy_of({station("s1", "live.mp3?from=s1"), station("s2", "live.mp3?from=s2"), station("s3", "live.mp3?from=s3")},
                          "paused"));
  host().take_over();
  ASSERT_TRUE(host().active());
  const struct {
    const char* action;
    const char* id;
  } steps[] = {{"next", "s2"}, {"next", "s3"}, {"next", "s1"}, {"previous", "s3"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.id);
    host().act(s.action, 0);
    EXPECT_TRUE(playing(s.id));
    EXPECT_EQ(world_.requests_for(std::string(kMedia) + "live.mp3?from=" + s.id) > 0, true);
    EXPECT_EQ(tracks_.back(), std::string("Station ") + s.id);
  }
  EXPECT_EQ(world_.requests_for(std::string(kMedia) + "live.mp3?from=s1"), 1);
}

struct BackCase {
  const char* what;
  Json copy;
  const char* action;
  const char* then;  // what plays when the page comes back
  std::vector<std::string> list;
  int at;
};

// The page that comes back gets the list the host played from, its own copies of the items,
// with the place it moved to: by next or previous, or by an episode's end going on with Up Next.
TEST_F(HostPlaybackTest, TheHandBackGivesTheListPlayedFromAndThePlaceInIt) {
  const auto stations = [](const char* from) {
    return Json::array({station("s1", std::string("live.mp3?back=s1-") + from), station("s2", std::string("live.mp3?back=s2-") + from),
                        station("s3", std::string("live.mp3?back=s3-") + from)});
  };
  const Json episodes = {episode("e1", "short.mp3?back=e1"), episode("e2", "short.mp3?back=e2"), episode("e3", "short.mp3?back=e3")};
  const BackCase cases[] = {
      {"next", copy_of(stations("next"), "paused"), "next", "s2", {"s1", "s2", "s3"}, 1},
      {"previous round the start", copy_of(stations("previous"), "paused"), "previous", "s3", {"s1", "s2", "s3"}, 2},
      {"an episode's end", copy_of(episodes, "paused", {{"upNext", {episodes[0], episodes[1]}}, {"continue", true}}), "play", "e2",
       {"e1", "e2", "e3"}, 1},
  };
  for (const BackCase& c : cases) {
    SCOPED_TRACE(c.what);
    host_.reset();
    host().set_list(c.copy);
    host().take_over();
    host().act(c.action, 0);
    ASSERT_TRUE(playing(c.then));
    const Json back = host().hand_back()["playing"];
    ASSERT_TRUE(back["list"].is_array());
    std::vector<std::string> ids;
    for (const Json& item : back["list"]) ids.push_back(item.value("id", ""));
    EXPECT_EQ(ids, c.list);
    EXPECT_EQ(back["at"], c.at);
    EXPECT_EQ(back["list"][c.at], back["item"]);
    EXPECT_FALSE(HostPlayback::take_handover(app_id_)["playing"].contains("list")) << "the file stays small";
  }
}

// A station lost while the window is closed is tried again after the waits, from its first
// address, until the time is up; then the error is shown.
TEST_F(HostPlaybackTest, ALostStationIsTriedAgainUntilTheHostGivesUp) {
  const std::string gone = std::string(kMedia) + "gone.mp3?from=lost";
  host().set_list(copy_of({station("s1", "gone.mp3?from=lost")}, "loading",
                          {{"reconnecting", true}, {"aired", true}, {"recovery", {{"since", g_get_real_time() / 1000}, {"tries", 0}}}}));
  host().take_over();
  ASSERT_TRUE(wait_for([&] { return host().state() == "error"; }));
  EXPECT_GE(world_.requests_for(gone), 3);
  const int tries = world_.requests_for(gone);
  // Given up: nothing more is asked for.
  bool more = wait_for([&] { return world_.requests_for(gone) > tries; }, 1);
  EXPECT_FALSE(more);
  EXPECT_EQ(states_.back(), "error");
}

struct EndCase {
  const char* what;
  bool continuing;
  const char* then;  // what is current once the first has ended
};

// At an episode's end it counts as played and leaves Up Next, and with "Continue with Up
// Next" on the one after it starts; the hand-over tells the page both.
TEST_F(HostPlaybackTest, AnEndedEpisodeLeavesUpNextAndTheNextStarts) {
  const EndCase cases[] = {{"continuing", true, "e2"}, {"not continuing", false, "e1"}};
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    host_.reset();
    const std::string second = std::string("short.mp3?from=e2-") + (c.continuing ? "on" : "off");
    host().set_list(copy_of({episode("e1", "short.mp3?from=e1")}, "paused",
                            {{"upNext", {episode("e1", "short.mp3?from=e1"), episode("e2", second)}}, {"continue", c.continuing}}));
    host().take_over();
    host().act("play", 0);
    ASSERT_TRUE(wait_for([&] { return host().current()->id == std::string(c.then) && host().state() == (c.continuing ? "playing" : "paused") &&
                                      !states_.empty() && states_.size() > 2; })) << host().current()->id << " " << Json(states_).dump();
    EXPECT_EQ(world_.requests_for(kMedia + second) > 0, c.continuing);
    const Json back = host().hand_back();
    EXPECT_FALSE(host().active());
    EXPECT_EQ(back["upNextRemoved"], Json({"e1"}));
    ASSERT_GE(back["positions"].size(), 1u);
    EXPECT_EQ(back["positions"][0]["id"], "e1");
    EXPECT_EQ(back["positions"][0]["done"], true);
    EXPECT_EQ(back["positions"][0]["item"]["id"], "e1");
    EXPECT_EQ(back["playing"]["id"], c.then);
    EXPECT_EQ(back["playing"]["item"]["id"], c.then);
    // The page reads it once: all of it but the list, which only the page coming back gets.
    Json file = back;
    file["playing"].erase("list");
    file["playing"].erase("at");
    EXPECT_EQ(HostPlayback::take_handover(app_id_), file);
    EXPECT_TRUE(HostPlayback::take_handover(app_id_).is_null());
  }
}

// The sleep timer runs on with the window closed: it fades out, pauses, and leaves the
// listener's volume as it was.
TEST_F(HostPlaybackTest, TheSleepTimerFadesOutAndPauses) {
  player_.set_volume(0.6);
  host().set_list(copy_of({station("s1", "live.mp3?from=sleep")}, "paused",
                          {{"volume", 0.6}, {"sleepEnd", static_cast<double>(g_get_real_time() / 1000 + 2500)}}));
  host().take_over();
  host().act("play", 0);
  ASSERT_TRUE(playing("s1"));
  std::vector<double> volumes;
  ASSERT_TRUE(wait_for([&] {
    volumes.push_back(player_.volume());
    return host().state() == "paused";
  }));
  double lowest = 1;
  for (double v : volumes) lowest = std::min(lowest, v);
  EXPECT_LT(lowest, 0.3) << "it faded before it paused";
  EXPECT_DOUBLE_EQ(player_.volume(), 0.6);
  EXPECT_EQ(HostPlayback::take_handover(app_id_)["playing"]["sleepEnd"], 0);
}

// Every field of the copy is checked before anything of it is taken.
TEST_F(HostPlaybackTest, ACopyThatBreaksTheRulesIsRefused) {
  std::vector<std::pair<const char*, Json>> bad;
  const auto with = [&](const char* what, const char* key, Json value) {
    Json copy = copy_of({station("s1", "live.mp3")}, "playing");
    copy[key] = std::move(value);
    bad.emplace_back(what, copy);
  };
  with("501 items", "items", Json(std::vector<Json>(501, station("s", "live.mp3"))));
  with("a station in Up Next", "upNext", {station("s2", "live.mp3")});
  with("items not a list", "items", "s1");
  with("at past the end", "at", 1);
  with("no rules", "rules", nullptr);
  with("an unknown state", "state", "<b>");
  with("no text for giving up", "texts", Json::object());
  with("a sleep end not a number", "sleepEnd", "soon");
  with("a volume out of range", "volume", 2);
  with("no rates", "rates", Json::array());
  with("continue not a flag", "continue", "yes");
  Json outside = episode("e1", "x");
  outside["candidates"] = {"file:///etc/passwd"};
  with("an item with a file outside the episodes", "items", Json::array({outside}));
  bad.emplace_back("not a table", Json::array());
  for (const auto& [what, copy] : bad) EXPECT_THROW(host().set_list(copy), std::invalid_argument) << what;
  host().take_over();
  EXPECT_FALSE(host().active()) << "nothing was taken";
}

}  // namespace
}  // namespace kavo
