/*
 * Puts one object on the session bus with the two MPRIS interfaces and answers property reads from
 * the status, track, volume and controls stored here. The first status other than Stopped starts
 * the connection; until it is there, the setters only store. After that a setter stores its value
 * first and then signals it, because changed reads the value back through property. Commands and
 * writes from the desktop go to hooks_.act and leave the stored state alone, so the desktop sees a
 * change once the matching setter is called.
 */
#include "mpris.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavo {

namespace {

constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// Track ids lie under a path of our own: the interface keeps /org/mpris for its own meanings.
constexpr char kTrackPath[] = "/nl/dovrale/kavo/track/";

// on_bus takes the interfaces by their place here, the root one first and the player second, so
// their order matters. GDBus checks incoming calls against this text, which is why on_call can
// unpack its arguments without looking at their types.
constexpr char kIntrospection[] = R"XML(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition"><arg direction="in" name="TrackId" type="o"/><arg direction="in" name="Position" type="x"/></method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)XML";

// MPRIS counts time in whole microseconds: 1.25 seconds becomes 1250000.
gint64 microseconds(double seconds) { return static_cast<gint64>(std::llround(seconds * 1e6)); }

// The table is static, so the pointer stays good after the return; both interfaces share it and
// on_call tells them apart by name.
const GDBusInterfaceVTable* vtable(GDBusInterfaceMethodCallFunc call, GDBusInterfaceGetPropertyFunc get,
                                   GDBusInterfaceSetPropertyFunc set) {
  static GDBusInterfaceVTable table{};
  table.method_call = call;
  table.get_property = get;
  table.set_property = set;
  return &table;
}

}  // namespace

// hooks.act must be set, since it is called without a check; the other hooks are tested before
// use.
Mpris::Mpris(std::string bus_name, std::string identity, std::string desktop_entry, Hooks hooks)
    : bus_name_(std::move(bus_name)), identity_(std::move(identity)), desktop_entry_(std::move(desktop_entry)),
      hooks_(std::move(hooks)), cancellable_(g_cancellable_new()) {}

Mpris::~Mpris() {
  // Cancelled first: a g_bus_get still under way then finishes without a connection, and on_bus
  // returns before it touches this object.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (owner_) g_bus_unown_name(owner_);
  if (connection_) {
    if (root_object_) g_dbus_connection_unregister_object(connection_, root_object_);
    if (player_object_) g_dbus_connection_unregister_object(connection_, player_object_);
    g_object_unref(connection_);
  }
}

// The player appears with the first real playback, never for the start-up tune.
void Mpris::publish() {
  if (published_) return;
  // Set before the answer comes, so a status change in the meantime does not ask for the bus
  // twice. A failed connection is not tried again either.
  published_ = true;
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, on_bus, this);
}

void Mpris::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GDBusConnection* connection = g_bus_get_finish(result, nullptr);
  if (!connection) return;  // no session bus (or cancelled): no media controls
  // Used only after the check above: when the request was cancelled, data points to an object that
  // is already gone.
  auto* self = static_cast<Mpris*>(data);
  self->connection_ = connection;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // GDBus runs these callbacks in the main context of the thread that registers them. The fields
  // have no lock, so the setters belong on that same thread.
  const GDBusInterfaceVTable* table = vtable(on_call, on_get, on_set);
  self->root_object_ = g_dbus_connection_register_object(connection, kObjectPath, node->interfaces[0], table, self,
                                                         nullptr, nullptr);
  self->player_object_ = g_dbus_connection_register_object(connection, kObjectPath, node->interfaces[1], table, self,
                                                           nullptr, nullptr);
  // Each registration holds its own reference to its interface, so the parsed node can go.
  g_dbus_node_info_unref(node);
  // The name is taken last, so a desktop that sees it appear finds both interfaces in place.
  // Without flags, a name someone else holds is waited for in the bus's queue.
  self->owner_ = g_bus_own_name_on_connection(connection, self->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                              nullptr, nullptr, nullptr, nullptr);
}

void Mpris::set_status(const std::string& status) {
  if (status != "Stopped") publish();
  if (status == status_) return;
  status_ = status;
  changed(kPlayerInterface, {"PlaybackStatus"});
  // Runs without a session bus too, as changed then simply returns; status_ already holds the new
  // value.
  if (hooks_.status_changed) hooks_.status_changed(status_);
}

