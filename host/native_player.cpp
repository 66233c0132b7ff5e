#include "native_player.h"

#include <glib/gstdio.h>

#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

#include "song_text.h"

namespace kavo {

namespace {

// A song longer than this in bytes (about nine minutes at 128 kbit/s) is no longer kept
// whole in memory; saving it then starts at the press.
constexpr std::size_t kSongBytesLimit = 8u << 20;
constexpr std::size_t kSongsHeld = 4;
constexpr guint kTickMs = 1000;
// The sound device is fed in slices of 100 ms from a buffer of a second, not the default
// 10 ms of 200: the player then wakes ten times a second instead of a hundred. Pause, volume
// and seeks still act at once (the sound server corks, sets the stream's volume, flushes).
constexpr gint64 kSinkSliceUs = 100000;
constexpr gint64 kSinkBufferUs = 1000000;

struct GFreeText {
  void operator()(gchar* p) const { g_free(p); }
};
using Text = std::unique_ptr<gchar, GFreeText>;

bool has_prefix(const std::string& text, const char* prefix) {
  return g_ascii_strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool has_property(GstElement* element, const char* name) {
  return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// Any audio output the pipeline picks (the sound server's, or the device's own).
void configure_audio_sink(GstElement* element) {
  if (!GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) || !has_property(element, "latency-time") ||
      !has_property(element, "buffer-time"))
    return;
  g_object_set(element, "buffer-time", kSinkBufferUs, "latency-time", kSinkSliceUs, nullptr);
}

std::string extension_of(const GstCaps* caps) {
  if (!caps || gst_caps_is_empty(caps)) return "bin";
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const std::string name = gst_structure_get_name(s);
  int version = 0;
  if (name == "audio/mpeg" && gst_structure_get_int(s, "mpegversion", &version)) return version == 1 ? "mp3" : "aac";
  if (name == "application/ogg" || name == "audio/ogg") return "ogg";
  if (name == "audio/x-flac") return "flac";
  if (name == "video/mpegts") return "ts";
  return "bin";
}

// The first element that takes the stream's encoded bytes: a parser or a demuxer, not
// one that only strips tags (ICY, ID3) or fetches segments.
bool takes_encoded_stream(GstElement* element) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory) return false;
  const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
  if (!klass) return false;
  const std::string k = klass;
  if (k.find("Metadata") != std::string::npos || k.find("Adaptive") != std::string::npos) return false;
  return (k.find("Parser") != std::string::npos && k.find("Audio") != std::string::npos) ||
         k.find("Demuxer") != std::string::npos;
}

}  // namespace

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The stream's bytes arrive ahead of what is heard (a server sends seconds at once), so
// the last few songs are held apart, each under its title, and the one kept is the one the
// listener hears.
struct NativePlayer::Song {
  struct Part {
    std::string title;
    std::string bytes;
    bool start_heard;  // false for the song that was on when Kavo tuned in
  };

  std::mutex lock;
  bool tapped = false;
  std::string extension = "bin";
  std::deque<Part> parts;  // oldest first; the last one is still arriving
  std::size_t held = 0;    // bytes in parts
  bool keeping = false;    // the last part goes on into file
  std::unique_ptr<std::FILE, FileCloser> file;

  void take(const GstBuffer* buffer) {
    GstMapInfo map;
    if (!gst_buffer_map(const_cast<GstBuffer*>(buffer), &map, GST_MAP_READ)) return;
    std::lock_guard<std::mutex> hold(lock);
    if (!parts.empty()) {
      if (keeping) std::fwrite(map.data, 1, map.size, file.get());
      parts.back().bytes.append(reinterpret_cast<const char*>(map.data), map.size);
      held += map.size;
      trim();
    }
    gst_buffer_unmap(const_cast<GstBuffer*>(buffer), &map);
  }

  // Older songs go first; a song longer than the limit loses its start.
  void trim() {
    while (held > kSongBytesLimit && parts.size() > 1) {
      held -= parts.front().bytes.size();
      parts.pop_front();
    }
    if (held > kSongBytesLimit) {
      held = 0;
      parts.back().bytes.clear();
      parts.back().start_heard = false;
    }
  }

  // A new title ends the song before it.
  void begin(const std::string& next) {
    std::lock_guard<std::mutex> hold(lock);
    if (next.empty() || (!parts.empty() && parts.back().title == next)) return;
    finish();
    parts.push_back({next, std::string(), !parts.empty()});
    while (parts.size() > kSongsHeld) {
      held -= parts.front().bytes.size();
      parts.pop_front();
    }
  }

