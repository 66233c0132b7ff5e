# Playing on with the window closed, for tests/desktop/run (sourced there, after the media
# and notice checks, whose helpers it uses). With the setting on, closing the window ends
# the web view and its processes while the host plays on; a second start brings a new
# window on the playing item without asking for its stream again; the machine is kept awake
# only while something plays; quitting saves and ends, a song being kept ends whole.
echo "== playing on with the window closed"

# The session manager's inhibitor, as a desktop has one, on the bus before the program starts.
inhibits=$root/inhibit.out
"$build/kavo-test-session-manager" >"$inhibits" 2>&1 &
session_pids+=($!)
gdbus wait --session --timeout 20 org.gnome.SessionManager || echo "the session manager did not start" >&2
inhibited() { seen=$(grep -c '^INHIBIT ' "$inhibits" || true); [ "$seen" -eq "$1" ]; } # inhibited <count of asks>
released() { seen=$(grep -c '^UNINHIBIT ' "$inhibits" || true); [ "$seen" -eq "$1" ]; }

# The web view's processes: the host's children.
web_processes() { # web_processes <pid>: how many
  seen=$(pgrep -P "$1" -c -f 'WebKit(Web|Network)Process' || true)
  echo "$seen"
}
web_processes_are() { [ "$(web_processes "$1")" -eq "$2" ]; }
playon_gets() { grep -c 'live.mp3?playon=1' "$world_log" || true; }

playon_stations='[{ id: "playon-1", name: "First On FM", url: "http://media.kavo.test/live.mp3?playon=1", stream: "" },
  { id: "playon-2", name: "Second On FM", url: "http://media.kavo.test/live.mp3?playon=1", stream: "" }]'
# The setting's row in Settings turns it on, as a listener does.
turn_on='T.store.lang = "en"; T.store.country = { cc: "NL", name: "The Netherlands" }; location.hash = "#/settings";
  for (let i = 0; i < 100 && !document.getElementById("playon"); i++) await new Promise(r => setTimeout(r, 100));
  const row = document.getElementById("playon");
  row.click();
  return [row.textContent.replace(/\s+/g, " ").trim(), T.store.playOn]'
play_on_list="$past_gesture"'
  const list = '"$playon_stations"';
  T.player.play(list[1], list);
  location.hash = "#/library";
  '"$until_playing"' return T.player.state + " " + T.player.current.name'
# The page of the new window: what it shows at once, and that no splash ran.
adopted='const mini = document.querySelector("#mini .tx b");
  const splash = document.getElementById("splash");
  return [T.player.state, T.player.current.name, mini && mini.textContent, location.hash, !!splash && !splash.hidden, T.store.playOn]'

probe_start --eval "$splash_over" --eval "$turn_on" --eval "$play_on_list" \
  --next-document "$adopted" \
  --eval 'T.player.pause(); return T.player.state' \
  --eval "$until_playing"' return T.player.state'
probe_pid=$live_pid  # timeout's, which hands a SIGTERM on
await 10 "the probe shell" pgrep -P "$probe_pid" >/dev/null || true
host_pid=$(pgrep -P "$probe_pid" | head -n1)
check "playon: the setting's row names it and turns it on (got $(probe_answer 2))" \
  test "$(probe_answer 2)" = 'PROBE ["Keep playing when the window is closedKavo plays on until you quit; open it again to see the window",true]'
check "playon: a station of a list plays" test "$(probe_answer 3)" = 'PROBE "playing Second On FM"'
check "playon: playing asks the desktop not to suspend, in the page's words" \
  await 10 "an inhibitor" grep -qx 'INHIBIT 1 4 Kavo is playing' "$inhibits"
check "playon: the window has its web processes" await 10 "two web processes" web_processes_are "$host_pid" 2
gets_before=$(playon_gets)

wmctrl -c Kavo
check "playon: closing the window takes it off the screen" wait_for_no_window
check "playon: the program runs on" kill -0 "$host_pid"
check "playon: the web view's processes end" await 20 "no web process" web_processes_are "$host_pid" 0
check "playon: the sound goes on: status Playing" status_is Playing
check "playon: on the same stream" connections_are 1
check "playon: the metadata stays the station's" metadata_is "Second On FM" '{{xesam:title}}'
check "playon: the machine is still kept awake" inhibited 1

timeout 15 "$probe" >/dev/null 2>&1 || true
check "playon: a second start opens a window again" wait_for_window
back=$(probe_answer 4)
check "playon: its page plays the station at once, on the route it was on, with no splash (got $back)" \
  test "$back" = 'PROBE ["playing","Second On FM","Second On FM","#/library",false,true]'
check "playon: the stream was not asked for again" test "$(playon_gets)" -eq "$gets_before"
check "playon: the new window has web processes of its own" await 10 "two web processes" web_processes_are "$host_pid" 2
check "playon: a pause in the new window reaches the host" test "$(probe_answer 5)" = 'PROBE "paused"'
check "playon: paused, the machine may suspend" await 10 "the inhibitor let go" released 1
check "playon: status Paused" await 5 "status Paused" status_is Paused
desktop_does play
check "playon: play from the desktop plays in the new window" test "$(probe_answer 6)" = 'PROBE "playing"'
check "playon: playing again keeps the machine awake" await 10 "a second inhibitor" inhibited 2

rm -f "$placement"
wmctrl -c Kavo
check "playon: closing again keeps playing" wait_for_no_window
check "playon: status Playing once more" await 5 "status Playing" status_is Playing
check "playon: closing saved the window's placement" placement_complete
kill -TERM "$probe_pid"
check "playon: quitting ends the program" wait_for_exit "$probe_pid"
check "playon: and leaves the bus (got $(all_players))" test -z "$(all_players)"
check "playon: which quitting without a window keeps" placement_complete

# With the setting off, closing ends the program while it plays, as it always did.
probe_start --eval "$past_gesture"' T.store.playOn = false; T.player.play({ id: "playon-off", name: "Off FM", url: "http://media.kavo.test/live.mp3?playon=0", stream: "" }); '"$until_playing"' return T.player.state'
probe_pid=$live_pid
check "playon: with the setting off a station plays" test "$(probe_answer 1)" = 'PROBE "playing"'
wmctrl -c Kavo
check "playon: with the setting off closing ends the program" wait_for_exit "$probe_pid"
