// Scripts the shell puts into every document before the document's own scripts run.
#pragma once

#include <string>

namespace kavo {

// Name of the script message handler that carries opener requests to the host.
extern const char* const kOpenerHandler;

// Defines window.__KAVO_SHELL__ (opener.openUrl) and the shell's own link handler, which
// hands over the addresses the opener allows.
std::string shell_interface_script();

}  // namespace kavo
