// Song titles from a station's stream and the file names of kept songs: hostile text in,
// safe text out.
#include <gtest/gtest.h>

#include <string>

#include "song_text.h"

namespace {

using kavo::clean_title;
using kavo::kept_song_name;
using kavo::numbered_name;
using kavo::song_title;
using kavo::valid_utf8;

// Three bytes long, so cleaned text can be longer in bytes than the raw text it came from.
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

// Counts the bytes that do not continue a character, those not of the form 10xxxxxx. For C3 A9
// only C3 counts, which gives 1. The count is right only for valid UTF-8.
std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

struct TitleCase {
  const char* what;
  std::string raw;
  std::string clean;
};

TEST(SongText, CleansTitles) {
  // A broken sequence gives one U+FFFD for each of its bytes: E2 82 gives two, F4 90 80 80 four.
  // The C1 control C2 85 is a valid character and gives just one. Some literals are split in two
  // because a hex escape takes every hex digit that follows: \x01B would be one escape. The
  // explicit length 7 keeps the text after the zero byte, where a plain literal would end.
  const TitleCase cases[] = {
      {"plain", "Artist - Song", "Artist - Song"},
      {"quotes and semicolons stay", "Guns N' Roses - Sweet Child o' Mine; live", "Guns N' Roses - Sweet Child o' Mine; live"},
      {"an ICY-like tail stays text", "A - B';StreamUrl='x", "A - B';StreamUrl='x"},
      {"empty", "", ""},
      {"only white space", " \t\r\n ", ""},
      {"white space collapsed and trimmed", "  A \t\n  B  ", "A B"},
      {"control characters replaced", std::string("A\x01" "B\x7F" "C\0D", 7), "A" + kBad + "B" + kBad + "C" + kBad + "D"},
      {"C1 control replaced", "A\xC2\x85" "B", "A" + kBad + "B"},
      {"Latin-1 byte replaced", "Caf\xE9 del Mar", "Caf" + kBad + " del Mar"},
      {"cut-off sequence replaced", "Song \xE2\x82", "Song " + kBad + kBad},
      {"overlong form replaced", "\xC0\xAF" "x", kBad + kBad + "x"},
      {"surrogate replaced", "\xED\xA0\x80", kBad + kBad + kBad},
      {"past U+10FFFF replaced", "\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},
      {"valid UTF-8 kept", "Beyonc\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x8E\xB5", "Beyonc\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x8E\xB5"},
      {"markup stays text (escaped where shown)", "<b>x</b> & \"y\"", "<b>x</b> & \"y\""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_title(c.raw), c.clean) << c.what;
}

TEST(SongText, CutsOverlongTitlesAtCharacters) {
  // The limit is 200 characters; the accented text below shows that it does not count bytes.
  EXPECT_EQ(clean_title(std::string(500, 'a')), std::string(200, 'a'));
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  // 300 characters of two bytes go in, 600 bytes in all; 200 characters come out, which is 400
  // bytes.
  const std::string cut = clean_title(accents);
  EXPECT_EQ(characters(cut), 200u);
  EXPECT_EQ(cut.size(), 400u);  // never half a character
  // The raw text has 201 characters. A cut after 200 would end in the space, so that goes as well
  // and 199 are left.
  EXPECT_EQ(clean_title(std::string(199, 'a') + " b"), std::string(199, 'a'));  // no trailing space
}

struct SongCase {
  const char* what;
  std::string artist, title, song;
};

TEST(SongText, NamesTheArtistBeforeTheTitle) {
  // Both parts are cleaned before they are joined, and a title that is blank after cleaning gives
  // no song even when there is an artist.
  const SongCase cases[] = {
      {"both", "Kavo Quartet", "Night Train", "Kavo Quartet - Night Train"},
      {"no artist", "", "Artist - Song", "Artist - Song"},
      {"a title that names the artist already", "Kavo Quartet", "Kavo Quartet - Night Train", "Kavo Quartet - Night Train"},
      {"both cleaned", " Kavo\tQuartet ", "Night\nTrain ", "Kavo Quartet - Night Train"},
      {"no title: no song", "Kavo Quartet", " ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(song_title(c.artist, c.title), c.song) << c.what;
  // The limit of 200 holds for the joined text: 150 for the artist, 3 for the separator, and 47
  // left for the title.
  EXPECT_EQ(song_title(std::string(150, 'a'), std::string(150, 't')), std::string(150, 'a') + " - " + std::string(47, 't'));
}

TEST(SongText, TellsUtf8FromOtherCharsets) {
  // Characters of two, three and four bytes in one text. The refused ones below are a lead byte
  // with nothing after it, an overlong form and a surrogate; the last two have the right bit
  // pattern and are still not valid.
  EXPECT_TRUE(valid_utf8("Bj\xC3\xB6rk \xE2\x80\x93 \xF0\x9F\x8E\xB5"));
  EXPECT_TRUE(valid_utf8(""));
  EXPECT_FALSE(valid_utf8("Caf\xE9"));
  EXPECT_FALSE(valid_utf8("\xC0\xAF"));
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));
}

struct NameCase {
  const char* what;
  std::string station, title, extension, name;
};

TEST(SongText, NamesKeptSongsSafely) {
  // In ../../etc the first dot and both slashes become underscores and the other dots stay, which
  // gives _._.._etc. The title .. becomes _. and the extension's own dot follows, hence the two
  // dots in _..ogg. A line break turns into a space, but other control characters and bad bytes
  // turn into an underscore. An extension that is not known becomes bin, and a blank part becomes
  // a single underscore so that neither side of the name is empty.
  const NameCase cases[] = {
      {"plain", "Radio One", "Artist - Song", "mp3", "Radio One - Artist - Song.mp3"},
      {"path separators", "../../etc", "a/b\\c", "mp3", "_._.._etc - a_b_c.mp3"},
      {"shell and file-manager characters", "R$(x)`y`", "A|B;C&D*E?F<G>H:\"I'!%~#{}[]", "aac",
       "R_(x)_y_ - A_B_C_D_E_F_G_H__I_________.aac"},
      {"leading dot", ".hidden", "..", "ogg", "_hidden - _..ogg"},
      {"empty parts", "", " ", "mp3", "_ - _.mp3"},
      {"control characters and bad bytes", "St\x01" "ation", "T\xFFitle\n2", "mp3", "St_ation - T_itle 2.mp3"},
      {"unknown extension", "S", "T", "exe", "S - T.bin"},
      {"extension is not taken from the title", "S", "T.sh", "x/../y", "S - T.sh.bin"},
      {"unicode kept", "Caf\xC3\xA9 FM", "\xE2\x99\xAB", "opus", "Caf\xC3\xA9 FM - \xE2\x99\xAB.opus"},
  };
  for (const auto& c : cases) EXPECT_EQ(kept_song_name(c.station, c.title, c.extension), c.name) << c.what;
}

TEST(SongText, KeepsNamePartsShort) {
  const std::string name = kept_song_name(std::string(300, 's'), std::string(300, 't'), "mp3");
  // Each part is cut to 120 by itself, so a long station name cannot push out the title or the
  // extension: 120 + 3 + 120 + 4 = 247.
  EXPECT_EQ(name, std::string(120, 's') + " - " + std::string(120, 't') + ".mp3");
  EXPECT_LT(name.size(), 255u);  // within every common file system's limit
}

TEST(SongText, NumbersFreeVariants) {
  // Number 1 is the name as it stands; counting shows from 2 on. The number goes before the last
  // dot, so the dot in a.b below is left alone.
  EXPECT_EQ(numbered_name("a - b.mp3", 1), "a - b.mp3");
  EXPECT_EQ(numbered_name("a - b.mp3", 2), "a - b (2).mp3");
  EXPECT_EQ(numbered_name("a.b - c.aac", 12), "a.b - c (12).aac");
}

}  // namespace
