#include "desktop/status_icon.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "assets.h"
#include "desktop/status_icon_text.h"
#include "glib_text.h"

namespace kavo {

namespace {

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kHostRegistered[] = "IsStatusNotifierHostRegistered";

AppIndicator* indicator_of(GObject* object) { return APP_INDICATOR(object); }

// The program's own icons, from its table, as a small icon theme the tray reads by name:
// an installed program has them in the desktop's theme as well, a build straight from the
// tree nowhere else. Written once; rewritten only when a size differs.
std::string icon_theme_path(const std::string& app_id) {
  Text root(g_build_filename(g_get_user_cache_dir(), app_id.c_str(), "tray-icons", nullptr));
  for (std::size_t i = 0; i < kIconAssets.count; ++i) {
    const AssetEntry& entry = kIconAssets.entries[i];
    std::string size = entry.path;  // "/kavo-<size>.png"
    size = size.substr(size.rfind('-') + 1);
    size = size.substr(0, size.find('.'));
    const std::string sizes = size + "x" + size;
    Text folder(g_build_filename(root.get(), "hicolor", sizes.c_str(), "apps", nullptr));
    const std::string file_name = app_id + ".png";
    Text file(g_build_filename(folder.get(), file_name.c_str(), nullptr));
    GStatBuf found;
    if (g_stat(file.get(), &found) == 0 && static_cast<std::size_t>(found.st_size) == entry.raw_size) continue;
    const std::string png = decompress(entry);
    if (g_mkdir_with_parents(folder.get(), 0700) == 0) g_file_set_contents(file.get(), png.data(), png.size(), nullptr);
  }
  return root.get();
}

// D-Bus carries only valid UTF-8; a damaged byte from a station becomes a replacement mark.
std::string valid(const std::string& text) {
  Text made(g_utf8_make_valid(text.c_str(), text.size()));
  return made.get();
}

void run_action(GtkMenuItem*, gpointer action) {
  const auto& run = *static_cast<const std::function<void()>*>(action);
  if (run) run();
}

GtkWidget* add_item(GtkWidget* menu, const std::function<void()>& action) {
  GtkWidget* item = gtk_menu_item_new_with_label("");
  g_signal_connect(item, "activate", G_CALLBACK(run_action), const_cast<std::function<void()>*>(&action));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

}  // namespace

struct StatusIcon::Menu {
  explicit Menu(const StatusIconActions& actions) : menu(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))) {
    show = add_item(menu, actions.show);
    play_pause = add_item(menu, actions.play_pause);
    next = add_item(menu, actions.next);
    previous = add_item(menu, actions.previous);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    quit = add_item(menu, actions.quit);
    gtk_widget_show_all(menu);
  }
  ~Menu() {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  GtkWidget* menu;
  GtkWidget *show, *play_pause, *next, *previous, *quit;
};

StatusIcon::StatusIcon(const std::string& app_id, const std::string& name, StatusIconActions actions)
    : name_(valid(name)), actions_(std::move(actions)), menu_(std::make_unique<Menu>(actions_)) {
  const std::string themes = icon_theme_path(app_id);
  indicator_ = G_OBJECT(app_indicator_new_with_path(app_id.c_str(), app_id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                    themes.c_str()));
  app_indicator_set_icon_full(indicator_of(indicator_), app_id.c_str(), name_.c_str());
  app_indicator_set_menu(indicator_of(indicator_), GTK_MENU(menu_->menu));
  // A middle click on the icon, where the tray offers one, shows the window.
  app_indicator_set_secondary_activate_target(indicator_of(indicator_), menu_->show);
  set_item("", "", false);

  cancellable_ = g_cancellable_new();
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, kWatcher, "/StatusNotifierWatcher",
                           kWatcher, cancellable_, on_watcher, this);
}

StatusIcon::~StatusIcon() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (watcher_) {
    g_dbus_connection_signal_unsubscribe(g_dbus_proxy_get_connection(watcher_), host_names_);
    g_signal_handlers_disconnect_by_data(watcher_, this);
    g_object_unref(watcher_);
  }
  g_object_unref(indicator_);  // leaves the bus
}

void StatusIcon::show() { app_indicator_set_status(indicator_of(indicator_), APP_INDICATOR_STATUS_ACTIVE); }

void StatusIcon::hide() { app_indicator_set_status(indicator_of(indicator_), APP_INDICATOR_STATUS_PASSIVE); }

