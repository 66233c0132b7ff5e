#include "native_player.h"

#include <glib/gstdio.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "glib_text.h"
#include "icy_metadata.h"
#include "playlist_answer.h"
#include "song_bytes.h"
#include "song_text.h"

namespace kavo {

namespace {

constexpr guint kTickMs = 1000;
// The sound device is fed in slices of 100 ms from a buffer of a second, not the default
// 10 ms of 200: the player then wakes ten times a second instead of a hundred. Pause, volume
// and seeks still act at once (the sound server corks, sets the stream's volume, flushes).
constexpr gint64 kSinkSliceUs = 100000;
constexpr gint64 kSinkBufferUs = 1000000;
// Sound is heard once the device has played this much of it; until then the player looks
// again every kListenMs.
constexpr gint64 kHeardNs = 20 * GST_MSECOND;
constexpr guint kListenMs = 50;

bool has_prefix(const std::string& text, const char* prefix) {
  return g_ascii_strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool has_property(GstElement* element, const char* name) {
  return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// Any audio output the pipeline picks (the sound server's, or the device's own); false for
// any other element.
bool configure_audio_sink(GstElement* element) {
  if (!GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) || !has_property(element, "latency-time") ||
      !has_property(element, "buffer-time"))
    return false;
  g_object_set(element, "buffer-time", kSinkBufferUs, "latency-time", kSinkSliceUs, nullptr);
  return true;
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

// A tag list that carries this says the station names no song now: an empty title cannot
// travel as a title tag. Registered at its first use.
const char* no_song_tag() {
  static const char* const name = [] {
    gst_tag_register("kavo-no-song", GST_TAG_FLAG_META, G_TYPE_BOOLEAN, "no song", "the station names no song now", nullptr);
    return "kavo-no-song";
  }();
  return name;
}

// The song a tag list names ("artist - title" when it names both), empty when it says none
// is on, none when it says nothing of the song.
std::optional<std::string> song_of_tags(const GstTagList* tags) {
  gboolean none = FALSE;
  if (gst_tag_list_get_boolean(tags, no_song_tag(), &none) && none) return std::string();
  Text title, artist;
  gchar* raw = nullptr;
  if (!gst_tag_list_get_string(tags, GST_TAG_TITLE, &raw)) return std::nullopt;
  title.reset(raw);
  raw = nullptr;
  if (gst_tag_list_get_string(tags, GST_TAG_ARTIST, &raw)) artist.reset(raw);
  return song_title(artist ? artist.get() : "", title.get());
}

GstTagList* tags_of_song(const std::string& title) {
  if (title.empty()) return gst_tag_list_new(no_song_tag(), TRUE, nullptr);
  return gst_tag_list_new(GST_TAG_TITLE, title.c_str(), nullptr);
}

// An Icecast or Shoutcast stream is taken apart where it leaves its source, before anything
// else reads it (GStreamer's own reader cuts a title at its first "';"): its sound goes on
// alone, and each title the station names goes as a tag event in its place between the
// bytes, so the song kept begins and ends exactly where the station says.
struct IcyReader {
  std::optional<IcyStream> stream;
  guint32 answer = GST_SEQNUM_INVALID;  // the caps event of the answer being read
  bool pushing = false;  // the pieces this reader pushes itself pass as they are

  static GstBuffer* sound(const std::string& bytes) { return gst_buffer_new_memdup(bytes.data(), bytes.size()); }

  // The ICY caps never reach the next element, which then finds out from the sound itself
  // what it is. So they stay pending on the source's pad and come again before every
  // buffer; only a new answer (a new caps event) starts the stream anew.
  GstPadProbeReturn caps(GstEvent* event) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    gint interval = 0;
    if (!s || !gst_structure_has_name(s, "application/x-icy") || !gst_structure_get_int(s, "metadata-interval", &interval) ||
        interval <= 0) {
      stream.reset();
      return GST_PAD_PROBE_OK;
    }
    if (gst_event_get_seqnum(event) != answer) {
      answer = gst_event_get_seqnum(event);
      stream.emplace(static_cast<std::size_t>(interval));
    }
    return GST_PAD_PROBE_DROP;
  }

  GstPadProbeReturn buffer(GstPad* pad, GstPadProbeInfo* info) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    std::vector<IcyStream::Piece> pieces = stream->feed(std::string_view(reinterpret_cast<const char*>(map.data), map.size));
    gst_buffer_unmap(buffer, &map);
    if (pieces.size() == 1) {
      if (pieces[0].sound.empty()) return GST_PAD_PROBE_DROP;
      GST_PAD_PROBE_INFO_DATA(info) = sound(pieces[0].sound);
      gst_buffer_unref(buffer);
      return GST_PAD_PROBE_OK;
    }
    GstFlowReturn flow = GST_FLOW_OK;
    pushing = true;
    for (const IcyStream::Piece& piece : pieces) {
      if (flow == GST_FLOW_OK && !piece.sound.empty()) flow = gst_pad_push(pad, sound(piece.sound));
      if (flow == GST_FLOW_OK && piece.title) gst_pad_push_event(pad, gst_event_new_tag(tags_of_song(*piece.title)));
    }
    pushing = false;
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = flow;
    return GST_PAD_PROBE_HANDLED;
  }

  static GstPadProbeReturn probe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& reader = *static_cast<IcyReader*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
      GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
      return GST_EVENT_TYPE(event) == GST_EVENT_CAPS ? reader.caps(event) : GST_PAD_PROBE_OK;
    }
    if (reader.pushing || !reader.stream || !(info->type & GST_PAD_PROBE_TYPE_BUFFER) || !(info->type & GST_PAD_PROBE_TYPE_PUSH))
      return GST_PAD_PROBE_OK;
    return reader.buffer(pad, info);
  }

