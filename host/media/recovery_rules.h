// When the host, playing alone, tries a stream again and when it gives up, and how the
// sleep timer fades: the same rules as the page's engine, with the numbers the engine sends
// in its copy of the queue (assets/js/audio.js keeps them, in one place). No toolkit.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavo {

// All times in milliseconds.
struct PlaybackRules {
  std::vector<double> waits;  // between tries to get back on air, growing; the last repeats
  double recover_for = 0;     // how long tries go on before the error is shown
  double stall = 0;           // a stream that waits this long without sound is lost
  double settle = 0;          // a stream that plays this long is back for good
  double station_limit = 0;   // a station's address that plays nothing in this time is left
  double episode_limit = 0;   // an episode's address that sends nothing in this time is left
  double fade = 0;            // the sleep timer's fade-out before it pauses
  double fade_step = 0;       // how often the fade sets the volume
  double save_every = 0;      // how often a playing episode's position is kept
};

// The engine's numbers, checked: each a number within reason, the waits a short non-empty
// list. Throws std::invalid_argument.
PlaybackRules playback_rules(const nlohmann::json& copy);

// The tries of one loss, from the first loss on until the item is back or the user takes over.
class Recovery {
 public:
  // The stream was lost at `now`: how long to wait before the next try, or none when it is
  // time to give up. The first loss starts the clock.
  std::optional<double> lost(const PlaybackRules& rules, double now);
  // Goes on with tries that began elsewhere (the page's), at `since` on the same clock.
  void restore(double since, std::size_t tries) {
    running_ = true;
    since_ = since;
    tries_ = tries;
  }
  bool running() const { return running_; }
  void end() { running_ = false; }

 private:
  bool running_ = false;
  double since_ = 0;
  std::size_t tries_ = 0;
};

// The volume `elapsed` into the fade from `from`; 0 once it is done.
double faded_volume(const PlaybackRules& rules, double from, double elapsed);

}  // namespace kavo