void Mpris::set_track(const MprisTrack& track) {
  if (track == track_) return;
  // Only title and artist make a new track. Art or a length that arrives later keeps the track id,
  // so a SetPosition sent with that id still counts.
  const bool new_track = track.title != track_.title || track.artist != track_.artist;
  // Taken before track_ is replaced, because seekable reads its length. From 0 to 1800 seconds
  // CanSeek is signalled as well; from 1800 to 1805 only Metadata is.
  const bool seekable_before = seekable();
  if (new_track) ++track_number_;
  track_ = track;
  if (seekable_before != seekable()) changed(kPlayerInterface, {"Metadata", "CanSeek"});
  else changed(kPlayerInterface, {"Metadata"});
}

void Mpris::set_volume(double volume) {
  if (volume == volume_) return;
  volume_ = volume;
  changed(kPlayerInterface, {"Volume"});
}

void Mpris::set_controls(const MprisControls& next) {
  if (next == controls_) return;
  std::vector<const char*> names;
  // One flag answers for both directions, so the two names are signalled together.
  if (next.step != controls_.step) names.insert(names.end(), {"CanGoNext", "CanGoPrevious"});
  if (next.rate != controls_.rate) names.push_back("Rate");
  if (next.min_rate != controls_.min_rate) names.push_back("MinimumRate");
  if (next.max_rate != controls_.max_rate) names.push_back("MaximumRate");
  controls_ = next;
  changed(kPlayerInterface, names);
}

// Desktops work out the position themselves between reads, and MPRIS does not announce it through
// PropertiesChanged, so a jump needs this signal.
void Mpris::seeked(double seconds) {
  if (!connection_) return;
  g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, kPlayerInterface, "Seeked",
                                g_variant_new("(x)", microseconds(seconds)), nullptr);
}

// One signal for all the properties named.
void Mpris::changed(const char* interface, const std::vector<const char*>& names) {
  if (!connection_) return;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // Each name must be one that property knows, as a null value cannot go into the dictionary. The
  // builder takes over the floating value.
  for (const char* name : names) g_variant_builder_add(&props, "{sv}", name, property(interface, name));
  // The null destination sends the signal to everyone listening; the null at the end of the values
  // is an empty list of invalidated properties.
  g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", g_variant_new("(sa{sv}as)", interface, &props, nullptr), nullptr);
}

std::string Mpris::track_id() const { return kTrackPath + std::to_string(track_number_); }

// The track id is there even with no track set; empty texts are left out, and so is the length of
// a live stream.
GVariant* Mpris::metadata() const {
  GVariantBuilder m;
  g_variant_builder_init(&m, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&m, "{sv}", "mpris:trackid", g_variant_new_object_path(track_id().c_str()));
  if (!track_.title.empty()) g_variant_builder_add(&m, "{sv}", "xesam:title", g_variant_new_string(track_.title.c_str()));
  if (!track_.artist.empty()) {
    // MPRIS wants a list of artists, so the one name goes in a null-terminated array, whose end
    // the -1 below tells GLib to look for.
    const gchar* artists[] = {track_.artist.c_str(), nullptr};
    g_variant_builder_add(&m, "{sv}", "xesam:artist", g_variant_new_strv(artists, -1));
  }
  if (!track_.album.empty()) g_variant_builder_add(&m, "{sv}", "xesam:album", g_variant_new_string(track_.album.c_str()));
  if (!track_.art_url.empty()) g_variant_builder_add(&m, "{sv}", "mpris:artUrl", g_variant_new_string(track_.art_url.c_str()));
  if (seekable()) g_variant_builder_add(&m, "{sv}", "mpris:length", g_variant_new_int64(microseconds(track_.length)));
  return g_variant_builder_end(&m);
}

