// Text that GLib hands over for the caller to free.
#pragma once

#include <glib.h>

#include <memory>

namespace kavo {

struct GFreeText {
  void operator()(gchar* p) const { g_free(p); }
};
using Text = std::unique_ptr<gchar, GFreeText>;

}  // namespace kavo
