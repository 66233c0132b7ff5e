/*
 * A web source feeds a fakesink in a small pipeline, and a pad probe between them copies the
 * passing buffers into a shared Bytes. The probe works on the streaming thread. The end of the
 * stream, an error and a full copy each come as a bus message to the main loop, where on_bus turns
 * the first of them into a call of finish.
 */
#include "answer_reader.h"

#include <algorithm>
#include <mutex>

namespace kavo {

namespace {
constexpr char kFull[] = "kavo-answer-full";
}

// Owned jointly by the reader and the probe, so it lives until the later of the two lets go.
struct AnswerReader::Bytes {
  std::mutex lock;
  std::string data;
  std::size_t limit = 0;
  bool full = false;

  // Keeps the bytes up to the limit; reaching it ends the reading, told once on the bus.
  static GstPadProbeReturn probe(GstPad* pad, GstPadProbeInfo* info, gpointer user) {
    Bytes& self = **static_cast<std::shared_ptr<Bytes>*>(user);
    GstMapInfo map;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    bool now_full = false;
    {
      std::lock_guard<std::mutex> hold(self.lock);
      if (!self.full) {
        // The kept size never passes the limit, so the subtraction cannot wrap: with a limit of 10
        // and 8 bytes kept, a buffer of 5 adds 2 and sets full.
        self.data.append(reinterpret_cast<const char*>(map.data), std::min(map.size, self.limit - self.data.size()));
        now_full = self.full = self.data.size() >= self.limit;
      }
    }
    gst_buffer_unmap(buffer, &map);
    // Posted once the lock is released, and only by the buffer that reached the limit; later ones
    // find full set and add nothing.
    if (now_full) {
      GstObject* source = gst_pad_get_parent(pad);
      gst_element_post_message(GST_ELEMENT(source), gst_message_new_application(source, gst_structure_new_empty(kFull)));
      gst_object_unref(source);
    }
    return GST_PAD_PROBE_OK;
  }
};

AnswerReader::AnswerReader(const std::string& url, std::size_t limit, const Configure& configure, Done done)
    : bytes_(std::make_shared<Bytes>()), done_(std::move(done)) {
  bytes_->limit = limit;
  GstElement* source = gst_element_make_from_uri(GST_URI_SRC, url.c_str(), nullptr, nullptr);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  pipeline_ = gst_pipeline_new(nullptr);
  gst_object_ref_sink(pipeline_);
  GstBus* bus = gst_element_get_bus(pipeline_);
  bus_watch_ = gst_bus_add_watch(bus, on_bus, this);
  gst_object_unref(bus);
  // The failure takes the way of the bus, so done runs from the main loop and not inside the
  // constructor, before the caller holds its reader.
  if (!source || !sink) {
    if (source) gst_object_unref(source);
    if (sink) gst_object_unref(sink);
    GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, "no web source");
    gst_element_post_message(pipeline_, gst_message_new_error(GST_OBJECT(pipeline_), error, nullptr));
    g_error_free(error);
    return;
  }
  configure(source);
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline_), source, sink, nullptr);
  gst_element_link(source, sink);
  GstPad* pad = gst_element_get_static_pad(source, "src");
  // The probe gets its own shared_ptr on the heap, which the notify below deletes when the probe
  // goes.
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, Bytes::probe, new std::shared_ptr<Bytes>(bytes_),
                    [](gpointer data) { delete static_cast<std::shared_ptr<Bytes>*>(data); });
  gst_object_unref(pad);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

AnswerReader::~AnswerReader() {
  // Zero after finish, so a watch that has ended is not removed a second time.
  if (bus_watch_) g_source_remove(bus_watch_);
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
}

gboolean AnswerReader::on_bus(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<AnswerReader*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      // The reader may be gone when finish returns, so self is not touched after it.
      self->finish(true);
      return G_SOURCE_REMOVE;
    case GST_MESSAGE_ERROR:
      self->finish(false);
      return G_SOURCE_REMOVE;
    case GST_MESSAGE_APPLICATION:
      if (!gst_message_has_name(message, kFull)) return G_SOURCE_CONTINUE;
      self->finish(true);
      return G_SOURCE_REMOVE;
    default:
      return G_SOURCE_CONTINUE;
  }
}

// The connection ends before the answer is handed on; done may destroy the reader.
void AnswerReader::finish(bool ok) {
  bus_watch_ = 0;  // removed by the caller's G_SOURCE_REMOVE
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  std::string data;
  {
    std::lock_guard<std::mutex> hold(bytes_->lock);
    data.swap(bytes_->data);
  }
  // Moved to a local first: destroying the reader from within done would otherwise destroy the
  // function while it runs.
  Done done = std::move(done_);
  done(ok, std::move(data));
}

}  // namespace kavo
