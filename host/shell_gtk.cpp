// GTK 3 + WebKitGTK backend of the desktop shell.
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "assets.h"
#include "desktop/status_icon.h"
#include "file_dialogs.h"
#include "glib_text.h"
#include "network/heap_release.h"
#include "network/picture_fetch.h"
#include "opener.h"
#include "pictures/picture_rules.h"
#include "placement.h"
#include "resolver.h"
#include "shell.h"
#include "shell_media.h"
#include "shell_scripts.h"
#include "system_watch.h"
#include "window/close_rules.h"

namespace kavo {

namespace {

constexpr char kScheme[] = "kavo";
constexpr char kStartUri[] = "kavo://app/index.html";
constexpr char kPlacementFile[] = ".window-state.json";

struct Shell {
  ShellOptions options;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Geometry of the window when neither maximised nor fullscreen: what is saved.
  int normal_x = 0, normal_y = 0, normal_width = 0, normal_height = 0;
  bool maximized = false, fullscreen = false;
  guint settle_source = 0;
  bool restarting = false;  // the document loads again after its web process ended
  bool document_came = false;  // the load under way has its document
  bool probe_awaits_load = true;
  bool probe_document_new = false;
  std::size_t next_probe = 0;
  std::unique_ptr<SystemWatch> system_watch;  // tells the document of the network and of waking up
  std::unique_ptr<FileDialogs> files;         // the system's file chooser for exports and file inputs
  std::unique_ptr<MediaBridge> media;  // from the first window to the end: playback may outlive a window
  std::unique_ptr<PictureService> pictures;  // outside pictures, fetched and kept by the host
  std::string last_uri;    // where the page of the window before was
  bool held = false;       // the program runs on without a window
  bool quitting = false;   // closing the window ends the program whatever plays
  bool returning = false;  // the window's page adopts what plays (until it has loaded)
  guint inhibit = 0;       // the desktop's promise not to suspend while something plays
  std::unique_ptr<StatusIcon> icon;  // in the tray while playback goes on without a window
};

std::string app_folder(const char* base, const std::string& app_id) {
  Text path(g_build_filename(base, app_id.c_str(), nullptr));
  return path.get();
}

std::string placement_path(const Shell& shell) {
  Text path(g_build_filename(g_get_user_config_dir(), shell.options.app_id.c_str(), kPlacementFile, nullptr));
  return path.get();
}

// --- app origin --------------------------------------------------------------------

void finish_app_request(WebKitURISchemeRequest* request, const AppAnswer& found) {
  const gsize length = found.body.size();
  GBytes* bytes = g_bytes_new(found.body.data(), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, found.status, found.reason);
  webkit_uri_scheme_response_set_content_type(response, found.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", found.content_type.c_str());
  for (const auto& field : *found.headers) soup_message_headers_append(headers, field.name, field.value);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// "/img?u=<address>": the picture service answers, from its cache or once fetched.
void answer_picture_request(WebKitURISchemeRequest* request, PictureService& pictures) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  const char* query = uri ? g_uri_get_query(uri) : nullptr;
  const auto address = picture_target_address(std::string("/img?") + (query ? query : ""));
  if (uri) g_uri_unref(uri);
  if (!address) return finish_app_request(request, picture_refusal());
  g_object_ref(request);
  pictures.fetch(*address, [request](const AppAnswer& answer) {
    finish_app_request(request, answer);
    g_object_unref(request);
  });
}

void answer_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (g_strcmp0(path, "/img") == 0) return answer_picture_request(request, *static_cast<PictureService*>(data));
  finish_app_request(request, app_answer(kAppAssets, path));
}

// --- opener ------------------------------------------------------------------------

struct PendingOpen {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void opened(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingOpen> pending(static_cast<PendingOpen*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    JSCValue* nothing = jsc_value_new_undefined(pending->context);
    webkit_script_message_reply_return_value(pending->reply, nothing);
    g_object_unref(nothing);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, error->message);
    g_error_free(error);
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
}

gboolean open_requested(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "the address must be text");
    return TRUE;
  }
  Text address(jsc_value_to_string(value));
  if (!opener_allows(address.get())) {
    const std::string message = std::string("not allowed to open: ") + address.get();
    webkit_script_message_reply_return_error_message(reply, message.c_str());
    return TRUE;
  }
  auto* pending = new PendingOpen{webkit_script_message_reply_ref(reply),
                                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  g_app_info_launch_default_for_uri_async(address.get(), nullptr, nullptr, opened, pending);
  return TRUE;
}

// --- web view ----------------------------------------------------------------------

// The window shows the app origin and nothing else; outside links go through the opener.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  Text scheme(g_uri_parse_scheme(uri));
  if (!scheme || g_ascii_strcasecmp(scheme.get(), kScheme) != 0) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The layout follows the window size; the view itself never zooms.
void keep_zoom_fixed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// The mouse's back and forward buttons (8 and 9) step through the page's history, as Alt+←
// and Alt+→ do; the view must not take them for a press on the link under the pointer.
gboolean history_button(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->button != 8 && event->button != 9) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (event->type == GDK_BUTTON_RELEASE) {
    if (event->button == 8 && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    if (event->button == 9 && webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
  }
  return TRUE;
}

WebKitUserContentManager* make_content_manager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kOpenerHandler, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kOpenerHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(open_requested), nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(shell_interface_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  return manager;
}

// Every TLS handshake in the network process builds a fresh trust list from the system
// certificate store, a few MiB, and frees it again; after a screen of station logos from
// many hosts the allocator keeps about 100 MiB the process no longer uses. Past the
// conservative threshold (40 MB) the engine releases memory, which hands those pages back
// to the system; the process's own working set, about 30 MB, stays below it, so the check
// every 10 s is all it costs once settled. Must precede the first data manager.
void limit_network_memory() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 100);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.4);
  webkit_memory_pressure_settings_set_poll_interval(settings, 10);
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  webkit_memory_pressure_settings_free(settings);
}

