# A private desktop for the real window, shared by tests/desktop/run and scripts/bench.
# Source it from a bash script (with set -euo pipefail). It first re-runs that script inside
# a private D-Bus session, then provides:
#   $root                  a private folder, removed on exit, holding HOME and the XDG folders
#   session_pids+=(<pid>)  processes to stop on exit
#   start_display <WxH>    Xvfb on a free display; exports DISPLAY
#   start_wm               openbox when installed; sets $wm to "openbox", else leaves it empty

if [ -z "${KAVO_DESKTOP_SESSION:-}" ]; then
  export KAVO_DESKTOP_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

root=$(mktemp -d)
session_pids=()
stop_session() {
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap stop_session EXIT

export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data
export XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run XDG_STATE_HOME=$root/state
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GTK_A11Y=none

start_display() { # start_display <width>x<height>
  exec 3>"$root/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >"$root/xvfb.log" 2>&1 &
  session_pids+=($!)
  # A loaded machine may take a while to start the server.
  for _ in $(seq 300); do [ -s "$root/display" ] && break; sleep 0.1; done
  exec 3>&-
  [ -s "$root/display" ] || { echo "Xvfb did not start:" >&2; cat "$root/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$root/display")"
}

wm=""
start_wm() {
  command -v openbox >/dev/null || return 0
  openbox --sm-disable >"$root/wm.log" 2>&1 &
  session_pids+=($!)
  for _ in $(seq 300); do wmctrl -m >/dev/null 2>&1 && { wm=openbox; return 0; }; sleep 0.1; done
  echo "openbox did not start:" >&2
  cat "$root/wm.log" >&2
  return 1
}
