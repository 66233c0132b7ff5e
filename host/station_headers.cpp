/*
 * Picks the known headers out of a stream's answer and makes each value a single tidy line for a
 * JSON object. station_headers lowers each name, looks it up in kKnown and passes the value to
 * clean_header_text, which converts it to UTF-8 and then walks it with code_at and blank. Length
 * is counted in code points, so a character is not cut in half.
 */
#include "station_headers.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "icy_metadata.h"

namespace kavo {

namespace {

constexpr std::array<std::string_view, 6> kKnown = {"icy-name", "icy-genre", "icy-br", "icy-url", "icy-description", "content-type"};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The code point at text[at] (valid UTF-8) and its length in bytes.
char32_t code_at(const std::string& text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char first = byte(0);
  length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
  if (length == 1) return first;
  // The mask keeps the payload bits of the lead byte: a length of 2 gives 0x1F, 3 gives 0x0F and 4
  // gives 0x07.
  char32_t code = first & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3F);
  return code;
}

// Control characters, the marks that turn text around, and white space.
bool blank(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || (c >= 0x2028 && c <= 0x202F) ||
         c == 0x205F || (c >= 0x2066 && c <= 0x2069) || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::string clean_header_text(const std::string& raw) {
  // code_at relies on valid UTF-8 to stay inside the string, so the conversion comes before the
  // loop.
  const std::string text = station_text_to_utf8(raw);
  std::string out;
  std::size_t characters = 0;
  bool space = false;
  for (std::size_t at = 0, length = 0; at < text.size() && characters < kHeaderTextLimit; at += length) {
    const char32_t c = code_at(text, at, length);
    if (blank(c)) {
      space = !out.empty();
      continue;
    }
    if (space) {
      out += ' ';
      space = false;
      if (++characters == kHeaderTextLimit) break;
    }
    out.append(text, at, length);
    ++characters;
  }
  return out;
}

nlohmann::json station_headers(const HeaderFields& fields) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, value] : fields) {
    const std::string key = lower(name);
    // A name counts as taken once a value is stored, so a field that cleans to nothing leaves room
    // for a later one of the same name.
    if (std::find(kKnown.begin(), kKnown.end(), key) == kKnown.end() || out.contains(key)) continue;
    std::string text = clean_header_text(value);
    if (!text.empty()) out[key] = std::move(text);
  }
  return out;
}

}  // namespace kavo
