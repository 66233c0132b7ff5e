// Hands the heap's freed pages back to the system once a burst of work has gone quiet.
#pragma once

#include <glib.h>

#include <functional>

namespace kavo {

// glibc keeps the pages a burst of work freed (every TLS handshake builds and drops a copy of
// the system's trust store) for the next allocation; a process that then only plays keeps
// them for good. after_work() (re)starts the quiet period on the given context; once it
// passes, release runs once.
class HeapRelease {
 public:
  HeapRelease(GMainContext* context, unsigned quiet_ms, std::function<void()> release);
  ~HeapRelease();
  HeapRelease(const HeapRelease&) = delete;
  HeapRelease& operator=(const HeapRelease&) = delete;

  void after_work();
  bool pending() const { return source_ != nullptr; }

 private:
  static gboolean quiet(gpointer data);
  void cancel();

  GMainContext* context_;
  unsigned quiet_ms_;
  std::function<void()> release_;
  GSource* source_ = nullptr;
};

// What the program releases: every arena's free pages, not only the heap's top.
void release_freed_heap();

}  // namespace kavo
