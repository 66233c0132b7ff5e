// What the host does alone while the window is closed: it plays on through a copy of the
// page's queue (next and previous, Up Next after an episode's end), gets a lost station
// back on air with the engine's own waits, keeps the sleep timer and its fade, and keeps
// what the page must learn when it comes back (positions, Up Next, songs heard) in
// handover.json. Inactive, it only holds the latest copy. GLib main loop; the player's
// events come in through on_player_event.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/handover_state.h"
#include "media/play_queue.h"
#include "media/recovery_rules.h"
#include "mpris.h"
#include "native_player.h"
#include "notices.h"

namespace kavo {

class HostPlayback {
 public:
  struct Hooks {
    // Shows the item on the desktop's media controls (the song on air goes on top there);
    // empty: straight to the controls.
    std::function<void(const MprisTrack&)> track;
    // The item or its state changed (for the status icon).
    std::function<void()> changed;
  };

  HostPlayback(NativePlayer& player, Mpris& mpris, Notices& notices, const std::string& app_id, Hooks hooks = {});
  ~HostPlayback();
  HostPlayback(const HostPlayback&) = delete;
  HostPlayback& operator=(const HostPlayback&) = delete;

  void set_list(const nlohmann::json& copy);  // the page's `queue` operation; throws std::invalid_argument
  void take_over();                 // the page is gone: from now on the host decides
  // The page is back: what plays and what changed (also kept in the file), and the list
  // played from with the place in it (for the page alone).
  nlohmann::json hand_back();
  bool active() const { return active_; }
  void on_player_event(const std::string& type, const nlohmann::json& detail);
  void next();
  void previous();
  // A command of the desktop's media controls while active: play, pause, playpause, stop,
  // next, previous, seekto (seconds), volume (0..1), rate.
  void act(const std::string& action, double value);
  void network_back();              // the network returned or the machine woke: try again now
  void save();                      // at quit: the position and the rest into the file

  const PlayItem* current() const { return queue_.current(); }
  // idle, loading, playing, paused, stopped or error, as the page's engine says it.
  const std::string& state() const { return state_; }

  // $XDG_DATA_HOME/<app id>/handover.json
  static std::string handover_path(const std::string& app_id);
  // The page's `handover` operation: the file's contents (null when there is none), removed.
  static nlohmann::json take_handover(const std::string& app_id);

 private:
  class Timer;

  void load(const PlayItem& item);
  void play_item(const PlayItem& item);
  void attempt();
  void move_on();
  void on_air();
  void watch_stall();
  void lost();
  void give_up();
  void try_now();
  void user_took();
  void pause();
  void stop();
  void resume();
  void step(int delta);
  void episode_ended();
  void set_state(const std::string& state);
  void show_item();
  void keep_position(bool finished);
  void write_file();
  nlohmann::json playing() const;
  nlohmann::json played_list() const;
  void arm_sleep();
  void fade_step();
  void sleep_done();
  void stop_timers();
  double offered_rate(double rate) const;

  NativePlayer& player_;
  Mpris& mpris_;
  Notices& notices_;
  std::string app_id_;
  Hooks hooks_;

  bool has_copy_ = false;
  bool active_ = false;
  PlayQueue queue_;
  PlaybackRules rules_;
  std::string lost_text_;  // the notice's body when the host gives up
  std::vector<double> rates_{1};
  double rate_ = 1;
  double volume_ = 1;     // the listener's volume, which a fade ends on again
  double sleep_end_ = 0;  // ms since the epoch, 0 for none
  bool sleep_eoe_ = false;

  std::string state_ = "idle";
  std::vector<std::string> candidates_;
  std::size_t candidate_ = 0;
  double serial_ = 0;
  bool own_serial_ = false;  // events of the page's last load count until the host loads its own
  unsigned loads_ = 0;
  bool aired_ = false;
  bool in_place_ = false;  // a paused episode holds its stream and goes on from there
  bool at_end_ = false;    // the episode played to its end
  int end_retries_ = 0;
  Recovery recovery_;
  double recovery_at_ = 0;
  bool stalled_ = false;
  double stall_from_ = 0;
  double position_ = 0, length_ = 0;
  double last_save_ = 0;
  double fade_began_ = 0;
  HandoverState handover_;

  std::unique_ptr<Timer> attempt_timer_, settle_timer_, recover_timer_, sleep_timer_, fade_timer_;
};

}  // namespace kavo