  static void watch(GstElement* source) {
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (!pad) return;
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), probe,
                      new IcyReader(), [](gpointer data) { delete static_cast<IcyReader*>(data); });
    gst_object_unref(pad);
  }
};

}  // namespace

// The bytes of the song on air, taken where the encoded stream enters its parser or
// demuxer, and cut where the stream names its songs.
struct NativePlayer::Song {
  std::mutex lock;
  bool tapped = false;
  std::string extension = "bin";
  SongBytes bytes;

  void take(const GstBuffer* buffer) {
    GstMapInfo map;
    if (!gst_buffer_map(const_cast<GstBuffer*>(buffer), &map, GST_MAP_READ)) return;
    bytes.take(std::string_view(reinterpret_cast<const char*>(map.data), map.size));
    gst_buffer_unmap(const_cast<GstBuffer*>(buffer), &map);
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
      if (const std::optional<std::string> named = song_of_tags(tags)) song.bytes.begin(*named);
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

// What reaches the sound device, watched on the sink's pad: where the sound since the last
// start, seek or silence begins, and how far the device has been fed. Set by the streaming
// threads; the main thread compares it with the position heard.
struct NativePlayer::Sound {
  std::atomic<gint64> from{-1};   // stream time of the first sound; -1 until it comes
  std::atomic<gint64> until{-1};  // stream time the device has been fed up to
  std::atomic<bool> fed{false};    // sound came since the stream was last connected again
  std::atomic<bool> device{false};  // a sound device's sink is watched (not a stand-in that plays nothing)
  GstSegment segment{};            // the streaming thread's own

  static constexpr char kFed[] = "kavo-sound-fed";

  GstPadProbeReturn take(GstPad* pad, GstPadProbeInfo* info) {
    if (info->type & (GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH)) {
      GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
      if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) gst_event_copy_segment(event, &segment);
      if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) from = until = -1;
      return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (segment.format != GST_FORMAT_TIME || !GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
    const guint64 pts = GST_BUFFER_PTS(buffer);
    const guint64 end = pts + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
    const guint64 at = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, pts);
    const guint64 to = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, end);
    if (at == GST_CLOCK_TIME_NONE) return GST_PAD_PROBE_OK;
    until = static_cast<gint64>(to == GST_CLOCK_TIME_NONE ? at : to);
    fed = true;
    gint64 none = -1;
    // The main thread learns of the first sound at once.
    if (from.compare_exchange_strong(none, static_cast<gint64>(at))) {
      GstElement* sink = gst_pad_get_parent_element(pad);
      if (sink) {
        gst_element_post_message(sink, gst_message_new_application(GST_OBJECT(sink), gst_structure_new_empty(kFed)));
        gst_object_unref(sink);
      }
    }
    return GST_PAD_PROBE_OK;
  }

