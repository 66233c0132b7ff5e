// The native player against the fake world's streaming servers, heard through a sound
// device of the test's own: a sink that takes the place of the system's output (it outranks
// every other), consumes its samples in real time as a device does and logs what it played.
// A dropout is silence or a pause in that log after the first sound.
#include "native_player.h"

#include "fake_world.h"

#include <gst/audio/audio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavo {
namespace {

// --- the test's sound device ----------------------------------------------------------

// A stretch of samples as the device plays it, at monotonic times.
struct Played {
  gint64 from_us, to_us;
  bool sound;
};

// The device holds up to the sink's buffer time, as a sound server does: it takes that much
// at once, starts only once it is full (again after running dry), and then plays in real
// time.
struct DeviceLog {
  std::mutex lock;
  std::vector<Played> played;
  int bytes_per_frame = 2;
  int rate = 1;
  gint64 capacity_us = 0;
  gint64 queued_until_us = 0;  // when what the device holds has been played
  std::vector<Played> waiting;  // taken in, not yet started

  void clear() {
    std::lock_guard<std::mutex> hold(lock);
    played.clear();
    waiting.clear();
    queued_until_us = 0;
  }
  std::vector<Played> copy() {
    std::lock_guard<std::mutex> hold(lock);
    return played;
  }

  // How long a stretch waits for room in the device.
  gint64 room_in(gint64 lasts_us) {
    std::lock_guard<std::mutex> hold(lock);
    return queued_until_us - g_get_monotonic_time() + lasts_us - capacity_us;
  }

  void take(gint64 lasts_us, bool sound) {
    std::lock_guard<std::mutex> hold(lock);
    const gint64 now = g_get_monotonic_time();
    if (queued_until_us > now) {
      played.push_back({queued_until_us, queued_until_us + lasts_us, sound});
      queued_until_us += lasts_us;
    } else {
      waiting.push_back({0, lasts_us, sound});
      gint64 held = 0;
      for (const Played& p : waiting) held += p.to_us;
      if (held < capacity_us) return;
      queued_until_us = now;
      for (const Played& p : waiting) {
        played.push_back({queued_until_us, queued_until_us + p.to_us, p.sound});
        queued_until_us += p.to_us;
      }
      waiting.clear();
    }
  }

