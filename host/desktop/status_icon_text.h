// What the status icon says: its menu's words in the page's language and the one line a
// tray shows when the pointer rests on the icon. No toolkit here.
#pragma once

#include <cstddef>
#include <string>

namespace kavo {

struct StatusIconTexts {
  std::string show, play, pause, next, previous, quit;
};

// "nl" or "en"; any other language gets the Dutch words, as the page does.
const StatusIconTexts& status_icon_texts(const std::string& language);

// The name alone while nothing is chosen, else the station or episode and the song on air,
// as plain text on one line of at most kStatusIconTitleLimit bytes (whole characters).
constexpr std::size_t kStatusIconTitleLimit = 200;
std::string status_icon_title(const std::string& name, const std::string& item, const std::string& song);

}  // namespace kavo
