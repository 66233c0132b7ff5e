/*
 * Plays on from the page's copy of its queue while the page is away, and reports back what
 * happened. set_list checks and stores the copy, take_over puts the host in charge, and hand_back
 * ends that and returns the account. In between, player events, timers and desktop commands meet
 * in load and attempt, which walk an item's addresses by candidate_, and in set_state, which tells
 * the desktop. An item that had sound and then stalls or runs out of addresses goes to lost, which
 * waits as recovery_ says and returns through try_now.
 */
#include "media/host_playback.h"

#include <glib/gstdio.h>

#include <cmath>
#include <stdexcept>

#include "glib_text.h"
#include "json_fields.h"
#include "notice_rules.h"

namespace kavo {

namespace {

using Json = nlohmann::json;

// The host's own loads carry serials far above the page's, so neither takes the other's.
constexpr double kHostSerials = 1e9;
constexpr std::size_t kRatesLimit = 10;

double now_ms() { return static_cast<double>(g_get_monotonic_time()) / 1000; }
// Wall-clock time, for moments shared with the page; waits are measured with now_ms(), which a
// change of the clock can't shift. set_list carries the page's since over by its age: 60000 ms old
// at monotonic 500000 becomes 440000.
double epoch_ms() { return static_cast<double>(g_get_real_time()) / 1000; }

std::vector<PlayItem> items_in(const Json& copy, const char* name, const NativePlayer& player) {
  const Json& list = fields::field(copy, name);
  if (list.is_null()) return {};
  if (!list.is_array() || list.size() > kQueueItemsLimit) throw std::invalid_argument(std::string("queue: ") + name + " must be a list of at most 500");
  std::vector<PlayItem> items;
  for (const Json& item : list) items.push_back(play_item(item, [&player](const std::string& url) { return player.playable(url); }));
  return items;
}

}  // namespace

// One GLib timeout that ends with its owner.
class HostPlayback::Timer {
 public:
  Timer(double ms, std::function<void()> fire) : fire_(std::move(fire)) {
    source_ = g_timeout_add(static_cast<guint>(std::max(0.0, ms)), on_fire, this);
  }
  ~Timer() {
    if (source_) g_source_remove(source_);
  }

