#include "shell_scripts.h"

#include "opener.h"

namespace kavo {

// host/shell_interface.js, built into the program.
extern const char* const kShellInterfaceSource;

namespace {

constexpr std::string_view kPrefixesMark = "OUTSIDE_PREFIXES";
constexpr std::string_view kReceiverMark = "MEDIA_RECEIVER";

}  // namespace

const char* const kOpenerHandler = "kavoOpener";
const char* const kMediaHandler = "kavoMedia";
const char* const kMediaReceiver = "__KAVO_SHELL_EVENT__";

// The link handler offers the opener exactly what it allows, from the one list.
std::string shell_interface_script() {
  std::string prefixes = "[";
  for (std::string_view prefix : kOutsidePrefixes) {
    if (prefixes.size() > 1) prefixes += ", ";
    prefixes += "'" + std::string(prefix) + "'";
  }
  prefixes += "]";
  std::string script = kShellInterfaceSource;
  script.replace(script.find(kPrefixesMark), kPrefixesMark.size(), prefixes);
  script.replace(script.find(kReceiverMark), kReceiverMark.size(), kMediaReceiver);
  return script;
}

}  // namespace kavo