// The tray's line is the item's title: the library offers no tooltip of its own, and trays
// show the title where an item has none. It is plain text, never markup.
void StatusIcon::set_item(const std::string& title, const std::string& song, bool playing) {
  app_indicator_set_title(indicator_of(indicator_), status_icon_title(name_, valid(title), valid(song)).c_str());
  playing_ = playing;
  show_words();
}

void StatusIcon::set_language(const std::string& language) {
  language_ = language;
  show_words();
}

void StatusIcon::show_words() {
  const StatusIconTexts& words = status_icon_texts(language_);
  const auto label = [](GtkWidget* item, const std::string& text) {
    if (text != gtk_menu_item_get_label(GTK_MENU_ITEM(item))) gtk_menu_item_set_label(GTK_MENU_ITEM(item), text.c_str());
  };
  label(menu_->show, words.show);
  label(menu_->play_pause, playing_ ? words.pause : words.play);
  label(menu_->next, words.next);
  label(menu_->previous, words.previous);
  label(menu_->quit, words.quit);
}

bool StatusIcon::has_host() const { return host_; }

// --- the tray's watcher -----------------------------------------------------------------
// Without a watcher that a tray has told of itself the library still publishes the item,
// but nothing shows it; so the watcher's own answer decides.

void StatusIcon::on_watcher(GObject*, GAsyncResult* result, gpointer data) {
  GDBusProxy* watcher = g_dbus_proxy_new_for_bus_finish(result, nullptr);
  if (!watcher) return;  // cancelled, or no session bus: no host
  auto* self = static_cast<StatusIcon*>(data);
  self->watcher_ = watcher;
  g_signal_connect(watcher, "notify::g-name-owner", G_CALLBACK(on_watcher_owner), self);
  g_signal_connect(watcher, "g-properties-changed", G_CALLBACK(on_watcher_properties), self);
  g_signal_connect(watcher, "g-signal", G_CALLBACK(on_watcher_signal), self);
  // Hosts go by names of one form; the match takes in every name under org.kde.
  self->host_names_ = g_dbus_connection_signal_subscribe(
      g_dbus_proxy_get_connection(watcher), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", "org.kde", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, on_name_owner, self, nullptr);
  self->read_host();
}

void StatusIcon::on_watcher_owner(GObject*, GParamSpec*, gpointer self) { static_cast<StatusIcon*>(self)->read_host(); }

void StatusIcon::on_watcher_properties(GDBusProxy*, GVariant*, GStrv, gpointer self) { static_cast<StatusIcon*>(self)->read_host(); }

// A watcher need not announce the property's change: its signal says a host came, and a
// host's name going on the bus says one went, after which the property is asked again.
void StatusIcon::on_watcher_signal(GDBusProxy*, const gchar*, const gchar* signal, GVariant*, gpointer self) {
  if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0) static_cast<StatusIcon*>(self)->ask_host();
}

void StatusIcon::on_name_owner(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                               gpointer self) {
  const gchar *name = nullptr, *before = nullptr, *after = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &before, &after);
  if (g_str_has_prefix(name, "org.kde.StatusNotifierHost") && !*after) static_cast<StatusIcon*>(self)->ask_host();
}

void StatusIcon::ask_host() {
  g_dbus_proxy_call(watcher_, "org.freedesktop.DBus.Properties.Get", g_variant_new("(ss)", kWatcher, kHostRegistered),
                    G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, on_host_answer, this);
}

void StatusIcon::on_host_answer(GObject* proxy, GAsyncResult* result, gpointer data) {
  GVariant* answer = g_dbus_proxy_call_finish(G_DBUS_PROXY(proxy), result, nullptr);
  if (!answer) return;  // cancelled, or the watcher went
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  g_dbus_proxy_set_cached_property(G_DBUS_PROXY(proxy), kHostRegistered, value);
  g_variant_unref(value);
  g_variant_unref(answer);
  static_cast<StatusIcon*>(data)->read_host();
}

void StatusIcon::read_host() {
  Text owner(g_dbus_proxy_get_name_owner(watcher_));
  GVariant* registered = owner ? g_dbus_proxy_get_cached_property(watcher_, kHostRegistered) : nullptr;
  const bool host = registered && g_variant_is_of_type(registered, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(registered);
  if (registered) g_variant_unref(registered);
  set_host(host);
}

void StatusIcon::set_host(bool host) {
  if (host == host_) return;
  host_ = host;
  if (actions_.host_changed) actions_.host_changed(host);
}

}  // namespace kavo
