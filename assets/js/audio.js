/* Playback: one media element plays live stations and podcast episodes. Stations try
   their stream addresses one by one, HLS natively or through a library loaded on demand;
   episodes remember their position; a sleep timer and the system media controls sit on top. */
(function () {
  'use strict';
  var T = window.T = window.T || {};

  var HLS_TYPE = 'application/vnd.apple.mpegurl';
  var STATION_LIMIT = 15000;
  var EPISODE_LIMIT = 30000;
  var SETTLE = 5000;
  var SAVE_EVERY = 10000;
  var PUSH_EVERY = 1000;
  var FADE = 10000;
  var FADE_STEP = 200;

  // In the desktop window the host plays, behind an object that answers like the element.
  var el = window.KAVO.nativeAudio || document.createElement('audio');
  el.preload = 'none';
  el.setAttribute('playsinline', '');
  el.volume = T.store.volume;

  var state = 'idle';
  var current = null;
  var queue = [];
  var queuePos = -1;
  var candidates = [];
  var candidateIndex = 0;
  // The running attempt; every asynchronous answer carries the attempt it belongs to
  // and acts only while that attempt is still this one.
  var run = null;
  var attemptTimer = null;
  var settleTimer = null;
  var reported = new Set();
  var endRetries = 0;
  var hls = null;
  var libLoad = null;
  var subs = [];
  var timeSubs = [];
  var volumeSubs = [];

  var pendingSeek = null;
  var lastSave = 0;
  var lastPush = 0;
  var sleepEnd = 0;
  var sleepTimer = null;
  var fadeTimer = null;
  var endOfEpisode = false;
  var epHandlers;
  // A station joins Recent once it really plays, so one that never answered is not offered
  // to continue with; a try to get back on air plays a station that is there already.
  var recentDue = false;

  function isEp(item) { return !!item && item.kind === 'episode'; }
  function loadingOrPlaying() { return state === 'playing' || state === 'loading'; }
  function hasSource() { return !!el.getAttribute('src') || !!hls; }

  function each(fns, args) {
    fns.forEach(function (fn) {
      try { fn.apply(null, args); } catch (e) { console.warn('Kavo: player subscriber failed', e); }
    });
  }

  function notify(next) {
    if (next) state = next;
    each(subs, [state, current]);
    document.documentElement.classList.toggle('is-live', state === 'playing');
    updateSession();
    copyForHost();
  }

  // ---- candidates and attempts

  function candidatesOf(item) {
    var raw = isEp(item) ? [item.url] : [item.stream, item.url];
    // A downloaded episode plays its file, its address only when the file is gone.
    var file = isEp(item) && T.downloads ? T.downloads.fileFor(item) : '';
    var out = file ? [file] : [];
    raw.forEach(function (u) {
      u = T.safeUrl(u);
      if (u && out.indexOf(u) < 0) out.push(u);
    });
    return out;
  }

  function isHls(item, url) { return !!item.hls || /\.m3u8(\?.*)?$/i.test(url); }
  function nativeHls() { return !!el.canPlayType(HLS_TYPE); }

  function stopAttemptTimer() { clearTimeout(attemptTimer); attemptTimer = null; }
  function stopSettle() { clearTimeout(settleTimer); settleTimer = null; }

  function destroyHls() {
    if (!hls) return;
    var h = hls;
    hls = null;
    try { h.destroy(); } catch (e) { /* a broken instance must not block the next stream */ }
  }

  function teardown() {
    stopAttemptTimer();
    stopSettle();
    stopReading();
    run = null;
    destroyHls();
    el.removeAttribute('src');
    el.load();
  }

  function attempt() {
    stopAttemptTimer();
    stopReading();
    // The settle check belongs to one playing period; left running, a check from before
    // a reconnection could forgive the end that follows it.
    stopSettle();
    if (candidateIndex >= candidates.length) {
      if (aired) return lost();
      teardown();
      notify('error');
      return;
    }
    destroyHls();
    var a = run = { item: current, index: candidateIndex };
    if (isEp(current)) return attemptEpisode(a);
    attemptTimer = setTimeout(function () { moveOn(a); }, STATION_LIMIT);
    var url = candidates[candidateIndex];
    if (isHls(current, url) && !nativeHls()) return attemptWithLibrary(a, url);
    el.src = url;
    start(a);
  }

  function attemptEpisode(a) {
    // The desktop's host begins at the saved place itself, so nothing of the start is heard.
    if (window.KAVO.nativeAudio && pendingSeek !== null) el.startAt = pendingSeek;
    el.src = candidates[candidateIndex];
    el.playbackRate = T.store.podRate;
    // Large files may take long to start; the limit only covers a file that sends nothing.
    attemptTimer = setTimeout(function () {
      if (a === run && state === 'loading' && el.readyState < 2) moveOn(a);
    }, EPISODE_LIMIT);
    start(a);
  }

  function moveOn(a) {
    if (a !== run) return;
    candidateIndex++;
    attempt();
  }

  function start(a) {
    var p;
    try { p = el.play(); } catch (e) { return rejected(a, e); }
    if (p && p.catch) p.catch(function (e) { rejected(a, e); });
  }

  function rejected(a, e) {
    if (a !== run) return;
    var name = e && e.name;
    if (name === 'AbortError') return;
    if (name === 'NotAllowedError') {
      stopAttemptTimer();
      notify('paused');
      return;
    }
    failed(a);
  }

  function attemptWithLibrary(a, url) {
    loadLibrary().then(function (Hls) {
      if (a !== run) return;
      if (!Hls.isSupported()) return moveOn(a);
      var h = hls = new Hls({ lowLatencyMode: false, enableWorker: true });
      h.on(Hls.Events.ERROR, function (ev, data) { if (data && data.fatal) failed(a); });
      h.on(Hls.Events.MANIFEST_PARSED, function () { if (a === run) start(a); });
      h.loadSource(url);
      h.attachMedia(el);
    }, function () { moveOn(a); });
  }

  // One download per document, shared by every HLS attempt. A failed download is
  // forgotten so that a later attempt fetches again; a script that loads without the
  // library's global stays a failure.
  function loadLibrary() {
    if (window.Hls) return Promise.resolve(window.Hls);
    if (!libLoad) {
      libLoad = new Promise(function (resolve, reject) {
        var lib = window.KAVO.libs.hls;
        var s = document.createElement('script');
        s.async = true;
        s.crossOrigin = 'anonymous';
        s.integrity = lib.integrity;
        s.onload = function () {
          if (window.Hls) resolve(window.Hls);
          else reject(new Error('HLS library missing after load'));
        };
        s.onerror = function () {
          libLoad = null;
          s.remove();
          reject(new Error('HLS library failed to load'));
        };
        s.src = lib.src;
        document.head.appendChild(s);
      });
    }
    return libLoad;
  }

  // ---- playlists
  // A station's address may answer with a playlist instead of sound. An attempt that
  // never played reads that answer once (in the desktop window the host hands over
  // the bytes it read) and the playlist's entries take its place among the candidates, each
  // tried as any candidate is, within the running attempt's time limit. Playlists inside
  // playlists are followed NEST_LIMIT deep; an entry naming its own playlist, one above it
  // or a candidate already listed is left out.

  var NEST_LIMIT = 5;
  var parents = {};  // candidate address -> the playlists it came from, outermost first
  var reading = null;

  function stopReading() {
    if (reading) reading.abort();
    reading = null;
  }

  function readAnswer(url) {
    if (window.KAVO.nativeAudio) return Promise.resolve(el.answer || null);
    reading = new AbortController();
    return T.playlist.fetch(url, reading.signal);
  }

  // An attempt failed: move on, or first read its answer when that may be a playlist.
  function failed(a) {
    if (a !== run || a.read) return;
    var url = candidates[a.index];
    var chain = (parents[url] || []).concat(url);
    if (isEp(current) || a.played || !T.playlist || chain.length > NEST_LIMIT) return moveOn(a);
    a.read = true;
    readAnswer(url).then(function (answer) {
      if (a !== run) return;
      var found = answer && T.playlist.read(answer.bytes, answer.type);
      if (found) expand(chain, found);
      moveOn(a);
    });
  }

  // Only an answer that never played may be a playlist.
  el.addEventListener('playing', function () { if (run) run.played = true; });

  function expand(chain, found) {
    var room = T.playlist.MAX_ENTRIES - candidates.length + 1;
    var added = found.map(function (entry) { return entry.url; }).filter(function (url) {
      return chain.indexOf(url) < 0 && candidates.indexOf(url) < 0;
    }).slice(0, Math.max(0, room));
    added.forEach(function (url) { parents[url] = chain; });
    candidates.splice.apply(candidates, [candidateIndex + 1, 0].concat(added));
  }

  // ---- play, queue and transport

  function indexOf(list, item) {
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].id === item.id) return i;
    return -1;
  }

  function takeQueue(item, list) {
    if (list && list.length) {
      queue = list.slice();
      queuePos = indexOf(queue, item);
      if (queuePos < 0) { queue.unshift(item); queuePos = 0; }
      return;
    }
    var i = indexOf(queue, item);
    if (i >= 0) { queuePos = i; return; }
    queue = [item];
    queuePos = 0;
  }

  function isCurrent(id) { return !!current && current.id === id; }
  function isActive(id) { return isCurrent(id) && loadingOrPlaying(); }

  function play(item, list) {
    if (!item || isActive(item.id)) return;
    userTook();
    load(item, list);
  }

  // Shows the item played last as paused before anything plays: no stream is asked for,
  // and the desktop's controls hear of it only once it plays.
  function cue(item) {
    if (!item || current) return;
    current = item;
    takeQueue(item);
    state = 'paused';
    each(subs, [state, current]);
  }

  function load(item, list) {
    teardown();
    current = item;
    takeQueue(item, list);
    if (isEp(item)) pickUpPosition(item);
    recentDue = !isEp(item) && !recovery;
    endOfEpisode = false;
    candidates = candidatesOf(item);
    parents = {};
    candidateIndex = 0;
    el.volume = T.store.volume;
    notify('loading');
    if (!candidates.length) {
      notify('error');
      return;
    }
    attempt();
  }

  // Connects the current item again from its first address.
  function reload() {
    var item = current;
    current = null;
    load(item);
  }

  function replay() {
    userTook();
    reload();
  }

  function pause() {
    // A stopped item holds nothing to pause.
    if (!current || state === 'stopped') return;
    userTook();
    stopAttemptTimer();
    el.pause();
    if (isEp(current)) savePosition(false);
    else teardown();
    notify('paused');
  }

  // Lets go of the stream, an episode too; resume then starts the item again, a station
  // from live and an episode from its saved position.
  function stop() {
    if (!current) return;
    userTook();
    if (isEp(current)) savePosition(false);
    el.pause();
    teardown();
    notify('stopped');
  }

  function resume() {
    if (!current) return;
    if (isEp(current) && run && hasSource() && state !== 'error') return resumeInPlace();
    replay();
  }

  function resumeInPlace() {
    if (!el.paused) return;
    if (el.ended) el.currentTime = 0;
    notify('loading');
    start(run);
  }

  function toggle() {
    if (loadingOrPlaying()) pause();
    else resume();
  }

  function retry() {
    if (current) replay();
  }

  // While an episode is current, a queue kept outside (Up Next) may take the place of the
  // list played from: follow.list(current) gives the list to step through, with the current
  // episode in it, or null; follow.ended(episode) gives what starts after an ended one.
  var follow = null;

  function followed() {
    var list = isEp(current) && follow ? follow.list(current) : null;
    return list && list.length ? list : null;
  }

  // Whether previous and next would change the item: the list wraps round.
  function canStep() {
    var list = followed();
    return list ? list.length > 1 : queue.length > 1;
  }

  function step(delta) {
    var list = followed();
    if (list) return play(list[(indexOf(list, current) + delta + list.length) % list.length], list);
    if (!queue.length) return;
    var i = (queuePos + delta + queue.length) % queue.length;
    play(queue[i], queue);
  }

  function setVolume(v) {
    v = Number(v);
    el.volume = Math.max(0, Math.min(1, v || 0));
    T.store.volume = v;
    each(volumeSubs, [el.volume]);
  }

  // ---- media element events

  function onPlaying() {
    if (!run) return;
    stopAttemptTimer();
    onAir();
    if (isEp(current)) {
      // A new source resets the element's rate.
      el.playbackRate = T.store.podRate;
      notify('playing');
      return;
    }
    stopSettle();
    settleTimer = setTimeout(function () {
      settleTimer = null;
      if (state === 'playing') {
        endRetries = 0;
        recovery = null;
      }
    }, SETTLE);
    if (recentDue) {
      recentDue = false;
      T.store.addRecent(current);
    }
    if (!reported.has(current.id)) {
      reported.add(current.id);
      if (T.api && T.api.click) T.api.click(current.id);
    }
    notify('playing');
  }

  function onWaiting() {
    if (!isEp(current) && state === 'playing') notify('loading');
    watchStall();
  }

  function onPause() {
    if (!current) return;
    if (isEp(current)) savePosition(false);
    // The element pauses itself just before it reports the end; the end handlers own that.
    if (loadingOrPlaying() && hasSource() && !el.ended) notify('paused');
  }

  function onEnded() {
    if (!run) return;
    if (isEp(current)) return episodeEnded();
    endRetries++;
    if (endRetries === 1) return reload();
    teardown();
    notify('error');
  }

  function onError() {
    // A new load clears the element's error, so a late report of an earlier source
    // finds none and cannot skip the candidate now being tried.
    if (el.error && loadingOrPlaying()) failed(run);
  }

  function episodeEnded() {
    savePosition(true);
    notify('paused');
    var slept = endOfEpisode;
    if (endOfEpisode) {
      endOfEpisode = false;
      notify();
      toast('sleep.eoe.done');
    }
    tick();
    var next = follow ? follow.ended(current) : null;
    if (next && !slept) play(next);
  }

  function onLoadedMetadata() {
    if (!isEp(current)) return;
    if (pendingSeek !== null && isFinite(el.duration)) {
      var at = Math.min(pendingSeek, Math.max(0, el.duration - 2));
      try {
        if (Math.abs(el.currentTime - at) > 0.5) el.currentTime = at;
      } catch (e) { /* the episode then starts from the top */ }
    }
    pendingSeek = null;
    tick();
    pushPosition();
  }

  function onTimeUpdate() {
    soundMoves();
    if (!isEp(current)) return;
    if (state === 'playing' && Date.now() - lastSave > SAVE_EVERY && el.currentTime > 1) savePosition(false);
    tick();
  }

  function onSeeked() {
    if (!isEp(current)) return;
    savePosition(false);
    tick();
    pushPosition();
  }

  function onRateChange() {
    if (!isEp(current)) return;
    pushPosition();
    notify();
  }

  // ---- episode mode

  function pickUpPosition(ep) {
    if (recovery && recovery.at > 0) {
      pendingSeek = recovery.at;
      return;
    }
    var p = T.store.pos(ep.id);
    pendingSeek = p && !p.done && p.t > 3 ? p.t : null;
  }

  function duration() {
    var d = el.duration;
    if (isFinite(d) && d > 0) return d;
    return (current && Number(current.dur)) || 0;
  }

  function time() {
    if (!current) return 0;
    if (el.readyState >= 1) return el.currentTime;
    if (pendingSeek !== null) return pendingSeek;
    var p = isEp(current) && T.store.pos(current.id);
    return (p && p.t) || 0;
  }

  function savePosition(finished) {
    if (!isEp(current)) return;
    var d = duration();
    if (!d) return;
    T.store.savePos(current, finished ? d : time(), d);
    lastSave = Date.now();
  }

  function tick() {
    if (!isEp(current)) return;
    each(timeSubs, []);
    if (Date.now() - lastPush > PUSH_EVERY) pushPosition();
  }

  function seek(sec) {
    if (!isEp(current)) return;
    sec = Number(sec) || 0;
    var d = duration();
    sec = d ? Math.max(0, Math.min(sec, d - 0.5)) : Math.max(0, sec);
    if (el.readyState >= 1) {
      try { el.currentTime = sec; } catch (e) { /* the element keeps its place */ }
    } else {
      pendingSeek = sec;
    }
    tick();
  }

  function skip(delta) {
    if (isEp(current)) seek(time() + Number(delta));
  }

  // The offered speed nearest to r: the desktop's media controls may ask for any.
  function offeredRate(r) {
    r = Number(r) || 1;
    return T.store.rates.reduce(function (best, x) { return Math.abs(x - r) < Math.abs(best - r) ? x : best; });
  }

  function setRate(r) {
    T.store.podRate = offeredRate(r);
    if (isEp(current)) el.playbackRate = T.store.podRate;
    notify();
  }

  // ---- sleep timer

  function stopSleep() {
    clearTimeout(sleepTimer);
    clearInterval(fadeTimer);
    sleepTimer = fadeTimer = null;
  }

  function setSleep(choice) {
    stopSleep();
    el.volume = T.store.volume;
    endOfEpisode = false;
    sleepEnd = 0;
    var minutes = Number(choice);
    if (choice === 'eoe') {
      endOfEpisode = true;
    } else if (minutes > 0) {
      var ms = minutes * 60000;
      sleepEnd = Date.now() + ms;
      sleepTimer = setTimeout(fadeOut, Math.max(0, ms - FADE));
    }
    notify();
  }

  function fadeOut() {
    sleepTimer = null;
    var from = el.volume;
    var began = Date.now();
    fadeTimer = setInterval(function () {
      var k = Math.min(1, (Date.now() - began) / FADE);
      el.volume = Math.max(0, from * (1 - k));
      if (k >= 1) sleepDone();
    }, FADE_STEP);
  }

  function sleepDone() {
    stopSleep();
    pause();
    el.volume = T.store.volume;
    sleepEnd = 0;
    notify();
    toast('sleep.done');
  }

  function toast(key) {
    if (T.ui && typeof T.ui.toast === 'function') T.ui.toast(T.t(key));
  }

  // ---- back on air
  // An item that has played and then loses its stream (it stalls, errors, or its server
  // refuses) is kept: the player shows that it reconnects and tries again after growing
  // waits, at once when the network returns or the machine wakes, and gives up after
  // RECOVER_FOR with the error state. Only the user (pause, another item, a retry) ends
  // the tries early. One timer serves the stall watch and the wait, which never overlap.

  var STALL = 10000;
  var WAITS = [1000, 2000, 4000, 8000, 15000, 30000];
  var RECOVER_FOR = 600000;
  var WAKE_GAP = 60000;

  var aired = false;
  var recovery = null;
  var recoverTimer = null;
  var stallFrom = null;
  var hiddenAt = 0;

  function stopRecoverTimer() {
    clearTimeout(recoverTimer);
    recoverTimer = null;
    stallFrom = null;
  }

  // The user chose what plays now: earlier tries end, and the new item has not aired.
  function userTook() {
    stopRecoverTimer();
    recovery = null;
    aired = false;
  }

  function onAir() {
    aired = true;
    if (stallFrom !== null) stopRecoverTimer();
    // An episode has no settle check: once it plays again it is back.
    if (isEp(current)) recovery = null;
  }

  // Waiting or stalled: the item is lost unless sound moves on within STALL.
  function watchStall() {
    if (!aired || !run || recoverTimer) return;
    stallFrom = el.currentTime;
    recoverTimer = setTimeout(function () {
      stopRecoverTimer();
      lost();
    }, STALL);
  }

  function soundMoves() {
    if (stallFrom !== null && el.currentTime !== stallFrom) stopRecoverTimer();
  }

  function lost() {
    if (!current) return;
    var first = !recovery;
    if (first) recovery = { since: Date.now(), tries: 0, at: 0 };
    if (isEp(current)) {
      savePosition(false);
      recovery.at = time();
    }
    teardown();
    stopRecoverTimer();
    var left = recovery.since + RECOVER_FOR - Date.now();
    if (left <= 0) return giveUp();
    recoverTimer = setTimeout(tryNow, Math.min(WAITS[Math.min(recovery.tries, WAITS.length - 1)], left));
    recovery.tries++;
    if (first || state !== 'loading') notify('loading');
  }

  function giveUp() {
    userTook();
    notify('error');
  }

  // The network is back or the machine woke: the next try need not wait.
  function tryNow() {
    if (!recovery || !current) return;
    stopRecoverTimer();
    reload();
  }

  function onVisibility() {
    if (document.hidden) {
      hiddenAt = Date.now();
      return;
    }
    if (hiddenAt && Date.now() - hiddenAt >= WAKE_GAP) tryNow();
    hiddenAt = 0;
  }

  // The desktop host reports the system's network and sleep as `kavo-system` events.
  function onSystem(ev) {
    var what = ev.detail;
    if (what === 'online' || what === 'resume') tryNow();
  }

  function reconnecting() { return !!recovery && state === 'loading'; }

  // ---- system media controls

  // In the desktop window the host publishes the controls; the web view's own stay unused.
  var session = window.KAVO.nativeSession || navigator.mediaSession || null;

  function ownImage(name) { return new URL('assets/img/' + name, document.baseURI).href; }

  function artwork(src, sizes) {
    var art = [];
    if (src) art.push({ src: src, sizes: sizes });
    art.push({ src: ownImage('icon-512.png'), sizes: '512x512', type: 'image/png' });
    return art;
  }

  // What the desktop's controls show of an item, in the window and in the host's copy.
  function described(item) {
    if (isEp(item)) return { title: item.title || '', artist: item.pname || '', album: 'Kavo · ' + T.t('pod.title'), art: T.logoUrl(item.art), sizes: '1400x1400' };
    var artist = [T.tagsLine(item, 2), T.countryName(item.cc, item.country)].filter(Boolean).join(' · ');
    return { title: item.name || '', artist: artist, album: 'Kavo · ' + T.t('player.live'), art: T.logoBest(item), sizes: '512x512' };
  }

  function metadataOf(item) {
    var d = described(item);
    return new window.MediaMetadata({ title: d.title, artist: d.artist, album: d.album, artwork: artwork(d.art, d.sizes) });
  }

  function updateSession() {
    if (!session || !current) return;
    try {
      var ep = isEp(current);
      if (!ep) setEpisodeHandlers(false);
      session.metadata = metadataOf(current);
      session.playbackState = loadingOrPlaying() ? 'playing' : state === 'stopped' ? 'none' : 'paused';
      if (typeof session.setControls === 'function') session.setControls(controls(ep));
      if (ep) {
        setEpisodeHandlers(true);
        pushPosition();
      }
    } catch (e) { /* the system controls are a convenience; playback goes on */ }
  }

  // What the desktop's media controls also show, beyond the Media Session's reach: whether a
  // step changes the item, and the speed with the range offered (a station plays at 1 only).
  function controls(ep) {
    var rates = ep ? T.store.rates : [1];
    return { step: canStep(), rate: ep ? T.store.podRate : 1, minRate: rates[0], maxRate: rates[rates.length - 1] };
  }

  function handle(action, fn) {
    try { session.setActionHandler(action, fn); } catch (e) { /* action unknown here */ }
  }

  function installBaseHandlers() {
    if (!session) return;
    handle('play', function () { resume(); });
    handle('pause', function () { pause(); });
    handle('stop', function () { stop(); });
    handle('previoustrack', function () { step(-1); });
    handle('nexttrack', function () { step(1); });
  }

  function seekTo(d) {
    if (!d || d.seekTime == null) return;
    if (d.fastSeek && typeof el.fastSeek === 'function') el.fastSeek(d.seekTime);
    else seek(d.seekTime);
  }

  function setEpisodeHandlers(on) {
    if (epHandlers === on) return;
    epHandlers = on;
    handle('seekbackward', on ? function (d) { skip(-((d && d.seekOffset) || 15)); } : null);
    handle('seekforward', on ? function (d) { skip((d && d.seekOffset) || 30); } : null);
    handle('seekto', on ? seekTo : null);
    if (!on) {
      try { session.setPositionState(); } catch (e) { /* nothing to clear */ }
    }
  }

  function pushPosition() {
    if (!session || !session.setPositionState || !isEp(current)) return;
    var d = duration();
    if (!isFinite(d) || d <= 0) return;
    try {
      session.setPositionState({
        duration: d,
        playbackRate: el.playbackRate || 1,
        position: Math.max(0, Math.min(time(), d))
      });
      lastPush = Date.now();
    } catch (e) { /* an out-of-range state is dropped */ }
  }

  // ---- a window after one that closed
  // The host played on while no window was there; the new window's page takes on what it
  // plays, the stream as it is (the host is not asked for it again), in the players at once.

  // kept: what the host handed over as playing ({item, list, at, sleepEnd, sleepEoe, ...}),
  // else the item played last when it plays that stream.
  function adoptItem(r, kept) {
    var item = kept && T.store.readCopy(kept.item);
    if (item) return item;
    var last = T.store.last;
    return last && candidatesOf(last).indexOf(r.url) >= 0 ? last : null;
  }

  // The list the host played from, its own copies of the page's items, becomes the queue
  // again with the item at the place the host was: an entry it cannot name is left out.
  function adoptQueue(item, kept) {
    var list = kept && Array.isArray(kept.list) ? kept.list.slice(0, HOST_ITEMS) : [];
    var at = kept && Number.isInteger(kept.at) ? kept.at : -1;
    var entries = [];
    var place = -1;
    list.forEach(function (x, i) {
      var entry = T.store.readCopy(x);
      if (!entry) return;
      if (i === at && String(entry.id) === String(item.id)) place = entries.length;
      entries.push(entry);
    });
    if (place < 0) place = indexOf(entries, item);
    if (place < 0) return takeQueue(item, entries);
    entries[place] = item;
    queue = entries;
    queuePos = place;
  }

  function adopt(kept) {
    if (!el.adopt || current) return Promise.resolve(false);
    return el.adopt().then(function (r) {
      var item = r && adoptItem(r, kept);
      if (!item) return false;
      current = item;
      adoptQueue(item, kept);
      candidates = candidatesOf(item);
      if (candidates.indexOf(r.url) < 0) candidates.unshift(r.url);
      candidateIndex = candidates.indexOf(r.url);
      parents = {};
      run = { item: item, index: candidateIndex, played: true };
      aired = true;
      pendingSeek = null;
      adoptSleep(kept || {});
      notify(r.state === 'playing' ? 'playing' : 'paused');
      return true;
    }, function () { return false; });
  }

  function adoptSleep(r) {
    endOfEpisode = !!r.sleepEoe;
    var left = Number(r.sleepEnd) - Date.now();
    if (!(left > 0)) return;
    sleepEnd = Number(r.sleepEnd);
    sleepTimer = setTimeout(fadeOut, Math.max(0, left - FADE));
  }

  // ---- playing on with the window closed: the host is told the setting in the page's words

  function tellPlayOn() {
    if (!window.KAVO.playOn) return;
    window.KAVO.playOn(T.store.playOn, { reason: T.t('playon.reason'), notShown: T.t('playon.notShown') })
      .catch(function () { /* the host keeps the setting it had */ });
  }

  // ---- the host's copy
  // In the window the host keeps a copy of what plays: the list, the item, Up Next, the
  // sleep timer and this engine's own rules, so that it plays on the same way once the
  // window is closed. Sent when any of it changes, at most once a turn.

  var RULES = { waits: WAITS, recoverFor: RECOVER_FOR, stall: STALL, settle: SETTLE, stationLimit: STATION_LIMIT,
    episodeLimit: EPISODE_LIMIT, fade: FADE, fadeStep: FADE_STEP, saveEvery: SAVE_EVERY };
  var HOST_ITEMS = 500;
  var HOST_CANDIDATES = 50;
  var copyDue = false;
  var copySent = '';

  function startOf(ep) {
    if (isCurrent(ep.id)) return Math.max(0, time() || 0);
    var p = T.store.pos(ep.id);
    return p && !p.done && p.t > 3 ? p.t : 0;
  }

  function hostItem(item, addresses) {
    var ep = isEp(item);
    var d = described(item);
    return {
      id: String(item.id), kind: ep ? 'episode' : 'station', name: String(d.title), subtitle: String(d.artist),
      album: d.album, art: String(d.art || ownImage('icon-512.png')),
      candidates: (addresses || candidatesOf(item)).slice(0, HOST_CANDIDATES),
      position: ep ? startOf(item) : 0, duration: ep ? Number(item.dur) || 0 : 0,
      page: T.store.itemCopy(item)
    };
  }

  // At most HOST_ITEMS around the current item; items with nothing to play are left out.
  function hostList() {
    var from = Math.max(0, Math.min(queuePos - HOST_ITEMS / 2, queue.length - HOST_ITEMS));
    return queue.slice(from, from + HOST_ITEMS).map(function (item) {
      return item && isCurrent(item.id) ? hostItem(item, candidates) : item && hostItem(item);
    }).filter(function (item) { return item && item.candidates.length; });
  }

  function hostCopy() {
    var items = hostList();
    var at = -1;
    items.forEach(function (item, i) { if (item.id === String(current.id)) at = i; });
    if (at < 0) return null;
    var upNext = T.upnext ? T.upnext.items().map(function (ep) { return hostItem(ep); }).filter(function (ep) { return ep.candidates.length; }) : [];
    return {
      items: items, at: at, upNext: upNext.slice(0, HOST_ITEMS), continue: T.upnext ? T.upnext.auto : true,
      state: state, candidate: Math.min(candidateIndex, HOST_CANDIDATES), aired: aired, reconnecting: reconnecting(),
      recovery: recovery ? { since: recovery.since, tries: recovery.tries } : null,
      inPlace: isEp(current) && !!run && hasSource() && state !== 'error',
      sleepEnd: sleepEnd, sleepEoe: endOfEpisode, volume: T.store.volume, rate: T.store.podRate, rates: T.store.rates,
      texts: { lost: T.t('host.lost') }, rules: RULES
    };
  }

  function copyForHost() {
    if (!window.KAVO.hostQueue || !current || copyDue) return;
    copyDue = true;
    Promise.resolve().then(function () {
      copyDue = false;
      // A document closed before the turn ended has nothing more to hand over.
      if (!window.document) return;
      var copy = current && hostCopy();
      var text = copy ? JSON.stringify(copy) : '';
      if (!copy || text === copySent) return;
      copySent = text;
      window.KAVO.hostQueue(copy).catch(function (e) { console.warn('Kavo: the host refused the queue copy', e); });
    });
  }

  // ---- wiring

  var handlers = {
    playing: onPlaying,
    waiting: onWaiting,
    pause: onPause,
    ended: onEnded,
    error: onError,
    stalled: watchStall,
    loadedmetadata: onLoadedMetadata,
    timeupdate: onTimeUpdate,
    seeked: onSeeked,
    ratechange: onRateChange
  };
  Object.keys(handlers).forEach(function (type) { el.addEventListener(type, handlers[type]); });

  window.addEventListener('pagehide', function () {
    if (isEp(current) && state === 'playing') savePosition(false);
  });
  installBaseHandlers();
  tellPlayOn();
  T.store.on(function (name) { if (name === 'playOn' || name === 'lang') tellPlayOn(); });
  window.addEventListener('online', tryNow);
  window.addEventListener('kavo-system', onSystem);
  document.addEventListener('visibilitychange', onVisibility);

  T.player = {
    on: function (fn) { subs.push(fn); },
    onTime: function (fn) { timeSubs.push(fn); },
    // fn(volume) on every setVolume, wherever it came from
    onVolume: function (fn) { volumeSubs.push(fn); },
    play: play,
    cue: cue,
    adopt: adopt,
    pause: pause,
    stop: stop,
    resume: resume,
    toggle: toggle,
    prev: function () { step(-1); },
    next: function () { step(1); },
    retry: retry,
    isCurrent: isCurrent,
    isActive: isActive,
    setVolume: setVolume,
    seek: seek,
    skip: skip,
    setRate: setRate,
    setSleep: setSleep,
    follow: function (source) { follow = source; },
    // The outside queue changed: the desktop learns again whether a step is possible, and
    // the host's copy follows.
    followChanged: function () {
      updateSession();
      copyForHost();
    },
    get state() { return state; },
    get current() { return current; },
    get queue() { return queue; },
    get volume() { return el.volume; },
    get isEpisode() { return isEp(current); },
    get time() { return time(); },
    get duration() { return duration(); },
    get rate() { return T.store.podRate; },
    get sleepEnd() { return sleepEnd; },
    get sleepEoe() { return endOfEpisode; },
    get reconnecting() { return reconnecting(); }
  };
})();
