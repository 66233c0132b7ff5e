// The list the host steps through while it plays alone: a copy of what the page's engine
// played (its list, the item in it, Up Next), stepped as the engine steps it. No toolkit.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavo {

struct PlayItem {
  std::string id, kind;  // kind: "station" | "episode"
  std::string name, subtitle, album, art;  // as the desktop's media controls show it
  std::vector<std::string> candidates;  // stream addresses in order
  double position = 0;  // episodes: where to start
  double duration = 0;  // episodes: their length as the page knows it, 0 when unknown
  nlohmann::json page;  // the page's own copy of the item, handed back to it untouched

  bool episode() const { return kind == "episode"; }
};

// The limits a copy from the page is held to.
inline constexpr std::size_t kQueueItemsLimit = 500;
inline constexpr std::size_t kCandidatesLimit = 50;

// One item of the page's copy, checked: known kind, text fields of bounded length, at least
// one candidate and each one `playable`. Throws std::invalid_argument.
PlayItem play_item(const nlohmann::json& copy, const std::function<bool(const std::string&)>& playable);

class PlayQueue {
 public:
  PlayQueue() = default;
  // list: the list that was playing, with the current item at `at`; up_next: the user's
  // queue of episodes; continue_up_next: an ended episode starts the one after it.
  PlayQueue(std::vector<PlayItem> list, std::size_t at, std::vector<PlayItem> up_next, bool continue_up_next);

  const PlayItem* current() const { return at_ < list_.size() ? &list_[at_] : nullptr; }
  // The list played from, with the current item at `at`.
  const std::vector<PlayItem>& list() const { return list_; }
  std::size_t at() const { return at_; }
  const std::vector<PlayItem>& up_next() const { return up_next_; }
  // Whether previous and next would change the item: the list wraps round.
  bool can_step() const;
  // Moves to the item delta away and gives it; none when the list is empty.
  const PlayItem* step(int delta);
  // The current episode ended: it leaves Up Next (its id goes to `removed`), and what
  // followed it is given when continuing is on; it becomes current only through take.
  std::optional<PlayItem> ended(std::vector<std::string>* removed = nullptr);
  // The item becomes current: in the list held when it is there, else alone.
  const PlayItem* take(const PlayItem& item);
  // The current item's place to start again from (episodes: where it was heard to).
  void set_position(double seconds);

 private:
  std::vector<PlayItem> follow_list() const;
  void take_in(const PlayItem& item, const std::vector<PlayItem>* list);

  std::vector<PlayItem> list_;
  std::size_t at_ = 0;
  std::vector<PlayItem> up_next_;
  bool continue_ = true;
};

}  // namespace kavo
