/*
 * Runs playback, notices and downloads in the host for the page in the window. A page message
 * arrives in on_message, is parsed and looked up by name in the table of run, and its answer or
 * error goes back as reply; player events travel the other way, through player_event and send, as
 * script calls. While host_playback_ is active, those events and the desktop's commands go to it
 * instead of the page. Both sides fill page_track_, which show_track publishes. attach and detach
 * bracket a web view, and kept_ carries playback from detach to the next page's adopt.
 */
#include "shell_media.h"

#include <glib/gstdio.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "glib_text.h"
#include "json_fields.h"
#include "network/picture_fetch.h"
#include "pictures/picture_cache.h"
#include "pictures/picture_rules.h"
#include "resolver.h"
#include "shell_scripts.h"

namespace kavo {

namespace {

using Json = nlohmann::json;

constexpr char kReturningScript[] =
    "Object.defineProperty(window, '__KAVO_RETURNING__', { value: true, enumerable: false, writable: false });";

constexpr char kAppOrigin[] = "kavo://app/";

// The bounds keep 1 between them, as the MPRIS interface asks, and the rate within them.
MprisControls controls_of(const Json& arg) {
  MprisControls c{fields::flag(arg, "step"), fields::number(arg, "rate"), fields::number(arg, "minRate"), fields::number(arg, "maxRate")};
  // Written as the negation of what must hold, so that a NaN, which fails each comparison, is
  // refused too. Bounds 0.5 and 2 with rate 1 pass; a minRate of 1.25 does not, as 1 would fall
  // outside.
  if (!(c.min_rate > 0 && c.min_rate <= 1 && c.max_rate >= 1 && c.rate >= c.min_rate && c.rate <= c.max_rate))
    throw std::invalid_argument("rates out of order");
  return c;
}

std::string episodes_folder(const std::string& app_id) {
  Text folder(g_build_filename(g_get_user_data_dir(), app_id.c_str(), "episodes", nullptr));
  return folder.get();
}

// Takes the settings by value: the player gets a copy with the folder filled in, while settings_,
// which the address checks use, stays as it was passed.
PlayerSettings with_episodes(PlayerSettings settings, const std::string& folder) {
  settings.episodes_folder = folder;
  return settings;
}

// A day or a size from the page: a whole number within reason, 0 for none.
std::int64_t count_of(const Json& arg, const char* name, double max) {
  // The cast drops a fraction, so 2.7 becomes 2. The largest max used here, 1e15, lies below 2^53,
  // so whole byte counts pass through a double exactly.
  return static_cast<std::int64_t>(fields::number_or(arg, name, 0, 0, max));
}

std::string music_folder() {
  const char* music = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
  // GLib gives null when the desktop has no music folder set; then Music in the home folder
  // serves.
  Text folder(music ? g_build_filename(music, "Kavo", nullptr) : g_build_filename(g_get_home_dir(), "Music", "Kavo", nullptr));
  return folder.get();
}

}  // namespace

// Members are built in the order the class declares them, not the order written here. episodes_
// must stay declared before player_ and downloads_, which read it while being built, and
// host_playback_ after the player, controls and notices it refers to.
MediaBridge::MediaBridge(const std::string& app_id, const PlayerSettings& settings, PictureService& pictures, Hooks hooks)
    : app_id_(app_id),
      hooks_(std::move(hooks)),
      episodes_(episodes_folder(app_id)),
      settings_(settings),
      player_(with_episodes(settings, episodes_), [this](const std::string& type, Json detail) { player_event(type, std::move(detail)); }),
      mpris_("org.mpris.MediaPlayer2.kavo", "Kavo", app_id,
             {[this](const std::string& action, double value) { act(action, value); },
              [this] { hooks_.raise(); },
              [this] { return player_.position(); },
              [this](const std::string& status) {
                hooks_.status_changed(status);
                hooks_.item_changed();
              }}),
      notices_(nullptr, app_id),
      downloads_({episodes_, settings.proxy, settings.strict_tls}, [this](const Json& detail) { send("download", detail); }),
      pictures_(pictures),
      host_playback_(player_, mpris_, notices_, app_id, {[this](const MprisTrack& track) {
                       // The host's own track takes the place of the page's, so show_track and
                       // item_name need not know who set it. Its picture is converted like one
                       // from the page, because the desktop cannot open an app address.
                       page_track_ = track;
                       page_track_.art_url = art_address(track.art_url);
                       show_track();
                     }, [this] { hooks_.item_changed(); }}) {
  start_gstreamer();
  notices_.set_raise([this] { hooks_.raise(); });
}

void MediaBridge::act(const std::string& action, double value) {
  // Exactly one side gets the command. With the host inactive and no view attached, send drops it.
  if (host_playback_.active()) return host_playback_.act(action, value);
  send("action", {{"action", action}, {"value", value}});
}

std::string MediaBridge::item_name() const {
  // current() may give null even while the host plays; the title last set in page_track_ then
  // stands in.
  const PlayItem* item = host_playback_.active() ? host_playback_.current() : nullptr;
  return item ? item->name : page_track_.title;
}

void MediaBridge::tell_not_shown() {
  notices_.show({NoticeKind::playback, "Kavo", words_.not_shown}, "");
}

MediaBridge::~MediaBridge() {
  host_playback_.save();  // at quit, what plays alone keeps its place for the next start
  // Disconnects the handlers that carry this object as their data and answers the pending checks
  // while the members they use still exist.
  detach();
}

void MediaBridge::attach(WebKitWebView* view, GtkWindow* window) {
  // A view still attached is let go first; otherwise its handlers would stay connected while their
  // ids were overwritten below. On a first attach this does nothing.
  detach();
  view_ = view;
  notices_.set_window(window);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMediaHandler, nullptr);
  // The signal's detail must equal the registered handler name, or on_message would not be called
  // for the page's messages.
  const std::string signal = std::string("script-message-with-reply-received::") + kMediaHandler;
  message_handler_ = g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  load_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(on_load), this);
  if (!kept_) return;
  // Told before its own scripts run, the page asks what plays instead of starting afresh.
  WebKitUserScript* script = webkit_user_script_new(kReturningScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // The manager takes its own reference, so ours is dropped right after.
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void MediaBridge::detach() {
  // Makes detach harmless to repeat: attach and the destructor both call it without asking whether
  // a view is there.
  if (!view_) return;
  end_tune();
  // Must come before the view is let go, as the waiting replies belong to its document.
  end_checks();
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  g_signal_handler_disconnect(manager, message_handler_);
  g_signal_handler_disconnect(view_, load_handler_);
  webkit_user_content_manager_unregister_script_message_handler(manager, kMediaHandler);
  message_handler_ = load_handler_ = 0;
  view_ = nullptr;
  notices_.set_window(nullptr);
  // Paused counts as going on: only "Stopped" leaves nothing for the next page. view_ is null by
  // now, so whatever take_over sets off cannot reach the old page through send.
  kept_ = mpris_.status() != "Stopped";
  if (kept_) host_playback_.take_over();
}

// Answers each waiting check with an error, so that the page's call fails instead of hanging, and
// gives back the two references start_check took for it. Clearing the map then destroys the checks
// themselves.
void MediaBridge::end_checks() {
  for (auto& [id, pending] : checks_) {
    webkit_script_message_reply_return_error_message(pending.reply, "closed");
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.context);
  }
  checks_.clear();
}