 private:
  static gboolean on_fire(gpointer data) {
    auto* self = static_cast<Timer*>(data);
    // GLib drops the source after this callback, so the id is cleared first; otherwise the
    // destructor would remove it a second time when the callback ends the timer.
    self->source_ = 0;
    // The callback may end this timer: it runs last.
    auto fire = std::move(self->fire_);
    // From here self may be gone: move_on, for one, leads to a reset of attempt_timer_ from within
    // its own callback. The function was moved to the stack so that it outlives the object.
    fire();
    return G_SOURCE_REMOVE;
  }
  std::function<void()> fire_;
  guint source_ = 0;
};

HostPlayback::HostPlayback(NativePlayer& player, Mpris& mpris, Notices& notices, const std::string& app_id, Hooks hooks)
    : player_(player), mpris_(mpris), notices_(notices), app_id_(app_id), hooks_(std::move(hooks)) {}

// Defined here because the unique_ptr members need the whole Timer class, which the header only
// declares.
HostPlayback::~HostPlayback() = default;

// --- the page's copy and the hand-over ----------------------------------------------------

void HostPlayback::set_list(const Json& copy) {
  // Everything is read and checked into locals before the first member changes, so a copy that
  // throws leaves the one held before as it was.
  if (!copy.is_object()) throw std::invalid_argument("queue: the copy must be a table");
  std::vector<PlayItem> items = items_in(copy, "items", player_);
  std::vector<PlayItem> up_next = items_in(copy, "upNext", player_);
  for (const PlayItem& item : up_next)
    if (!item.episode()) throw std::invalid_argument("queue: Up Next holds episodes only");
  const double at = fields::number_or(copy, "at", 0, 0, items.empty() ? 0 : static_cast<double>(items.size() - 1));
  PlaybackRules rules = playback_rules(fields::field(copy, "rules"));
  const std::string state = fields::field(copy, "state").is_string() ? fields::field(copy, "state").get<std::string>() : "";
  if (state != "idle" && state != "loading" && state != "playing" && state != "paused" && state != "stopped" && state != "error")
    throw std::invalid_argument("queue: unknown state");
  const std::string lost = fields::text(fields::field(copy, "texts"), "lost", 500, true);
  std::vector<double> rates;
  const Json& offered = fields::field(copy, "rates");
  if (!offered.is_array() || offered.empty() || offered.size() > kRatesLimit) throw std::invalid_argument("queue: rates must be a short list");
  for (const Json& r : offered) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!r.is_number() || !(r.get<double>() >= 0.25 && r.get<double>() <= 4)) throw std::invalid_argument("queue: a rate out of range");
    rates.push_back(r.get<double>());
  }
  const double candidate = fields::number_or(copy, "candidate", 0, 0, kCandidatesLimit);
  const double rate = fields::number_or(copy, "rate", 1, 0.25, 4);
  const double volume = fields::number_or(copy, "volume", 1, 0, 1);
  const double sleep_end = fields::number_or(copy, "sleepEnd", 0, 0, 1e15);
  const bool sleep_eoe = fields::flag_or(copy, "sleepEoe", false);
  const bool continue_up_next = fields::flag_or(copy, "continue", false);
  const bool reconnecting = fields::flag_or(copy, "reconnecting", false);
  const bool aired = fields::flag_or(copy, "aired", false);
  const bool in_place = fields::flag_or(copy, "inPlace", false);
  const double tries = fields::number_or(fields::field(copy, "recovery"), "tries", 0, 0, 1e6);
  const double since = fields::number_or(fields::field(copy, "recovery"), "since", 0, 0, 1e15);
  if (active_) return;  // the page is gone; a late copy changes nothing

  queue_ = PlayQueue(std::move(items), static_cast<std::size_t>(at), std::move(up_next), continue_up_next);
  rules_ = std::move(rules);
  lost_text_ = lost;
  rates_ = std::move(rates);
  rate_ = rate;
  volume_ = volume;
  sleep_end_ = sleep_end;
  sleep_eoe_ = sleep_eoe;
  state_ = state;
  aired_ = aired;
  in_place_ = in_place;
  at_end_ = false;
  const PlayItem* now = queue_.current();
  candidates_ = now ? now->candidates : std::vector<std::string>();
  candidate_ = std::min(static_cast<std::size_t>(candidate), candidates_.size());
  position_ = now ? now->position : 0;
  length_ = now ? now->duration : 0;
  recovery_ = Recovery();
  // The page's tries go on from where they were, on this clock.
  if (reconnecting) recovery_.restore(now_ms() - std::max(0.0, epoch_ms() - since), static_cast<std::size_t>(tries));
  has_copy_ = true;
}

void HostPlayback::take_over() {
  if (active_ || !has_copy_ || !queue_.current()) return;
  active_ = true;
  // Until the host loads something itself, the sound is the page's load, so its events are taken
  // whatever their serial.
  own_serial_ = false;
  in_place_ = in_place_ && queue_.current()->episode() && state_ == "paused";
  end_retries_ = 0;
  last_save_ = now_ms();
  // A paused episode is where the player holds it, not where the copy last said.
  if (in_place_ && player_.position() > 0) position_ = player_.position();
  if (state_ == "loading" && recovery_.running()) {
    try_now();
  } else if (state_ == "loading") {
    // The page's attempt goes on; its time limit is the host's now.
    const bool episode = queue_.current()->episode();
    attempt_timer_ = std::make_unique<Timer>(episode ? rules_.episode_limit : rules_.station_limit, [this] { move_on(); });
  } else if (state_ == "playing" && !queue_.current()->episode()) {
    settle_timer_ = std::make_unique<Timer>(rules_.settle, [this] { end_retries_ = 0; });
  }
  arm_sleep();
  show_item();
  set_state(state_);
}

