/*
 * Checks the numbers the page sends and turns them into PlaybackRules, then works out from these
 * when a lost stream is tried again and how loud the sleep timer's fade is. No clock is read here:
 * the caller passes in the times, and they must all come from one clock. Recovery keeps its start
 * and its count between calls to lost, so each call moves on to the next wait.
 */
#include "media/recovery_rules.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "json_fields.h"

namespace kavo {

namespace {

using Json = nlohmann::json;

constexpr double kLongest = 3600000;  // an hour: no rule of the engine waits longer
constexpr std::size_t kWaitsLimit = 20;

}  // namespace

PlaybackRules playback_rules(const Json& copy) {
  if (!copy.is_object()) throw std::invalid_argument("rules must be a table");
  PlaybackRules rules;
  const auto waits = copy.find("waits");
  if (waits == copy.end() || !waits->is_array() || waits->empty() || waits->size() > kWaitsLimit)
    throw std::invalid_argument("rules: waits must be a short list");
  for (const Json& wait : *waits) {
    if (!wait.is_number() || !std::isfinite(wait.get<double>()) || wait.get<double>() <= 0 || wait.get<double>() > kLongest)
      throw std::invalid_argument("rules: a wait out of range");
    rules.waits.push_back(wait.get<double>());
  }
  rules.recover_for = fields::number(copy, "recoverFor", 0, kLongest);
  rules.stall = fields::number(copy, "stall", 1, kLongest);
  rules.settle = fields::number(copy, "settle", 1, kLongest);
  rules.station_limit = fields::number(copy, "stationLimit", 1, kLongest);
  rules.episode_limit = fields::number(copy, "episodeLimit", 1, kLongest);
  rules.fade = fields::number(copy, "fade", 0, kLongest);
  rules.fade_step = fields::number(copy, "fadeStep", 1, kLongest);
  rules.save_every = fields::number(copy, "saveEvery", 1, kLongest);
  return rules;
}

// With waits of 1000 and 5000 and recover_for 8000, losses at 0, 1000 and 6000 give 1000, 5000 and
// 2000 (cut to what is left); one at 8000 gives none.
std::optional<double> Recovery::lost(const PlaybackRules& rules, double now) {
  if (!running_) {
    running_ = true;
    since_ = now;
    tries_ = 0;
  }
  const double left = since_ + rules.recover_for - now;
  if (left <= 0 || rules.waits.empty()) {
    // Cleared so that a later loss starts a new clock and count.
    running_ = false;
    return std::nullopt;
  }
  const double wait = std::min(rules.waits[std::min(tries_, rules.waits.size() - 1)], left);
  ++tries_;
  return wait;
}

double faded_volume(const PlaybackRules& rules, double from, double elapsed) {
  // A fade of 0 is silent at once, without dividing by it; 2500 into a fade of 10000 from 0.8
  // gives 0.6.
  const double k = rules.fade > 0 ? std::clamp(elapsed / rules.fade, 0.0, 1.0) : 1.0;
  return std::max(0.0, from * (1 - k));
}

}  // namespace kavo
