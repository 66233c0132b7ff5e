/*
 * Turns the saved window text into placements by label and back, and decides whether a saved one
 * can still be used. Reading is all or nothing: one bad entry rejects the whole text, so a caller
 * gets either complete placements or none. placement_to_restore runs the chain: parse, look up the
 * label, then test the position that restore_position picks against the monitors.
 */
#include "placement.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

namespace kavo {

namespace {

using nlohmann::json;

// Less than this much of the window on a monitor cannot be dragged back into view.
constexpr int kMinVisibleWidth = 64;
constexpr int kMinVisibleHeight = 32;

bool read_int(const json& entry, const char* name, int& out) {
  auto it = entry.find(name);
  if (it == entry.end() || !it->is_number_integer()) return false;
  const auto value = it->get<long long>();
  // Read wide first, so that a number such as 3000000000 is refused here instead of being narrowed
  // to a wrong int.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(value);
  return true;
}

bool read_size(const json& entry, const char* name, unsigned& out) {
  int value = 0;
  // Zero and negative sizes are refused, so the cast to unsigned below cannot wrap.
  if (!read_int(entry, name, value) || value <= 0) return false;
  out = static_cast<unsigned>(value);
  return true;
}

bool read_bool(const json& entry, const char* name, bool& out) {
  auto it = entry.find(name);
  if (it == entry.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

}  // namespace

std::optional<PlacementFile> parse_placement(const std::string& text) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  PlacementFile file;
  for (const auto& [label, entry] : root.items()) {
    if (!entry.is_object()) return std::nullopt;
    WindowPlacement p;
    if (!read_size(entry, "width", p.width) || !read_size(entry, "height", p.height) ||
        !read_int(entry, "x", p.x) || !read_int(entry, "y", p.y) ||
        !read_int(entry, "prev_x", p.prev_x) || !read_int(entry, "prev_y", p.prev_y) ||
        !read_bool(entry, "maximized", p.maximized) || !read_bool(entry, "visible", p.visible) ||
        !read_bool(entry, "decorated", p.decorated) || !read_bool(entry, "fullscreen", p.fullscreen))
      return std::nullopt;
    file[label] = p;
  }
  return file;
}

std::string format_placement(const PlacementFile& file) {
  json root = json::object();
  for (const auto& [label, p] : file) {
    root[label] = {{"width", p.width},       {"height", p.height},       {"x", p.x},
                   {"y", p.y},               {"prev_x", p.prev_x},       {"prev_y", p.prev_y},
                   {"maximized", p.maximized}, {"visible", p.visible},   {"decorated", p.decorated},
                   {"fullscreen", p.fullscreen}};
  }
  return root.dump(2) + "\n";
}

void restore_position(const WindowPlacement& placement, int& x, int& y) {
  x = placement.maximized ? placement.prev_x : placement.x;
  y = placement.maximized ? placement.prev_y : placement.y;
}

bool placement_on_screen(const WindowPlacement& placement, const std::vector<ScreenRect>& monitors) {
  int x = 0, y = 0;
  restore_position(placement, x, y);
  // Summed as long long, because a saved x near the int limit plus the width would not fit an int.
  const long long right = static_cast<long long>(x) + placement.width;
  const long long bottom = static_cast<long long>(y) + placement.height;
  for (const auto& m : monitors) {
    // Negative when the two do not meet. With x = 1900, width 800 and a monitor from 0 to 1920,
    // right is 2700 and the overlap is 1920 - 1900 = 20, under 64, so this monitor does not count.
    const long long overlap_w =
        std::min<long long>(right, static_cast<long long>(m.x) + m.width) - std::max<long long>(x, m.x);
    const long long overlap_h =
        std::min<long long>(bottom, static_cast<long long>(m.y) + m.height) - std::max<long long>(y, m.y);
    // Both must hold on the same monitor; parts on two monitors are not added up.
    if (overlap_w >= kMinVisibleWidth && overlap_h >= kMinVisibleHeight) return true;
  }
  return false;
}

std::optional<WindowPlacement> placement_to_restore(const std::string& text, const std::string& label,
                                                    const std::vector<ScreenRect>& monitors) {
  const auto file = parse_placement(text);
  if (!file) return std::nullopt;
  const auto it = file->find(label);
  if (it == file->end() || !placement_on_screen(it->second, monitors)) return std::nullopt;
  return it->second;
}

}  // namespace kavo