Json HostPlayback::hand_back() {
  if (!active_) return Json();
  // The position is taken in first, then the timers end so that nothing the host had planned runs
  // once the page is back. The player itself is not stopped. Clearing has_copy_ means the next
  // take_over needs a new set_list.
  keep_position(false);
  stop_timers();
  Json back = handover_.to_json(playing());
  write_file();
  if (back["playing"].is_object()) back["playing"].update(played_list());
  active_ = false;
  has_copy_ = false;
  handover_ = HandoverState();
  return back;
}

void HostPlayback::save() {
  if (!active_) return;
  keep_position(false);
  write_file();
}

std::string HostPlayback::handover_path(const std::string& app_id) {
  Text path(g_build_filename(g_get_user_data_dir(), app_id.c_str(), "handover.json", nullptr));
  return path.get();
}

Json HostPlayback::take_handover(const std::string& app_id) {
  const std::string path = handover_path(app_id);
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return Json();
  Text held(text);
  // Removed before it is parsed, so the contents are handed over once and a damaged file does not
  // come up again.
  g_remove(path.c_str());
  Json read = Json::parse(std::string(text, length), nullptr, false);
  return read.is_object() ? read : Json();
}

// What plays now, for the page to carry on with.
Json HostPlayback::playing() const {
  const PlayItem* now = queue_.current();
  if (!now) return Json();
  return {{"id", now->id},
          {"kind", now->kind},
          {"item", now->page},
          {"state", state_},
          {"serial", serial_},
          {"url", candidate_ < candidates_.size() ? Json(candidates_[candidate_]) : Json()},
          {"time", position_},
          {"duration", length_},
          {"sleepEnd", sleep_end_},
          {"sleepEoe", sleep_eoe_}};
}

// The page's own copies of the list played from, as it sent them, and the place in it,
// which next, previous or an episode's end may have moved. Only the page that comes back
// gets them: the file, written every few seconds, stays small.
Json HostPlayback::played_list() const {
  Json list = Json::array();
  for (const PlayItem& item : queue_.list()) list.push_back(item.page);
  return {{"list", list}, {"at", queue_.at()}};
}

// Written whole in place of the one before, so the page never reads half a file.
void HostPlayback::write_file() {
  const std::string path = handover_path(app_id_);
  Text folder(g_path_get_dirname(path.c_str()));
  g_mkdir_with_parents(folder.get(), 0700);
  const std::string text = handover_.to_json(playing()).dump(-1, ' ', true);
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr))
    g_warning("Kavo: could not write %s", path.c_str());
}

void HostPlayback::keep_position(bool finished) {
  const PlayItem* now = queue_.current();
  // An episode at its end was kept as played; its place stays the end.
  if (!now || !now->episode() || at_end_) return;
  handover_.position(*now, position_, length_, finished);
  // Kept in the queue as well, since load() starts an episode from its item's position: a finished
  // one starts at 0, one stopped at 640 s goes on from 640.
  queue_.set_position(finished ? 0 : position_);
  last_save_ = now_ms();
}

// --- the player's events --------------------------------------------------------------------

