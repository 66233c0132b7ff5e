#include "system_watch.h"

#include <gio/gio.h>

namespace kavo {

namespace {

const char* event_name(SystemEvent event) {
  switch (event) {
    case SystemEvent::online: return "online";
    case SystemEvent::offline: return "offline";
    case SystemEvent::resume: return "resume";
  }
  return "online";
}

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";
constexpr const char* kLoginPath = "/org/freedesktop/login1";

}  // namespace

std::string system_event_script(SystemEvent event) {
  return std::string("window.dispatchEvent(new CustomEvent('kavo-system', { detail: '") + event_name(event) + "' }));";
}

struct SystemWatch::Impl {
  Handler handler;
  GNetworkMonitor* monitor = nullptr;  // the process's shared monitor, not owned
  gulong network_signal = 0;
  bool available = true;
  GDBusConnection* bus = nullptr;
  guint sleep_signal = 0;

  // Every change while the network is there may be a new route (another Wi-Fi, a cable),
  // so each one counts as the network coming back; going away counts once.
  static void network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const bool was = self->available;
    self->available = available;
    if (available)
      self->handler(SystemEvent::online);
    else if (was)
      self->handler(SystemEvent::offline);
  }

  // The login manager announces sleep with true and the wake-up with false.
  static void prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going = TRUE;
    g_variant_get(parameters, "(b)", &going);
    if (!going) static_cast<Impl*>(data)->handler(SystemEvent::resume);
  }
};

SystemWatch::SystemWatch(Handler handler, SleepBus sleep_bus) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->monitor = g_network_monitor_get_default();
  if (impl_->monitor) {
    impl_->available = g_network_monitor_get_network_available(impl_->monitor);
    impl_->network_signal = g_signal_connect(impl_->monitor, "network-changed", G_CALLBACK(Impl::network_changed), impl_.get());
  }
  // The bus is a local socket: connecting is quick, and fails at once where there is none.
  impl_->bus = g_bus_get_sync(sleep_bus == SleepBus::system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (impl_->bus) {
    impl_->sleep_signal = g_dbus_connection_signal_subscribe(impl_->bus, kLogin, kLoginManager, "PrepareForSleep", kLoginPath, nullptr,
                                                             G_DBUS_SIGNAL_FLAGS_NONE, Impl::prepare_for_sleep, impl_.get(), nullptr);
  }
}

SystemWatch::~SystemWatch() {
  if (impl_->network_signal) g_signal_handler_disconnect(impl_->monitor, impl_->network_signal);
  if (impl_->bus) {
    g_dbus_connection_signal_unsubscribe(impl_->bus, impl_->sleep_signal);
    g_object_unref(impl_->bus);
  }
}

}  // namespace kavo
