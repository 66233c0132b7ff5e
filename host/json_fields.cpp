/*
 * Reads typed values out of JSON from the page and throws when one does not fit. Every reader goes
 * through field(), which turns an absent field, a null one and a non-object table into the same
 * null.
 */
#include "json_fields.h"

#include <cmath>
#include <stdexcept>

namespace kavo::fields {

namespace {

// `why` brings its own leading space, giving "port out of range" for a field "port".
[[noreturn]] void refuse(const char* name, const char* why) { throw std::invalid_argument(std::string(name) + why); }

}  // namespace

// The reference points into `table`, or to a static null, so it must not outlive the table.
const nlohmann::json& field(const nlohmann::json& table, const char* name) {
  static const nlohmann::json missing;
  if (!table.is_object()) return missing;
  const auto found = table.find(name);
  return found == table.end() ? missing : *found;
}

std::string text(const nlohmann::json& table, const char* name, std::size_t limit, bool needed) {
  const nlohmann::json& value = field(table, name);
  if (value.is_null()) {
    if (needed) refuse(name, " missing");
    return "";
  }
  if (!value.is_string()) refuse(name, " must be text");
  std::string text = value.get<std::string>();
  // The size counts bytes: "é" in UTF-8 uses two of the limit.
  if (text.size() > limit) refuse(name, " is too long");
  if (needed && text.empty()) refuse(name, " is empty");
  return text;
}

double number(const nlohmann::json& table, const char* name, double least, double most) {
  const nlohmann::json& value = field(table, name);
  if (!value.is_number() || !std::isfinite(value.get<double>())) refuse(name, " must be a number");
  const double number = value.get<double>();
  if (number < least || number > most) refuse(name, " out of range");
  return number;
}

// Only absence gives `otherwise`, which is not range-checked; a wrong type still throws.
double number_or(const nlohmann::json& table, const char* name, double otherwise, double least, double most) {
  return field(table, name).is_null() ? otherwise : number(table, name, least, most);
}

bool flag(const nlohmann::json& table, const char* name) {
  const nlohmann::json& value = field(table, name);
  if (!value.is_boolean()) refuse(name, " must be true or false");
  return value.get<bool>();
}

bool flag_or(const nlohmann::json& table, const char* name, bool otherwise) {
  return field(table, name).is_null() ? otherwise : flag(table, name);
}

}  // namespace kavo::fields
