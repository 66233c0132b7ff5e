# Playing on with the window closed, for tests/desktop/run (sourced there, after the media
# and notice checks, whose helpers it uses). With the setting on, closing the window ends
# the web view and its processes while the host plays on; a second start brings a new
# window on the playing item without asking for its stream again; the machine is kept awake
# only while something plays; the desktop's controls and the status icon in the tray drive
# what plays; quitting saves and ends, a song being kept ends whole. Faults: no tray on the
# bus, a new window whose web view cannot start.
echo "== playing on with the window closed"

# The downloads' checks before these leave the fake world stopped; the stations need it.
if ! kill -0 "$world_pid" 2>/dev/null; then
  node tests/world/serve.js --port "${proxy##*:}" >"$root/world-playon.out" 2>>"$world_log" &
  world_pid=$!
  session_pids+=($!)
  await 20 "the fake world back" grep -qs '^World proxy ' "$root/world-playon.out" || echo "the fake world did not start" >&2
fi

# The session manager's inhibitor, as a desktop has one, on the bus before the program starts.
inhibits=$root/inhibit.out
"$build/kavo-test-session-manager" >"$inhibits" 2>&1 &
session_pids+=($!)
gdbus wait --session --timeout 20 org.gnome.SessionManager || echo "the session manager did not start" >&2
asks() { grep -c '^INHIBIT ' "$inhibits" || true; }
releases() { grep -c '^UNINHIBIT ' "$inhibits" || true; }
inhibited() { seen=$(asks); [ "$seen" -eq "$1" ]; } # inhibited <count of asks so far>
released() { seen=$(releases); [ "$seen" -eq "$1" ]; }

# The web view's processes: the host's children.
web_processes() { # web_processes <pid>: how many
  seen=$(pgrep -P "$1" -c -f 'WebKit(Web|Network)Process' || true)
  echo "$seen"
}
web_processes_are() { [ "$(web_processes "$1")" -eq "$2" ]; }
playon_gets() { grep -c 'live.mp3?playon=' "$world_log" || true; }

playon_stations='[{ id: "playon-1", name: "First On FM", url: "http://media.kavo.test/live.mp3?playon=1", stream: "" },
  { id: "playon-2", name: "Second On FM", url: "http://media.kavo.test/live.mp3?playon=2", stream: "" }]'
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
# The page asks the host what plays once its scripts have run, before it shows anything.
adopted='for (let i = 0; i < 100 && !T.player.current; i++) await new Promise(r => setTimeout(r, 100));
  const mini = document.querySelector("#mini .tx b");
  const splash = document.getElementById("splash");
  return [T.player.state, T.player.current.name, mini && mini.textContent, location.hash, !!splash && !splash.hidden, T.store.playOn]'

start_tray
probe_start --eval "$splash_over" --eval "$turn_on" --eval "$play_on_list" \
  --next-document "$adopted" \
  --eval 'T.player.pause(); return T.player.state' \
  --eval "$until_playing"' return T.player.state' \
  --next-document "$adopted"
probe_pid=$live_pid  # timeout's, which hands a SIGTERM on
await 10 "the probe shell" pgrep -P "$probe_pid" >/dev/null || true
host_pid=$(pgrep -P "$probe_pid" | head -n1)
check "playon: the setting's row names it and turns it on (got $(probe_answer 2))" \
  test "$(probe_answer 2)" = 'PROBE ["Keep playing when the window is closedKavo plays on until you quit; open it again to see the window",true]'
check "playon: a station of a list plays" test "$(probe_answer 3)" = 'PROBE "playing Second On FM"'
check "playon: playing asks the desktop not to suspend, in the page's words" \
  await 10 "an inhibitor" grep -qx 'INHIBIT 1 4 Kavo is playing' "$inhibits"
check "playon: the window has its web processes" await 10 "two web processes" web_processes_are "$host_pid" 2
check "playon: no status icon while the window is there" await 10 "the item passive" tray_field_is status '"Passive"' nl.dovrale.kavo

