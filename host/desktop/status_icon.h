// The icon in the desktop's tray while Kavo plays with its window closed: a
// StatusNotifierItem through libayatana-appindicator, with the playing item and song as the
// line the tray shows, and a menu to show Kavo, play or pause, step and quit. It starts
// hidden; the owner shows it once the window has gone.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace kavo {

struct StatusIconActions {
  std::function<void()> show, play_pause, next, previous, quit;
  std::function<void(bool)> host_changed;  // optional: a tray came or went (see has_host)
};

class StatusIcon {
 public:
  // app_id names the item and its icon (the program's own, also when not installed);
  // name is the line shown while nothing is chosen.
  StatusIcon(const std::string& app_id, const std::string& name, StatusIconActions actions);
  ~StatusIcon();
  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;

  void show();
  void hide();
  // The station or episode and the song on air; playing decides between "pause" and "play".
  void set_item(const std::string& title, const std::string& song, bool playing);
  // "nl" or "en": the page's language, for the menu's words.
  void set_language(const std::string& language);
  // A StatusNotifierWatcher with a host is on the bus, so the icon can be seen.
  bool has_host() const;

 private:
  struct Menu;
  static void on_watcher(GObject*, GAsyncResult* result, gpointer self);
  static void on_watcher_owner(GObject*, GParamSpec*, gpointer self);
  static void on_watcher_properties(GDBusProxy*, GVariant*, GStrv, gpointer self);
  static void on_watcher_signal(GDBusProxy*, const gchar*, const gchar* signal, GVariant*, gpointer self);
  static void on_name_owner(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                            gpointer self);
  static void on_host_answer(GObject* proxy, GAsyncResult* result, gpointer self);

  void ask_host();
  void read_host();
  void set_host(bool host);
  void show_words();

  std::string name_;
  StatusIconActions actions_;
  GObject* indicator_ = nullptr;  // the AppIndicator
  std::unique_ptr<Menu> menu_;
  std::string language_ = "nl";
  bool playing_ = false;
  GCancellable* cancellable_ = nullptr;
  GDBusProxy* watcher_ = nullptr;
  guint host_names_ = 0;  // the subscription to hosts' names
  bool host_ = false;
};

}  // namespace kavo
