// The headers of a stream's answer as the page gets them to propose a station.
#include <gtest/gtest.h>

#include "station_headers.h"

namespace {

using kavo::clean_header_text;
using kavo::station_headers;

TEST(StationHeaders, ValuesBecomeOneLineOfPlainText) {
  // Declared outside the table because one row uses it twice. The cut at 200 counts the tag as
  // text: 3 characters of it and 197 of x.
  const std::string long_name = "<b>" + std::string(10000, 'x');
  struct Case {
    // A control character becomes a space, and spaces are then collapsed and trimmed, so a value
    // of controls alone ends up empty. Direction marks and the byte order mark vanish without
    // leaving a space. One byte that is not valid UTF-8 makes the value count as Windows-1252: E9
    // becomes C3 A9, and 80 becomes the euro sign, E2 82 AC.
    std::string raw, shown;
  } cases[] = {
      {"Kavo Jazz", "Kavo Jazz"},
      {"  Kavo \t Jazz \r\n", "Kavo Jazz"},
      {"<img src=x onerror=\"alert(1)\">Evil", "<img src=x onerror=\"alert(1)\">Evil"},  // text, escaped by the page
      {long_name, long_name.substr(0, 200)},
      {"Bell\x07Tone\x1b[31m", "Bell Tone [31m"},
      {"Radio \xe2\x80\xae" "FM\xe2\x80\xac", "Radio FM"},           // right-to-left override and its end
      {"\xe2\x81\xa7Isolated\xe2\x81\xa9 name", "Isolated name"},     // first-strong isolate
      {"R\xc3\xa9gion \xf0\x9f\x8e\xb5", "R\xc3\xa9gion \xf0\x9f\x8e\xb5"},  // UTF-8 stays
      {"R\xe9gion \x80", "R\xc3\xa9gion \xe2\x82\xac"},               // Windows-1252 becomes UTF-8
      {"Station\xc2\x85Two\xc2\xa0Three", "Station Two Three"},       // a C1 control, a no-break space
      {"\x01\x02\x03", ""},
      {"\xef\xbb\xbf" "Marked", "Marked"},
  };
  // Only the first 40 bytes go into the message, so that the row of 10003 bytes does not flood a
  // failure.
  for (const Case& c : cases) EXPECT_EQ(clean_header_text(c.raw), c.shown) << c.raw.substr(0, 40);
}

TEST(StationHeaders, CutsWholeCharacters) {
  const std::string notes = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "\xc3\xa9";
    return s;
  }();
  const std::string shown = clean_header_text(notes);
  // 200 characters of two bytes each: the limit counts characters here too.
  EXPECT_EQ(shown.size(), 400u);
  EXPECT_EQ(shown, notes.substr(0, 400));
}

TEST(StationHeaders, TakesTheKnownFieldsInAnyCase) {
  // Names come out in lower case, and fields outside the known set, such as Server and
  // icy-metaint, are dropped. Of two fields with the same name the first wins. A field whose value
  // is empty after cleaning is left out altogether. The expected value for nothing is written as
  // json::object() because empty braces would make a JSON null, which does not equal an empty
  // object.
  struct Case {
    kavo::HeaderFields fields;
    nlohmann::json shown;
  } cases[] = {
      {{{"icy-name", "Kavo Jazz"}, {"icy-genre", "Jazz, Soul"}, {"icy-br", "128"}, {"icy-url", "www.kavo-jazz.example"},
        {"icy-description", "Smooth"}, {"Content-Type", "audio/mpeg"}, {"Server", "Icecast"}, {"icy-metaint", "16000"}},
       {{"icy-name", "Kavo Jazz"}, {"icy-genre", "Jazz, Soul"}, {"icy-br", "128"}, {"icy-url", "www.kavo-jazz.example"},
        {"icy-description", "Smooth"}, {"content-type", "audio/mpeg"}}},
      {{{"ICY-NAME", "Old"}, {"Icy-Br", "64,64"}}, {{"icy-name", "Old"}, {"icy-br", "64,64"}}},
      {{{"icy-name", "First"}, {"icy-name", "Second"}}, {{"icy-name", "First"}}},
      {{{"icy-name", "\x1b\x1b"}, {"icy-genre", ""}}, nlohmann::json::object()},
      {{}, nlohmann::json::object()},
  };
  for (const Case& c : cases) EXPECT_EQ(station_headers(c.fields), c.shown) << c.shown.dump();
}

}  // namespace
