/*
 * Copies the acceptable bytes after the last slash or backslash, then trims the end and the
 * length.
 */
#include "file_names.h"

namespace kavo {

namespace {
constexpr std::size_t kMaxName = 120;
constexpr const char* kFallback = "kavo.opml";
}  // namespace

std::string plain_file_name(const std::string& suggested) {
  const std::size_t slash = suggested.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? suggested : suggested.substr(slash + 1);
  std::string out;
  for (const char c : last) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) continue;
    // out stays empty until a byte is kept, so ". .a.b" becomes "a.b".
    if (out.empty() && (c == '.' || c == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // out[cut] is the first byte dropped: for a two-byte character at 119 and 120, cut steps back to
  // 119.
  if (out.size() > kMaxName) {
    std::size_t cut = kMaxName;
    // Never end inside a character: step back over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out.empty() ? kFallback : out;
}

}  // namespace kavo