  void watch(GstElement* sink, const std::shared_ptr<Sound>& self) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (!pad) return;
    device = true;
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      [](GstPad* p, GstPadProbeInfo* info, gpointer data) { return (*static_cast<std::shared_ptr<Sound>*>(data))->take(p, info); },
                      new std::shared_ptr<Sound>(self), [](gpointer data) { delete static_cast<std::shared_ptr<Sound>*>(data); });
    gst_object_unref(pad);
  }
};

namespace {

// Adaptive streams end their playlist's download at once and fetch on by themselves.
bool adaptive(const std::string& type) {
  return type == "application/x-hls" || type == "application/dash+xml" || type == "application/vnd.ms-sstr+xml";
}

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

namespace {

// The real path of a file or folder, links followed; empty when it does not exist.
std::string real_path(const char* path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path, nullptr), &std::free);
  return real ? real.get() : "";
}

bool inside_folder(const std::string& uri, const std::string& folder) {
  if (folder.empty()) return false;
  Text path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path) return false;
  const std::string file = real_path(path.get()), root = real_path(folder.c_str());
  return !file.empty() && !root.empty() && file.rfind(root + "/", 0) == 0 && g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR);
}

}  // namespace

bool NativePlayer::web_address(const std::string& url) {
  return url.find_first_of(" \t\r\n") == std::string::npos && (has_prefix(url, "http://") || has_prefix(url, "https://"));
}

bool NativePlayer::playable(const std::string& url) const {
  if (has_prefix(url, "file://")) return url.find_first_of(" \t\r\n") == std::string::npos && inside_folder(url, settings_.episodes_folder);
  return web_address(url);
}

bool NativePlayer::load(const std::string& url, double serial, double start) {
  if (!playable(url)) return false;
  await_gstreamer();
  if (!gst_uri_is_valid(url.c_str())) return false;
  stop();
  serial_ = serial;
  url_ = url;
  local_source_ = has_prefix(url, "file://");
  if (std::isfinite(start) && start > 0) pending_seek_ = start;
  pipeline_ = gst_element_factory_make("playbin", nullptr);
  if (!pipeline_) return false;
  gst_object_ref_sink(pipeline_);
  g_object_set(pipeline_, "uri", url.c_str(), "flags", kPlaybinAudioOnly, "volume", volume_, nullptr);
  // A stream with pictures must never make the pipeline look for a video output.
  if (GstElement* nothing = gst_element_factory_make("fakesink", nullptr)) g_object_set(pipeline_, "video-sink", nothing, nullptr);
  // Episodes played faster or slower keep their pitch.
  if (GstElement* tempo = gst_element_factory_make("scaletempo", nullptr)) g_object_set(pipeline_, "audio-filter", tempo, nullptr);
  g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(on_element_added), this);
  g_signal_connect(pipeline_, "about-to-finish", G_CALLBACK(on_about_to_finish), this);
  GstBus* bus = gst_element_get_bus(pipeline_);
  bus_watch_ = gst_bus_add_watch(bus, on_bus, this);
  gst_object_unref(bus);
  song_ = std::make_shared<Song>();
  sound_ = std::make_shared<Sound>();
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
  live_ = false;
  not_heard();
  tick(false);
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void NativePlayer::stop() {
  tick(false);
  not_heard();
  if (bus_watch_) g_source_remove(bus_watch_);
  bus_watch_ = 0;
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  pipeline_ = nullptr;
  song_.reset();
  sound_.reset();
  title_.clear();
  answer_reader_.reset();
  answered_ = false;
  answer_type_.clear();
  found_type_.clear();
  want_playing_ = buffering_ = prerolled_ = seeking_ = failed_ = ended_ = on_air_ = false;
  live_ = false;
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
  not_heard();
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
  if (!file || !song_->bytes.keep(title_, file, kept.from_start)) {
    g_unlink(path.c_str());
    kept.error = "the song is no longer held";
    return kept;
  }
  kept.path = path;
  return kept;
}

// --- streaming threads -----------------------------------------------------------------

