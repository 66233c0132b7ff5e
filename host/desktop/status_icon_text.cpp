#include "desktop/status_icon_text.h"

#include "notice_rules.h"

namespace kavo {

namespace {

// The page's catalogue holds the same words (assets/js/strings.js, "play", "pause", "tray.*");
// tests/cpp/status_icon_text_test.cpp keeps the two alike.
const StatusIconTexts kDutch{"Kavo tonen", "Afspelen", "Pauze", "Volgende", "Vorige", "Afsluiten"};
const StatusIconTexts kEnglish{"Show Kavo", "Play", "Pause", "Next", "Previous", "Quit"};

// A station's text on one line, without the spaces around it.
std::string trimmed_line(const std::string& text) {
  const std::string line = one_line(text);
  const auto first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Cuts at a character's start, never inside one.
std::string within(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

const StatusIconTexts& status_icon_texts(const std::string& language) { return language == "en" ? kEnglish : kDutch; }

std::string status_icon_title(const std::string& name, const std::string& item, const std::string& song) {
  const std::string what = trimmed_line(item), on_air = trimmed_line(song);
  std::string title = what.empty() ? on_air : on_air.empty() ? what : what + " · " + on_air;
  return within(title.empty() ? trimmed_line(name) : title, kStatusIconTitleLimit);
}

}  // namespace kavo