// What the host plays, once, for the page of a new window to take on as its own: the
// load's serial (so its events count), the address, the state and the song on air.
nlohmann::json MediaBridge::adopt() {
  if (!kept_) return Json();
  // Cleared before the status is looked at, so a second call gets null whatever the first one
  // found. From here on a new load in the view stops the player again, see on_load.
  kept_ = false;
  const std::string& status = mpris_.status();
  if (status == "Stopped") return Json();
  return {{"serial", player_.serial()},
          {"url", player_.url()},
          {"state", status == "Playing" ? "playing" : "paused"},
          {"time", player_.position()},
          {"duration", page_track_.length},
          {"song", player_.title()},
          {"volume", player_.volume()}};
}

// --- page to host ---------------------------------------------------------------------

nlohmann::json MediaBridge::run(const std::string& op, const Json& arg) {
  using Op = std::function<Json(MediaBridge&, const Json&)>;
  // Built once, at the first call, and shared by all later ones. That is why the entries capture
  // nothing and get the bridge as a parameter. An entry refuses input by throwing, which
  // on_message turns into an error reply.
  static const std::map<std::string, Op> table = {
      {"load", [](MediaBridge& b, const Json& a) {
         const std::string url = fields::text(a, "url", 8192);
         const double start = fields::number_or(a, "start", 0);
         // Refused before the player is touched, so a bad start leaves the present stream playing.
         if (start < 0) throw std::invalid_argument("start must not be negative");
         if (!b.player_.load(url, fields::number(a, "serial"), start)) throw std::invalid_argument("not a web address: " + url);
         b.show_track();  // the song of the stream before is over
         return Json();
       }},
      {"play", [](MediaBridge& b, const Json&) { b.player_.play(); return Json(); }},
      {"pause", [](MediaBridge& b, const Json&) { b.player_.pause(); return Json(); }},
      {"stop", [](MediaBridge& b, const Json&) {
         b.player_.stop();
         b.show_track();
         return Json();
       }},
      {"volume", [](MediaBridge& b, const Json& a) {
         b.player_.set_volume(fields::number(a, "value"));
         // Read back from the player rather than copied from the message, so the desktop's
         // controls show the volume the player holds.
         b.mpris_.set_volume(b.player_.volume());
         return Json();
       }},
      {"rate", [](MediaBridge& b, const Json& a) { b.player_.set_rate(fields::number(a, "value")); return Json(); }},
      {"seek", [](MediaBridge& b, const Json& a) { b.player_.seek(fields::number(a, "value")); return Json(); }},
      {"track", [](MediaBridge& b, const Json& a) {
         // The length is left alone here; it has its own operation. show_track comes last, once
         // all four fields belong to the same track.
         b.page_track_.title = fields::text(a, "title");
         b.page_track_.artist = fields::text(a, "artist");
         b.page_track_.album = fields::text(a, "album");
         b.page_track_.art_url = b.art_address(fields::text(a, "art", 8192));
         b.show_track();
         return Json();
       }},
      {"length", [](MediaBridge& b, const Json& a) {
         const double length = fields::number_or(a, "value", 0);
         // Zero stands for no known length, and show_track then treats the track as a live stream.
         // A negative value or a NaN ends up as 0 as well.
         b.page_track_.length = length > 0 ? length : 0;
         b.show_track();
         return Json();
       }},
      {"status", [](MediaBridge& b, const Json& a) {
         const std::string state = fields::text(a, "value");
         // Checked first because the choice below would turn any unknown word into "Stopped".
         if (state != "playing" && state != "paused" && state != "none") throw std::invalid_argument("unknown state " + state);
         b.mpris_.set_status(state == "playing" ? "Playing" : state == "paused" ? "Paused" : "Stopped");
         return Json();
       }},
      {"controls", [](MediaBridge& b, const Json& a) { b.mpris_.set_controls(controls_of(a)); return Json(); }},
      {"keep", [](MediaBridge& b, const Json& a) { return b.keep(fields::text(a, "station")); }},
      {"tune", [](MediaBridge& b, const Json& a) { b.tune(fields::number(a, "value")); return Json(); }},
      // The listener's setting, with the words the host shows or tells the desktop for it.
      {"background", [](MediaBridge& b, const Json& a) {
         b.play_on_ = fields::flag(a, "on");
         b.words_ = {fields::text(a, "reason", 200), fields::text(a, "notShown", 400)};
         return Json();
       }},
      {"adopt", [](MediaBridge& b, const Json&) { return b.adopt(); }},
      // The copy of the list the host plays on with while the window is closed.
      {"queue", [](MediaBridge& b, const Json& a) { b.host_playback_.set_list(a); return Json(); }},
      // What the host kept while it played alone (or before the last quit), once; a page that
      // comes back also gets the list the host played from.
      {"handover", [](MediaBridge& b, const Json&) {
         const Json back = b.host_playback_.hand_back();
         // Runs whether or not the host handed something back, but its result is the answer only
         // when back is null.
         const Json kept = HostPlayback::take_handover(b.app_id_);
         return back.is_null() ? kept : back;
       }},
      {"language", [](MediaBridge& b, const Json& a) {
         const std::string language = fields::text(a, "value", 8);
         // Checked before it is stored, so language_ is one of these two at all times and a
         // refused value leaves the old one.
         if (language != "nl" && language != "en") throw std::invalid_argument("unknown language " + language);
         b.language_ = language;
         return Json();
       }},
      {"notice", [](MediaBridge& b, const Json& a) {
         // A song's picture is the playing track's, which the desktop's controls show as a file.
         const NoticeText n = notice_text(fields::text(a, "kind", 40), fields::text(a, "title"), fields::text(a, "body"));
         return Json{{"shown", b.notices_.show(n, b.page_track_.art_url)}};
       }},
      {"downloads.start", [](MediaBridge& b, const Json& a) {
         return b.downloads_.start(fields::text(a, "podcast", 100), fields::text(a, "episode", 100), fields::text(a, "url", 8192));
       }},
      {"downloads.pause", [](MediaBridge& b, const Json& a) {
         b.downloads_.pause(fields::text(a, "podcast", 100), fields::text(a, "episode", 100));
         return Json();
       }},
      {"downloads.resume", [](MediaBridge& b, const Json& a) {
         b.downloads_.resume(fields::text(a, "podcast", 100), fields::text(a, "episode", 100));
         return Json();
       }},
      {"downloads.cancel", [](MediaBridge& b, const Json& a) {
         b.downloads_.cancel(fields::text(a, "podcast", 100), fields::text(a, "episode", 100));
         return Json();
       }},
      {"downloads.delete", [](MediaBridge& b, const Json& a) {
         return Json{{"freed", b.downloads_.remove_file(fields::text(a, "podcast", 100), fields::text(a, "episode", 100))}};
       }},
      {"downloads.list", [](MediaBridge& b, const Json&) { return b.downloads_.list(); }},
      {"downloads.cleanup", [](MediaBridge& b, const Json& a) {
         const Json& played = fields::field(a, "played");
         // Null is accepted as well as a table; a list, text or number is refused.
         if (!played.is_object() && !played.is_null()) throw std::invalid_argument("played must be a table");
         // A day in milliseconds, the unit the clock's microseconds are divided down to. It is 64
         // bits wide because 30 days already make 2592000000, more than a signed 32-bit number
         // holds.
         const std::int64_t day = 86400000;
         return b.downloads_.cleanup(played, static_cast<std::int64_t>(g_get_real_time() / 1000), count_of(a, "maxAgeDays", 365) * day,
                                     count_of(a, "limitBytes", 1e15));
       }},
  };
  const auto found = table.find(op);
  if (found == table.end()) throw std::invalid_argument("unknown operation " + op);
  return found->second(*this, arg);
}

