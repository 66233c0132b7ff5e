// What the document may ask the shell to open outside the app window.
#pragma once

#include <array>
#include <string_view>

namespace kavo {

// How an outside address begins, in any letter case: web and mail addresses only. The
// document's desktop bridge holds the same list; a test keeps the two equal.
inline constexpr std::array<std::string_view, 3> kOutsidePrefixes = {"https://", "http://", "mailto:"};

bool opener_allows(std::string_view address);

}  // namespace kavo
