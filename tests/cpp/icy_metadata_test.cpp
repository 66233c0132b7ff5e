// The song titles inside an Icecast/Shoutcast stream: blocks as real servers write them,
// and the stream cut into sound and titles however its bytes arrive.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "icy_metadata.h"

namespace {

using kavo::icy_stream_title;
using kavo::IcyStream;

// Built by count, because a "\0" literal read as a C string ends at once and would add nothing to
// a block.
const std::string kNul(1, '\0');

struct BlockCase {
  const char* what;
  std::string block;
  // No value means the block says nothing of the song; an empty string means it names no song. The
  // comparison keeps the two apart.
  std::optional<std::string> title;
};

TEST(IcyMetadata, ReadsTheTitleOfABlock) {
  // A quote and semicolon close the title only at the block's end or where another field follows:
  // '; StreamUrl= closes it, '; Remaster does not. Bytes that are not valid UTF-8 are read as
  // Windows-1252. Some literals are split after a hex escape, since the escape would otherwise
  // take in a following letter such as the "a" of "ad".
  const BlockCase cases[] = {
      {"plain", "StreamTitle='Artist - Song';", "Artist - Song"},
      {"padded with NULs", "StreamTitle='Artist - Song';" + kNul + kNul + kNul, "Artist - Song"},
      {"a quote and semicolon inside the title",
       "StreamTitle='Sin\xC3\xA9" "ad O'Connor - Nothing Compares 2 U (Live '90'; Remaster) \"HQ\"';StreamUrl='';",
       "Sin\xC3\xA9" "ad O'Connor - Nothing Compares 2 U (Live '90'; Remaster) \"HQ\""},
      {"a word after the inner quote-semicolon is no field", "StreamTitle='Live '90'; Remaster';", "Live '90'; Remaster"},
      {"quotes and semicolons apart", "StreamTitle='Guns N' Roses - Sweet Child o' Mine; live';", "Guns N' Roses - Sweet Child o' Mine; live"},
      {"a title ending in a quote", "StreamTitle='Rock 'n'';StreamUrl='';", "Rock 'n'"},
      {"StreamUrl after the title", "StreamTitle='A - B';StreamUrl='http://radio.example/now?a=1';b=2';", "A - B"},
      {"StreamUrl before the title", "StreamUrl='http://radio.example/';StreamTitle='A - B';", "A - B"},
      {"a space between fields", "StreamTitle='A - B'; StreamUrl='u';", "A - B"},
      {"advert fields after the title",
       "StreamTitle='A - B';adw_ad='true';durationMilliseconds='30000';insertionType='preroll';", "A - B"},
      {"no closing semicolon", "StreamTitle='A - B'", "A - B"},
      {"cut off before its quote", "StreamTitle='A - B", "A - B"},
      {"an empty title: no song on air", "StreamTitle='';" + kNul + kNul, ""},
      {"an empty title and an empty address", "StreamTitle='';StreamUrl='';", ""},
      {"only an address says nothing of the song", "StreamUrl='http://radio.example/';", std::nullopt},
      {"only padding", kNul + kNul + kNul, std::nullopt},
      {"no field at all", "hello there", std::nullopt},
      {"ISO-8859-1", "StreamTitle='Caf\xE9 del Mar - Ma\xF1" "ana';", "Caf\xC3\xA9 del Mar - Ma\xC3\xB1" "ana"},
      {"Windows-1252 quotes, dash and euro", "StreamTitle='\x93Hi\x94 \x96 Beyonc\xE9 \x80';",
       "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 Beyonc\xC3\xA9 \xE2\x82\xAC"},
      {"a byte Windows-1252 leaves out", "StreamTitle='A\x81" "B';", "A\xEF\xBF\xBD" "B"},
      {"UTF-8 stays", "StreamTitle='Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga';", "Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga"},
  };
  for (const auto& c : cases) EXPECT_EQ(icy_stream_title(c.block), c.title) << c.what;
}

// A metadata block as a server sends it: length byte, text, NUL padding to 16.
std::string block_of(const std::string& text) {
  // The length byte counts units of 16 bytes, rounded up. "StreamTitle='One';" has 18 characters,
  // so (18 + 15) / 16 gives 2 units and 14 NULs fill the block to 32 bytes.
  const std::size_t units = (text.size() + 15) / 16;
  return std::string(1, static_cast<char>(units)) + text + std::string(units * 16 - text.size(), '\0');
}

// What a stream gave, adjacent sound joined: "sound:…" and "title:…" in order.
std::vector<std::string> events_of(IcyStream& stream, const std::string& bytes, std::size_t part) {
  std::vector<std::string> events;
  for (std::size_t at = 0; at < bytes.size(); at += part) {
    // The last part may be shorter than the others; substr stops at the end of the bytes.
    for (const auto& piece : stream.feed(std::string_view(bytes).substr(at, part))) {
      if (!piece.sound.empty()) {
        // Where sound is cut depends on the part size, so neighbouring pieces are joined to give
        // one result for every size. Only a title in between starts a new sound event.
        if (!events.empty() && events.back().rfind("sound:", 0) == 0) events.back() += piece.sound;
        else events.push_back("sound:" + piece.sound);
      }
      // The sound of a piece goes in before its title. An empty title is still an event, "title:",
      // while a piece without one adds nothing.
      if (piece.title) events.push_back("title:" + *piece.title);
    }
  }
  return events;
}

TEST(IcyMetadata, CutsTheStreamIntoSoundAndTitlesHoweverItArrives) {
  // A block follows every 8 bytes of sound, matching the 8 given to IcyStream below. The single
  // NUL after the b's is a block of length zero, and the one after the c's has only an address;
  // neither gives a title, so b, c and d come out as one sound. The closing "ff" is less than a
  // full stretch and must come out all the same.
  const std::string stream = std::string(8, 'a') + block_of("StreamTitle='One';") + std::string(8, 'b') + std::string(1, '\0') +
                             std::string(8, 'c') + block_of("StreamUrl='x';") + std::string(8, 'd') + block_of("StreamTitle='';") +
                             std::string(8, 'e') + block_of("StreamTitle='Two ';x'';") + "ff";
  const std::vector<std::string> want = {"sound:aaaaaaaa", "title:One", "sound:bbbbbbbbccccccccdddddddd", "title:",
                                         "sound:eeeeeeee", "title:Two ';x'", "sound:ff"};
  // Part sizes run from single bytes to the whole stream at once, so each length byte, title and
  // sound stretch gets cut at every place. The stream object keeps its position between feeds,
  // hence a new one for each size.
  for (std::size_t part = 1; part <= stream.size(); ++part) {
    IcyStream icy(8);
    EXPECT_EQ(events_of(icy, stream, part), want) << "parts of " << part << " bytes";
  }
}

}  // namespace
