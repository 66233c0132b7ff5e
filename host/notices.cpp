/*
 * Sends notices through the default GApplication and raises the window when one is activated. The
 * constructor registers an action on the application, show sends notifications that name it, and
 * on_raise answers it. An application must be the default when the object is made: without one
 * raise_ stays null and show returns false.
 */
#include "notices.h"

namespace kavo {

namespace {

constexpr char kRaiseAction[] = "raise-from-notice";

// Sending and withdrawing must use the same ids, or the destructor would leave notices standing.
const char* notice_id(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::song: return "song";
    case NoticeKind::episodes: return "episodes";
    case NoticeKind::playback: return "playback";
  }
  return "song";
}

// The picture as a file the notification server can read, else the program's icon.
GIcon* notice_icon(const std::string& picture, const std::string& app_id) {
  if (g_str_has_prefix(picture.c_str(), "file://")) {
    GFile* file = g_file_new_for_uri(picture.c_str());
    // A file that is gone falls through to the themed icon. Either way the caller owns the
    // returned reference.
    const bool there = g_file_query_exists(file, nullptr);
    GIcon* icon = there ? g_file_icon_new(file) : nullptr;
    g_object_unref(file);
    if (icon) return icon;
  }
  return g_themed_icon_new(app_id.c_str());
}

}  // namespace

Notices::Notices(GtkWindow* window, const std::string& app_id) : window_(window), app_id_(app_id) {
  GApplication* app = g_application_get_default();
  if (!app) return;
  raise_ = g_simple_action_new(kRaiseAction, nullptr);
  // The handler gets a bare pointer to this object, so the destructor has to take the action off
  // the application.
  g_signal_connect(raise_, "activate", G_CALLBACK(on_raise), this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(raise_));
}

Notices::~Notices() {
  GApplication* app = g_application_get_default();
  if (raise_ && app) {
    g_action_map_remove_action(G_ACTION_MAP(app), kRaiseAction);
    for (NoticeKind kind : {NoticeKind::song, NoticeKind::episodes, NoticeKind::playback}) g_application_withdraw_notification(app, notice_id(kind));
  }
  if (raise_) g_object_unref(raise_);
}

// A server that reads markup in bodies would draw a title's tags: asked once it answers.
bool Notices::server_reads_markup() {
  if (reads_markup_ >= 0) return reads_markup_ == 1;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Neither this failure nor the one below is stored, so the next notice asks again.
  if (!bus) return true;
  // Blocks the caller for up to 1000 ms, and does not start a server that is not running.
  GVariant* caps = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                               "org.freedesktop.Notifications", "GetCapabilities", nullptr,
                                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  g_object_unref(bus);
  if (!caps) return true;  // unknown: escaped text reads oddly, but never as markup
  GVariantIter* it = nullptr;
  const char* cap = nullptr;
  bool markup = false;
  // The "&s" strings read below point into caps, so caps is released only after the loop.
  g_variant_get(caps, "(as)", &it);
  while (g_variant_iter_next(it, "&s", &cap)) markup = markup || g_strcmp0(cap, "body-markup") == 0;
  g_variant_iter_free(it);
  g_variant_unref(caps);
  reads_markup_ = markup ? 1 : 0;
  return markup;
}

bool Notices::show(const NoticeText& notice, const std::string& picture) {
  GApplication* app = g_application_get_default();
  if (!raise_ || !app) return false;
  // Only songs reach the gate, so other kinds neither wait for its interval nor restart it.
  // Microseconds become seconds: 25000000 gives 25.
  if (notice.kind == NoticeKind::song && !song_gate_.allow(g_get_monotonic_time() / 1e6, window_ && gtk_window_is_active(window_))) return false;
  GNotification* n = g_notification_new(notice.title.c_str());
  g_notification_set_body(n, plain_body(notice.body, server_reads_markup()).c_str());
  GIcon* icon = notice_icon(notice.kind == NoticeKind::song ? picture : std::string(), app_id_);
  g_notification_set_icon(n, icon);
  // The notification holds its own reference to the icon.
  g_object_unref(icon);
  g_notification_set_default_action(n, (std::string("app.") + kRaiseAction).c_str());
  g_application_send_notification(app, notice_id(notice.kind), n);
  g_object_unref(n);
  return true;
}

void Notices::on_raise(GSimpleAction*, GVariant*, gpointer data) {
  auto* self = static_cast<Notices*>(data);
  // The hook replaces the window steps entirely, so it works with no window set.
  if (self->raise_hook_) return self->raise_hook_();
  if (!self->window_) return;
  gtk_window_deiconify(self->window_);
  gtk_window_present(self->window_);
}

}  // namespace kavo
