// What the shell opens outside the window, and that the document's bridge hands over
// exactly the same addresses.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "opener.h"

namespace {

// The cases pin down three rules: the scheme's case does not matter, web addresses need both
// slashes, and the match starts at the first character, so a leading space is refused.
TEST(Opener, AllowsOnlyWebAndMailAddresses) {
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://kavo.dovrale.nl/", true}, {"http://example.com", true}, {"mailto:a@b.nl", true},
      {"HTTPS://EXAMPLE.COM", true},      {"MailTo:x@y.z", true},       {"tel:+31201234567", false},
      {"file:///etc/passwd", false},      {"javascript:alert(1)", false}, {"kavo://app/index.html", false},
      {"https:example.com", false},       {"http:/x", false},           {" https://x", false},
      {"", false},                        {"ftp://x", false},           {"httpsx://y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kavo::opener_allows(c.address), c.allowed) << c.address;
}

// The bridge keeps its list as one array of quoted prefixes named OUTSIDE.
std::set<std::string> bridge_prefixes() {
  std::ifstream in(std::string(KAVO_SOURCE_DIR) + "/assets/js/desktop.js");
  std::ostringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  std::smatch list;
  // Finding no such array gives an empty set, which then differs from any host list that has
  // entries. The pattern excludes only the closing bracket, so the array may span several lines.
  if (!std::regex_search(source, list, std::regex(R"(var OUTSIDE = \[([^\]]*)\];)"))) return {};
  std::set<std::string> prefixes;
  // A named copy, because the iterators below point into this string while they run.
  const std::string items = list[1];
  const std::regex quoted("'([^']*)'");
  for (auto it = std::sregex_iterator(items.begin(), items.end(), quoted); it != std::sregex_iterator(); ++it)
    prefixes.insert((*it)[1]);
  return prefixes;
}

TEST(Opener, TheDesktopBridgeHandsOverWhatTheOpenerAllows) {
  const std::set<std::string> host(kavo::kOutsidePrefixes.begin(), kavo::kOutsidePrefixes.end());
  // As sets, the order of the two lists is free, but a prefix found on one side only fails the
  // test.
  EXPECT_EQ(bridge_prefixes(), host);
}

}  // namespace
