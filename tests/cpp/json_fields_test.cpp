/*
 * Checks the readers of single fields in a JSON table, both for values they return and for values
 * they refuse with std::invalid_argument. Absent or null text reads as empty unless it is needed,
 * and the readers that take a default return it when the field is missing. Both tests read the
 * same constant table.
 */
#include "json_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using Json = nlohmann::json;
namespace fields = kavo::fields;

// The values sit at the edges the tests use: "long" is 9 characters against a limit of 8, and 5
// fits the range 0 to 5 but not 0 to 4.
const Json kTable = {{"name", "Radio"}, {"empty", ""}, {"long", std::string(9, 'x')}, {"n", 5}, {"yes", true}, {"none", nullptr}};

TEST(JsonFields, ReadsWhatFits) {
  EXPECT_EQ(fields::text(kTable, "name"), "Radio");
  EXPECT_EQ(fields::text(kTable, "absent"), "");
  EXPECT_EQ(fields::text(kTable, "none"), "");
  EXPECT_EQ(fields::number(kTable, "n", 0, 5), 5);
  EXPECT_EQ(fields::number_or(kTable, "absent", 7, 0, 1), 7);  // the default is not range-checked
  EXPECT_EQ(fields::number_or(kTable, "n", 7), 5);
  EXPECT_TRUE(fields::flag(kTable, "yes"));
  EXPECT_FALSE(fields::flag_or(kTable, "none", false));
  EXPECT_TRUE(fields::field(Json::array({1}), "name").is_null());  // no table: nothing in it
}

TEST(JsonFields, RefusesWhatDoesNot) {
  // Each read is wrapped in a function so that it runs, and throws, only inside EXPECT_THROW. In
  // the case under its range, 0 is the default and 6 to 9 the range, so the 5 that is present is
  // refused and not replaced by the default.
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"text that is a number", [] { fields::text(kTable, "n"); }},
      {"text over its limit", [] { fields::text(kTable, "long", 8); }},
      {"needed text absent", [] { fields::text(kTable, "absent", 10, true); }},
      {"needed text empty", [] { fields::text(kTable, "empty", 10, true); }},
      {"a number that is text", [] { fields::number(kTable, "name"); }},
      {"a number absent", [] { fields::number(kTable, "absent"); }},
      {"a number over its range", [] { fields::number(kTable, "n", 0, 4); }},
      {"a number under its range", [] { fields::number_or(kTable, "n", 0, 6, 9); }},
      {"a flag that is a number", [] { fields::flag(kTable, "n"); }},
      {"a flag absent", [] { fields::flag(kTable, "absent"); }},
      {"a flag or default that is text", [] { fields::flag_or(kTable, "name", true); }},
  };
  for (const auto& [what, read] : refused) EXPECT_THROW(read(), std::invalid_argument) << what;
}

}  // namespace
