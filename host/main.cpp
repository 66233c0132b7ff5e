// Kavo's entry: the desktop window, or with --serve the asset table over plain http.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets.h"
#include "network/picture_fetch.h"
#include "serve.h"
#include "shell.h"

namespace {

int fail(const std::string& reason) {
  std::fprintf(stderr, "Kavo kon niet starten: %s\n", reason.c_str());
  return 1;
}

// "80x" stops at the x and is refused, as is an empty text; `port` is written only on success.
bool parse_port(const char* text, int& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

int serve_main(int argc, char** argv) {
  int port = 0;
  kavo::PictureOptions pictures{kavo::picture_cache_folder(kavo::ShellOptions{}.app_id), ""};
  // Starts at 2, after the program name and --serve.
  for (int i = 2; i < argc; ++i) {
    // An option given last, without its value, falls through to the unknown argument error.
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      if (!parse_port(argv[++i], port)) return fail(std::string("invalid port: ") + argv[i]);
    } else if (std::strcmp(argv[i], "--proxy") == 0 && i + 1 < argc) {
      pictures.proxy = argv[++i];  // tests only: the fake world's proxy
    } else {
      return fail(std::string("unknown argument: ") + argv[i]);
    }
  }
  // The callback borrows the fetcher, so it is declared here to outlive the serving.
  kavo::PictureThread fetcher(pictures);
  std::string error;
  kavo::serve_forever(kavo::kAppAssets, port, [&fetcher](const std::string& address) { return fetcher.fetch(address); },
                      error);
  // Serving is not meant to end, so any return counts as a failure.
  return fail(error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return serve_main(argc, argv);

  std::string error;
  const int status = kavo::run_shell(kavo::ShellOptions{}, argc, argv, error);
  // A non-zero status without a reason is passed on silently as the exit code.
  if (status != 0 && !error.empty()) return fail(error);
  return status;
}