void HostPlayback::on_player_event(const std::string& type, const Json& detail) {
  if (!active_ || !queue_.current()) return;
  const Json& serial = fields::field(detail, "serial");
  // After the host's first own load, events with another serial belong to a stream already
  // replaced and must not move the state or position.
  if (own_serial_ && (!serial.is_number() || serial.get<double>() != serial_)) return;
  const bool episode = queue_.current()->episode();
  const Json& time = fields::field(detail, "time");
  if (time.is_number()) {
    // Only a time that differs from the one where the stall began shows that sound moves on.
    // stalled_ is asked too, since recover_timer_ also holds the wait before a retry, which a time
    // event must not cancel.
    if (stalled_ && time.get<double>() != stall_from_) {
      stalled_ = false;
      recover_timer_.reset();
    }
    position_ = time.get<double>();
  }
  if (type == "playing") {
    attempt_timer_.reset();
    on_air();
    if (!episode) {
      // A station has to hold for the settle time before its recovery counts as done, so a short
      // burst of sound does not start the tries afresh. An episode's recovery ends at once in
      // on_air().
      settle_timer_ = std::make_unique<Timer>(rules_.settle, [this] {
        if (state_ == "playing") {
          end_retries_ = 0;
          recovery_.end();
        }
      });
    }
    set_state("playing");
  } else if (type == "waiting") {
    if (!episode && state_ == "playing") set_state("loading");
    watch_stall();
  } else if (type == "ended") {
    if (episode) return episode_ended();
    // The first end of a station loads it again; a second one before the settle timer has cleared
    // end_retries_ makes 2 and stops with an error.
    if (++end_retries_ == 1) return load(*queue_.current());
    player_.stop();
    set_state("error");
  } else if (type == "error" || type == "playlist") {
    // The host reads no playlists: an answer that may be one counts as a failed address.
    if (state_ == "loading" || state_ == "playing") move_on();
  } else if (type == "loadedmetadata" || type == "durationchange") {
    const Json& length = fields::field(detail, "duration");
    if (episode && length.is_number() && length.get<double>() > 0) {
      length_ = length.get<double>();
      show_item();
    }
  } else if (type == "time") {
    if (episode && state_ == "playing" && now_ms() - last_save_ > rules_.save_every && position_ > 1) {
      keep_position(false);
      write_file();
    }
  } else if (type == "title") {
    const Json& title = fields::field(detail, "title");
    if (!episode && title.is_string()) {
      handover_.heard(*queue_.current(), title.get<std::string>(), epoch_ms());
      write_file();
    }
    if (hooks_.changed) hooks_.changed();
  }
}

// --- attempts ----------------------------------------------------------------------------------

void HostPlayback::play_item(const PlayItem& item) {
  // Ends a recovery under way, so load() starts from the item's own position. try_now() calls
  // load() directly instead, to keep the recovery going.
  user_took();
  load(item);
}

void HostPlayback::load(const PlayItem& item) {
  stop_timers();
  // stop_timers() ended the sleep timer too; it is set again from the same sleep_end_, so changing
  // items does not put sleep off.
  arm_sleep();
  player_.stop();
  in_place_ = at_end_ = false;
  candidates_ = item.candidates;
  candidate_ = 0;
  length_ = item.duration;
  position_ = item.episode() ? (recovery_.running() && recovery_at_ > 0 ? recovery_at_ : item.position) : 0;
  show_item();
  set_state("loading");
  attempt();
  write_file();
}

void HostPlayback::attempt() {
  attempt_timer_.reset();
  settle_timer_.reset();
  // No address is left. If the item has had sound since user_took() last cleared aired_, this is a
  // loss and goes to recovery; if not, it ends as an error.
  if (candidate_ >= candidates_.size()) {
    if (aired_) return lost();
    player_.stop();
    set_state("error");
    return;
  }
  const bool episode = queue_.current()->episode();
  serial_ = kHostSerials + ++loads_;
  own_serial_ = true;
  if (!player_.load(candidates_[candidate_], serial_, episode ? position_ : 0)) return move_on();
  if (episode) player_.set_rate(rate_);
  attempt_timer_ = std::make_unique<Timer>(episode ? rules_.episode_limit : rules_.station_limit, [this] {
    // An episode's limit only covers a file that sends nothing.
    if (!queue_.current()->episode() || (state_ == "loading" && length_ <= 0)) move_on();
  });
  player_.play();
}

void HostPlayback::move_on() {
  ++candidate_;
  attempt();
}

// --- getting back on air ---------------------------------------------------------------------

void HostPlayback::on_air() {
  aired_ = true;
  if (stalled_) {
    stalled_ = false;
    recover_timer_.reset();
  }
  if (queue_.current()->episode()) recovery_.end();
}

// Waiting: the item is lost unless sound moves on within the stall time.
void HostPlayback::watch_stall() {
  // Before the first sound the attempt's own limit covers the wait. A recover_timer_ already set
  // is left alone, so repeated waiting events can't push the deadline back.
  if (!aired_ || recover_timer_) return;
  stalled_ = true;
  stall_from_ = position_;
  recover_timer_ = std::make_unique<Timer>(rules_.stall, [this] {
    stalled_ = false;
    lost();
  });
}

