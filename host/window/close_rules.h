// What closing the window does and when the desktop is asked not to suspend, kept free of
// any toolkit so the rules are tested as tables.
#pragma once

#include <string>

namespace kavo {

enum class CloseAction { quit, play_on };

// play_on: the listener's setting "keep playing when the window is closed"; status: the
// media controls' Playing, Paused or Stopped. A paused item counts: the desktop's controls
// may start it again.
CloseAction close_action(bool play_on, const std::string& status);

// Only sound that plays keeps the machine awake.
bool keeps_awake(const std::string& status);

// The address the next window's page opens at: start, with the route (the fragment) the
// page of the window before was on when that one came from start. The full player's mark
// ("?p=1") stays behind; anything but a plain route gives start alone.
std::string return_address(const std::string& start, const std::string& last);

}  // namespace kavo