  guint delay_frames() {
    std::lock_guard<std::mutex> hold(lock);
    gint64 held = std::max<gint64>(0, queued_until_us - g_get_monotonic_time());
    for (const Played& p : waiting) held += p.to_us;
    return static_cast<guint>(held * rate / G_USEC_PER_SEC);
  }
};

DeviceLog& device_log() {
  static DeviceLog log;
  return log;
}

struct TestDevice {
  GstAudioSink parent;
};
struct TestDeviceClass {
  GstAudioSinkClass parent_class;
};

G_DEFINE_TYPE(TestDevice, test_device, GST_TYPE_AUDIO_SINK)

gboolean device_open(GstAudioSink*) { return TRUE; }
gboolean device_close(GstAudioSink*) { return TRUE; }
gboolean device_unprepare(GstAudioSink*) { return TRUE; }
guint device_delay(GstAudioSink*) { return device_log().delay_frames(); }
void device_reset(GstAudioSink*) {}

gboolean device_prepare(GstAudioSink*, GstAudioRingBufferSpec* spec) {
  DeviceLog& log = device_log();
  std::lock_guard<std::mutex> hold(log.lock);
  log.bytes_per_frame = GST_AUDIO_INFO_BPF(&spec->info);
  log.rate = GST_AUDIO_INFO_RATE(&spec->info);
  log.capacity_us = spec->buffer_time;
  return TRUE;
}

gint device_write(GstAudioSink*, gpointer data, guint length) {
  DeviceLog& log = device_log();
  const auto* samples = static_cast<const gint16*>(data);
  bool sound = false;
  for (guint i = 0; i < length / 2 && !sound; ++i) sound = std::abs(samples[i]) > 64;
  const gint64 lasts_us = static_cast<gint64>(length) * G_USEC_PER_SEC / (log.bytes_per_frame * log.rate);
  for (gint64 wait_us; (wait_us = log.room_in(lasts_us)) > 0;) g_usleep(static_cast<gulong>(wait_us));
  log.take(lasts_us, sound);
  // The test waits on the main loop for what has been heard.
  g_main_context_wakeup(nullptr);
  return static_cast<gint>(length);
}

void test_device_class_init(TestDeviceClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(element, "Test sound device", "Sink/Audio", "Plays in real time and logs it", "Kavo");
  static GstStaticPadTemplate sink = GST_STATIC_PAD_TEMPLATE(
      "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
      GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)[1,192000], channels=(int)[1,2]"));
  gst_element_class_add_static_pad_template(element, &sink);
  GstAudioSinkClass* audio = GST_AUDIO_SINK_CLASS(klass);
  audio->open = device_open;
  audio->prepare = device_prepare;
  audio->unprepare = device_unprepare;
  audio->close = device_close;
  audio->write = device_write;
  audio->delay = device_delay;
  audio->reset = device_reset;
}

void test_device_init(TestDevice*) {}

// --- a run of the player ----------------------------------------------------------------

struct Event {
  std::string type;
  gint64 at_us;
};

struct Heard {
  double sound_s = 0;  // after the first sound
  int dropouts = 0;    // silences and pauses after the first sound
  gint64 first_us = 0;  // when the first sound was heard
};

// Silence or a pause longer than this after the first sound is a dropout one hears.
constexpr gint64 kDropoutUs = 250000;

Heard listen(const std::vector<Played>& played) {
  Heard heard;
  const gint64 now = g_get_monotonic_time();
  gint64 quiet_from = 0, heard_until = 0;
  for (const Played& p : played) {
    if (p.from_us > now) break;
    if (!heard_until && !p.sound) continue;
    if (p.sound) {
      if (!heard.first_us) heard.first_us = p.from_us;
      const gint64 quiet = p.from_us - (quiet_from ? quiet_from : heard_until);
      heard.dropouts += heard_until && quiet > kDropoutUs;
      quiet_from = 0;
      heard_until = p.to_us;
      heard.sound_s += static_cast<double>(p.to_us - p.from_us) / G_USEC_PER_SEC;
    } else if (!quiet_from) {
      quiet_from = p.from_us;
    }
  }
  return heard;
}

class NativePlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    await_gstreamer();
    gst_element_register(nullptr, "kavotestdevice", GST_RANK_PRIMARY + 1000, test_device_get_type());
  }

  void SetUp() override {
    ASSERT_FALSE(world_.address().empty());
    device_log().clear();
  }

  // Plays url until `seconds` of sound have been heard, or the player sends `until` after
  // "playing" (or a generous limit, for a run that never gets there), and returns the
  // events the player sent.
  std::vector<Event> play(const std::string& url, double seconds, const std::string& until = "") {
    std::vector<Event> events;
    NativePlayer player({world_.address(), false},
                        [&events](const std::string& type, const nlohmann::json&) { events.push_back({type, g_get_monotonic_time()}); });
    EXPECT_TRUE(player.load(url, 1));
    player.play();
    const gint64 limit = g_get_monotonic_time() + static_cast<gint64>((seconds + 30) * G_USEC_PER_SEC);
    // The limit is looked at even when nothing else wakes the loop.
    const guint wake = g_timeout_add(250, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (listen(device_log().copy()).sound_s < seconds && !(!until.empty() && count_after(events, until, "playing")) &&
           g_get_monotonic_time() < limit)
      g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    player.stop();
    return events;
  }

  static int count(const std::vector<Event>& events, const std::string& type) {
    int n = 0;
    for (const Event& e : events) n += e.type == type;
    return n;
  }

  // Events of a type after the first of another.
  static int count_after(const std::vector<Event>& events, const std::string& type, const std::string& after) {
    const gint64 from = first(events, after);
    int n = 0;
    for (const Event& e : events) n += from && e.type == type && e.at_us > from;
    return n;
  }

  static gint64 first_after(const std::vector<Event>& events, const std::string& type, const std::string& after) {
    const gint64 from = first(events, after);
    for (const Event& e : events)
      if (from && e.type == type && e.at_us > from) return e.at_us;
    return 0;
  }

  static gint64 first(const std::vector<Event>& events, const std::string& type) {
    for (const Event& e : events)
      if (e.type == type) return e.at_us;
    return 0;
  }

  World world_;
};

