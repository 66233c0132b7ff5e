// Test-only: the session manager's inhibitor calls on the private bus, as the desktop's own
// session manager answers them, for the desktop checks. Each call is printed on one line:
//   INHIBIT <cookie> <flags> <reason>
//   UNINHIBIT <cookie>
// Runs until SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>

namespace {

// GDBus checks each call against this description before on_call sees it: an unknown method or
// wrong argument types are refused. The format strings in on_call rely on that and must change
// together with the types here.
constexpr char kIntrospection[] = R"(<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="u" name="toplevel_xid" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="Uninhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
    <method name="IsInhibited">
      <arg type="u" name="flags" direction="in"/>
      <arg type="b" name="inhibited" direction="out"/>
    </method>
  </interface>
</node>)";

// The last cookie given out. It is raised before use, so the first caller gets 1 and 0 is not a
// cookie to start with.
guint cookies = 0;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "Inhibit") == 0) {
    const gchar *app_id = nullptr, *reason = nullptr;
    guint32 xid = 0, flags = 0;
    // The & forms lend the strings from the parameters instead of copying them, so they are not
    // freed and must not be used after this call.
    g_variant_get(parameters, "(&su&su)", &app_id, &xid, &reason, &flags);
    // Raises the counter; the answer below must come after it to carry the printed number.
    std::printf("INHIBIT %u %u %s\n", ++cookies, flags, reason);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookies));
  } else if (g_strcmp0(method, "Uninhibit") == 0) {
    guint32 cookie = 0;
    g_variant_get(parameters, "(u)", &cookie);
    std::printf("UNINHIBIT %u\n", cookie);
    // Uninhibit has no out argument, and a null value sends the empty answer. The cookie is
    // printed without a check that it was ever given out.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    // Only IsInhibited gets here, and the answer is no even while cookies are out.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  }
  // Output to a pipe is held back until a buffer fills; without the flush a waiting reader would
  // not see the line in time.
  std::fflush(stdout);
}

void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_dbus_connection_register_object(connection, "/org/gnome/SessionManager", node->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
  // The registration holds its own reference to the interface, so the node can go at once.
  g_dbus_node_info_unref(node);
}

gboolean stop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // on_bus runs once there is a connection but before the name is asked for, so whoever finds the
  // name also finds the object behind it.
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, nullptr, nullptr,
                 nullptr, nullptr);
  // GLib runs stop from the main loop and not inside the signal handler, which is why it may call
  // g_main_loop_quit.
  g_unix_signal_add(SIGTERM, stop, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
