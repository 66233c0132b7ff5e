#include "media/recovery_rules.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kavo {

namespace {

using Json = nlohmann::json;

constexpr double kLongest = 3600000;  // an hour: no rule of the engine waits longer
constexpr std::size_t kWaitsLimit = 20;

double time_in(const Json& copy, const char* name, double least) {
  const auto found = copy.find(name);
  if (found == copy.end() || !found->is_number()) throw std::invalid_argument(std::string("rules: ") + name + " must be a number");
  const double value = found->get<double>();
  if (!std::isfinite(value) || value < least || value > kLongest) throw std::invalid_argument(std::string("rules: ") + name + " out of range");
  return value;
}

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
  rules.recover_for = time_in(copy, "recoverFor", 0);
  rules.stall = time_in(copy, "stall", 1);
  rules.settle = time_in(copy, "settle", 1);
  rules.station_limit = time_in(copy, "stationLimit", 1);
  rules.episode_limit = time_in(copy, "episodeLimit", 1);
  rules.fade = time_in(copy, "fade", 0);
  rules.fade_step = time_in(copy, "fadeStep", 1);
  rules.save_every = time_in(copy, "saveEvery", 1);
  return rules;
}

std::optional<double> Recovery::lost(const PlaybackRules& rules, double now) {
  if (!running_) {
    running_ = true;
    since_ = now;
    tries_ = 0;
  }
  const double left = since_ + rules.recover_for - now;
  if (left <= 0 || rules.waits.empty()) {
    running_ = false;
    return std::nullopt;
  }
  const double wait = std::min(rules.waits[std::min(tries_, rules.waits.size() - 1)], left);
  ++tries_;
  return wait;
}

double faded_volume(const PlaybackRules& rules, double from, double elapsed) {
  const double k = rules.fade > 0 ? std::clamp(elapsed / rules.fade, 0.0, 1.0) : 1.0;
  return std::max(0.0, from * (1 - k));
}

}  // namespace kavo
