# The desktop's tray on the private bus, for the desktop checks. Source it after session.sh
# with $build set. The watcher is Debian's real StatusNotifierWatcher; the host is
# kavo-tray-reader telling it of itself, as a panel does. The readers go through
# kavo-tray-reader (tests/desktop/tray_reader.cpp), which answers in JSON.
#   start_tray             the watcher and a host, each awaited on the bus
#   start_tray_watcher, start_tray_host
#                          one of them
#   stop_tray_host         the host goes, the watcher stays
#   stop_tray              the watcher goes, then the host
#   tray_item [ID]         the item with that Id (else the first) as JSON: id, title, tooltip,
#                          status, iconName, iconThemePath, iconPixmap, menu
#   tray_field <field> [ID]  one member of it, as JSON ("menu" gives "label|label|-|label")
#   tray_click <label> [ID]  clicks the item's menu entry with that label
#   tray_items             the watcher's items as a JSON list
tray_reader=$build/kavo-tray-reader
tray_watcher_pid="" tray_host_pid=""

bus_has() { # bus_has <name>
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

start_tray_watcher() {
  status-notifier-watcher >"$root/tray-watcher.log" 2>&1 &
  tray_watcher_pid=$!
  session_pids+=("$tray_watcher_pid")
  gdbus wait --session --timeout 20 org.kde.StatusNotifierWatcher ||
    { echo "the tray watcher did not start:" >&2; cat "$root/tray-watcher.log" >&2; return 1; }
}

start_tray_host() {
  "$tray_reader" host >"$root/tray-host.out" 2>&1 &
  tray_host_pid=$!
  session_pids+=("$tray_host_pid")
  await 20 "the tray host" grep -qs '^HOST ' "$root/tray-host.out" || { cat "$root/tray-host.out" >&2; return 1; }
}

start_tray() { start_tray_watcher && start_tray_host; }

stop_tray_host() {
  [ -n "$tray_host_pid" ] || return 0
  kill "$tray_host_pid" 2>/dev/null || true
  wait "$tray_host_pid" 2>/dev/null || true
  tray_host_pid=""
}

# The watcher goes first: its going alone takes the tray away.
stop_tray() {
  if [ -n "$tray_watcher_pid" ]; then
    kill "$tray_watcher_pid" 2>/dev/null || true
    wait "$tray_watcher_pid" 2>/dev/null || true
    tray_watcher_pid=""
    await 20 "the tray watcher gone" eval '! bus_has org.kde.StatusNotifierWatcher'
  fi
  stop_tray_host
}

tray_items() { "$tray_reader" items 2>/dev/null; }
tray_item() { "$tray_reader" item "$@" 2>/dev/null; }
tray_click() { "$tray_reader" click "$@" >/dev/null; }
tray_field() { # tray_field <field> [ID]; sets $seen as well, for await
  local item
  item=$(tray_item "${@:2}") || { seen="no item"; echo "$seen"; return 1; }
  seen=$(node -e '
    const item = JSON.parse(process.argv[1]), field = process.argv[2];
    console.log(field === "menu" ? item.menu.map((e) => e.type === "separator" ? "-" : e.label).join("|") : JSON.stringify(item[field]))' \
    "$item" "$1")
  echo "$seen"
}
tray_field_is() { tray_field "$1" "${@:3}" >/dev/null && [ "$seen" = "$2" ]; } # tray_field_is <field> <value> [ID]
