#include "song_notices.h"

#include <glib/gstdio.h>

#include <memory>

namespace kavo {

namespace {

constexpr char kNoticeId[] = "song";
constexpr char kRaiseAction[] = "raise-from-notice";

struct GFreeText {
  void operator()(gchar* p) const { g_free(p); }
};
using Text = std::unique_ptr<gchar, GFreeText>;

bool web_address(const std::string& a) {
  return g_str_has_prefix(a.c_str(), "https://") || g_str_has_prefix(a.c_str(), "http://");
}

}  // namespace

SongNotices::SongNotices(WebKitWebView* view, GtkWindow* window, const std::string& app_id)
    : view_(view), window_(window), app_id_(app_id) {
  GApplication* app = g_application_get_default();
  if (!app) return;
  raise_ = g_simple_action_new(kRaiseAction, nullptr);
  g_signal_connect(raise_, "activate", G_CALLBACK(on_raise), this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(raise_));
}

SongNotices::~SongNotices() {
  if (download_) {
    g_signal_handlers_disconnect_by_data(download_, this);
    webkit_download_cancel(download_);
    g_object_unref(download_);
  }
  GApplication* app = g_application_get_default();
  if (raise_ && app) {
    g_action_map_remove_action(G_ACTION_MAP(app), kRaiseAction);
    g_application_withdraw_notification(app, kNoticeId);
  }
  if (raise_) g_object_unref(raise_);
}

bool SongNotices::show(const SongNotice& notice) {
  if (!raise_ || !gate_.allow(g_get_monotonic_time() / 1e6, gtk_window_is_active(window_))) return false;
  pending_ = notice;
  const std::string file = web_address(notice.picture) ? picture_file(notice.picture) : "";
  if (file.empty() || g_file_test(file.c_str(), G_FILE_TEST_EXISTS) || download_) {
    send(file.empty() || !g_file_test(file.c_str(), G_FILE_TEST_EXISTS) ? "" : file);
    return true;
  }
  // Through the web view, so the picture comes the way every other one does.
  download_ = webkit_web_view_download_uri(view_, notice.picture.c_str());
  g_object_ref(download_);
  g_signal_connect(download_, "decide-destination", G_CALLBACK(on_destination), this);
  g_signal_connect(download_, "finished", G_CALLBACK(on_fetched), this);
  g_signal_connect(download_, "failed", G_CALLBACK(on_failed), this);
  return true;
}

// One file per picture address under the cache folder, named by its hash.
std::string SongNotices::picture_file(const std::string& address) const {
  Text hash(g_compute_checksum_for_string(G_CHECKSUM_SHA256, address.c_str(), -1));
  Text folder(g_build_filename(g_get_user_cache_dir(), app_id_.c_str(), "pictures", nullptr));
  g_mkdir_with_parents(folder.get(), 0700);
  Text file(g_build_filename(folder.get(), hash.get(), nullptr));
  return file.get();
}

void SongNotices::on_destination(WebKitDownload* download, gchar*, gpointer data) {
  auto* self = static_cast<SongNotices*>(data);
  const std::string file = self->picture_file(webkit_uri_request_get_uri(webkit_download_get_request(download)));
  Text uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
}

void SongNotices::on_fetched(WebKitDownload* download, gpointer data) {
  auto* self = static_cast<SongNotices*>(data);
  // "finished" follows "failed" too: the failure has sent the notice already.
  if (self->download_ != download) return;
  self->download_ = nullptr;
  const char* dest = webkit_download_get_destination(download);
  Text path(dest ? g_filename_from_uri(dest, nullptr, nullptr) : nullptr);
  self->send(path && g_file_test(path.get(), G_FILE_TEST_EXISTS) ? path.get() : "");
  g_object_unref(download);
}

void SongNotices::on_failed(WebKitDownload* download, GError*, gpointer data) {
  auto* self = static_cast<SongNotices*>(data);
  if (self->download_ != download) return;
  self->download_ = nullptr;
  self->send("");
  g_signal_handlers_disconnect_by_data(download, self);
  g_object_unref(download);
}

// Without the station's picture the program's own icon shows.
void SongNotices::send(const std::string& icon_file) {
  GApplication* app = g_application_get_default();
  if (!app) return;
  GNotification* n = g_notification_new(pending_.title.c_str());
  g_notification_set_body(n, pending_.station.c_str());
  GIcon* icon = nullptr;
  if (!icon_file.empty()) {
    GFile* file = g_file_new_for_path(icon_file.c_str());
    icon = g_file_icon_new(file);
    g_object_unref(file);
  } else {
    icon = g_themed_icon_new(app_id_.c_str());
  }
  g_notification_set_icon(n, icon);
  g_object_unref(icon);
  g_notification_set_default_action(n, (std::string("app.") + kRaiseAction).c_str());
  g_application_send_notification(app, kNoticeId, n);
  g_object_unref(n);
}

void SongNotices::on_raise(GSimpleAction*, GVariant*, gpointer data) {
  auto* self = static_cast<SongNotices*>(data);
  gtk_window_deiconify(self->window_);
  gtk_window_present(self->window_);
}

}  // namespace kavo
