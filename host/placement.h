// The saved window placement (.window-state.json): parsing, checking and writing,
// kept free of any toolkit so it can be tested on its own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavo {

struct WindowPlacement {
  unsigned width = 0;   // size the window has when neither maximised nor fullscreen
  unsigned height = 0;
  int x = 0;            // position at save time
  int y = 0;
  int prev_x = 0;       // position before the window was last maximised
  int prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

struct ScreenRect {
  int x, y, width, height;
};

// Window label ("main") -> placement.
using PlacementFile = std::map<std::string, WindowPlacement>;

// Empty when the text is not a placement file: bad JSON, or an entry that lacks one of
// the ten members or has one of the wrong type.
std::optional<PlacementFile> parse_placement(const std::string& text);

std::string format_placement(const PlacementFile& file);

// Where the window will be put back: the position before maximising for a maximised one.
void restore_position(const WindowPlacement& placement, int& x, int& y);

// True when enough of the window would be on one of the monitors to be grabbed.
bool placement_on_screen(const WindowPlacement& placement, const std::vector<ScreenRect>& monitors);

// The placement to apply for a window, or empty for the first-start placement.
std::optional<WindowPlacement> placement_to_restore(const std::string& text, const std::string& label,
                                                    const std::vector<ScreenRect>& monitors);

}  // namespace kavo
