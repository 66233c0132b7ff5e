// The status icon's words and the one line a tray shows for it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "desktop/status_icon_text.h"

namespace {

using kavo::status_icon_texts;
using kavo::status_icon_title;

struct TitleCase {
  const char* what;
  std::string item, song, expected;
};

TEST(StatusIconTitle, NamesTheItemAndTheSongOnOnePlainLine) {
  // Two bytes for one character, so 150 of them make 300 bytes and pass the limit, which counts
  // bytes here.
  const std::string e_acute = "\xC3\xA9";
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += e_acute;
  // Each line break or tab becomes its own space and only the ends are trimmed, so the \r\n
  // between A and B leaves two spaces. In the last row the x shifts every pair by one: a cut at
  // 200 would split a character, so the title stops at 1 + 198 = 199 bytes.
  const TitleCase cases[] = {
      {"nothing chosen: the program's name", "", "", "Kavo"},
      {"an item without a song", "Radio 1", "", "Radio 1"},
      {"an item and its song", "Radio 1", "Artist - Song", "Radio 1 · Artist - Song"},
      {"a song alone", "", "Artist - Song", "Artist - Song"},
      {"line breaks and tabs become spaces", "Radio\n1", "\tA\r\nB ", "Radio 1 · A  B"},
      {"blank text counts as none", " \n\t", "  ", "Kavo"},
      {"markup stays as written", "<b>Radio</b> & \"1\"", "<i>x</i>", "<b>Radio</b> & \"1\" · <i>x</i>"},
      {"cut at a whole character", long_name, "", long_name.substr(0, 200)},
      {"cut below the limit, not inside a character", "x" + long_name, "", "x" + long_name.substr(0, 198)},
  };
  for (const auto& c : cases) {
    const std::string title = status_icon_title("Kavo", c.item, c.song);
    EXPECT_EQ(title, c.expected) << c.what;
    // Holds the title against the shared constant as well, apart from the lengths written out in
    // the table.
    EXPECT_LE(title.size(), kavo::kStatusIconTitleLimit) << c.what;
  }
}

// The words of one language's table in the page's catalogue, by key.
std::string catalogue_text(const std::string& language, const std::string& key) {
  std::ifstream file(std::string(KAVO_SOURCE_DIR) + "/assets/js/strings.js");
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string source = whole.str();
  // Must match the page's file to the letter, line break and four spaces included: what stands
  // before it is taken as the Dutch table, what follows as the English one.
  const auto english = source.find("\n    en: {");
  const std::string table = language == "en" ? source.substr(english) : source.substr(0, english);
  std::smatch found;
  // The dot in a key such as tray.show is escaped so that it matches only a dot. The quote before
  // the key keeps play from matching the end of a longer key. The text is read up to the next
  // single quote, so words compared this way must not contain one.
  if (!std::regex_search(table, found, std::regex("'" + std::regex_replace(key, std::regex("\\."), "\\.") + "': '([^']*)'")))
    return "(missing " + key + ")";
  // The match points into the local table; returning a std::string copies the words out before the
  // table goes.
  return found[1];
}

TEST(StatusIconTexts, AreThePageCataloguesWords) {
  for (const std::string language : {"nl", "en"}) {
    const auto& words = status_icon_texts(language);
    EXPECT_EQ(words.show, catalogue_text(language, "tray.show")) << language;
    EXPECT_EQ(words.play, catalogue_text(language, "play")) << language;
    EXPECT_EQ(words.pause, catalogue_text(language, "pause")) << language;
    EXPECT_EQ(words.next, catalogue_text(language, "tray.next")) << language;
    EXPECT_EQ(words.previous, catalogue_text(language, "tray.prev")) << language;
    EXPECT_EQ(words.quit, catalogue_text(language, "tray.quit")) << language;
  }
  // Written out here because the loop above only shows that both sides agree; a change made to
  // both alike would pass it.
  EXPECT_EQ(status_icon_texts("en").show, "Show Kavo");
  EXPECT_EQ(status_icon_texts("nl").pause, "Pauze");
  // Compares addresses, not words: an unknown language must give the very same table, which
  // therefore has to be returned by reference.
  EXPECT_EQ(&status_icon_texts("de"), &status_icon_texts("nl")) << "another language gets the Dutch words, as the page does";
}

}  // namespace