  void finish() {
    keeping = false;
    file.reset();
  }

  // Starts writing the song titled `title` into file (taking it over); false when that
  // song is no longer held.
  bool keep(const std::string& title, std::FILE* into, bool& from_start) {
    std::unique_ptr<std::FILE, FileCloser> owned(into);
    std::lock_guard<std::mutex> hold(lock);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      if (part->title != title) continue;
      const bool last = part == parts.rbegin();
      from_start = part->start_heard || !last;
      // Not heard from its start, a song that still plays is kept from now on.
      if (from_start) std::fwrite(part->bytes.data(), 1, part->bytes.size(), owned.get());
      if (last) {
        finish();
        file = std::move(owned);
        keeping = true;
      }
      return true;
    }
    return false;
  }

  static GstPadProbeReturn probe(GstPad*, GstPadProbeInfo* info, gpointer data) {
    Song& song = **static_cast<std::shared_ptr<Song>*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
      song.take(GST_PAD_PROBE_INFO_BUFFER(info));
      return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      std::lock_guard<std::mutex> hold(song.lock);
      song.extension = extension_of(caps);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
      GstTagList* tags = nullptr;
      gst_event_parse_tag(event, &tags);
      gchar* raw = nullptr;
      if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &raw)) {
        song.begin(clean_title(raw));
        g_free(raw);
      }
    }
    return GST_PAD_PROBE_OK;
  }

  void tap(GstElement* element, const std::shared_ptr<Song>& self) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (tapped) return;
      tapped = true;
    }
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    if (!pad) return;
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      probe, new std::shared_ptr<Song>(self),
                      [](gpointer data) { delete static_cast<std::shared_ptr<Song>*>(data); });
    gst_object_unref(pad);
  }
};

namespace {

std::shared_future<void>& gstreamer_start() {
  static std::shared_future<void> started;
  return started;
}

}  // namespace

void start_gstreamer() {
  if (!gstreamer_start().valid()) gstreamer_start() = std::async(std::launch::async, [] { gst_init(nullptr, nullptr); }).share();
}

bool gstreamer_ready() {
  return gstreamer_start().valid() && gstreamer_start().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void await_gstreamer() {
  start_gstreamer();
  gstreamer_start().wait();
}

NativePlayer::NativePlayer(PlayerSettings settings, Listener listener)
    : settings_(std::move(settings)), listener_(std::move(listener)) {}

NativePlayer::~NativePlayer() { stop(); }

bool NativePlayer::playable(const std::string& url) {
  return (has_prefix(url, "http://") || has_prefix(url, "https://")) && url.find_first_of(" \t\r\n") == std::string::npos;
}

bool NativePlayer::load(const std::string& url, double serial) {
  if (!playable(url)) return false;
  await_gstreamer();
  if (!gst_uri_is_valid(url.c_str())) return false;
  stop();
  serial_ = serial;
  pipeline_ = gst_element_factory_make("playbin", nullptr);
  if (!pipeline_) return false;
  gst_object_ref_sink(pipeline_);
  g_object_set(pipeline_, "uri", url.c_str(), "flags", kPlaybinAudioOnly, "volume", volume_, nullptr);
  // A stream with pictures must never make the pipeline look for a video output.
  if (GstElement* nothing = gst_element_factory_make("fakesink", nullptr)) g_object_set(pipeline_, "video-sink", nothing, nullptr);
  // Episodes played faster or slower keep their pitch.
  if (GstElement* tempo = gst_element_factory_make("scaletempo", nullptr)) g_object_set(pipeline_, "audio-filter", tempo, nullptr);
  g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(on_element_added), this);
  GstBus* bus = gst_element_get_bus(pipeline_);
  bus_watch_ = gst_bus_add_watch(bus, on_bus, this);
  gst_object_unref(bus);
  song_ = std::make_shared<Song>();
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  return true;
}

void NativePlayer::play() {
  if (!pipeline_) return;
  if (ended_) restart_at(0);
  want_playing_ = true;
  play_if_ready();
}

