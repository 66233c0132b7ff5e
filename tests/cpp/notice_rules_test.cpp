#include "notice_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kavo::NoticeKind;

struct Ask {
  std::string kind, title, body;
  bool refused;
  NoticeKind shown_kind;
  std::string shown_title, shown_body;
};

TEST(NoticeRules, KnownKindsWithATitleOfOneLine) {
  const std::vector<Ask> asks = {
      {"song", "Song 1", "Notice FM", false, NoticeKind::song, "Song 1", "Notice FM"},
      {"episodes", "3 new episodes", "A · B · C …", false, NoticeKind::episodes, "3 new episodes", "A · B · C …"},
      {"episodes", "2 new\nepisodes\x1b", "one\ntwo\t", false, NoticeKind::episodes, "2 new episodes ", "one\ntwo "},
      {"episodes", "<b>x</b>", "", false, NoticeKind::episodes, "<b>x</b>", ""},
      {"playback", "<i>Radio</i>\x07", "Gave up", false, NoticeKind::playback, "<i>Radio</i> ", "Gave up"},
      {"", "Song", "", true, NoticeKind::song, "", ""},
      {"Song", "Song", "", true, NoticeKind::song, "", ""},
      {"../song", "Song", "", true, NoticeKind::song, "", ""},
      {"song", "", "Notice FM", true, NoticeKind::song, "", ""},
      {"episodes", " \n\t", "body", true, NoticeKind::song, "", ""},
      {"episodes", std::string(1001, 'a'), "", true, NoticeKind::song, "", ""},
      {"episodes", "t", std::string(2001, 'a'), true, NoticeKind::song, "", ""},
  };
  for (const Ask& a : asks) {
    if (a.refused) {
      EXPECT_THROW(kavo::notice_text(a.kind, a.title, a.body), std::invalid_argument) << a.kind << " " << a.title;
      continue;
    }
    const kavo::NoticeText n = kavo::notice_text(a.kind, a.title, a.body);
    EXPECT_EQ(n.kind, a.shown_kind) << a.title;
    EXPECT_EQ(n.title, a.shown_title);
    EXPECT_EQ(n.body, a.shown_body);
  }
}

TEST(NoticeRules, ABodyShowsAsTextWhereTheServerReadsMarkup) {
  const std::vector<std::vector<std::string>> cases = {
      // body, as sent to a server reading markup
      {"Ep 1 · Ep 2", "Ep 1 · Ep 2"},
      {"<b>Bold</b> & <a href='x'>", "&lt;b&gt;Bold&lt;/b&gt; &amp; &lt;a href=&#39;x&#39;&gt;"},
      {"&amp; \"q\"", "&amp;amp; &quot;q&quot;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kavo::plain_body(c[0], true), c[1]);
    EXPECT_EQ(kavo::plain_body(c[0], false), c[0]);
  }
}

}  // namespace
