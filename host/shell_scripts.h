// Scripts the shell puts into every document before the document's own scripts run.
#pragma once

#include <string>

namespace kavo {

// Name of the script message handler that carries opener requests to the host.
extern const char* const kOpenerHandler;

// Name of the handler that takes the page's playback operations, and of the global
// function through which the host sends playback events to the page.
extern const char* const kMediaHandler;
extern const char* const kMediaReceiver;

// Defines window.__KAVO_SHELL__ (opener.openUrl; media.call and media.listen when the
// shell plays media) and the shell's own link handler, which
// hands over the addresses the opener allows.
std::string shell_interface_script();

}  // namespace kavo
