/*
 * Decides from plain values whether closing the window quits, whether playback keeps the machine
 * awake, and which address the next window opens at.
 */
#include "window/close_rules.h"

#include <algorithm>
#include <cctype>

namespace kavo {

CloseAction close_action(bool play_on, const std::string& status) {
  return play_on && (status == "Playing" || status == "Paused") ? CloseAction::play_on : CloseAction::quit;
}

bool keeps_awake(const std::string& status) { return status == "Playing"; }

namespace {

constexpr std::size_t kRouteLimit = 2000;

bool route_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' || c == '.' || c == '%' || c == '~';
}

}  // namespace

std::string return_address(const std::string& start, const std::string& last) {
  // The character after start must be '#'; otherwise "index.htmlx#/discover" would match
  // "index.html" as a prefix. The size test comes first, so that index exists.
  if (last.size() <= start.size() || last.compare(0, start.size(), start) != 0 || last[start.size()] != '#') return start;
  std::string route = last.substr(start.size() + 1);
  route = route.substr(0, route.find('?'));
  if (route.empty() || route.size() > kRouteLimit || route[0] != '/' || !std::all_of(route.begin(), route.end(), route_char))
    return start;
  return start + "#" + route;
}

}  // namespace kavo
