// The system watch against a private message bus standing in for the system bus: the
// login manager's wake-up reaches the handler as resume, its announcement of sleep does
// not, and nothing arrives once the watch is gone.
#include "system_watch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

namespace kavo {
namespace {

TEST(SystemWatch, ScriptHandsThePageOneNamedEvent) {
  EXPECT_EQ(system_event_script(SystemEvent::online), "window.dispatchEvent(new CustomEvent('kavo-system', { detail: 'online' }));");
  EXPECT_EQ(system_event_script(SystemEvent::offline), "window.dispatchEvent(new CustomEvent('kavo-system', { detail: 'offline' }));");
  EXPECT_EQ(system_event_script(SystemEvent::resume), "window.dispatchEvent(new CustomEvent('kavo-system', { detail: 'resume' }));");
}

// A private bus for the test, torn down with it.
class SystemWatchBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    login_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION), nullptr,
        nullptr, nullptr);
    ASSERT_NE(login_, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(login_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                  "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);
  }

  void TearDown() override {
    if (login_) g_object_unref(login_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  void sleep_signal(bool going) {
    g_dbus_connection_emit_signal(login_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                                  g_variant_new("(b)", going), nullptr);
    g_dbus_connection_flush_sync(login_, nullptr, nullptr);
  }

  // Runs the main loop until the condition holds or a second has passed.
  template <typename Done>
  static void spin(Done done) {
    const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < until) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* login_ = nullptr;
};

TEST_F(SystemWatchBus, WakingUpIsResumeAndGoingToSleepIsNothing) {
  std::vector<SystemEvent> seen;
  {
    SystemWatch watch([&](SystemEvent e) { seen.push_back(e); }, SystemWatch::SleepBus::session);
    spin([] { return false; });  // let the subscription reach the bus
    sleep_signal(true);
    sleep_signal(false);
    spin([&] { return !seen.empty(); });
    spin([] { return false; });
  }
  EXPECT_EQ(seen, std::vector<SystemEvent>{SystemEvent::resume});
  sleep_signal(false);
  spin([] { return false; });
  EXPECT_EQ(seen.size(), 1u) << "a watch that is gone hears nothing";
}

}  // namespace
}  // namespace kavo