// The page's process keeps decoded pictures, scripts' garbage and freed heap pages after
// Discover's logos have loaded until told to let go: past 40 MB of its own it releases them
// (about 9 MiB), harder past 80 MB; each crossing releases once, so settled it costs only the
// check every 10 s.
WebKitMemoryPressureSettings* page_memory_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 100);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.4);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.8);
  webkit_memory_pressure_settings_set_poll_interval(settings, 10);
  return settings;
}

WebKitWebContext* make_web_context(Shell& shell) {
  limit_network_memory();
  const std::string data = app_folder(g_get_user_data_dir(), shell.options.app_id);
  const std::string cache = app_folder(g_get_user_cache_dir(), shell.options.app_id);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  if (shell.options.probe && !shell.options.probe->proxy.empty()) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(shell.options.probe->proxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data_manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    // The test proxy answers https with its own certificate.
    webkit_website_data_manager_set_tls_errors_policy(data_manager, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
  }
  WebKitMemoryPressureSettings* memory = page_memory_settings();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                                  "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data_manager);
  // One page that never navigates away: no page cache, and a memory cache for the pictures
  // and scripts it shows rather than the large one a browser keeps of pages left behind.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  const std::string proxy = shell.options.probe ? shell.options.probe->proxy : "";
  if (!shell.pictures) shell.pictures = std::make_unique<PictureService>(PictureOptions{picture_cache_folder(shell.options.app_id), proxy});
  webkit_web_context_register_uri_scheme(context, kScheme, answer_app_request, shell.pictures.get(), nullptr);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), kScheme);
  return context;
}

// A render node is the sign of a GPU.
bool has_gpu() {
  GDir* dri = g_dir_open("/dev/dri", 0, nullptr);
  if (!dri) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dri)) found = found || g_str_has_prefix(name, "renderD");
  g_dir_close(dri);
  return found;
}