void configure_web_source(GstElement* source, const PlayerSettings& settings) {
  g_object_set(source, "user-agent", "Kavo/1.0", "iradio-mode", TRUE, nullptr);
  // A server that stops answering ends the attempt instead of holding it.
  g_object_set(source, "timeout", 15u, nullptr);
  if (!settings.proxy.empty()) g_object_set(source, "proxy", settings.proxy.c_str(), nullptr);
  if (!settings.strict_tls && has_property(source, "ssl-strict")) g_object_set(source, "ssl-strict", FALSE, nullptr);
}

// Every web source, the stream's own and those a playlist opens for its segments.
void NativePlayer::configure_source(GstElement* source) const { configure_web_source(source, settings_); }

void NativePlayer::on_element_added(GstBin*, GstBin*, GstElement* element, gpointer data) {
  auto* self = static_cast<NativePlayer*>(data);
  // Whatever a stream or its playlist names, only the web is read; a downloaded episode's
  // own file (checked by load) is the one source of another kind, and only the first.
  if (GST_IS_URI_HANDLER(element) && gst_uri_handler_get_uri_type(GST_URI_HANDLER(element)) == GST_URI_SRC) {
    const gchar* const* protocols = gst_uri_handler_get_protocols(GST_URI_HANDLER(element));
    bool web = false, file = false;
    for (int i = 0; protocols && protocols[i]; ++i) {
      web = web || g_ascii_strcasecmp(protocols[i], "http") == 0;
      file = file || g_ascii_strcasecmp(protocols[i], "file") == 0;
    }
    const bool own_file = file && self->local_source_;
    self->local_source_ = false;
    if (!web && !own_file) {
      GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND, ("only web addresses are played"), (nullptr));
      return;
    }
  }
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "souphttpsrc") == 0) {
    self->configure_source(element);
    IcyReader::watch(element);
  }
  if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "typefind") == 0) g_signal_connect(element, "have-type", G_CALLBACK(on_have_type), nullptr);
  std::shared_ptr<Sound> sound = self->sound_;
  if (configure_audio_sink(element) && sound) sound->watch(element, sound);
  std::shared_ptr<Song> song = self->song_;
  if (song && takes_encoded_stream(element)) song->tap(element, song);
}

// A live stream its server closed is connected again at once, while the sink plays out
// what the queues hold: the new connection joins the same pipeline without a gap. Not
// again for a connection that brought no sound, nor for an adaptive stream (it fetches on
// by itself) or an episode.
void NativePlayer::on_about_to_finish(GstElement* pipeline, gpointer data) {
  auto* self = static_cast<NativePlayer*>(data);
  std::shared_ptr<Sound> sound = self->sound_;
  if (!self->live_ || !sound || !sound->fed.exchange(false)) return;
  Text uri;
  g_object_get(pipeline, "current-uri", &uri, nullptr);
  if (uri) g_object_set(pipeline, "uri", uri.get(), nullptr);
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
      // own; a dip plays through on what the queues and the sound device hold, and only a
      // device that runs dry is reported (watch_for_dry).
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
        on_air_ = duration() <= 0;
        live_ = on_air_ && !adaptive(found_type_);
        listen_for_sound();
      }
      break;
    }
    case GST_MESSAGE_APPLICATION:
      if (gst_message_has_name(message, Sound::kFed) && want_playing_) listen_for_sound();
      note_answer(message);
      break;
    case GST_MESSAGE_ELEMENT:
      note_answer(message);
      break;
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

void NativePlayer::take_title(const GstTagList* tags) { take_title(song_of_tags(tags)); }

void NativePlayer::take_title(const std::optional<std::string>& song) {
  if (!song || *song == title_) return;
  title_ = *song;
  emit("title", {{"title", title_}});
}

void NativePlayer::fail(const std::string& message) {
  if (failed_) return;
  failed_ = true;
  want_playing_ = on_air_ = false;
  live_ = false;
  not_heard();
  tick(false);
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  if (read_answer()) return;
  emit("error", {{"message", message}});
}

// --- sound heard -------------------------------------------------------------------------

