/*
 * Collects what happened during playback that the page has yet to save: episode positions,
 * episodes that left the queue and songs heard. Calls add entries, and to_json() copies them out
 * without clearing.
 */
#include "media/handover_state.h"

#include <algorithm>
#include <cmath>

namespace kavo {

using Json = nlohmann::json;

void HandoverState::position(const PlayItem& episode, double seconds, double length, bool finished) {
  // Written as !(length > 0) so that a NaN length is refused too.
  if (!episode.episode() || !(length > 0) || !std::isfinite(seconds)) return;
  // With a length of 100, 120 seconds becomes 100 and -5 becomes 0.
  const double t = finished ? length : std::clamp(seconds, 0.0, length);
  auto found = std::find_if(positions_.begin(), positions_.end(), [&](const Position& p) { return p.id == episode.id; });
  if (found != positions_.end()) positions_.erase(found);
  // The newest last, so the page saves them in the order they were heard.
  positions_.push_back({episode.id, std::round(t), std::round(length), finished, episode.page});
}

void HandoverState::left_up_next(const std::string& id) {
  if (std::find(removed_.begin(), removed_.end(), id) == removed_.end()) removed_.push_back(id);
}

void HandoverState::heard(const PlayItem& station, const std::string& title, double at_ms) {
  if (title.empty() || station.episode()) return;
  // Only this station's newest entry counts: titles A, A, B, A are kept as A, B, A, even with
  // other stations in between.
  for (auto it = heard_.rbegin(); it != heard_.rend(); ++it) {
    if ((*it)["sid"] != station.id) continue;
    if ((*it)["title"] == title) return;
    break;
  }
  heard_.push_back({{"sid", station.id}, {"sname", station.name}, {"title", title}, {"at", at_ms}});
  // Past the limit the oldest song goes.
  if (heard_.size() > kHeardLimit) heard_.erase(heard_.begin());
}

bool HandoverState::empty() const { return positions_.empty() && removed_.empty() && heard_.empty(); }

Json HandoverState::to_json(const Json& playing) const {
  Json positions = Json::array();
  for (const Position& p : positions_) positions.push_back({{"id", p.id}, {"t", p.t}, {"d", p.d}, {"done", p.done}, {"item", p.item}});
  return {{"positions", positions}, {"upNextRemoved", removed_}, {"heard", heard_}, {"playing", playing}};
}

}  // namespace kavo
