// Episode downloads: file names, answers to resumed requests, the queue, progress, space and cleanup.
#include <gtest/gtest.h>

#include "download_rules.h"

namespace {

using kavo::AnswerUse;
using kavo::DownloadAnswer;
using kavo::QueueState;

// An empty result means refusal. Each refused row has one bad part: dots or slashes in an id, an
// unknown extension, an empty id, a space, a non-ASCII letter, a line break or too many
// characters.
TEST(DownloadRules, FileNamesComeFromSafeIdsAndAKnownExtension) {
  struct Case { const char* pid; const char* eid; const char* ext; const char* want; };
  // Kept apart: a temporary string in the table would be gone before the loop reads it.
  const std::string too_long(81, 'a');
  const Case cases[] = {
      {"1535809341", "1000651234567", "mp3", "1535809341/1000651234567.mp3"},
      {"feed-1_a", "ep_2-b", "m4a", "feed-1_a/ep_2-b.m4a"},
      {"123", "abc", "audio", "123/abc.audio"},
      {"..", "1", "mp3", ""},
      {"1", "../../.bashrc", "mp3", ""},
      {"1/2", "3", "mp3", ""},
      {"1", "3", "sh", ""},
      {"1", "3", "mp3/../x", ""},
      {"", "3", "mp3", ""},
      {"1", "a b", "mp3", ""},
      {"1", "caf\xc3\xa9", "mp3", ""},
      {"1", "x\n", "mp3", ""},
      {"1", too_long.c_str(), "mp3", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kavo::episode_path(c.pid, c.eid, c.ext), c.want) << c.pid << " " << c.eid;
  // Marks the edge of the length rule: 80 characters pass, while the 81 of too_long above are
  // refused.
  EXPECT_EQ(kavo::episode_path("1", std::string(80, 'a'), "ogg"), "1/" + std::string(80, 'a') + ".ogg");
}

// A known audio type wins over the address, so audio/mpeg with x.m4a gives "mp3". Otherwise the
// extension comes from the path, in any case and without the query: "ep.M4A?x=1.mp3#f" gives
// "m4a". What neither settles becomes "audio".
TEST(DownloadRules, ExtensionFromTypeThenAddress) {
  struct Case { const char* type; const char* url; const char* want; };
  const Case cases[] = {
      {"audio/mpeg", "https://h/x.m4a", "mp3"},
      {"Audio/MP4; charset=binary", "https://h/x", "m4a"},
      {"application/octet-stream", "https://h/show/ep.M4A?x=1.mp3#f", "m4a"},
      {"", "https://h/a.b/ep.opus", "opus"},
      {"application/octet-stream", "https://h/download", "audio"},
      {"application/octet-stream", "https://h/ep.exe", "audio"},
      {"text/html", "https://h/ep.sh", "audio"},
  };
  for (const Case& c : cases) EXPECT_EQ(kavo::episode_extension(c.type, c.url), c.want) << c.type << " " << c.url;
}

// Each row pairs the bytes already on disk with an answer. A 206 appends when it starts at exactly
// those bytes; without a stated whole size, 3000 on disk plus 2000 to come give 5000. A start at
// 0, or a whole size of 2000 below the 3000 held, asks for a new request. A 416 does so too with
// bytes on disk, even as text/html, but is refused with none.
TEST(DownloadRules, AnswersToFreshAndResumedRequests) {
  struct Case { std::int64_t have; DownloadAnswer answer; AnswerUse use; std::int64_t total; const char* reason; };
  const Case cases[] = {
      {0, {200, -1, -1, 5000, "audio/mpeg"}, AnswerUse::Overwrite, 5000, ""},
      {0, {200, -1, -1, -1, "audio/mpeg"}, AnswerUse::Overwrite, -1, ""},  // no length: taken, unchecked
      {3000, {206, 3000, 5000, 2000, "audio/mpeg"}, AnswerUse::Append, 5000, ""},
      {3000, {206, 3000, -1, 2000, "audio/mpeg"}, AnswerUse::Append, 5000, ""},
      {3000, {200, -1, -1, 5000, "audio/mpeg"}, AnswerUse::Overwrite, 5000, ""},  // ranges ignored: over
      {3000, {206, 0, 5000, 5000, "audio/mpeg"}, AnswerUse::Again, -1, ""},
      {3000, {206, 3000, 2000, 0, "audio/mpeg"}, AnswerUse::Again, -1, ""},
      {3000, {416, -1, -1, 0, "text/html"}, AnswerUse::Again, -1, ""},
      {0, {416, -1, -1, 0, "audio/mpeg"}, AnswerUse::Refuse, -1, "status"},
      {0, {404, -1, -1, 100, "audio/mpeg"}, AnswerUse::Refuse, -1, "status"},
      {0, {200, -1, -1, 900, "text/html; charset=utf-8"}, AnswerUse::Refuse, -1, "not-audio"},
      {3000, {206, -1, -1, 900, "audio/mpeg"}, AnswerUse::Refuse, -1, "range"},
  };
  for (const Case& c : cases) {
    const kavo::AnswerChoice got = kavo::judge_answer(c.have, c.answer);
    EXPECT_EQ(got.use, c.use) << c.have << " " << c.answer.status;
    EXPECT_EQ(got.total, c.total) << c.have << " " << c.answer.status;
    EXPECT_EQ(got.reason, c.reason) << c.have << " " << c.answer.status;
  }
}

// An entity tag and a date both serve as validator. Without one, or with nothing on disk, there is
// no resuming.
TEST(DownloadRules, ResumesOnlyWithAValidator) {
  EXPECT_TRUE(kavo::may_resume(10, "\"abc\""));
  EXPECT_TRUE(kavo::may_resume(10, "Wed, 21 Oct 2015 07:28:00 GMT"));
  EXPECT_FALSE(kavo::may_resume(10, ""));
  EXPECT_FALSE(kavo::may_resume(0, "\"abc\""));
}

// The result holds queue positions, not a count. One running entry leaves one place, so the second
// row starts position 2; Other entries take no place, so the fourth row starts 1 and 3.
TEST(DownloadRules, AtMostTwoRunTheRestWaitInOrder) {
  using Q = QueueState;
  struct Case { std::vector<Q> queue; std::vector<std::size_t> want; };
  const Case cases[] = {
      {{Q::Waiting, Q::Waiting, Q::Waiting}, {0, 1}},
      {{Q::Other, Q::Running, Q::Waiting, Q::Waiting}, {2}},
      {{Q::Running, Q::Running, Q::Waiting}, {}},
      {{Q::Other, Q::Waiting, Q::Other, Q::Waiting, Q::Waiting}, {1, 3}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(kavo::to_start(c.queue), c.want);
}

// Times are in milliseconds and told is the byte count last reported. With a known total the whole
// percentage must change: 1000 and 1009 of 100000 are both 1 %, while 2000 is 2 %. Reaching the
// total is reported even 10 ms after the last time.
TEST(DownloadRules, ProgressAtMostOnceASecondAndOnlyWhenItShows) {
  struct Case { std::int64_t last, now, told, bytes, total; bool want; };
  const Case cases[] = {
      {0, 999, 0, 50, 100, false},          // too soon
      {0, 1000, 0, 50, 100, true},
      {0, 5000, 1000, 1009, 100000, false},  // still 1 %
      {0, 5000, 1000, 2000, 100000, true},
      {0, 10, 0, 100, 100, true},           // the end is always told
      {0, 5000, 0, 99999, -1, false},       // no length: tenths of a MB
      {0, 5000, 0, 100000, -1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kavo::progress_due(c.last, c.now, c.told, c.bytes, c.total), c.want) << c.now << " " << c.bytes;
}

TEST(DownloadRules, SpaceKeepsAReserve) {
  // The 64-bit type matters: 2048 * mb is 2147483648, one more than a 32-bit int can hold.
  const std::int64_t mb = 1024 * 1024;
  // The first row needs 512 MB and leaves 488 MB, which is enough; the second would leave 50 MB,
  // which is not.
  EXPECT_TRUE(kavo::fits_on_disk(1000 * mb, 2048 * mb / 4));
  EXPECT_FALSE(kavo::fits_on_disk(100 * mb, 50 * mb));
  EXPECT_FALSE(kavo::fits_on_disk(10 * mb, 2048 * mb));
  EXPECT_TRUE(kavo::fits_on_disk(-1, 2048 * mb));  // unknown free space
  EXPECT_TRUE(kavo::fits_on_disk(100 * mb, -1));   // unknown length
}

TEST(DownloadRules, CleanupTakesOldPlayedFirstNeverUnplayed) {
  const std::int64_t day = 86400000, now = 100 * day;
  // The sizes add up to 1000, and the last field is the time of playing, with 0 for unplayed.
  // Episode d was played half a day ago, so an age of one day spares it.
  const std::vector<kavo::KeptEpisode> kept = {
      {"a", 300, 1 * day, 0},           // unplayed, oldest download
      {"b", 200, 2 * day, now - 3 * day},
      {"c", 100, 3 * day, now - 10 * day},
      {"d", 400, 4 * day, now - 1 * day / 2},
  };
  // An age or limit of 0 switches that rule off. For a limit of 800, c goes first and leaves 900,
  // then b leaves 700 and the removal stops. For 200, all three played ones go and a's 300 is
  // still over, which sets the flag. In the last row, c goes by age and the remaining 900 just
  // meets the limit.
  struct Case { std::int64_t age, limit; std::vector<std::string> remove; bool unplayed_over; };
  const Case cases[] = {
      {0, 0, {}, false},                     // never, no limit
      {7 * day, 0, {"c"}, false},
      {1 * day, 0, {"c", "b"}, false},
      {0, 800, {"c", "b"}, false},           // 1000 over 800: played longest ago first
      {0, 950, {"c"}, false},
      {0, 200, {"c", "b", "d"}, true},       // only the unplayed one left, still over
      {7 * day, 900, {"c"}, false},
  };
  for (const Case& c : cases) {
    const kavo::CleanupChoice got = kavo::choose_cleanup(kept, now, c.age, c.limit);
    // Vectors compare in order, so this also checks that the episode played longest ago comes
    // first.
    EXPECT_EQ(got.remove, c.remove) << c.age << " " << c.limit;
    EXPECT_EQ(got.unplayed_over_limit, c.unplayed_over) << c.age << " " << c.limit;
  }
}

}  // namespace
