/*
 * Compares the start of an address with each allowed prefix, ignoring the address's letter case,
 * and says yes at the first match.
 */
#include "opener.h"

#include <algorithm>
#include <cctype>

namespace kavo {

namespace {

// Only text is lowered, so prefix must already be in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool opener_allows(std::string_view address) {
  return std::any_of(kOutsidePrefixes.begin(), kOutsidePrefixes.end(),
                     [address](std::string_view prefix) { return starts_with_nocase(address, prefix); });
}

}  // namespace kavo
