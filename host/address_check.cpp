#include "address_check.h"

#include "glib_text.h"
#include "playlist_answer.h"

namespace kavo {

namespace {

using Json = nlohmann::json;

// A header's value: a repeated header comes as an array, of which the first counts.
std::string header_value(const GValue* value) {
  if (GST_VALUE_HOLDS_ARRAY(value) && gst_value_array_get_size(value) > 0) value = gst_value_array_get_value(value, 0);
  return G_VALUE_HOLDS_STRING(value) && g_value_get_string(value) ? g_value_get_string(value) : "";
}

HeaderFields fields_of(const GstStructure* headers) {
  HeaderFields fields;
  gst_structure_foreach(headers, [](GQuark name, const GValue* value, gpointer out) -> gboolean {
    static_cast<HeaderFields*>(out)->emplace_back(g_quark_to_string(name), header_value(value));
    return TRUE;
  }, &fields);
  return fields;
}

}  // namespace

AddressCheck::AddressCheck(const std::string& url, const PlayerSettings& settings, Done done, guint wait_ms)
    : url_(url), settings_(settings), done_(std::move(done)) {
  pipeline_ = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (!pipeline_ || !sink) {
    if (sink) gst_object_unref(sink);
    if (pipeline_) gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    wait_source_ = g_idle_add([](gpointer self) {
      static_cast<AddressCheck*>(self)->wait_source_ = 0;
      static_cast<AddressCheck*>(self)->finish({{"error", "unreachable"}, {"type", ""}});
      return G_SOURCE_REMOVE;
    }, this);
    return;
  }
  gst_object_ref_sink(pipeline_);
  g_object_set(sink, "sync", FALSE, nullptr);
  g_object_set(pipeline_, "uri", url.c_str(), "flags", kPlaybinAudioOnly, "audio-sink", sink, nullptr);
  g_signal_connect(pipeline_, "source-setup", G_CALLBACK(on_source_setup), this);
  GstBus* bus = gst_element_get_bus(pipeline_);
  bus_watch_ = gst_bus_add_watch(bus, on_bus, this);
  gst_object_unref(bus);
  wait_source_ = g_timeout_add(wait_ms, on_wait_over, this);
  // Paused is enough: the sink prerolls on the first decoded sound, which is never played.
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

AddressCheck::~AddressCheck() {
  if (bus_watch_) g_source_remove(bus_watch_);
  if (wait_source_) g_source_remove(wait_source_);
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
}

// Streaming thread: the source reads the web as the player's does.
// Redirects are followed here, to count them.
void AddressCheck::on_source_setup(GstElement*, GstElement* source, gpointer data) {
  GstElementFactory* factory = gst_element_get_factory(source);
  if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "souphttpsrc") != 0) return;
  configure_web_source(source, static_cast<AddressCheck*>(data)->settings_);
  g_object_set(source, "automatic-redirect", FALSE, nullptr);
}

gboolean AddressCheck::on_bus(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<AddressCheck*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT:
      if (gst_message_get_structure(message)) self->note_answer(gst_message_get_structure(message));
      return G_SOURCE_CONTINUE;
    case GST_MESSAGE_ASYNC_DONE:
      if (GST_MESSAGE_SRC(message) != GST_OBJECT(self->pipeline_)) return G_SOURCE_CONTINUE;
      self->bus_watch_ = 0;
      self->finish({{"sound", true}, {"headers", self->headers_}, {"type", self->type_}});
      return G_SOURCE_REMOVE;
    case GST_MESSAGE_ERROR:
      // A redirect ends the source's reading with an error; the next address is read anew.
      if (!self->next_url_.empty()) return self->follow() ? G_SOURCE_CONTINUE : (self->bus_watch_ = 0, G_SOURCE_REMOVE);
      self->bus_watch_ = 0;
      self->failed();
      return G_SOURCE_REMOVE;
    default:
      return G_SOURCE_CONTINUE;
  }
}

// Each answer's head: redirects are counted, the first answer that is no redirect kept.
void AddressCheck::note_answer(const GstStructure* s) {
  guint status = 0;
  if (answered_ || refused_ || !gst_structure_has_name(s, "http-headers") || !gst_structure_get_uint(s, "http-status-code", &status)) return;
  if (status >= 300 && status < 400) {
    next_url_ = redirect_target(s);
    if (next_url_.empty()) refused_ = status;
    return;
  }
  if (status < 200 || status > 299) {
    refused_ = status;
    return;
  }
  answered_ = true;
  const GValue* headers = gst_structure_get_value(s, "response-headers");
  if (!headers || !GST_VALUE_HOLDS_STRUCTURE(headers)) return;
  headers_ = station_headers(fields_of(gst_value_get_structure(headers)));
  type_ = headers_.value("content-type", "");
}

// Where a redirect points, resolved against the address that answered it; empty when it
// points nowhere or off the web.
std::string AddressCheck::redirect_target(const GstStructure* s) const {
  const GValue* headers = gst_structure_get_value(s, "response-headers");
  if (!headers || !GST_VALUE_HOLDS_STRUCTURE(headers)) return "";
  const GstStructure* fields = gst_value_get_structure(headers);
  std::string location;
  for (const auto& [name, value] : fields_of(fields))
    if (g_ascii_strcasecmp(name.c_str(), "location") == 0) location = value;
  if (location.empty()) return "";
  Text next(g_uri_resolve_relative(url_.c_str(), location.c_str(), G_URI_FLAGS_NONE, nullptr));
  return next && NativePlayer::web_address(next.get()) ? next.get() : "";
}

// The next address of a redirect chain; false once the chain is too long (finished).
bool AddressCheck::follow() {
  url_ = std::move(next_url_);
  next_url_.clear();
  if (++redirects_ > kCheckRedirects) {
    finish({{"error", "redirects"}, {"type", ""}});
    return false;
  }
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  g_object_set(pipeline_, "uri", url_.c_str(), nullptr);
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  return true;
}

// No sound: an answer that may be a playlist is read again for the page.
void AddressCheck::failed() {
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  if (!answered_) return finish({{"error", refused_ ? "status" : "unreachable"}, {"type", ""}});
  if (!may_be_playlist(type_, "")) return finish({{"error", "nosound"}, {"type", type_}});
  reader_ = std::make_unique<AnswerReader>(url_, kPlaylistBytesLimit, [this](GstElement* source) { configure_web_source(source, settings_); },
                                           [this](bool ok, std::string bytes) {
    if (!ok) return finish({{"error", "nosound"}, {"type", type_}});
    Text text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    finish({{"playlist", text.get()}, {"type", type_}});
  });
}

gboolean AddressCheck::on_wait_over(gpointer data) {
  auto* self = static_cast<AddressCheck*>(data);
  self->wait_source_ = 0;
  self->finish({{"error", self->answered_ ? "silent" : "unreachable"}, {"type", self->type_}});
  return G_SOURCE_REMOVE;
}

// The stream is let go before the result is handed on; done may destroy the check.
void AddressCheck::finish(Json result) {
  if (!done_) return;
  if (bus_watch_) g_source_remove(bus_watch_);
  if (wait_source_) g_source_remove(wait_source_);
  bus_watch_ = wait_source_ = 0;
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  Done done = std::move(done_);
  done_ = nullptr;
  done(std::move(result));
}

}  // namespace kavo