// A live station whose server sends a burst and then real time: the buffer never gets
// ahead again, so a pause to refill it (a burst just over 4 s of AAC made one a moment in)
// is a gap and a "loading" of its own. Each codec a station sends plays on.
TEST_F(NativePlayerTest, AStartedStationPlaysOnWithoutAGap) {
  const char* urls[] = {
      "http://media.kavo.test/live.mp3?burst=16.4",  // 4.1 s at 32 kbit/s
      "http://media.kavo.test/live.aac?burst=16.4",
      "http://media.kavo.test/live.ogg?burst=16",
      "http://media.kavo.test/live.opus?burst=24",
      "http://media.kavo.test/live.flac?burst=18",
  };
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    device_log().clear();
    const std::vector<Event> events = play(url, 6);
    const Heard heard = listen(device_log().copy());
    EXPECT_GE(heard.sound_s, 6);
    EXPECT_EQ(heard.dropouts, 0);
    EXPECT_EQ(count(events, "playing"), 1);
    EXPECT_EQ(count_after(events, "waiting", "playing"), 0);
  }
}

// "playing" is said when the sound is heard, not when the pipeline starts: a live server's
// stream joins its sound mid-way (an Ogg stream at a later page, its headers first; FLAC
// at a later frame), and the device starts once its buffer holds a second.
TEST_F(NativePlayerTest, PlayingIsSaidWhenTheSoundIsHeard) {
  const char* urls[] = {
      "http://media.kavo.test/live.mp3?burst=16",
      "http://media.kavo.test/live.ogg?burst=16&from=20",
      "http://media.kavo.test/live.opus?burst=24&from=20",
      "http://media.kavo.test/live.flac?burst=18&from=20",
  };
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    device_log().clear();
    const std::vector<Event> events = play(url, 3);
    const Heard heard = listen(device_log().copy());
    ASSERT_GT(heard.first_us, 0);
    EXPECT_EQ(count(events, "playing"), 1);
    EXPECT_LT(std::abs(first(events, "playing") - heard.first_us), 300000) << "playing " << (first(events, "playing") - heard.first_us) / 1000 << " ms after the sound";
  }
}

// A server that closes its live stream is connected again at once, while the sound it sent
// plays out: the sound goes on without a gap, and the page hears of no end or wait.
TEST_F(NativePlayerTest, AStreamItsServerClosesIsConnectedAgainWithoutAGap) {
  const char* urls[] = {
      "http://media.kavo.test/live.mp3?burst=16&end=6",  // a 4 s burst, closed 2 s later
      "http://media.kavo.test/live.ogg?burst=16&end=6",
  };
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    device_log().clear();
    const std::vector<Event> events = play(url, 14);
    const Heard heard = listen(device_log().copy());
    EXPECT_GE(heard.sound_s, 14);
    EXPECT_EQ(heard.dropouts, 0);
    EXPECT_GE(world_.requests_for(url), 3);
    EXPECT_EQ(count(events, "ended"), 0);
    EXPECT_EQ(count(events, "playing"), 1);
    EXPECT_EQ(count_after(events, "waiting", "playing"), 0);
  }
}

// A stream that stops sending while its connection stays open is reported as waiting once
// the device has played out what it held, not seconds later when the source gives up.
TEST_F(NativePlayerTest, AStalledStreamIsWaitingWhenTheSoundRunsOut) {
  const char* url = "http://media.kavo.test/live.mp3?stall=6";
  const std::vector<Event> events = play(url, 60, "waiting");
  const std::vector<Played> played = device_log().copy();
  gint64 sound_until = 0;
  for (const Played& p : played) sound_until = p.sound ? p.to_us : sound_until;
  const gint64 waiting = first_after(events, "waiting", "playing");
  ASSERT_GT(waiting, 0);
  EXPECT_GE(listen(played).sound_s, 5.5);
  EXPECT_LT(std::abs(waiting - sound_until), 500000) << "waiting " << (waiting - sound_until) / 1000 << " ms after the sound";
  EXPECT_EQ(count(events, "error"), 0);
}

}  // namespace
}  // namespace kavo