// Each message is answered: with a value, with an error, or later by its check. Exceptions are
// caught here because the caller is C signal code, which they must not pass through. TRUE tells
// WebKit that the reply is taken care of.
gboolean MediaBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<MediaBridge*>(data);
  try {
    Text json(jsc_value_to_json(value, 0));
    // A value without a JSON form, such as undefined, gives no text and is read as null.
    const Json message = Json::parse(json ? json.get() : "null");
    // Checking an address takes seconds: it answers once done.
    if (fields::text(message, "op", 40) == "check") {
      // Returns without an answer, since start_check keeps a reference to the reply. If it refuses
      // the address it throws, and the catch below answers at once.
      self->start_check(fields::field(message, "arg"), jsc_value_get_context(value), reply);
      return TRUE;
    }
    const Json answer = self->run(fields::text(message, "op", 40), fields::field(message, "arg"));
    JSCValue* result = jsc_value_new_from_json(jsc_value_get_context(value), answer.dump(-1, ' ', true).c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
  } catch (const std::exception& e) {
    webkit_script_message_reply_return_error_message(reply, e.what());
  }
  return TRUE;
}

// A new document knows nothing of what played before it, unless it comes to adopt it.
void MediaBridge::on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_STARTED) return;
  auto* self = static_cast<MediaBridge*>(data);
  self->end_tune();
  // Each new document may play the tune once, so the mark is reset even when playback is kept.
  self->tune_played_ = false;
  // The page that is loading will ask for what plays through adopt; stopping here would leave it
  // nothing to take on.
  if (self->kept_) return;
  self->player_.stop();
  self->mpris_.set_status("Stopped");
}

