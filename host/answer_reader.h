// Reads the first bytes of what a web address answers, through GStreamer's web source set
// up like the player's own (proxy, certificates, time limit). Needs the GLib main loop;
// done is called there once, unless the reader is destroyed first.
#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kavo {

class AnswerReader {
 public:
  using Configure = std::function<void(GstElement* source)>;
  // ok false when the address could not be read; bytes holds at most `limit`.
  using Done = std::function<void(bool ok, std::string bytes)>;

  AnswerReader(const std::string& url, std::size_t limit, const Configure& configure, Done done);
  ~AnswerReader();
  AnswerReader(const AnswerReader&) = delete;
  AnswerReader& operator=(const AnswerReader&) = delete;

  struct Bytes;  // shared with the streaming thread

 private:
  static gboolean on_bus(GstBus*, GstMessage* message, gpointer self);
  void finish(bool ok);

  GstElement* pipeline_ = nullptr;
  guint bus_watch_ = 0;
  std::shared_ptr<Bytes> bytes_;
  Done done_;
};

}  // namespace kavo
