// Test-only: the desktop's side of a status icon, over the session bus, for the desktop
// checks. Prints what it reads as JSON on one line.
//   kavo-tray-reader host              registers a tray host with the watcher; runs until SIGTERM
//   kavo-tray-reader items             the items the watcher knows: ["<bus name><path>", ...]
//   kavo-tray-reader item [ID]         the item with that Id (else the first): its Title, ToolTip,
//                                      Status, icon and menu ({id, label, enabled, visible, type})
//   kavo-tray-reader click LABEL [ID]  clicks the menu entry with that label; fails when none has it
// Exits 1 when what was asked for is not there (no watcher, no such item or entry).
#include <gio/gio.h>
#include <glib-unix.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using Json = nlohmann::json;

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kItem[] = "org.kde.StatusNotifierItem";
constexpr char kMenu[] = "com.canonical.dbusmenu";
constexpr int kTimeout = 5000;  // ms for one answer

struct Failed {
  std::string why;
};

GDBusConnection* bus() {
  static GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection) throw Failed{"no session bus"};
  return connection;
}

// One call; its answer, to be unreffed. Throws with the bus's own message.
GVariant* call(const std::string& dest, const std::string& path, const char* interface, const char* method, GVariant* args,
               const char* answer_type) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(bus(), dest.c_str(), path.c_str(), interface, method, args,
                                                 answer_type ? G_VARIANT_TYPE(answer_type) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                 kTimeout, nullptr, &error);
  if (!answer) {
    Failed failed{std::string(interface) + "." + method + ": " + (error ? error->message : "no answer")};
    g_clear_error(&error);
    throw failed;
  }
  return answer;
}

GVariant* property(const std::string& dest, const std::string& path, const char* interface, const char* name) {
  GVariant* answer = call(dest, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  g_variant_unref(answer);
  return value;
}

Json json_of(GVariant* value) {
  if (!value) return nullptr;
  gchar* text = g_variant_print(value, FALSE);
  Json out = text;
  g_free(text);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
    out = g_variant_get_string(value, nullptr);
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
    out = static_cast<bool>(g_variant_get_boolean(value));
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
    out = g_variant_get_int32(value);
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
    out = g_variant_get_uint32(value);
  return out;
}

// "<bus name>/<path>", or a bus name alone, whose path the watcher knows (libayatana's items
// live at a path of their own), else the usual path.
struct Address {
  std::string name, path;
};
Address address_of(const std::string& registered) {
  const auto slash = registered.find('/');
  if (slash != std::string::npos) return {registered.substr(0, slash), registered.substr(slash)};
  try {
    GVariant* answer = call(kWatcher, "/StatusNotifierWatcher", kWatcher, "GetObjectPathForItemName",
                            g_variant_new("(s)", registered.c_str()), "(s)");
    const gchar* path = nullptr;
    g_variant_get(answer, "(&s)", &path);
    Address at{registered, path};
    g_variant_unref(answer);
    return at;
  } catch (const Failed&) {
    return {registered, "/StatusNotifierItem"};
  }
}

Json registered_items() {
  GVariant* items = property(kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisteredStatusNotifierItems");
  Json out = Json::array();
  GVariantIter iter;
  const gchar* item = nullptr;
  g_variant_iter_init(&iter, items);
  while (g_variant_iter_next(&iter, "&s", &item)) out.push_back(item);
  g_variant_unref(items);
  return out;
}

// The item's properties, each as plain JSON where it is a plain value.
Json item_properties(const Address& at) {
  GVariant* answer = call(at.name, at.path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kItem), "(a{sv})");
  GVariant* all = g_variant_get_child_value(answer, 0);
  Json out = Json::object();
  GVariantIter iter;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_iter_init(&iter, all);
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    out[key] = json_of(value);
    g_variant_unref(value);
  }
  g_variant_unref(all);
  g_variant_unref(answer);
  return out;
}

