// What the document may ask the shell to open outside the app window.
#pragma once

#include <string_view>

namespace kavo {

// Only web and mail addresses: "https://", "http://" or "mailto:", scheme in any case.
bool opener_allows(std::string_view address);

}  // namespace kavo
