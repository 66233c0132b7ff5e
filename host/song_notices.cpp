/*
 * Sends one desktop notification per song and brings the window forward when it is clicked. The
 * constructor registers an application action whose handler gets this object, show() makes that
 * action the notification's default, and on_raise() runs when it is activated. With no default
 * GApplication at construction, raise_ stays null and show() returns false.
 */
#include "song_notices.h"

namespace kavo {

namespace {

constexpr char kNoticeId[] = "song";
constexpr char kRaiseAction[] = "raise-from-notice";

// The station's picture as a file the notification server can read, else the program's icon.
GIcon* notice_icon(const std::string& picture, const std::string& app_id) {
  // Either way out returns a new reference that the caller must release; a missing file falls
  // through to the themed icon.
  if (g_str_has_prefix(picture.c_str(), "file://")) {
    GFile* file = g_file_new_for_uri(picture.c_str());
    const bool there = g_file_query_exists(file, nullptr);
    GIcon* icon = there ? g_file_icon_new(file) : nullptr;
    g_object_unref(file);
    if (icon) return icon;
  }
  return g_themed_icon_new(app_id.c_str());
}

}  // namespace

SongNotices::SongNotices(GtkWindow* window, const std::string& app_id) : window_(window), app_id_(app_id) {
  GApplication* app = g_application_get_default();
  if (!app) return;
  raise_ = g_simple_action_new(kRaiseAction, nullptr);
  g_signal_connect(raise_, "activate", G_CALLBACK(on_raise), this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(raise_));
}

SongNotices::~SongNotices() {
  GApplication* app = g_application_get_default();
  if (raise_ && app) {
    // The handler holds a plain pointer to this object, so the action leaves the application
    // before the object is gone.
    g_action_map_remove_action(G_ACTION_MAP(app), kRaiseAction);
    g_application_withdraw_notification(app, kNoticeId);
  }
  if (raise_) g_object_unref(raise_);
}

bool SongNotices::show(const SongNotice& notice) {
  GApplication* app = g_application_get_default();
  // The gate comes last, so it is not asked when there is no action or application to send with.
  if (!raise_ || !app || !gate_.allow(g_get_monotonic_time() / 1e6, gtk_window_is_active(window_))) return false;
  GNotification* n = g_notification_new(notice.title.c_str());
  g_notification_set_body(n, notice.station.c_str());
  GIcon* icon = notice_icon(notice.picture, app_id_);
  g_notification_set_icon(n, icon);
  g_object_unref(icon);
  g_notification_set_default_action(n, (std::string("app.") + kRaiseAction).c_str());
  g_application_send_notification(app, kNoticeId, n);
  g_object_unref(n);
  return true;
}

void SongNotices::on_raise(GSimpleAction*, GVariant*, gpointer data) {
  auto* self = static_cast<SongNotices*>(data);
  gtk_window_deiconify(self->window_);
  gtk_window_present(self->window_);
}

}  // namespace kavo
