/*
 * Turns text from a stream into titles and file names by walking it one code point at a time.
 * sequence_length decodes and checks one UTF-8 sequence; each_character builds on it and puts
 * U+FFFD in place of bytes that fail, so its callbacks get valid text. clean_title is the common
 * base: song_title cleans both parts and then their join, while name_part cleans first and then
 * replaces what a file name should not hold.
 */
#include "song_text.h"

#include <array>

namespace kavo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::size_t kNamePartLimit = 120;

// Length of the valid UTF-8 sequence at text[at], or 0 when it is not one (overlong
// forms, surrogates and code points past U+10FFFF included).
std::size_t sequence_length(std::string_view text, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length;
  if (lead < 0x80) { code = lead; return 1; }
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07; }
  else return 0;
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Two-byte overlong forms are already out, because leads C0 and C1 are refused above. E0 80 AF
  // decodes to 0x2F, below 0x800, and is refused here, so a slash cannot come in through a longer
  // form.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }
bool is_space(char32_t code) { return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == 0xA0; }

// Calls take(code, bytes) for every character, with U+FFFD for every byte that does not
// begin a valid sequence.
template <typename Take>
void each_character(std::string_view text, Take take) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = sequence_length(text, at, code);
    if (length == 0) {
      take(char32_t{0xFFFD}, kReplacement);
      // Just one byte is skipped, so a valid character right after a broken lead byte is still
      // found.
      ++at;
    } else {
      take(code, text.substr(at, length));
      at += length;
    }
  }
}

// Characters with a meaning to a shell, a file system or a file manager.
bool unsafe_in_name(char32_t code) {
  constexpr std::string_view unsafe = "/\\:*?\"<>|$`'!&;%~#{}[]";
  // The range test comes before the cast: U+012F cut to one byte would be 0x2F and pass for a
  // slash.
  return is_control(code) || code == 0xFFFD || (code < 0x80 && unsafe.find(static_cast<char>(code)) != std::string_view::npos);
}

std::string name_part(std::string_view text) {
  std::string part;
  std::size_t count = 0;
  bool space = false;
  each_character(clean_title(text), [&](char32_t code, std::string_view bytes) {
    if (count >= kNamePartLimit) return;
    if (code == ' ') {
      space = !part.empty();
      return;
    }
    if (space) { part += ' '; ++count; space = false; }
    const bool hidden = part.empty() && code == '.';  // no hidden file
    part += hidden || unsafe_in_name(code) ? std::string_view("_") : bytes;
    ++count;
  });
  return part.empty() ? "_" : part;
}

}  // namespace

std::string clean_title(std::string_view raw) {
  std::string out;
  std::size_t count = 0;
  bool space = false;
  each_character(raw, [&](char32_t code, std::string_view bytes) {
    if (count >= kTitleLimit) return;
    // Tabs and line breaks are control characters too, so this test must come before is_control or
    // they would become U+FFFD. The space is noted here and written once another character
    // follows, which trims the end.
    if (is_space(code)) {
      space = !out.empty();
      return;
    }
    if (space) {
      // A space needs a character after it within the limit.
      if (count + 1 >= kTitleLimit) {
        // With 199 characters kept, the space would take the last place. Setting count to the
        // limit drops everything that follows as well.
        count = kTitleLimit;
        return;
      }
      out += ' ';
      ++count;
      space = false;
    }
    out += is_control(code) ? kReplacement : bytes;
    ++count;
  });
  return out;
}

std::string song_title(std::string_view artist, std::string_view title) {
  const std::string song = clean_title(title);
  const std::string by = clean_title(artist);
  if (song.empty() || by.empty() || song.rfind(by + " - ", 0) == 0) return song;
  // Two titles of 200 characters with the separator make 403, so the join is cleaned again to
  // bring it within the limit.
  return clean_title(by + " - " + song);
}

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = sequence_length(text, at, code);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string kept_song_name(std::string_view station, std::string_view title, std::string_view extension) {
  constexpr std::array<std::string_view, 6> known = {"mp3", "aac", "ogg", "opus", "flac", "ts"};
  std::string_view ext = "bin";
  for (std::string_view k : known) if (k == extension) ext = k;
  return name_part(station) + " - " + name_part(title) + "." + std::string(ext);
}

std::string numbered_name(const std::string& name, int n) {
  if (n <= 1) return name;
  // The last dot counts: "a.b.mp3" with 2 becomes "a.b (2).mp3".
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  return stem + " (" + std::to_string(n) + ")" + ext;
}

}  // namespace kavo