// Plays when asked to, unless the buffer is filling or a seek is still to come (nothing
// may be heard from the wrong place).
void NativePlayer::play_if_ready() {
  if (want_playing_ && !buffering_ && pending_seek_ < 0) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void NativePlayer::pause() {
  if (!pipeline_) return;
  want_playing_ = on_air_ = false;
  tick(false);
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void NativePlayer::stop() {
  tick(false);
  if (bus_watch_) g_source_remove(bus_watch_);
  bus_watch_ = 0;
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  pipeline_ = nullptr;
  song_.reset();
  title_.clear();
  want_playing_ = buffering_ = prerolled_ = seeking_ = failed_ = ended_ = on_air_ = false;
  pending_seek_ = -1;
}

void NativePlayer::set_volume(double volume) {
  volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
  if (pipeline_) g_object_set(pipeline_, "volume", volume_, nullptr);
}

void NativePlayer::set_rate(double rate) {
  const double next = std::isfinite(rate) ? std::clamp(rate, 0.5, 3.0) : 1.0;
  if (next == rate_) return;
  rate_ = next;
  apply_rate();
}

void NativePlayer::seek(double seconds) {
  if (!pipeline_ || !std::isfinite(seconds) || seconds < 0) return;
  if (ended_) return restart_at(seconds);
  if (!prerolled_) {
    pending_seek_ = seconds;
    return;
  }
  seeking_ = gst_element_seek(pipeline_, rate_, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                              GST_SEEK_TYPE_SET, static_cast<gint64>(seconds * GST_SECOND), GST_SEEK_TYPE_NONE, 0);
  // A stream that cannot seek plays on from where it is.
  if (!seeking_) play_if_ready();
}

// A pipeline at its end starts again from a fresh preroll: a seek there can land at the
// end once more (an MP4 read over the web), and the next play then runs into a second end.
void NativePlayer::restart_at(double seconds) {
  ended_ = buffering_ = prerolled_ = seeking_ = false;
  pending_seek_ = seconds;
  gst_element_set_state(pipeline_, GST_STATE_READY);
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

// A rate change is a seek to where the episode is; a live stream keeps its rate.
void NativePlayer::apply_rate() {
  if (!pipeline_ || !prerolled_ || duration() <= 0) return;
  seek(position());
}

double NativePlayer::position() const {
  gint64 at = 0;
  if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at) || at < 0) return 0;
  return static_cast<double>(at) / GST_SECOND;
}

double NativePlayer::duration() const {
  gint64 length = 0;
  if (!pipeline_ || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length) || length <= 0) return 0;
  return static_cast<double>(length) / GST_SECOND;
}

KeptSong NativePlayer::keep(const std::string& folder, const std::string& station) {
  KeptSong kept;
  if (!song_ || title_.empty()) {
    kept.error = "no song title";
    return kept;
  }
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    kept.error = "cannot make " + folder;
    return kept;
  }
  std::string extension;
  {
    std::lock_guard<std::mutex> hold(song_->lock);
    extension = song_->extension;
  }
  const std::string name = kept_song_name(station, title_, extension);
  // O_EXCL: an existing file is never overwritten, not even one made in between.
  int fd = -1;
  std::string path;
  for (int n = 1; fd < 0 && n < 1000; ++n) {
    Text joined(g_build_filename(folder.c_str(), numbered_name(name, n).c_str(), nullptr));
    path = joined.get();
    fd = g_open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    kept.error = "cannot write in " + folder;
    return kept;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  if (!file || !song_->keep(title_, file, kept.from_start)) {
    g_unlink(path.c_str());
    kept.error = "the song is no longer held";
    return kept;
  }
  kept.path = path;
  return kept;
}

// --- streaming threads -----------------------------------------------------------------

// Every web source, the stream's own and those a playlist opens for its segments.
void NativePlayer::configure_source(GstElement* source) const {
  g_object_set(source, "user-agent", "Kavo/1.0", "iradio-mode", TRUE, nullptr);
  // A server that stops answering ends the attempt instead of holding it.
  g_object_set(source, "timeout", 15u, nullptr);
  if (!settings_.proxy.empty()) g_object_set(source, "proxy", settings_.proxy.c_str(), nullptr);
  if (!settings_.strict_tls && has_property(source, "ssl-strict")) g_object_set(source, "ssl-strict", FALSE, nullptr);
}

void NativePlayer::on_element_added(GstBin*, GstBin*, GstElement* element, gpointer data) {
  auto* self = static_cast<NativePlayer*>(data);
  // Whatever a stream or its playlist names, only the web is read.
  if (GST_IS_URI_HANDLER(element) && gst_uri_handler_get_uri_type(GST_URI_HANDLER(element)) == GST_URI_SRC) {
    const gchar* const* protocols = gst_uri_handler_get_protocols(GST_URI_HANDLER(element));
    bool web = false;
    for (int i = 0; protocols && protocols[i]; ++i) web = web || g_ascii_strcasecmp(protocols[i], "http") == 0;
    if (!web) {
      GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND, ("only web addresses are played"), (nullptr));
      return;
    }
  }
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "souphttpsrc") == 0) self->configure_source(element);
  configure_audio_sink(element);
  std::shared_ptr<Song> song = self->song_;
  if (song && takes_encoded_stream(element)) song->tap(element, song);
}