wmctrl -c Kavo
check "playon: closing the window takes it off the screen" wait_for_no_window
check "playon: the program runs on" kill -0 "$host_pid"
check "playon: the web view's processes end" await 20 "no web process" web_processes_are "$host_pid" 0
check "playon: the sound goes on: status Playing" status_is Playing
check "playon: on the same stream" connections_are 1
check "playon: the metadata stays the station's" metadata_is "Second On FM" '{{xesam:title}}'
check "playon: the machine is still kept awake" inhibited 1
check "playon: the status icon shows in the tray" await 10 "the item active" tray_field_is status '"Active"' nl.dovrale.kavo
check "playon: its line is the station (got $(tray_field title nl.dovrale.kavo))" tray_field_is title '"Second On FM"' nl.dovrale.kavo
check "playon: its menu in the page's language (got $(tray_field menu nl.dovrale.kavo))" \
  tray_field_is menu "Show Kavo|Pause|Next|Previous|-|Quit" nl.dovrale.kavo
check "playon: the desktop can step through the list" test "$(player_property CanGoNext)" = "(<true>,)"
desktop_does next
check "playon: next from the desktop plays the next station of the list" metadata_becomes "First On FM" '{{xesam:title}}'
check "playon: the icon follows (got $(tray_field title nl.dovrale.kavo))" await 10 "the next station" tray_field_is title '"First On FM"' nl.dovrale.kavo
check "playon: on its own stream" await 20 "the first station's stream" grep -q 'live.mp3?playon=1' "$world_log"
check "playon: status Playing" await 20 "status Playing" status_is Playing
tray_click Previous nl.dovrale.kavo || true
check "playon: the icon's Previous goes back" metadata_becomes "Second On FM" '{{xesam:title}}'
check "playon: still playing" await 20 "status Playing" status_is Playing
tray_click Pause nl.dovrale.kavo || true
check "playon: the icon's Pause pauses" await 10 "status Paused" status_is Paused
check "playon: the program stays, paused" kill -0 "$host_pid"
check "playon: paused, the icon offers Play (got $(tray_field menu nl.dovrale.kavo))" \
  await 10 "Play in the menu" tray_field_is menu "Show Kavo|Play|Next|Previous|-|Quit" nl.dovrale.kavo
tray_click Play nl.dovrale.kavo || true
check "playon: the icon's Play plays again" await 20 "status Playing" status_is Playing
gets_before=$(playon_gets)

asked_before=$(asks) released_before=$(releases)
timeout 15 "$probe" >/dev/null 2>&1 || true
check "playon: a second start opens a window again" wait_for_window
back=$(probe_answer 4)
check "playon: its page plays the station at once, on the route it was on, with no splash (got $back)" \
  test "$back" = 'PROBE ["playing","Second On FM","Second On FM","#/library",false,true]'
check "playon: the stream was not asked for again" test "$(playon_gets)" -eq "$gets_before"
check "playon: the icon leaves the tray with the window back" await 10 "the item passive" tray_field_is status '"Passive"' nl.dovrale.kavo
check "playon: the new window has web processes of its own" await 10 "two web processes" web_processes_are "$host_pid" 2
check "playon: a pause in the new window reaches the host" test "$(probe_answer 5)" = 'PROBE "paused"'
check "playon: paused, the machine may suspend" await 10 "the inhibitor let go" released $((released_before + 1))
check "playon: status Paused" await 5 "status Paused" status_is Paused
desktop_does play
check "playon: play from the desktop plays in the new window" test "$(probe_answer 6)" = 'PROBE "playing"'
check "playon: playing again keeps the machine awake" await 10 "another inhibitor" inhibited $((asked_before + 1))