// Without a GPU every GL start loads a software rasteriser whose compiler alone holds some
// 20 MiB of each process that starts it. The window's process never draws with GL then: GTK
// would start it only to pick its visuals, and the engine only to ask it for a render node
// there is none of (a name that matches no device says so at once). The view's pictures go
// through shared memory instead of buffers meant for the GPU. Must precede the display.
void draw_without_gl() {
  if (has_gpu()) return;
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "none", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

WebKitWebView* make_web_view(Shell& shell) {
  const bool gpu = has_gpu();
  WebKitWebContext* context = make_web_context(shell);
  WebKitUserContentManager* content = make_content_manager();
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "media-playback-requires-user-gesture", FALSE,
      "enable-developer-extras", FALSE, "enable-page-cache", FALSE, nullptr);
  // Without a GPU the engine composites through a software GL rasteriser, which loads a
  // compiler into every process and redraws the whole window for each frame of a small
  // animation; painting only what changed costs a fraction of that.
  if (!gpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The start-up tune plays before any gesture; the settings flag alone does not allow it.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);

  GdkRGBA background;
  gdk_rgba_parse(&background, shell.options.background.c_str());
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(keep_zoom_fixed), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(history_button), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(history_button), nullptr);
  return view;
}

// --- web process -------------------------------------------------------------------

// A web process that dies (a crash, or the system ending it for memory) would leave the
// window blank. The app starts again from its document instead of the route it was on,
// which may be what brought it down. A document that dies again before it has finished
// loading is left alone, so a fault at start-up cannot become an endless reload.
gboolean window_not_shown(gpointer data);

void web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // A window opened again for what plays that cannot show its page goes; the sound stays.
  if (shell->restarting && shell->returning) g_idle_add(window_not_shown, shell);
  if (shell->restarting) return;
  shell->restarting = true;
  webkit_web_view_load_uri(view, kStartUri);
}

// A load another one replaced finishes too, but only one whose document came has loaded.
void restart_settled(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) shell->document_came = event == WEBKIT_LOAD_COMMITTED;
  if (event != WEBKIT_LOAD_FINISHED || !shell->document_came) return;
  shell->restarting = false;
  shell->returning = false;
}

// --- system events -----------------------------------------------------------------

