// The seam between the program and its desktop shell. A shell backend owns the window,
// the web view and the app origin; the program only describes what it wants.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kavo {

struct ShellProbe;

struct ShellOptions {
  std::string app_id = "nl.dovrale.kavo";
  // The name the desktop shows: the window class that the desktop entry's StartupWMClass
  // names, and the player name the web view gives the system media controls.
  std::string name = "Kavo";
  std::string title = "Kavo";
  std::string window_label = "main";
  int width = 1280;
  int height = 820;
  int min_width = 900;
  int min_height = 600;
  std::string background = "#0A0A0C";
  // Only the desktop tests set this; the shipped program never does.
  const ShellProbe* probe = nullptr;
};

// Script runs for the desktop tests: each script is the body of an async function run in
// the document once it has loaded; its result is printed as one JSON line on stdout.
struct ShellProbe {
  struct Step {
    std::string script;
    bool next_document = false;  // waits until the document has loaded once more
  };
  std::vector<Step> steps;
  bool quit_after = false;   // close the window when every script has answered
  std::string proxy;         // e.g. "http://127.0.0.1:8080" for all outside traffic
  bool fail_return = false;  // the web process of a window opened again dies as it starts
};

// Runs the shell until its window closes (or, for a second start, until the running
// instance has taken over). Returns the exit status; on a failed start, non-zero with
// the reason in error.
int run_shell(const ShellOptions& options, int argc, char** argv, std::string& error);

}  // namespace kavo