void HostPlayback::lost() {
  if (!queue_.current()) return;
  if (queue_.current()->episode()) {
    keep_position(false);
    recovery_at_ = position_;
  }
  attempt_timer_.reset();
  settle_timer_.reset();
  player_.stop();
  stalled_ = false;
  // Without a value the tries are over; otherwise the retry comes after that many ms, with the
  // state at loading meanwhile. aired_ is kept, so a retry whose addresses all fail comes back
  // here for the next wait.
  const std::optional<double> wait = recovery_.lost(rules_, now_ms());
  if (!wait) return give_up();
  recover_timer_ = std::make_unique<Timer>(*wait, [this] { try_now(); });
  set_state("loading");
}

void HostPlayback::give_up() {
  user_took();
  set_state("error");
  const PlayItem* now = queue_.current();
  // notice_text may refuse what it is given; the second call puts the fixed title in place of the
  // item's name.
  try {
    notices_.show(notice_text("playback", now->name.empty() ? "Kavo" : now->name, lost_text_), "");
  } catch (const std::invalid_argument&) {
    notices_.show(notice_text("playback", "Kavo", lost_text_), "");
  }
}

void HostPlayback::try_now() {
  // Without a recovery under way there is nothing to retry, so network_back() does not restart an
  // item that pause() or stop() ended, as both go through user_took().
  if (!recovery_.running() || !queue_.current()) return;
  recover_timer_.reset();
  stalled_ = false;
  load(*queue_.current());
}

void HostPlayback::network_back() {
  if (active_) try_now();
}

void HostPlayback::user_took() {
  recover_timer_.reset();
  stalled_ = false;
  recovery_.end();
  recovery_at_ = 0;
  aired_ = false;
}

// --- transport --------------------------------------------------------------------------------

void HostPlayback::pause() {
  const PlayItem* now = queue_.current();
  if (!now || state_ == "stopped") return;
  user_took();
  attempt_timer_.reset();
  // A paused episode keeps its stream, so resume() only has to play on; a station is stopped here
  // and loaded anew.
  if (now->episode()) {
    player_.pause();
    keep_position(false);
    in_place_ = true;
  } else {
    player_.stop();
  }
  set_state("paused");
  write_file();
}

void HostPlayback::stop() {
  if (!queue_.current()) return;
  user_took();
  keep_position(false);
  stop_timers();
  arm_sleep();
  player_.stop();
  in_place_ = false;
  set_state("stopped");
  write_file();
}

void HostPlayback::resume() {
  const PlayItem* now = queue_.current();
  if (!now) return;
  if (now->episode() && in_place_ && state_ == "paused") {
    set_state("loading");
    player_.play();
    return;
  }
  play_item(*now);
}

void HostPlayback::next() { step(1); }
void HostPlayback::previous() { step(-1); }

void HostPlayback::step(int delta) {
  if (!active_ || !queue_.current()) return;
  const std::string before = queue_.current()->id;
  keep_position(false);
  const PlayItem* item = queue_.step(delta);
  // Wrapping round to the same id leaves a sounding item alone instead of loading it again; a
  // paused or stopped one is started.
  if (!item || (item->id == before && (state_ == "playing" || state_ == "loading"))) return;
  play_item(*item);
}

void HostPlayback::act(const std::string& action, double value) {
  if (!active_) return;
  // seekto and rate apply to episodes only. A seek ends half a second short of a known length:
  // 3600 s of 3600 becomes 3599.5, so the seek alone does not finish the episode.
  const bool episode = queue_.current() && queue_.current()->episode();
  if (action == "play") resume();
  else if (action == "pause") pause();
  else if (action == "playpause") (state_ == "playing" || state_ == "loading") ? pause() : resume();
  else if (action == "stop") stop();
  else if (action == "next") next();
  else if (action == "previous") previous();
  else if (action == "seekto" && episode) player_.seek(std::max(0.0, length_ > 0 ? std::min(value, length_ - 0.5) : value));
  else if (action == "volume") {
    player_.set_volume(value);
    // The level is read back, so the controls show what the player holds, and a later fade starts
    // from it and returns to it.
    volume_ = player_.volume();
    mpris_.set_volume(volume_);
  } else if (action == "rate" && episode) {
    rate_ = offered_rate(value);
    player_.set_rate(rate_);
    set_state(state_);
  }
}