void watch_system(Shell* shell) {
  shell->system_watch = std::make_unique<SystemWatch>([shell](SystemEvent event) {
    if (!shell->view) return;
    const std::string script = system_event_script(event);
    webkit_web_view_evaluate_javascript(shell->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void offer_file_dialogs(Shell* shell) {
  shell->files = std::make_unique<FileDialogs>(app_folder(g_get_user_config_dir(), shell->options.app_id) + "/.last-folder",
                                               [shell] { return shell->window; });
  shell->files->attach(shell->view);
}

void keep_document_alive(Shell* shell) {
  g_signal_connect(shell->view, "web-process-terminated", G_CALLBACK(web_process_ended), shell);
  g_signal_connect(shell->view, "load-changed", G_CALLBACK(restart_settled), shell);
}

// --- probe (desktop tests only) ----------------------------------------------------

void run_next_probe(Shell* shell);
void quit(Shell* shell);

void probe_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    Text json(jsc_value_to_json(value, 0));
    std::printf("PROBE %s\n", json ? json.get() : "undefined");
    g_object_unref(value);
  } else {
    std::printf("PROBE-ERROR %s\n", error->message);
    g_error_free(error);
  }
  std::fflush(stdout);
  run_next_probe(shell);
}

void run_next_probe(Shell* shell) {
  const ShellProbe& probe = *shell->options.probe;
  if (shell->next_probe < probe.steps.size() && shell->view) {
    const ShellProbe::Step& step = probe.steps[shell->next_probe];
    if (step.next_document && !shell->probe_document_new) {
      shell->probe_awaits_load = true;
      return;
    }
    shell->probe_document_new = false;
    ++shell->next_probe;
    webkit_web_view_call_async_javascript_function(shell->view, step.script.c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, probe_answered, shell);
  } else if (probe.quit_after && shell->window) {
    quit(shell);
  }
}

void probe_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (event != WEBKIT_LOAD_FINISHED || !shell->probe_awaits_load) return;
  shell->probe_awaits_load = false;
  shell->probe_document_new = true;
  run_next_probe(shell);
}

// --- media ---------------------------------------------------------------------------

void show_window(Shell* shell);

// The icon says what plays while no window does.
void show_item(Shell* shell) {
  if (!shell->icon || !shell->held) return;
  shell->icon->set_item(shell->media->item_name(), shell->media->song(), shell->media->status() == "Playing");
}

void offer_icon(Shell* shell) {
  StatusIconActions actions;
  actions.show = [shell] { show_window(shell); };
  actions.play_pause = [shell] { shell->media->act("playpause"); };
  actions.next = [shell] { shell->media->act("next"); };
  actions.previous = [shell] { shell->media->act("previous"); };
  actions.quit = [shell] { quit(shell); };
  shell->icon = std::make_unique<StatusIcon>(shell->options.app_id, shell->options.name, std::move(actions));
}

void show_icon(Shell* shell, bool on) {
  if (!shell->icon) return;
  if (!on) return shell->icon->hide();
  shell->icon->set_language(shell->media->language());
  show_item(shell);
  shell->icon->show();
}

// While something plays the desktop is asked not to suspend, with the window or without.
void keep_awake(Shell* shell, const std::string& status) {
  if (keeps_awake(status) == (shell->inhibit != 0)) return;
  if (shell->inhibit) {
    gtk_application_uninhibit(shell->app, shell->inhibit);
    shell->inhibit = 0;
    return;
  }
  const std::string& reason = shell->media->words().reason;
  shell->inhibit = gtk_application_inhibit(shell->app, nullptr, GTK_APPLICATION_INHIBIT_SUSPEND,
                                           (reason.empty() ? shell->options.name : reason).c_str());
}

// Stations and episodes play in the host; the document drives them through the bridge,
// which outlives the window.
void start_media(Shell* shell) {
  if (!shell->media) {
    PlayerSettings settings;
    if (shell->options.probe && !shell->options.probe->proxy.empty()) {
      settings.proxy = shell->options.probe->proxy;
      settings.strict_tls = false;  // the test proxy answers https with its own certificate
    }
    shell->media = std::make_unique<MediaBridge>(
        shell->options.app_id, settings, *shell->pictures,
        MediaBridge::Hooks{[shell] { show_window(shell); }, [shell](const std::string& status) { keep_awake(shell, status); },
                           [shell] { show_item(shell); }});
    offer_icon(shell);
  }
  shell->media->attach(shell->view, shell->window);
}

// --- playing on without a window -------------------------------------------------------

void hold(Shell* shell, bool on) {
  if (shell->held == on) return;
  shell->held = on;
  show_icon(shell, on);
  if (on)
    g_application_hold(G_APPLICATION(shell->app));
  else
    g_application_release(G_APPLICATION(shell->app));
}

// The allocator keeps the pages the web view's side of the host freed; the program may
// now run for hours on the player alone.
gboolean trim_memory(gpointer) {
  release_freed_heap();
  return G_SOURCE_REMOVE;
}

// Closing with the setting on while an item is current ends the window and its web view,
// with their processes, and keeps the program.
void keep_running_if_playing(Shell* shell) {
  if (shell->quitting || !shell->media) return;
  if (close_action(shell->media->play_on(), shell->media->status()) != CloseAction::play_on) return;
  const char* uri = webkit_web_view_get_uri(shell->view);
  shell->last_uri = uri ? uri : "";
  hold(shell, true);
}

// The program goes back to playing without a window, and says why.
gboolean window_not_shown(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (!shell->window) return G_SOURCE_REMOVE;
  hold(shell, true);
  shell->media->tell_not_shown();
  gtk_widget_destroy(GTK_WIDGET(shell->window));
  return G_SOURCE_REMOVE;
}

// Tests only: the web process of a window opened again is taken for dead as it starts.
void fail_as_it_starts(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED && static_cast<Shell*>(data)->returning)
    g_signal_emit_by_name(view, "web-process-terminated", WEBKIT_WEB_PROCESS_CRASHED);
}

// Ends the program, from any state: the window (if any) closes as a user would close it.
void quit(Shell* shell) {
  shell->quitting = true;
  hold(shell, false);
  if (shell->window) gtk_window_close(shell->window);
}

// --- placement ---------------------------------------------------------------------

std::vector<ScreenRect> monitors() {
  std::vector<ScreenRect> rects;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    rects.push_back({r.x, r.y, r.width, r.height});
  }
  return rects;
}