wmctrl -c Kavo
check "playon: closing again keeps playing" wait_for_no_window
check "playon: status Playing once more" await 5 "status Playing" status_is Playing
gets_before=$(playon_gets)
await 10 "the item active" tray_field_is status '"Active"' nl.dovrale.kavo || true
tray_click "Show Kavo" nl.dovrale.kavo || true
check "playon: the icon's Show Kavo opens a window again" wait_for_window
check "playon: on the playing station, from the same stream (got $(probe_answer 7))" \
  test "$(probe_answer 7)" = 'PROBE ["playing","Second On FM","Second On FM","#/library",false,true]' -a "$(playon_gets)" -eq "$gets_before"
rm -f "$placement"
wmctrl -c Kavo
check "playon: closing saved the window's placement" await 10 "the placement file" placement_complete
await 10 "the item active" tray_field_is status '"Active"' nl.dovrale.kavo || true
tray_click Quit nl.dovrale.kavo || true
check "playon: the icon's Quit ends the program" wait_for_exit "$probe_pid"
check "playon: and the icon leaves the tray (got $(tray_items))" await 20 "no items" eval '[ "$(tray_items)" = "[]" ]'
check "playon: and leaves the bus (got $(all_players))" test -z "$(all_players)"
check "playon: which quitting without a window keeps" placement_complete

# A list of three stations: the host steps on while no window is there, and the window that
# comes back is where the sound is: the same list at the same place, so the desktop's next
# goes on to the third, and each stream is asked for once.
list_gets() { grep -c "live.mp3?playon=list-$1" "$world_log" || true; }
three_on='T.store.playOn = true;
  const list = ["a", "b", "c"].map((x) => ({ id: "playon-list-" + x, name: x.toUpperCase() + " List FM", url: "http://media.kavo.test/live.mp3?playon=list-" + x, stream: "" }));
  T.player.play(list[0], list);
  '"$until_playing"' return T.player.state + " " + T.player.current.name'
back_in_list='for (let i = 0; i < 100 && !T.player.current; i++) await new Promise(r => setTimeout(r, 100));
  return [T.player.state, T.player.current.name, T.player.queue.map((x) => x.name).join("|"), T.player.queue.indexOf(T.player.current)]'
probe_start --eval "$past_gesture $three_on" --next-document "$back_in_list"
probe_pid=$live_pid
check "playon: the first of three stations plays" test "$(probe_answer 1)" = 'PROBE "playing A List FM"'
wmctrl -c Kavo
check "playon: three stations: closing keeps playing" wait_for_no_window
check "playon: three stations: status Playing" await 10 "status Playing" status_is Playing
desktop_does next
check "playon: next with no window plays the second" metadata_becomes "B List FM" '{{xesam:title}}'
check "playon: the second plays" await 20 "status Playing" status_is Playing
timeout 15 "$probe" >/dev/null 2>&1 || true
check "playon: a second start brings the window back" wait_for_window
check "playon: its page is at the second station of the same list (got $(probe_answer 2))" \
  test "$(probe_answer 2)" = 'PROBE ["playing","B List FM","A List FM|B List FM|C List FM",1]'
check "playon: the desktop can step on from the page (got $(player_property CanGoNext))" \
  await 10 "CanGoNext" eval '[ "$(player_property CanGoNext)" = "(<true>,)" ]'
check "playon: and back (got $(player_property CanGoPrevious))" test "$(player_property CanGoPrevious)" = "(<true>,)"
desktop_does next
check "playon: next from the desktop plays the third" metadata_becomes "C List FM" '{{xesam:title}}'
check "playon: the third plays" await 20 "status Playing" status_is Playing
check "playon: each station's stream was asked for once (got $(list_gets a) $(list_gets b) $(list_gets c))" \
  test "$(list_gets a) $(list_gets b) $(list_gets c)" = "1 1 1"
kill -TERM "$probe_pid"
check "playon: three stations: quitting ends the program" wait_for_exit "$probe_pid"