double HostPlayback::offered_rate(double rate) const {
  // rates_ is not empty: it starts as {1}, and set_list refuses an empty list. On a tie the
  // earlier rate stays: 1.25 between 1 and 1.5 gives 1.
  double best = rates_.front();
  for (double r : rates_)
    if (std::abs(r - rate) < std::abs(best - rate)) best = r;
  return best;
}

void HostPlayback::episode_ended() {
  // Must come before at_end_ is set, which makes keep_position() return early; that guard keeps a
  // later save from overwriting the played mark.
  keep_position(true);
  at_end_ = true;
  set_state("paused");
  // Sleeping at an episode's end works once, so the flag is cleared before anything is written.
  // The episode still leaves Up Next; only the start of the next one is held back.
  const bool slept = sleep_eoe_;
  sleep_eoe_ = false;
  std::vector<std::string> removed;
  const std::optional<PlayItem> after = queue_.ended(&removed);
  for (const std::string& id : removed) handover_.left_up_next(id);
  if (after && !slept) return play_item(*queue_.take(*after));
  write_file();
}

// --- what the desktop shows ---------------------------------------------------------------------

void HostPlayback::set_state(const std::string& state) {
  state_ = state;
  const bool episode = queue_.current() && queue_.current()->episode();
  mpris_.set_status(state == "playing" || state == "loading" ? "Playing" : state == "stopped" ? "Stopped" : "Paused");
  // The first and last rates serve as slowest and fastest, which holds for a list in ascending
  // order. The range sent is widened to include 1: rates from 1.2 to 2 go out as 1 to 2.
  const double slowest = episode ? rates_.front() : 1, fastest = episode ? rates_.back() : 1;
  mpris_.set_controls({queue_.can_step(), episode ? std::clamp(rate_, slowest, fastest) : 1, std::min(slowest, 1.0), std::max(fastest, 1.0)});
  if (hooks_.changed) hooks_.changed();
}

void HostPlayback::show_item() {
  const PlayItem* now = queue_.current();
  if (!now) return;
  const MprisTrack track{now->name, now->subtitle, now->album, now->art, now->episode() ? length_ : 0};
  if (hooks_.track) hooks_.track(track);
  else mpris_.set_track(track);
}

// --- sleep timer --------------------------------------------------------------------------------

// The fade takes the last stretch before the end, as the page's does.
void HostPlayback::arm_sleep() {
  sleep_timer_.reset();
  fade_timer_.reset();
  if (sleep_end_ <= 0) return;
  // sleep_end_ is a fixed moment, so setting the timer again in mid-fade goes on from the same
  // point: 5 s into the fade the wait is negative, the timer fires at once, and elapsed is about 5
  // s.
  const double fade_at = sleep_end_ - rules_.fade;
  sleep_timer_ = std::make_unique<Timer>(fade_at - epoch_ms(), [this, fade_at] {
    fade_began_ = fade_at;
    fade_step();
  });
}

void HostPlayback::fade_step() {
  const double elapsed = epoch_ms() - fade_began_;
  // Worked out from the listener's volume and the time gone, not from the last level, so a late
  // step does not draw out the fade.
  player_.set_volume(faded_volume(rules_, volume_, elapsed));
  if (elapsed >= rules_.fade) return sleep_done();
  fade_timer_ = std::make_unique<Timer>(rules_.fade_step, [this] { fade_step(); });
}

void HostPlayback::sleep_done() {
  // Cleared before pause() writes the file, so the page does not find a sleep time already spent.
  sleep_end_ = 0;
  sleep_timer_.reset();
  fade_timer_.reset();
  // The sound stops before the volume goes back up; the other way round, the fade would end in a
  // moment at full volume.
  pause();
  player_.set_volume(volume_);
}

void HostPlayback::stop_timers() {
  attempt_timer_.reset();
  settle_timer_.reset();
  recover_timer_.reset();
  sleep_timer_.reset();
  fade_timer_.reset();
  // The stall's timer went with recover_timer_. recovery_ is not touched, so load() can run as one
  // of its tries.
  stalled_ = false;
}

}  // namespace kavo
