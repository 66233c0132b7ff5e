// Checks a web address a listener adds as a station of their own, with the player's web
// source (proxy, certificates): it follows at most kCheckRedirects redirects, keeps the
// answer's station headers, and prerolls the stream to hear whether sound comes within
// the wait. An answer that is no sound but may be a playlist is read (its first megabyte)
// and handed back, for the page's one playlist reader. Needs the GLib main loop; done is
// called there once, unless the check is destroyed first.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "answer_reader.h"
#include "native_player.h"
#include "station_headers.h"

namespace kavo {

inline constexpr int kCheckRedirects = 5;
inline constexpr guint kCheckWaitMs = 10000;

class AddressCheck {
 public:
  // result: {sound: true, headers, type} when sound came; {playlist: base64 bytes, type};
  // else {error, type} with error one of unreachable, status (refused), redirects (too
  // many), silent (no sound in time), nosound (the answer is something else).
  using Done = std::function<void(nlohmann::json result)>;

  AddressCheck(const std::string& url, const PlayerSettings& settings, Done done, guint wait_ms = kCheckWaitMs);
  ~AddressCheck();
  AddressCheck(const AddressCheck&) = delete;
  AddressCheck& operator=(const AddressCheck&) = delete;

 private:
  static gboolean on_bus(GstBus*, GstMessage* message, gpointer self);
  static gboolean on_wait_over(gpointer self);
  static void on_source_setup(GstElement*, GstElement* source, gpointer self);
  void note_answer(const GstStructure* s);
  std::string redirect_target(const GstStructure* s) const;
  bool follow();
  void failed();
  void finish(nlohmann::json result);

  std::string url_;       // the address being read: the last of a redirect chain
  std::string next_url_;  // where the answer being read redirects
  PlayerSettings settings_;
  Done done_;
  GstElement* pipeline_ = nullptr;
  guint bus_watch_ = 0;
  guint wait_source_ = 0;
  int redirects_ = 0;
  guint refused_ = 0;  // the status of a refusal, when the answer was one
  bool answered_ = false;
  std::string type_;
  nlohmann::json headers_ = nlohmann::json::object();
  std::unique_ptr<AnswerReader> reader_;
};

}  // namespace kavo
