/*
 * Keeps at most one timeout pending: each after_work() replaces it, so release runs only once
 * quiet_ms have passed without another call.
 */
#include "network/heap_release.h"

#include <malloc.h>

#include <utility>

namespace kavo {

HeapRelease::HeapRelease(GMainContext* context, unsigned quiet_ms, std::function<void()> release)
    : context_(g_main_context_ref(context)), quiet_ms_(quiet_ms), release_(std::move(release)) {}

HeapRelease::~HeapRelease() {
  cancel();
  g_main_context_unref(context_);
}

void HeapRelease::after_work() {
  cancel();
  source_ = g_timeout_source_new(quiet_ms_);
  g_source_set_callback(source_, quiet, this, nullptr);
  g_source_attach(source_, context_);
}

gboolean HeapRelease::quiet(gpointer data) {
  auto* self = static_cast<HeapRelease*>(data);
  // The source is dropped and cleared before release_ runs, so pending() is already false there
  // and release_ may call after_work() again.
  g_source_unref(self->source_);
  self->source_ = nullptr;
  self->release_();
  return G_SOURCE_REMOVE;
}

void HeapRelease::cancel() {
  if (!source_) return;
  g_source_destroy(source_);
  g_source_unref(source_);
  source_ = nullptr;
}

void release_freed_heap() { malloc_trim(0); }

}  // namespace kavo