std::string text_property(GVariant* props, const char* name, const std::string& otherwise) {
  const gchar* text = nullptr;
  return g_variant_lookup(props, name, "&s", &text) ? text : otherwise;
}

// The menu's entries below its root, in order.
Json menu_entries(const Address& at, const std::string& menu_path) {
  GVariant* answer = call(at.name, menu_path, kMenu, "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  GVariant* root = g_variant_get_child_value(answer, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  Json out = Json::array();
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    g_variant_get_child(child, 1, "@a{sv}", &props);
    gboolean enabled = TRUE, visible = TRUE;
    g_variant_lookup(props, "enabled", "b", &enabled);
    g_variant_lookup(props, "visible", "b", &visible);
    out.push_back({{"id", id},
                   {"label", text_property(props, "label", "")},
                   {"type", text_property(props, "type", "standard")},
                   {"enabled", static_cast<bool>(enabled)},
                   {"visible", static_cast<bool>(visible)}});
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(answer);
  return out;
}

// The registered item with that Id, or the first; its address and properties.
std::pair<Address, Json> find_item(const char* id) {
  for (const auto& registered : registered_items()) {
    const Address at = address_of(registered.get<std::string>());
    Json props = item_properties(at);
    if (!id || props.value("Id", "") == id) return {at, props};
  }
  throw Failed{id ? std::string("no item with Id ") + id : "no item registered"};
}

Json read_item(const char* id) {
  auto [at, props] = find_item(id);
  const auto text = [&](const char* name) { return props.contains(name) ? props[name] : Json(nullptr); };
  Json out = {{"service", at.name + at.path}, {"id", text("Id")},          {"title", text("Title")},
              {"tooltip", text("ToolTip")},    {"status", text("Status")},  {"iconName", text("IconName")},
              {"iconThemePath", text("IconThemePath")}, {"iconPixmap", text("IconPixmap")}, {"menu", Json::array()}};
  if (props.contains("Menu") && props["Menu"].is_string()) out["menu"] = menu_entries(at, props["Menu"]);
  return out;
}

void click(const std::string& label, const char* id) {
  auto [at, props] = find_item(id);
  if (!props.contains("Menu")) throw Failed{"the item has no menu"};
  const std::string menu_path = props["Menu"];
  for (const auto& entry : menu_entries(at, menu_path)) {
    if (entry["label"] != label) continue;
    const auto when = static_cast<guint32>(g_get_real_time() / 1000000);
    g_variant_unref(call(at.name, menu_path, kMenu, "Event",
                         g_variant_new("(isvu)", entry["id"].get<gint32>(), "clicked", g_variant_new_int32(0), when), nullptr));
    std::printf("clicked %d\n", entry["id"].get<int>());
    return;
  }
  throw Failed{"no menu entry labelled " + label};
}

// A tray host as a desktop's panel is one: a name of its own, told to the watcher.
int run_host() {
  const std::string name = "org.kde.StatusNotifierHost-" + std::to_string(getpid());
  GVariant* owned = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                         g_variant_new("(su)", name.c_str(), 4u /* do not queue */), "(u)");
  g_variant_unref(owned);
  g_variant_unref(call(kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierHost", g_variant_new("(s)", name.c_str()),
                       nullptr));
  std::printf("HOST %s\n", name.c_str());
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "host") return run_host();
    if (command == "items") {
      std::printf("%s\n", registered_items().dump().c_str());
      return 0;
    }
    if (command == "item") {
      std::printf("%s\n", read_item(argc > 2 ? argv[2] : nullptr).dump().c_str());
      return 0;
    }
    if (command == "click" && argc > 2) {
      click(argv[2], argc > 3 ? argv[3] : nullptr);
      return 0;
    }
    std::fprintf(stderr, "usage: kavo-tray-reader host | items | item [ID] | click LABEL [ID]\n");
    return 2;
  } catch (const Failed& failed) {
    std::fprintf(stderr, "kavo-tray-reader: %s\n", failed.why.c_str());
    return 1;
  }
}
