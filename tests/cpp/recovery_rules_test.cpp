// The host's tries to get a lost stream back on air and the sleep timer's fade, with the
// numbers the page's engine sends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

#include "media/recovery_rules.h"

namespace {

using Json = nlohmann::json;

Json engine_numbers() {
  return {{"waits", {1000, 2000, 4000}}, {"recoverFor", 10000}, {"stall", 10000}, {"settle", 5000}, {"stationLimit", 15000},
          {"episodeLimit", 30000}, {"fade", 10000}, {"fadeStep", 200}, {"saveEvery", 10000}};
}

struct Loss {
  double at;                     // ms on the host's clock
  std::optional<double> wait;   // none: give up
};

TEST(RecoveryRules, GrowingWaitsUntilTheTimeIsUp) {
  const kavo::PlaybackRules rules = kavo::playback_rules(engine_numbers());
  const std::vector<std::vector<Loss>> runs = {
      // waits grow, then the last repeats
      {{0, 1000}, {1000, 2000}, {3000, 4000}, {7000, 3000}, {10000, std::nullopt}},
      // the last wait is cut to the time left
      {{500, 1000}, {9000, 1500}},
      // a loss after the time is up gives up at once
      {{0, 1000}, {12000, std::nullopt}},
  };
  for (const auto& run : runs) {
    kavo::Recovery recovery;
    for (const Loss& loss : run) {
      const std::optional<double> wait = recovery.lost(rules, loss.at);
      EXPECT_EQ(wait.has_value(), loss.wait.has_value()) << "at " << loss.at;
      if (wait && loss.wait) EXPECT_DOUBLE_EQ(*wait, *loss.wait) << "at " << loss.at;
    }
    EXPECT_EQ(recovery.running(), run.back().wait.has_value()) << "a run that gave up starts again from the first wait";
  }
}

TEST(RecoveryRules, TriesBegunByThePageGoOn) {
  const kavo::PlaybackRules rules = kavo::playback_rules(engine_numbers());
  kavo::Recovery recovery;
  recovery.restore(100, 2);
  EXPECT_EQ(recovery.lost(rules, 200), 4000);
  recovery.end();
  EXPECT_EQ(recovery.lost(rules, 200), 1000) << "an ended run starts over";
}

TEST(RecoveryRules, TheFadeGoesDownEvenlyToSilence) {
  const kavo::PlaybackRules rules = kavo::playback_rules(engine_numbers());
  const std::vector<std::vector<double>> table = {
      // from, elapsed, volume
      {0.8, 0, 0.8}, {0.8, 5000, 0.4}, {0.8, 7500, 0.2}, {0.8, 10000, 0}, {0.8, 20000, 0}, {1, -100, 1},
  };
  for (const auto& t : table) EXPECT_NEAR(kavo::faded_volume(rules, t[0], t[1]), t[2], 1e-9) << t[1];
}

TEST(RecoveryRules, TheEnginesNumbersAreChecked) {
  const std::vector<std::pair<const char*, Json>> changes = {
      {"waits", Json::array()}, {"waits", {1000, "2000"}}, {"waits", {0}}, {"waits", Json(std::vector<int>(21, 1000))},
      {"recoverFor", -1}, {"stall", 0}, {"fade", 4000000}, {"fadeStep", "200"}, {"saveEvery", nullptr},
  };
  for (const auto& [key, value] : changes) {
    Json copy = engine_numbers();
    copy[key] = value;
    EXPECT_THROW(kavo::playback_rules(copy), std::invalid_argument) << key << " " << value.dump();
  }
  EXPECT_THROW(kavo::playback_rules(Json()), std::invalid_argument);
}

}  // namespace