// "playing" means sound is heard: the device has played past the first sound it was fed.
// The pipeline plays well before that: the device starts once its buffer is full, and a
// stream joined mid-way can take seconds to fill it. Asked again until then, at start only.
void NativePlayer::listen_for_sound() {
  if (heard_ || !pipeline_ || !sound_) return;
  stop_listening();
  const gint64 from = sound_->from;
  if (from < 0 && sound_->device) return;  // the first sound's arrival asks again
  // Without a sound device (a machine with no output) there is nothing to wait for.
  const gint64 ahead = sound_->device ? from + kHeardNs - static_cast<gint64>(position() * GST_SECOND) : 0;
  if (ahead > 0) {
    listen_source_ = g_timeout_add(std::clamp<guint>(static_cast<guint>(ahead / GST_MSECOND), kListenMs, 250), on_listen, this);
    return;
  }
  heard_ = true;
  emit("playing", {{"time", position()}});
  tick(!on_air_);
  if (on_air_) watch_for_dry();
}

gboolean NativePlayer::on_listen(gpointer data) {
  auto* self = static_cast<NativePlayer*>(data);
  self->listen_source_ = 0;
  self->listen_for_sound();
  return G_SOURCE_REMOVE;
}

void NativePlayer::stop_listening() {
  if (listen_source_) g_source_remove(listen_source_);
  listen_source_ = 0;
}

void NativePlayer::not_heard() {
  stop_listening();
  if (dry_source_) g_source_remove(dry_source_);
  dry_source_ = 0;
  heard_ = false;
}

// While a live stream plays, the device is looked at when it would run out of what it was
// fed (about once a second while the stream flows); one that has run out is waiting, and
// the next sound it is fed is heard and playing again.
void NativePlayer::watch_for_dry() {
  if (dry_source_ || !heard_ || !on_air_ || !sound_ || !sound_->device) return;
  const gint64 left = sound_->until - static_cast<gint64>(position() * GST_SECOND);
  if (sound_->until >= 0 && left <= 0) {
    heard_ = false;
    sound_->from = -1;
    emit("waiting");
    return;
  }
  dry_source_ = g_timeout_add(std::clamp<guint>(static_cast<guint>(std::max<gint64>(left, 0) / GST_MSECOND), 50, 1000), on_dry_check, this);
}

gboolean NativePlayer::on_dry_check(gpointer data) {
  auto* self = static_cast<NativePlayer*>(data);
  self->dry_source_ = 0;
  self->watch_for_dry();
  return G_SOURCE_REMOVE;
}

// --- an answer that is no sound ----------------------------------------------------------

namespace {
constexpr char kFound[] = "kavo-found-type";
}

// Streaming thread: what typefinding found goes to the main thread by the bus.
void NativePlayer::on_have_type(GstElement* typefind, guint, GstCaps* caps, gpointer) {
  if (!caps || gst_caps_is_empty(caps)) return;
  const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  gst_element_post_message(typefind, gst_message_new_application(GST_OBJECT(typefind), gst_structure_new(kFound, "type", G_TYPE_STRING, name, nullptr)));
}

// The first answer's content type (redirects and refusals left out) and the first type found.
void NativePlayer::note_answer(GstMessage* message) {
  const GstStructure* s = gst_message_get_structure(message);
  if (!s) return;
  if (gst_structure_has_name(s, kFound)) {
    if (found_type_.empty()) found_type_ = gst_structure_get_string(s, "type");
    return;
  }
  guint status = 0;
  if (answered_ || !gst_structure_has_name(s, "http-headers") || !gst_structure_get_uint(s, "http-status-code", &status) ||
      status < 200 || status > 299)
    return;
  answered_ = true;
  const GValue* headers = gst_structure_get_value(s, "response-headers");
  const GstStructure* fields = headers && GST_VALUE_HOLDS_STRUCTURE(headers) ? gst_value_get_structure(headers) : nullptr;
  const gchar* type = fields ? gst_structure_get_string(fields, "Content-Type") : nullptr;
  answer_type_ = type ? type : "";
}

// An answer that played nothing and may be a playlist is read again, and its first bytes
// go to the page in place of the error: the page's reader decides what they hold.
bool NativePlayer::read_answer() {
  if (prerolled_ || !answered_ || !may_be_playlist(answer_type_, found_type_)) return false;
  answer_reader_ = std::make_unique<AnswerReader>(url_, kPlaylistBytesLimit, [this](GstElement* source) { configure_source(source); },
                                                  [this](bool ok, std::string bytes) {
    if (!ok) return emit("error", {{"message", "the answer could not be read"}});
    Text text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    emit("playlist", {{"bytes", text.get()}, {"type", answer_type_}});
  });
  return true;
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
