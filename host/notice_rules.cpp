/*
 * Checks and cleans notice text before it reaches the desktop. notice_text turns the page's
 * strings into a NoticeText or throws, blanking control characters through one_line. plain_body is
 * a separate, later step that escapes a body for servers that parse markup.
 */
#include "notice_rules.h"

#include <stdexcept>

namespace kavo {

namespace {

constexpr std::size_t kTitleLimit = 1000;
constexpr std::size_t kBodyLimit = 2000;

}  // namespace

std::string one_line(std::string text, bool keep_breaks) {
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Compared unsigned, so UTF-8 bytes from 0x80 up are left alone.
    if ((u < 0x20 || u == 0x7f) && !(keep_breaks && c == '\n')) c = ' ';
  }
  return text;
}

NoticeText notice_text(const std::string& kind, const std::string& title, const std::string& body) {
  NoticeText n;
  if (kind == "song") n.kind = NoticeKind::song;
  else if (kind == "episodes") n.kind = NoticeKind::episodes;
  else if (kind == "playback") n.kind = NoticeKind::playback;
  else throw std::invalid_argument("unknown notice kind: " + kind.substr(0, 40));
  // Counted in bytes, not letters: a title of 1000 passes, 1001 throws.
  if (title.size() > kTitleLimit || body.size() > kBodyLimit) throw std::invalid_argument("a notice too long");
  n.title = one_line(title, false);
  n.body = one_line(body, true);
  // Checked after one_line, so a title of only tabs or line breaks is refused too.
  if (n.title.find_first_not_of(' ') == std::string::npos) throw std::invalid_argument("a notice needs a title");
  return n;
}

std::string plain_body(const std::string& body, bool server_reads_markup) {
  if (!server_reads_markup) return body;
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace kavo
