// kavo-shell-test: the desktop shell with a script probe, for tests/desktop only.
//   kavo-shell-test [--eval <async function body>]... [--next-document <async function body>]...
//                   [--quit] [--proxy <url>] [--fail-return]
// A --next-document script waits until the document has loaded again (after a reload).
// --fail-return: the web process of a window opened after one closed while playing dies as
// it starts, each time.
#include <cstdio>
#include <cstring>
#include <string>

#include "shell.h"

int main(int argc, char** argv) {
  kavo::ShellProbe probe;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--eval") == 0 && i + 1 < argc) {
      probe.steps.push_back({argv[++i], false});
    } else if (std::strcmp(argv[i], "--next-document") == 0 && i + 1 < argc) {
      probe.steps.push_back({argv[++i], true});
    } else if (std::strcmp(argv[i], "--proxy") == 0 && i + 1 < argc) {
      probe.proxy = argv[++i];
    } else if (std::strcmp(argv[i], "--fail-return") == 0) {
      probe.fail_return = true;
    } else if (std::strcmp(argv[i], "--quit") == 0) {
      probe.quit_after = true;
    } else {
      std::fprintf(stderr, "kavo-shell-test: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  kavo::ShellOptions options;
  options.probe = &probe;
  std::string error;
  const int status = kavo::run_shell(options, 1, argv, error);
  if (status != 0 && !error.empty()) std::fprintf(stderr, "Kavo kon niet starten: %s\n", error.c_str());
  return status;
}
