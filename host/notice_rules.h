// What a desktop notice may hold: the page asks for one of a known kind, with a title and a
// body, and the host shows them as text only.
#pragma once

#include <string>

namespace kavo {

// playback: the host, playing alone, could not play on.
enum class NoticeKind { song, episodes, playback };

struct NoticeText {
  NoticeKind kind = NoticeKind::song;
  std::string title;
  std::string body;
};

// The page's ask, checked: a known kind, a title, both within their lengths. Control
// characters become spaces (the body keeps its line breaks). Throws std::invalid_argument.
NoticeText notice_text(const std::string& kind, const std::string& title, const std::string& body);

// Control characters (which would spread a line of outside text over lines) as spaces;
// keep_breaks leaves line breaks as they are.
std::string one_line(std::string text, bool keep_breaks = false);

// The body as a notification server that reads markup in bodies shows it: as the text itself.
std::string plain_body(const std::string& body, bool server_reads_markup);

}  // namespace kavo
