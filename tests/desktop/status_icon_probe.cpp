// Test-only: shows a StatusIcon and prints each action the tray asks for, one line each
// ("ACTION show", ...), and "HOST true|false" whenever a tray comes or goes. Play/pause
// turns the item's state over as a player would; quit ends the program.
//   kavo-status-icon-probe [--lang nl|en] [--title T] [--song S] [--playing] [--hidden]
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "desktop/status_icon.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gchar* lang = nullptr;
  gchar* title = nullptr;
  gchar* song = nullptr;
  gboolean playing = FALSE, hidden = FALSE;
  const GOptionEntry entries[] = {{"lang", 0, 0, G_OPTION_ARG_STRING, &lang, "nl or en", "LANG"},
                                  {"title", 0, 0, G_OPTION_ARG_STRING, &title, "the station or episode", "T"},
                                  {"song", 0, 0, G_OPTION_ARG_STRING, &song, "the song on air", "S"},
                                  {"playing", 0, 0, G_OPTION_ARG_NONE, &playing, "playing, not paused", nullptr},
                                  {"hidden", 0, 0, G_OPTION_ARG_NONE, &hidden, "shown, then hidden again", nullptr},
                                  {}};
  GError* error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, entries, nullptr, &error)) {
    std::fprintf(stderr, "%s\n", error ? error->message : "no display");
    return 2;
  }
  const std::string item = title ? title : "", on_air = song ? song : "";
  bool is_playing = playing;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  kavo::StatusIcon* icon = nullptr;
  kavo::StatusIconActions actions{
      [] { say("ACTION show"); },
      [&] {
        say("ACTION play_pause");
        is_playing = !is_playing;
        icon->set_item(item, on_air, is_playing);
      },
      [] { say("ACTION next"); },
      [] { say("ACTION previous"); },
      [&] {
        say("ACTION quit");
        g_main_loop_quit(loop);
      },
      [](bool host) { say(host ? "HOST true" : "HOST false"); }};
  {
    kavo::StatusIcon shown("nl.dovrale.kavo", "Kavo", actions);
    icon = &shown;
    if (lang) shown.set_language(lang);
    shown.set_item(item, on_air, is_playing);
    shown.show();
    if (hidden) shown.hide();
    g_unix_signal_add(SIGTERM, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop);
    say("SHOWN");
    g_main_loop_run(loop);
    say(std::string("ENDED host ") + (shown.has_host() ? "true" : "false"));
  }
  g_main_loop_unref(loop);
  g_free(lang);
  g_free(title);
  g_free(song);
  return 0;
}
