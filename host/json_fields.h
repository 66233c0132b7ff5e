// The fields of a table the page sent, each read with its check: a field that does not fit
// throws std::invalid_argument naming it. An absent field and a null one are the same.
#pragma once

#include <nlohmann/json.hpp>

#include <cfloat>
#include <string>

namespace kavo::fields {

// The field, or null when the table has no such field (or is no table).
const nlohmann::json& field(const nlohmann::json& table, const char* name);

// Text of at most limit bytes; "" when absent, unless needed: then absent or empty is refused.
std::string text(const nlohmann::json& table, const char* name, std::size_t limit = 2000, bool needed = false);

// A finite number within [least, most], which must be there.
double number(const nlohmann::json& table, const char* name, double least = -DBL_MAX, double most = DBL_MAX);

// The same, or otherwise when absent.
double number_or(const nlohmann::json& table, const char* name, double otherwise, double least = -DBL_MAX,
                 double most = DBL_MAX);

bool flag(const nlohmann::json& table, const char* name);
bool flag_or(const nlohmann::json& table, const char* name, bool otherwise);

}  // namespace kavo::fields
