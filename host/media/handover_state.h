// What the host heard and changed while it played alone, for the page to take into its
// own store when it comes back: episodes' positions and played marks, the episodes that
// left Up Next, the song titles heard, and what plays now. No toolkit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/play_queue.h"

namespace kavo {

inline constexpr std::size_t kHeardLimit = 200;  // as many titles as the page keeps

class HandoverState {
 public:
  // Where an episode was heard to, of its length; at the end (or within the page's last
  // twentieth) it counts as played, which the page decides from the two numbers.
  void position(const PlayItem& episode, double seconds, double length, bool finished);
  void left_up_next(const std::string& id);
  // A song title a station named, once per change: the same title told again is not added.
  void heard(const PlayItem& station, const std::string& title, double at_ms);
  bool empty() const;

  // The file's contents: {positions: [{id, t, d, done, item}], upNextRemoved: [id],
  // heard: [{sid, sname, title, at}], playing: <as given, or null>}.
  nlohmann::json to_json(const nlohmann::json& playing) const;

 private:
  struct Position {
    std::string id;
    double t, d;
    bool done;
    nlohmann::json item;
  };
  std::vector<Position> positions_;
  std::vector<std::string> removed_;
  nlohmann::json heard_ = nlohmann::json::array();
};

}  // namespace kavo