// --- host to page -------------------------------------------------------------------------

void MediaBridge::send(const std::string& type, const Json& detail) {
  // Events are dropped, not queued, while no view is attached. With one, a title event runs as
  // __KAVO_SHELL_EVENT__({"detail":...,"type":"title"}).
  if (!view_) return;
  // ASCII-only JSON is a valid script literal.
  const std::string script = std::string(kMediaReceiver) + "(" + Json{{"type", type}, {"detail", detail}}.dump(-1, ' ', true) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void MediaBridge::player_event(const std::string& type, Json detail) {
  // The desktop's controls are brought up to date first, whoever drives playback; only then does
  // the event go to one side, the host's playback or the page.
  if (type == "title" || type == "loadedmetadata") show_track();
  if (type == "title") hooks_.item_changed();
  if (type == "seeked") mpris_.seeked(player_.position());
  if (host_playback_.active()) return host_playback_.on_player_event(type, detail);
  send(type, detail);
}

// A live stream's song is the track, its station the artist.
void MediaBridge::show_track() {
  // Works on a copy so that page_track_ keeps the station's name. With page title "Station One",
  // no length and stream title "Song A", the desktop gets Song A by Station One; written back, the
  // next song would get Song A as its artist. A track with a length is shown as the page gave it.
  MprisTrack track = page_track_;
  if (track.length <= 0 && !player_.title().empty()) {
    track.artist = page_track_.title;
    track.title = player_.title();
  }
  mpris_.set_track(track);
}

// A picture or sound of the app origin as a file URI, for readers outside the web view.
std::string MediaBridge::cached_asset(const std::string& path) {
  const Resolved found = resolve(kAppAssets, path);
  // An answer found under another path than the one asked for is refused, so the file's name and
  // its contents belong together.
  if (!found.ok || found.path != path) return "";
  std::string name = found.path.substr(1);
  // Flattens the path into one file name, so no subfolders are needed: /assets/img/a.png becomes
  // assets_img_a.png.
  for (char& c : name) if (c == '/') c = '_';
  Text folder(g_build_filename(g_get_user_cache_dir(), app_id_.c_str(), "assets", nullptr));
  Text file(g_build_filename(folder.get(), name.c_str(), nullptr));
  g_mkdir_with_parents(folder.get(), 0700);
  // g_file_set_contents writes a temporary file and renames it, so a file found here is not a
  // half-written one.
  if (!g_file_test(file.get(), G_FILE_TEST_EXISTS) &&
      !g_file_set_contents(file.get(), found.body.data(), static_cast<gssize>(found.body.size()), nullptr))
    return "";
  Text uri(g_filename_to_uri(file.get(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

// The desktop cannot read the app origin, so its pictures are handed over as files.
std::string MediaBridge::art_address(const std::string& page_art) {
  // Forgets the picture of the track before, so that its late arrival cannot replace the art of
  // this one.
  art_wanted_.clear();
  if (g_str_has_prefix(page_art.c_str(), "https://") || g_str_has_prefix(page_art.c_str(), "http://")) return page_art;
  if (!g_str_has_prefix(page_art.c_str(), kAppOrigin)) return "";
  const std::string path = "/" + page_art.substr(std::strlen(kAppOrigin));
  if (const auto outside = picture_target_address(path)) return picture_art(*outside);
  // Of the app's own files only those under /assets/img/ serve as art; anything else gives an
  // empty address, which means no picture.
  return path.rfind("/assets/img/", 0) == 0 ? cached_asset(path) : "";
}

// An outside picture as the page shows it: kept by the picture service, at once when it is
// kept already, else as soon as it arrives (the desktop never fetches it itself).
std::string MediaBridge::picture_art(const std::string& address) {
  art_wanted_ = address;
  struct Call {
    bool returned = false;
    std::string file;
  };
  // Shared with the callback, which may run inside fetch or long after it. Inside, returned is
  // still false, so the file is only stored and goes back as this method's result. Later, nobody
  // waits for a result, so the callback sets the art and shows the track again.
  auto call = std::make_shared<Call>();
  std::weak_ptr<bool> alive = alive_;
  pictures_.fetch(address, [this, alive, address, call](const AppAnswer& picture) {
    // alive_ ends with the bridge, so its weak pointer is tested first: after that no member may
    // be read. The address test drops a picture whose track has been replaced meanwhile.
    if (alive.expired() || art_wanted_ != address || picture.status != 200) return;
    call->file = picture_file(address, picture);
    if (!call->returned || call->file.empty()) return;
    page_track_.art_url = call->file;
    show_track();
  });
  call->returned = true;
  return call->file;
}

// One file for the track's picture, named by its address, in place of the one before.
std::string MediaBridge::picture_file(const std::string& address, const AppAnswer& picture) {
  static const struct {
    const char* type;
    const char* suffix;
  } kinds[] = {{"image/png", ".png"}, {"image/jpeg", ".jpg"}, {"image/gif", ".gif"}, {"image/webp", ".webp"},
               {"image/svg+xml", ".svg"}};
  std::string suffix = ".img";
  for (const auto& kind : kinds)
    if (picture.content_type.rfind(kind.type, 0) == 0) suffix = kind.suffix;
  const std::string name = PictureCache::file_name(address).substr(0, 16) + suffix;
  Text folder(g_build_filename(g_get_user_cache_dir(), app_id_.c_str(), "art", nullptr));
  Text file(g_build_filename(folder.get(), name.c_str(), nullptr));
  g_mkdir_with_parents(folder.get(), 0700);
  // The same address and type give the same name, so a picture that is already the current one is
  // neither removed nor written again.
  if (art_file_ != file.get()) {
    if (!art_file_.empty()) g_remove(art_file_.c_str());
    if (!g_file_set_contents(file.get(), picture.body.data(), static_cast<gssize>(picture.body.size()), nullptr)) return "";
    art_file_ = file.get();
  }
  Text uri(g_filename_to_uri(file.get(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

// --- start-up tune ----------------------------------------------------------------------

// The tune plays here rather than in the web view, which offers any sound it makes to the
// desktop's media controls as a player of its own. Volume 0 ends it.
void MediaBridge::tune(double volume) {
  // A NaN passes the first test, as it compares false with 0, so it needs the second. Both end the
  // tune.
  if (volume <= 0 || !std::isfinite(volume)) return end_tune();
  if (!tune_) {
    if (tune_played_) return;
    // Set before the readiness test, so a tune that could not start now is not tried again by a
    // later volume change in this document.
    tune_played_ = true;
    // Never waited for: a tune that would come late is left out.
    if (!gstreamer_ready()) return;
    const std::string uri = cached_asset("/assets/audio/kavo_tune.mp3");
    tune_ = uri.empty() ? nullptr : gst_element_factory_make("playbin", nullptr);
    if (!tune_) return;
    // A new element has a floating reference; sinking it makes it ours, to be matched by the unref
    // in end_tune.
    gst_object_ref_sink(tune_);
    g_object_set(tune_, "uri", uri.c_str(), "flags", kPlaybinAudioOnly, nullptr);
    GstBus* bus = gst_element_get_bus(tune_);
    // The watch holds a bare pointer to this object, so end_tune must remove it before the object
    // goes. It keeps the bus alive by itself, which is why ours is released next.
    tune_watch_ = gst_bus_add_watch(bus, on_tune_bus, this);
    gst_object_unref(bus);
    gst_element_set_state(tune_, GST_STATE_PLAYING);
  }
  // Reached by a new tune and a running one alike: a first call with 0.4 starts it, a second with
  // 0.2 only turns it down. Values above 1 are held at 1.
  g_object_set(tune_, "volume", std::min(volume, 1.0), nullptr);
}

// May be called at any time, also with no tune. The watch goes first so that no bus message
// arrives for a tune being taken down, and GStreamer wants an element in the NULL state before its
// last reference is dropped.
void MediaBridge::end_tune() {
  if (tune_watch_) g_source_remove(tune_watch_);
  tune_watch_ = 0;
  if (!tune_) return;
  gst_element_set_state(tune_, GST_STATE_NULL);
  gst_object_unref(tune_);
  tune_ = nullptr;
}

gboolean MediaBridge::on_tune_bus(GstBus*, GstMessage* message, gpointer data) {
  const GstMessageType type = GST_MESSAGE_TYPE(message);
  if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR) return G_SOURCE_CONTINUE;
  auto* self = static_cast<MediaBridge*>(data);
  self->tune_watch_ = 0;  // removed by returning G_SOURCE_REMOVE
  self->end_tune();
  return G_SOURCE_REMOVE;
}

// --- checking an address a listener adds ------------------------------------------------

namespace {
constexpr std::size_t kChecksAtOnce = 4;
}

void MediaBridge::start_check(const Json& arg, JSCContext* context, WebKitScriptMessageReply* reply) {
  const std::string url = fields::text(arg, "url", 8192);
  if (!NativePlayer::web_address(url)) throw std::invalid_argument("not a web address: " + url);
  // Both refusals come before any reference is taken or entry made, so a throw leaves nothing to
  // release. With four checks running, the fifth is refused.
  if (checks_.size() >= kChecksAtOnce) throw std::invalid_argument("too many addresses at once");
  const unsigned id = ++next_check_;
  PendingCheck& pending = checks_[id];
  pending.reply = webkit_script_message_reply_ref(reply);
  // Held until the answer is made, which happens after on_message has returned.
  pending.context = JSC_CONTEXT(g_object_ref(context));
  pending.check = std::make_unique<AddressCheck>(url, settings_, [this, id](Json result) {
    // Looked up by id rather than through the reference above, because end_checks may have removed
    // the entry.
    const auto found = checks_.find(id);
    if (found == checks_.end()) return;
    PendingCheck& done = found->second;
    JSCValue* value = jsc_value_new_from_json(done.context, result.dump(-1, ' ', true).c_str());
    webkit_script_message_reply_return_value(done.reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(done.reply);
    g_object_unref(done.context);
    // Comes last: done refers into this entry, and erasing it also destroys the check that is
    // reporting.
    checks_.erase(found);
  });
}

nlohmann::json MediaBridge::keep(const std::string& station) {
  const KeptSong kept = player_.keep(music_folder(), station);
  // An empty path means nothing was saved; the player's error text then reaches the page as the
  // error reply.
  if (kept.path.empty()) throw std::runtime_error(kept.error);
  Text name(g_path_get_basename(kept.path.c_str()));
  return {{"file", name.get()}, {"path", kept.path}, {"fromStart", kept.from_start}};
}

}  // namespace kavo
