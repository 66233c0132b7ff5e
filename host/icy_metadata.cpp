#include "icy_metadata.h"

#include <algorithm>

#include "song_text.h"

namespace kavo {

namespace {

bool key_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool key_char(char c) { return key_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && blank(text[at])) ++at;
  return at;
}

// Where the value of a "Key='" at `at` begins, or npos when no field begins there.
std::size_t value_start(std::string_view text, std::size_t at) {
  if (at >= text.size() || !key_start(text[at])) return std::string_view::npos;
  while (at < text.size() && key_char(text[at])) ++at;
  return text.substr(at, 2) == "='" ? at + 2 : std::string_view::npos;
}

// Where the value that begins at `from` ends (at its closing quote): the first "';" that
// the next field or the end follows; else a last quote at the very end; else the end.
std::size_t value_end(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find("';", from); at != std::string_view::npos; at = text.find("';", at + 1)) {
    const std::size_t next = skip_blanks(text, at + 2);
    if (next == text.size() || value_start(text, next) != std::string_view::npos) return at;
  }
  std::size_t end = text.size();
  while (end > from && blank(text[end - 1])) --end;
  return end > from && text[end - 1] == '\'' ? end - 1 : text.size();
}

// U+0080 to U+009F as Windows-1252 has them; 0 where it has none.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::optional<std::string> icy_stream_title(std::string_view block) {
  // The text ends at the first NUL: the padding, or a server that ends it early.
  const std::string_view text = block.substr(0, std::min(block.find('\0'), block.size()));
  for (std::size_t at = skip_blanks(text, 0); at < text.size();) {
    const std::size_t key = at;
    const std::size_t start = value_start(text, at);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = value_end(text, start);
    if (text.substr(key, start - 2 - key) == "StreamTitle") return station_text_to_utf8(text.substr(start, end - start));
    at = skip_blanks(text, std::min(text.size(), end + 2));
  }
  return std::nullopt;
}

std::string station_text_to_utf8(std::string_view raw) {
  if (valid_utf8(raw)) return std::string(raw);
  std::string out;
  for (unsigned char c : raw) {
    const char32_t code = c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
    append_utf8(out, code ? code : 0xFFFD);
  }
  return out;
}

std::vector<IcyStream::Piece> IcyStream::feed(std::string_view bytes) {
  std::vector<Piece> pieces(1);
  while (!bytes.empty()) {
    if (!in_block_ && sound_left_ > 0) {
      const std::size_t n = std::min(sound_left_, bytes.size());
      pieces.back().sound.append(bytes.substr(0, n));
      sound_left_ -= n;
      bytes.remove_prefix(n);
    } else if (!in_block_) {
      block_left_ = static_cast<unsigned char>(bytes.front()) * std::size_t{16};
      bytes.remove_prefix(1);
      in_block_ = block_left_ > 0;
      if (!in_block_) sound_left_ = interval_;
    } else {
      const std::size_t n = std::min(block_left_, bytes.size());
      block_.append(bytes.substr(0, n));
      block_left_ -= n;
      bytes.remove_prefix(n);
      if (block_left_ > 0) continue;
      if (std::optional<std::string> title = icy_stream_title(block_)) {
        pieces.back().title = std::move(title);
        pieces.emplace_back();
      }
      block_.clear();
      in_block_ = false;
      sound_left_ = interval_;
    }
  }
  return pieces;
}

}  // namespace kavo
