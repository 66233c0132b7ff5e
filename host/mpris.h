// The desktop's media controls: one MPRIS player on the session bus under Kavo's own name.
// It shows what the page's playback engine says and hands every command back to it, so
// the engine stays the one place that decides. GLib only; owns its bus name from the
// first publish until it is destroyed.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace kavo {

struct MprisTrack {
  std::string title;   // the song on air, else the station or episode
  std::string artist;  // the station (with a song) or its description, or the podcast
  std::string album;
  std::string art_url;  // an address a desktop can load: http(s) or file
  double length = 0;    // seconds; 0 for a live stream, which then has no length and no seeking

  bool operator==(const MprisTrack& o) const {
    return title == o.title && artist == o.artist && album == o.album && art_url == o.art_url && length == o.length;
  }
};

// What the page's engine says the controls can do now.
struct MprisControls {
  bool step = false;  // Next and Previous would change the item
  double rate = 1, min_rate = 1, max_rate = 1;  // the speed now and the slowest and fastest offered

  bool operator==(const MprisControls& o) const {
    return step == o.step && rate == o.rate && min_rate == o.min_rate && max_rate == o.max_rate;
  }
};

class Mpris {
 public:
  struct Hooks {
    // play, pause, playpause, stop, next, previous, seekto (seconds), volume (0..1), rate
    std::function<void(const std::string& action, double value)> act;
    std::function<void()> raise;
    std::function<double()> position;  // seconds
    std::function<void(const std::string& status)> status_changed;  // optional
  };

  Mpris(std::string bus_name, std::string identity, std::string desktop_entry, Hooks hooks);
  ~Mpris();
  Mpris(const Mpris&) = delete;
  Mpris& operator=(const Mpris&) = delete;

  void set_status(const std::string& status);  // Playing, Paused or Stopped
  const std::string& status() const { return status_; }
  void set_track(const MprisTrack& track);
  void set_volume(double volume);
  void set_controls(const MprisControls& controls);
  void seeked(double seconds);

 private:
  static void on_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* property,
                          GError** error, gpointer self);
  static gboolean on_set(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* property,
                         GVariant* value, GError** error, gpointer self);

  void publish();
  void changed(const char* interface, const std::vector<const char*>& properties);
  void set_rate(double rate);
  GVariant* property(const std::string& interface, const std::string& name) const;
  GVariant* metadata() const;
  bool seekable() const { return track_.length > 0; }
  std::string track_id() const;

  std::string bus_name_, identity_, desktop_entry_;
  Hooks hooks_;
  GCancellable* cancellable_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint owner_ = 0;
  guint root_object_ = 0, player_object_ = 0;
  bool published_ = false;
  std::string status_ = "Stopped";
  MprisTrack track_;
  double volume_ = 1;
  MprisControls controls_;
  int track_number_ = 0;  // a new track id for every new track
};

}  // namespace kavo