void remember_normal_geometry(Shell* shell) {
  if (shell->maximized || shell->fullscreen) return;
  gtk_window_get_size(shell->window, &shell->normal_width, &shell->normal_height);
  gtk_window_get_position(shell->window, &shell->normal_x, &shell->normal_y);
}

gboolean settled(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->settle_source = 0;
  remember_normal_geometry(shell);
  return G_SOURCE_REMOVE;
}

// A window manager may send the maximised size before it marks the window maximised, so
// the size is taken only once the window has stopped changing.
gboolean configured(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->settle_source) g_source_remove(shell->settle_source);
  shell->settle_source = g_timeout_add(250, settled, shell);
  return FALSE;
}

gboolean state_changed(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  shell->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  return FALSE;
}

void save_placement(Shell* shell) {
  if (!shell->window) return;
  remember_normal_geometry(shell);
  WindowPlacement p;
  p.width = static_cast<unsigned>(shell->normal_width);
  p.height = static_cast<unsigned>(shell->normal_height);
  gtk_window_get_position(shell->window, &p.x, &p.y);
  p.prev_x = shell->normal_x;
  p.prev_y = shell->normal_y;
  p.maximized = shell->maximized;
  p.fullscreen = shell->fullscreen;
  p.visible = gtk_widget_get_visible(GTK_WIDGET(shell->window));
  p.decorated = gtk_window_get_decorated(shell->window);

  const std::string path = placement_path(*shell);
  Text folder(g_path_get_dirname(path.c_str()));
  g_mkdir_with_parents(folder.get(), 0700);
  const std::string text = format_placement({{shell->options.window_label, p}});
  g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
}

void place_window(Shell* shell) {
  const ShellOptions& o = shell->options;
  gchar* text = nullptr;
  gsize length = 0;
  std::optional<WindowPlacement> saved;
  if (g_file_get_contents(placement_path(*shell).c_str(), &text, &length, nullptr)) {
    saved = placement_to_restore(std::string(text, length), o.window_label, monitors());
    g_free(text);
  }
  if (!saved) {
    gtk_window_set_default_size(shell->window, o.width, o.height);
    gtk_window_set_position(shell->window, GTK_WIN_POS_CENTER);
    shell->normal_width = o.width;
    shell->normal_height = o.height;
    return;
  }
  int x = 0, y = 0;
  restore_position(*saved, x, y);
  gtk_window_set_default_size(shell->window, static_cast<int>(saved->width), static_cast<int>(saved->height));
  gtk_window_move(shell->window, x, y);
  shell->normal_x = x;
  shell->normal_y = y;
  shell->normal_width = static_cast<int>(saved->width);
  shell->normal_height = static_cast<int>(saved->height);
  // A saved hidden state is not restored: a hidden only window could never be reached.
  gtk_window_set_decorated(shell->window, saved->decorated);
  if (saved->maximized) gtk_window_maximize(shell->window);
  if (saved->fullscreen) gtk_window_fullscreen(shell->window);
}

// --- window ------------------------------------------------------------------------

void set_icons(GtkWindow* window) {
  GList* icons = nullptr;
  for (std::size_t i = 0; i < kIconAssets.count; ++i) {
    const std::string png = decompress(kIconAssets.entries[i]);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pixbuf));
    }
    g_object_unref(loader);
  }
  if (icons) gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

void apply_theme(const ShellOptions& o) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  // Paint the frame in the document's colour so nothing light shows before it does.
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + o.background + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

gboolean closing(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  save_placement(shell);
  if (shell->view) keep_running_if_playing(shell);
  return FALSE;
}

void destroyed(GtkWidget*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->settle_source) g_source_remove(shell->settle_source);
  shell->settle_source = 0;
  shell->system_watch.reset();
  if (shell->media) shell->media->detach();
  shell->window = nullptr;
  shell->view = nullptr;
  shell->returning = false;
  if (shell->held) g_idle_add(trim_memory, nullptr);
}