// --- main thread -------------------------------------------------------------------------

gboolean NativePlayer::on_bus(GstBus*, GstMessage* message, gpointer data) {
  static_cast<NativePlayer*>(data)->handle(message);
  return G_SOURCE_CONTINUE;
}

void NativePlayer::handle(GstMessage* message) {
  const bool from_pipeline = GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      fail(error ? error->message : "playback failed");
      if (error) g_error_free(error);
      break;
    }
    case GST_MESSAGE_EOS:
      tick(false);
      want_playing_ = on_air_ = false;
      ended_ = true;
      // Paused at its end, as a media element is; the next seek or play starts it again.
      gst_element_set_state(pipeline_, GST_STATE_PAUSED);
      emit("ended");
      break;
    case GST_MESSAGE_BUFFERING: {
      gint percent = 100;
      gst_message_parse_buffering(message, &percent);
      // A live stream that plays is never paused to refill: its server sends in real time,
      // so the buffer never gets ahead again and each pause is a gap and a "loading" of its
      // own; a dip plays through on what the queues and the sound device hold. A stream
      // that stops for good ends in the source's timeout.
      if (on_air_) break;
      if (percent < 100 && !buffering_) {
        buffering_ = true;
        if (want_playing_) {
          gst_element_set_state(pipeline_, GST_STATE_PAUSED);
          emit("waiting");
        }
      } else if (percent >= 100 && buffering_) {
        buffering_ = false;
        play_if_ready();
      }
      break;
    }
    case GST_MESSAGE_ASYNC_DONE:
      prerolled();
      break;
    case GST_MESSAGE_STATE_CHANGED: {
      GstState old_state, new_state;
      gst_message_parse_state_changed(message, &old_state, &new_state, nullptr);
      if (from_pipeline && new_state == GST_STATE_PLAYING && want_playing_) {
        emit("playing", {{"time", position()}});
        on_air_ = duration() <= 0;
        tick(!on_air_);
      }
      break;
    }
    case GST_MESSAGE_DURATION_CHANGED:
      if (prerolled_) emit("durationchange", {{"duration", duration()}});
      break;
    case GST_MESSAGE_TAG: {
      GstTagList* tags = nullptr;
      gst_message_parse_tag(message, &tags);
      take_title(tags);
      gst_tag_list_unref(tags);
      break;
    }
    default:
      break;
  }
}

void NativePlayer::prerolled() {
  if (!prerolled_) {
    prerolled_ = true;
    const double length = duration();
    emit("loadedmetadata", {{"duration", length > 0 ? nlohmann::json(length) : nlohmann::json(nullptr)}});
    if (pending_seek_ >= 0) {
      const double at = pending_seek_;
      pending_seek_ = -1;
      seek(at);
    } else if (rate_ != 1) {
      apply_rate();
    }
    return;
  }
  if (seeking_) {
    seeking_ = false;
    emit("seeked", {{"time", position()}});
    play_if_ready();
  }
}

void NativePlayer::take_title(const GstTagList* tags) {
  gchar* raw = nullptr;
  if (!gst_tag_list_get_string(tags, GST_TAG_TITLE, &raw)) return;
  std::string title = clean_title(raw);
  g_free(raw);
  if (title.empty() || title == title_) return;
  title_ = title;
  emit("title", {{"title", title_}});
}

void NativePlayer::fail(const std::string& message) {
  if (failed_) return;
  failed_ = true;
  want_playing_ = on_air_ = false;
  tick(false);
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  emit("error", {{"message", message}});
}

// Episodes report their position once a second while they play; live streams never do.
void NativePlayer::tick(bool on) {
  if (on && !tick_source_) tick_source_ = g_timeout_add(kTickMs, on_tick, this);
  if (!on && tick_source_) {
    g_source_remove(tick_source_);
    tick_source_ = 0;
  }
}

gboolean NativePlayer::on_tick(gpointer data) {
  auto* self = static_cast<NativePlayer*>(data);
  self->emit("time", {{"time", self->position()}});
  return G_SOURCE_CONTINUE;
}

void NativePlayer::emit(const std::string& type, nlohmann::json detail) {
  detail["serial"] = serial_;
  listener_(type, std::move(detail));
}

}  // namespace kavo