// Gives a new floating value, or null for an unknown name, which on_get turns into a D-Bus error.
// Any interface but the root one is taken as the player's.
GVariant* Mpris::property(const std::string& interface, const std::string& name) const {
  if (interface == kRootInterface) {
    if (name == "CanRaise") return g_variant_new_boolean(TRUE);
    if (name == "CanQuit" || name == "HasTrackList") return g_variant_new_boolean(FALSE);
    if (name == "Identity") return g_variant_new_string(identity_.c_str());
    if (name == "DesktopEntry") return g_variant_new_string(desktop_entry_.c_str());
    if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }
  if (name == "PlaybackStatus") return g_variant_new_string(status_.c_str());
  if (name == "Rate") return g_variant_new_double(controls_.rate);
  if (name == "MinimumRate") return g_variant_new_double(controls_.min_rate);
  if (name == "MaximumRate") return g_variant_new_double(controls_.max_rate);
  if (name == "CanGoNext" || name == "CanGoPrevious") return g_variant_new_boolean(controls_.step);
  if (name == "Metadata") return metadata();
  if (name == "Volume") return g_variant_new_double(volume_);
  // Asked of the hook at each read, as no position is stored; a live stream answers 0.
  if (name == "Position") return g_variant_new_int64(seekable() && hooks_.position ? microseconds(hooks_.position()) : 0);
  if (name == "CanSeek") return g_variant_new_boolean(seekable());
  if (name == "CanPlay" || name == "CanPause" || name == "CanControl") return g_variant_new_boolean(TRUE);
  return nullptr;
}

GVariant* Mpris::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                        GError** error, gpointer data) {
  GVariant* value = static_cast<Mpris*>(data)->property(interface, name);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

gboolean Mpris::on_set(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* value,
                       GError** error, gpointer data) {
  auto* self = static_cast<Mpris*>(data);
  if (g_strcmp0(name, "Volume") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    const double volume = g_variant_get_double(value);
    // A write of 1.7 is passed on as 1; one that is not finite passes on the volume already held.
    self->hooks_.act("volume", std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : self->volume_);
    return TRUE;
  }
  if (g_strcmp0(name, "Rate") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    self->set_rate(g_variant_get_double(value));
    return TRUE;
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s cannot be set", name);
  return FALSE;
}

// As the interface asks, a rate of 0 pauses. Any other is kept within the speeds offered; the
// page's engine picks the nearest of them.
void Mpris::set_rate(double rate) {
  if (rate == 0) return hooks_.act("pause", 0);
  // Must come before the clamp, which would let a NaN through.
  if (!std::isfinite(rate)) return;
  // With speeds from 0.5 to 2 offered, 3 becomes 2, and nothing is sent when 2 is already the
  // rate. The clamp needs min_rate to be no greater than max_rate.
  const double within = std::clamp(rate, controls_.min_rate, controls_.max_rate);
  if (within != controls_.rate) hooks_.act("rate", within);
}

void Mpris::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<Mpris*>(data);
  const std::string m = method;
  if (g_strcmp0(interface, kRootInterface) == 0) {
    if (m == "Raise" && self->hooks_.raise) self->hooks_.raise();
    // Each invocation gets exactly one reply, so this branch returns at once. Quit is answered but
    // does nothing, in line with CanQuit being false.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  static const std::pair<const char*, const char*> plain[] = {
      {"Play", "play"}, {"Pause", "pause"}, {"PlayPause", "playpause"}, {"Stop", "stop"}, {"Next", "next"}, {"Previous", "previous"}};
  for (const auto& [name, action] : plain)
    if (m == name) self->hooks_.act(action, 0);
  if (self->seekable() && m == "Seek") {
    gint64 offset = 0;
    g_variant_get(parameters, "(x)", &offset);
    // The offset is in microseconds and may be negative: -10000000 at 5 seconds gives -5, which
    // the clamp below makes 0.
    const double at = (self->hooks_.position ? self->hooks_.position() : 0) + offset / 1e6;
    self->hooks_.act("seekto", std::clamp(at, 0.0, self->track_.length));
  } else if (self->seekable() && m == "SetPosition") {
    const gchar* track = nullptr;
    gint64 position = 0;
    // The & borrows the track id from parameters, so it is not freed here and must not outlive
    // them.
    g_variant_get(parameters, "(&ox)", &track, &position);
    // As the interface says: a position for another track, or outside this one, is ignored.
    if (self->track_id() == track && position >= 0 && position / 1e6 <= self->track_.length) self->hooks_.act("seekto", position / 1e6);
  }
  // Also reached by calls that did nothing, such as Seek on a live stream, so the caller is not
  // left waiting.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace kavo
