/*
 * Checks the items of the page's copy and holds the list played from, the place in it and Up Next.
 * Items are matched by id across both lists. step and take make another item current and may
 * replace the list played from; ended only takes the finished episode out of Up Next and names the
 * one to follow, which the caller then passes to take.
 */
#include "media/play_queue.h"

#include <stdexcept>

#include "json_fields.h"

namespace kavo {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kIdLimit = 200;
constexpr std::size_t kTextLimit = 1000;
constexpr std::size_t kAddressLimit = 8192;
constexpr double kLongestSeconds = 1e7;  // no episode lasts longer
constexpr std::size_t kPageCopyLimit = 20000;  // the page's copy of one item, as JSON text

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument("queue: " + why); }

// Returns the list's size when the id is not there, which callers compare against; of equal ids
// the first counts.
std::size_t index_in(const std::vector<PlayItem>& list, const std::string& id) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return i;
  return list.size();
}

}  // namespace

PlayItem play_item(const Json& copy, const std::function<bool(const std::string&)>& playable) {
  if (!copy.is_object()) refuse("an item must be a table");
  PlayItem item;
  item.id = fields::text(copy, "id", kIdLimit, true);
  item.kind = fields::text(copy, "kind", 20, true);
  if (item.kind != "station" && item.kind != "episode") refuse("unknown kind " + item.kind);
  item.name = fields::text(copy, "name", kTextLimit);
  item.subtitle = fields::text(copy, "subtitle", kTextLimit);
  item.album = fields::text(copy, "album", kTextLimit);
  item.art = fields::text(copy, "art", kAddressLimit);
  const auto candidates = copy.find("candidates");
  if (candidates == copy.end() || !candidates->is_array() || candidates->empty()) refuse("an item needs its addresses");
  if (candidates->size() > kCandidatesLimit) refuse("too many addresses");
  for (const Json& address : *candidates) {
    if (!address.is_string() || address.get<std::string>().size() > kAddressLimit) refuse("an address must be short text");
    // One address the player can't play refuses the whole item, not just that address.
    if (!playable(address.get<std::string>())) refuse("not a playable address");
    item.candidates.push_back(address.get<std::string>());
  }
  item.position = fields::number_or(copy, "position", 0, 0, kLongestSeconds);
  item.duration = fields::number_or(copy, "duration", 0, 0, kLongestSeconds);
  const auto page = copy.find("page");
  if (page != copy.end() && !page->is_null()) {
    if (!page->is_object() || page->dump().size() > kPageCopyLimit) refuse("the page's copy must be a small table");
    item.page = *page;
  }
  return item;
}

PlayQueue::PlayQueue(std::vector<PlayItem> list, std::size_t at, std::vector<PlayItem> up_next, bool continue_up_next)
    : list_(std::move(list)), at_(at), up_next_(std::move(up_next)), continue_(continue_up_next) {
  if (at_ >= list_.size()) at_ = 0;
}

// While an episode plays and Up Next holds episodes, steps go through Up Next, with the
// current episode first when it is not in it.
std::vector<PlayItem> PlayQueue::follow_list() const {
  const PlayItem* now = current();
  if (!now || !now->episode() || up_next_.empty()) return {};
  // With A and B in Up Next, a current A gives A, B, and a current X gives X, A, B.
  if (index_in(up_next_, now->id) < up_next_.size()) return up_next_;
  std::vector<PlayItem> list{*now};
  list.insert(list.end(), up_next_.begin(), up_next_.end());
  return list;
}

bool PlayQueue::can_step() const {
  const std::vector<PlayItem> follow = follow_list();
  return (follow.empty() ? list_.size() : follow.size()) > 1;
}

// The item becomes current: in `list`, which replaces the one played from, else in the
// list already held, else alone.
void PlayQueue::take_in(const PlayItem& item, const std::vector<PlayItem>* list) {
  if (list && !list->empty()) {
    list_ = *list;
  } else if (index_in(list_, item.id) >= list_.size()) {
    list_ = {item};
  }
  at_ = index_in(list_, item.id);
}

const PlayItem* PlayQueue::step(int delta) {
  const std::vector<PlayItem> follow = follow_list();
  const std::vector<PlayItem>& list = follow.empty() ? list_ : follow;
  if (list.empty()) return nullptr;
  const auto n = static_cast<long>(list.size());
  const long from = follow.empty() ? static_cast<long>(at_) : static_cast<long>(index_in(follow, current()->id));
  // Adding n before the second modulo keeps the index in range when going back: in a list of 3,
  // from 0 by -1, -1 + 3 gives 2. The item and the list are copied because take_in() overwrites
  // list_, which list may refer to.
  const PlayItem next = list[static_cast<std::size_t>(((from + delta) % n + n) % n)];
  const std::vector<PlayItem> held = list;
  take_in(next, &held);
  return current();
}

const PlayItem* PlayQueue::take(const PlayItem& item) {
  take_in(item, nullptr);
  return current();
}

std::optional<PlayItem> PlayQueue::ended(std::vector<std::string>* removed) {
  const PlayItem* now = current();
  if (!now) return std::nullopt;
  // Found before the erase, so the same index then points at the episode that followed: B ending
  // in A, B, C leaves A, C, and index 1 gives C. After the last one, or when the ended episode was
  // not in Up Next, the first is chosen.
  const std::size_t at = index_in(up_next_, now->id);
  if (at < up_next_.size()) {
    if (removed) removed->push_back(now->id);
    up_next_.erase(up_next_.begin() + static_cast<long>(at));
  }
  if (!continue_ || up_next_.empty()) return std::nullopt;
  return up_next_[at > 0 && at < up_next_.size() ? at : 0];
}

void PlayQueue::set_position(double seconds) {
  const PlayItem* now = current();
  if (!now) return;
  const std::string id = now->id;
  // An episode may stand in both lists as separate copies; both get the position, so whichever is
  // loaded later starts at the same place.
  for (auto* list : {&list_, &up_next_})
    for (PlayItem& item : *list)
      if (item.id == id) item.position = seconds;
}

}  // namespace kavo
