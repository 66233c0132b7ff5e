// Names the document suggests for a saved file become plain names in the chosen folder.
#include "file_names.h"

#include <gtest/gtest.h>

namespace kavo {
namespace {

TEST(PlainFileName, KeepsTheNameAndDropsWhatCouldLeaveTheFolder) {
  const struct {
    const char* suggested;
    std::string plain;
  } cases[] = {
      {"kavo-podcasts.opml", "kavo-podcasts.opml"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\x\\kavo.opml", "kavo.opml"},
      {"a\nb\tc\x7f.opml", "abc.opml"},
      {" . hidden.opml  ", "hidden.opml"},
      {"", "kavo.opml"},
      {"..", "kavo.opml"},
      {"dir/", "kavo.opml"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_file_name(c.suggested), c.plain) << c.suggested;
}

TEST(PlainFileName, LongNamesEndOnAWholeCharacter) {
  std::string name;
  for (int i = 0; i < 80; ++i) name += "é";  // two bytes each
  const std::string plain = plain_file_name("x" + name);
  EXPECT_LE(plain.size(), 120u);
  EXPECT_EQ(plain.size() % 2, 1u) << "x and whole two-byte characters";
}

}  // namespace
}  // namespace kavo
