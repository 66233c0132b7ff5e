# A private desktop for the real window, shared by tests/desktop/run and scripts/bench.
# Source it from a bash script (with set -euo pipefail). It first re-runs that script inside
# a private D-Bus session, then provides:
#   $root                  a private folder, removed on exit, holding HOME and the XDG folders
#   session_pids+=(<pid>)  processes to stop on exit
#   start_display <WxH>    Xvfb on a free display; exports DISPLAY
#   start_wm               openbox when installed; sets $wm to "openbox", else leaves it empty
#   await <s> <what> <command...>
#                          reruns the command until it succeeds, for up to <s> seconds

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

# A loaded machine may be slow at anything, so states are awaited with a generous bound
# rather than a guessed pause. The command may leave what it saw in $seen, which the
# message names when the wait gives up.
await() { # await <seconds> <what> <command...>
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  seen=""
  until "$@"; do
    if [ "$SECONDS" -ge "$end" ]; then
      echo "gave up after ${seconds}s awaiting $what${seen:+ (last seen: $seen)}" >&2
      return 1
    fi
    sleep 0.1
  done
}

start_display() { # start_display <width>x<height>
  exec 3>"$root/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >"$root/xvfb.log" 2>&1 &
  session_pids+=($!)
  local started=0
  await 30 "the X server" test -s "$root/display" || started=$?
  exec 3>&-
  [ "$started" -eq 0 ] || { echo "Xvfb did not start:" >&2; cat "$root/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$root/display")"
}

wm=""
start_wm() {
  command -v openbox >/dev/null || return 0
  openbox --sm-disable >"$root/wm.log" 2>&1 &
  session_pids+=($!)
  if ! await 30 "the window manager" wm_answers; then
    echo "openbox did not start:" >&2
    cat "$root/wm.log" >&2
    return 1
  fi
  wm=openbox
}
wm_answers() { wmctrl -m >/dev/null 2>&1; }
