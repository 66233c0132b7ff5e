// Checking an address a listener adds, against the fake world's stations, playlists,
// redirect chains and answers that are no sound.
#include "address_check.h"

#include <gtest/gtest.h>

#include "fake_world.h"

namespace kavo {
namespace {

// GoogleTest builds a new fixture, and so a new World, for each test, while SetUpTestSuite runs
// once before the first. A failed assertion in SetUp keeps the test body from running.
class AddressCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { await_gstreamer(); }
  void SetUp() override { ASSERT_FALSE(world_.address().empty()); }

  // Makes the asynchronous check look synchronous: it runs the default main context until the
  // callback has stored its answer. The callback writes to locals by reference, and the
  // AddressCheck is declared after them so that it is destroyed first.
  nlohmann::json check(const std::string& url, guint wait_ms = kCheckWaitMs) {
    nlohmann::json result;
    bool done = false;
    AddressCheck check(url, {world_.address(), false}, [&](nlohmann::json r) {
      result = std::move(r);
      done = true;
    }, wait_ms);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return result;
  }

  World world_;
};

constexpr char kMedia[] = "http://media.kavo.test";

// Five redirects still reach the station; the sixth is refused in WhatIsNoSoundSaysWhatItIs.
TEST_F(AddressCheckTest, AStationThatSoundsGivesItsHeaders) {
  struct Case {
    std::string path, name, type;
  } cases[] = {
      {"/icy/kavo-jazz.mp3", "Kavo Jazz", "audio/mpeg"},
      {"/icy-old/kavo-oldies.mp3", "Kavo Oldies", "audio/mpeg"},  // "ICY 200 OK"
      {"/redirect/5?to=/icy/kavo-jazz.mp3", "Kavo Jazz", "audio/mpeg"},
      {"/icy/bare.mp3", "", "audio/mpeg"},
  };
  for (const Case& c : cases) {
    const nlohmann::json r = check(kMedia + c.path);
    EXPECT_EQ(r.value("sound", false), true) << c.path << " " << r.dump();
    // The defaults make a missing header read as "", which is what bare.mp3 expects, and let a
    // failed answer show up as a mismatch.
    EXPECT_EQ(r.value("headers", nlohmann::json::object()).value("icy-name", ""), c.name) << c.path;
    EXPECT_EQ(r.value("type", ""), c.type) << c.path;
  }
  const nlohmann::json jazz = check(std::string(kMedia) + "/icy/kavo-jazz.mp3");
  // The whole object is compared, so an extra header fails as well as a missing one. The bitrate
  // stays the string "128".
  EXPECT_EQ(jazz["headers"], (nlohmann::json{{"icy-name", "Kavo Jazz"}, {"icy-genre", "Jazz, Soul"}, {"icy-br", "128"},
                                             {"icy-url", "www.kavo-jazz.example"}, {"icy-description", "Smooth all day"},
                                             {"content-type", "audio/mpeg"}}));
}

TEST_F(AddressCheckTest, HostileHeadersComeAsShortText) {
  const nlohmann::json r = check(std::string(kMedia) + "/icy/hostile.mp3");
  // Stops here on a failed answer, because operator[] on a const json needs the key to be present.
  ASSERT_EQ(r.value("sound", false), true) << r.dump();
  const std::string name = r["headers"].value("icy-name", "");
  // size() counts bytes, so 200 equals the limit in characters just as long as the name is ASCII.
  // The markup is expected to stay as text.
  EXPECT_EQ(name.size(), 200u);
  EXPECT_EQ(name.rfind("<img src=x onerror=", 0), 0u) << name;
}

// The content type alone does not settle it: not-audio.mp3 is announced as audio/mpeg and still
// gives "nosound". An empty type in the table also matches an answer without one.
TEST_F(AddressCheckTest, WhatIsNoSoundSaysWhatItIs) {
  struct Case {
    std::string path, error, type;
  } cases[] = {
      {"/redirect/6?to=/icy/kavo-jazz.mp3", "redirects", ""},
      {"/data.json", "nosound", "application/json"},
      {"/not-audio.mp3", "nosound", "audio/mpeg"},
      {"/no-such-station.mp3", "status", ""},
      {"/silent.mp3", "silent", "audio/mpeg"},
  };
  for (const Case& c : cases) {
    const nlohmann::json r = check(kMedia + c.path, 3000);
    EXPECT_EQ(r.value("error", ""), c.error) << c.path << " " << r.dump();
    EXPECT_EQ(r.value("type", ""), c.type) << c.path;
  }
}

// The page's reader decides what a playlist or a page holds.
TEST_F(AddressCheckTest, AnAnswerThatMayBeAPlaylistIsHandedBack) {
  struct Case {
    std::string path, starts;
  } cases[] = {
      {"/playlists/live-ext.m3u", "#EXTM3U"},
      {"/page.html", "<!doctype html>"},
  };
  for (const Case& c : cases) {
    const nlohmann::json r = check(kMedia + c.path);
    ASSERT_TRUE(r.contains("playlist")) << c.path << " " << r.dump();
    gsize length = 0;
    guchar* bytes = g_base64_decode(r.value("playlist", "").c_str(), &length);
    // The decoded length is passed along, so a zero byte in the answer would not cut the text
    // short.
    const std::string text(reinterpret_cast<char*>(bytes), length);
    g_free(bytes);
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << c.path << " " << text.substr(0, 60);
  }
}

}  // namespace
}  // namespace kavo
