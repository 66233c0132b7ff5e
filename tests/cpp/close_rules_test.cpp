// What closing the window does, when the machine is kept awake, and where the next window opens.
#include <gtest/gtest.h>

#include "window/close_rules.h"

namespace {

using kavo::CloseAction;

// The setting alone is not enough: with play_on true, "Stopped" and an empty status still quit.
// With it false, even "Playing" quits.
TEST(CloseRules, ClosingPlaysOnOnlyWithTheSettingAndAnItem) {
  const struct {
    bool play_on;
    const char* status;
    CloseAction want;
  } cases[] = {
      {false, "Playing", CloseAction::quit},  {false, "Paused", CloseAction::quit},
      {false, "Stopped", CloseAction::quit},  {true, "Playing", CloseAction::play_on},
      {true, "Paused", CloseAction::play_on}, {true, "Stopped", CloseAction::quit},
      {true, "", CloseAction::quit},
  };
  for (const auto& c : cases) EXPECT_EQ(kavo::close_action(c.play_on, c.status), c.want) << c.play_on << " " << c.status;
}

// A paused item lets the machine sleep, although close_action keeps the same item alive after the
// window closes.
TEST(CloseRules, OnlyPlayingKeepsTheMachineAwake) {
  EXPECT_TRUE(kavo::keeps_awake("Playing"));
  for (const char* status : {"Paused", "Stopped", ""}) EXPECT_FALSE(kavo::keeps_awake(status)) << status;
}

// The cases change one thing at a time: the query is cut off before the route is checked, so
// "#/discover?p=1" keeps "/discover" while "#?p=1" leaves an empty route and gives start.
// "#discover" fails for want of a leading slash, and the quote and the space fail the character
// check. The last route has 3001 characters, over the limit of 2000.
TEST(CloseRules, TheNextWindowOpensOnTheRouteOfTheLast) {
  const std::string start = "kavo://app/index.html";
  const struct {
    std::string last, want;
  } cases[] = {
      {"kavo://app/index.html#/library/upnext", start + "#/library/upnext"},
      {"kavo://app/index.html#/station/9617a958-0601-11e8-ae97-52543be04c81", start + "#/station/9617a958-0601-11e8-ae97-52543be04c81"},
      {"kavo://app/index.html#/search/caf%C3%A9", start + "#/search/caf%C3%A9"},
      {"kavo://app/index.html#/discover?p=1", start + "#/discover"},  // the full player stays closed
      {"kavo://app/index.html", start},
      {"kavo://app/index.html#", start},
      {"kavo://app/index.html#?p=1", start},
      {"kavo://app/index.html#discover", start},
      {"kavo://app/index.html#/x\"onload", start},
      {"kavo://app/index.html#/a b", start},
      {"kavo://app/other.html#/discover", start},
      {"kavo://app/index.htmlx#/discover", start},
      {"https://example.org/#/discover", start},
      {"", start},
      {start + "#/" + std::string(3000, 'a'), start},
  };
  // The address is printed on failure to tell which row broke.
  for (const auto& c : cases) EXPECT_EQ(kavo::return_address(start, c.last), c.want) << c.last;
}

}  // namespace