# With the setting off, closing ends the program while it plays, as it always did.
probe_start --eval "$past_gesture"' T.store.playOn = false; T.player.play({ id: "playon-off", name: "Off FM", url: "http://media.kavo.test/live.mp3?playon=0", stream: "" }); '"$until_playing"' return T.player.state'
probe_pid=$live_pid
check "playon: with the setting off a station plays" test "$(probe_answer 1)" = 'PROBE "playing"'
wmctrl -c Kavo
check "playon: with the setting off closing ends the program" wait_for_exit "$probe_pid"

# No tray on the bus: closing still plays on with the setting on, a second start brings the
# window back, and quitting while a song is being kept ends its file whole.
stop_tray
keep_on='T.store.playOn = true; T.player.play({ id: "playon-icy", name: "Kept On FM", url: "http://media.kavo.test/icy.mp3?playon=3", stream: "" });
  '"${until_song/WANT//Song 1;/}"
probe_start --eval "$past_gesture $keep_on" --eval 'const kept = await KAVO.songs.keep("Kept On FM"); return kept.file' \
  --next-document 'for (let i = 0; i < 100 && !T.player.current; i++) await new Promise(r => setTimeout(r, 100));
    return [T.player.state, T.player.current.name]'
probe_pid=$live_pid
check "playon: with no tray an ICY station plays its first song" test "$(json_text "$(probe_answer 1)")" = "$(song_title 1)"
kept_on=$(json_text "$(probe_answer 2)")
wmctrl -c Kavo
check "playon: with no tray closing keeps playing" wait_for_no_window
check "playon: with no tray status Playing" await 5 "status Playing" status_is Playing
timeout 15 "$probe" >/dev/null 2>&1 || true
check "playon: with no tray a second start brings the window back on the station (got $(probe_answer 3))" \
  test "$(probe_answer 3)" = 'PROBE ["playing","Kept On FM"]'
wmctrl -c Kavo
wait_for_no_window || true
kill -TERM "$probe_pid"
check "playon: quitting while a song is kept ends the program" wait_for_exit "$probe_pid"
prefix_of_song() { # prefix_of_song <file> <song>: the file holds the song's start, or all of it
  node -e 'const got = require("fs").readFileSync(process.argv[1]), song = require("./tests/world/media.js").icySong(Number(process.argv[2]));
    process.exit(got.length > 0 && Buffer.compare(got, song.subarray(0, got.length)) === 0 ? 0 : 1)' "$1" "$2"
}
check "playon: the kept file ($kept_on) ends whole: the song's own bytes from its start" prefix_of_song "$HOME/Music/Kavo/$kept_on" 1

# A window opened again whose web view cannot start: a notice says so, the sound goes on.
dunstctl history-clear 2>/dev/null || true
probe_start --fail-return --eval "$past_gesture"' T.player.play({ id: "playon-fail", name: "Failing On FM", url: "http://media.kavo.test/live.mp3?playon=4", stream: "" }); '"$until_playing"' return T.player.state'
probe_pid=$live_pid
check "playon: a station plays before the window closes" test "$(probe_answer 1)" = 'PROBE "playing"'
wmctrl -c Kavo
wait_for_no_window || true
gets_before=$(playon_gets)
timeout 15 "$probe" >/dev/null 2>&1 || true
not_shown_told() {
  dunstctl close-all
  seen=$(dunstctl history | node -e 'const h = JSON.parse(require("fs").readFileSync(0, "utf8")).data[0];
    console.log(h.map((n) => n.body.data).join("|"))')
  grep -qF "The window could not open again; the sound plays on." <<<"$seen"
}
check "playon: a window that cannot start says so in a notice" await 30 "the notice" not_shown_told
check "playon: and goes again" wait_for_no_window
check "playon: the sound goes on" status_is Playing
check "playon: on the same stream" test "$(playon_gets)" -eq "$gets_before"
kill -TERM "$probe_pid"
check "playon: quitting then ends the program" wait_for_exit "$probe_pid"