// The window goes on screen first, empty in the document's colour; the web view and the
// icons follow once it is mapped, so building them never delays the first sight of it.
gboolean fill_window(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->view) return FALSE;
  const ShellOptions& o = shell->options;
  shell->view = make_web_view(*shell);
  gtk_widget_set_size_request(GTK_WIDGET(shell->view), o.min_width, o.min_height);
  gtk_container_add(GTK_CONTAINER(shell->window), GTK_WIDGET(shell->view));
  keep_document_alive(shell);
  watch_system(shell);
  offer_file_dialogs(shell);
  start_media(shell);
  if (o.probe) g_signal_connect(shell->view, "load-changed", G_CALLBACK(probe_load_changed), shell);
  if (o.probe && o.probe->fail_return) g_signal_connect(shell->view, "load-changed", G_CALLBACK(fail_as_it_starts), shell);
  gtk_widget_show(GTK_WIDGET(shell->view));
  // The page takes the keys from the start, and knows it has the focus (it moves only then).
  gtk_widget_grab_focus(GTK_WIDGET(shell->view));
  webkit_web_view_load_uri(shell->view, return_address(kStartUri, shell->last_uri).c_str());
  set_icons(shell->window);
  return FALSE;
}

void create_window(Shell* shell) {
  const ShellOptions& o = shell->options;
  apply_theme(o);
  shell->window = GTK_WINDOW(gtk_application_window_new(shell->app));
  gtk_widget_set_name(GTK_WIDGET(shell->window), o.window_label.c_str());
  gtk_window_set_title(shell->window, o.title.c_str());

  place_window(shell);
  g_signal_connect(shell->window, "configure-event", G_CALLBACK(configured), shell);
  g_signal_connect(shell->window, "window-state-event", G_CALLBACK(state_changed), shell);
  g_signal_connect(shell->window, "delete-event", G_CALLBACK(closing), shell);
  g_signal_connect(shell->window, "destroy", G_CALLBACK(destroyed), shell);
  g_signal_connect(shell->window, "map-event", G_CALLBACK(fill_window), shell);
  gtk_widget_show(GTK_WIDGET(shell->window));
}

// The launcher, a second start, the media controls' Raise: the window comes forward, or a
// new one opens where the last one was, its page taking on what plays.
void show_window(Shell* shell) {
  if (!shell->window) {
    shell->returning = shell->held;
    create_window(shell);
    hold(shell, false);  // the window holds the program now
    return;
  }
  gtk_window_deiconify(shell->window);
  gtk_widget_show(GTK_WIDGET(shell->window));
  gtk_window_present(shell->window);
}

// Runs in the first instance for every start; the arguments of later starts mean nothing.
int command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (!g_application_command_line_get_is_remote(command_line)) {
    create_window(shell);
    return 0;
  }
  show_window(shell);
  return 0;
}

gboolean close_on_signal(gpointer data) {
  quit(static_cast<Shell*>(data));
  return G_SOURCE_CONTINUE;
}

// The player ends here, in the main loop: a song being kept is closed whole.
void shutting_down(GApplication*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  save_placement(shell);
  if (shell->inhibit) gtk_application_uninhibit(shell->app, shell->inhibit);
  shell->inhibit = 0;
  shell->icon.reset();
  shell->media.reset();
}

}  // namespace

int run_shell(const ShellOptions& options, int argc, char** argv, std::string& error) {
  // Both must be set before the display opens; the web view hands the name on to its processes.
  g_set_application_name(options.name.c_str());
  gdk_set_program_class(options.name.c_str());
  draw_without_gl();
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display";
    return 1;
  }
  Shell shell;
  shell.options = options;
  shell.app = gtk_application_new(options.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(shell.app, "command-line", G_CALLBACK(command_line), &shell);
  g_signal_connect(shell.app, "shutdown", G_CALLBACK(shutting_down), &shell);

  // Registering first lets a second start hand over before it builds anything.
  GError* failure = nullptr;
  if (!g_application_register(G_APPLICATION(shell.app), nullptr, &failure)) {
    error = failure->message;
    g_error_free(failure);
    g_object_unref(shell.app);
    return 1;
  }
  if (!g_application_get_is_remote(G_APPLICATION(shell.app))) {
    g_unix_signal_add(SIGTERM, close_on_signal, &shell);
    g_unix_signal_add(SIGINT, close_on_signal, &shell);
  }
  const int status = g_application_run(G_APPLICATION(shell.app), argc, argv);
  g_object_unref(shell.app);
  return status;
}

}  // namespace kavo
