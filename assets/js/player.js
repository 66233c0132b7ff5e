/* The application's main loop: start sequence with the splash, the hash router, the one
   dispatcher of every data-act action and the reactions that keep the chrome current.
   Loads after every module but stats, so it may call all of them while it loads. */
(function () {
  var T = window.T = window.T || {};
  var doc = document;
  var root = doc.documentElement;

  var TAB_OF = {
    discover: 'discover', list: 'discover',
    browse: 'browse', top100: 'browse', genre: 'browse', podcasts: 'browse',
    map: 'map', search: 'search', library: 'library',
    settings: 'settings', country: 'settings'
  };

  var current = null;          // {name, key, hash} of the view on screen
  var lastState = null;        // what the player listener saw last
  var lastId = null;

  function $(sel) { return doc.querySelector(sel); }

  function applyTexts() {
    root.setAttribute('lang', T.store.lang);
    if (window.KAVO.hostLanguage) window.KAVO.hostLanguage(T.store.lang).catch(function () { /* the host refused; nothing to undo */ });
    // The document names the full player in Dutch; screen readers hear it in the language chosen.
    var full = $('#full');
    if (full) full.setAttribute('aria-label', T.t('player.full'));
    doc.querySelectorAll('[data-t]').forEach(function (el) {
      el.textContent = T.t(el.getAttribute('data-t'));
    });
  }

  var splashAnims = [];     // script-driven animations, which the style sheet cannot pause

  // The style sheet pauses every CSS animation under is-hidden; the splash's own
  // animations are paused here, so nothing moves in a hidden window (the stepped motion
  // watches the visibility itself).
  function syncVisibility() {
    var hidden = doc.visibilityState === 'hidden';
    root.classList.toggle('is-hidden', hidden);
    splashAnims.forEach(function (a) {
      if (hidden && a.playState === 'running') a.pause();
      else if (!hidden && a.playState === 'paused') a.play();
    });
  }

  /* ---------- Routing ---------- */

  // "#/a//b/?x=1" -> {name: "a", segs: ["a","b"], hash: "#/a/b", query: URLSearchParams}
  function parse(hash) {
    var h = String(hash || '').replace(/^#\/?/, '');
    var q = h.indexOf('?');
    var path = q < 0 ? h : h.slice(0, q);
    var segs = path.split('/').filter(Boolean);
    return {
      name: segs[0] || '',
      segs: segs,
      hash: '#/' + segs.join('/'),
      query: new URLSearchParams(q < 0 ? '' : h.slice(q + 1))
    };
  }

  // Search and library rewrite their own query, so only their path identifies the view.
  function keyOf(p) {
    if (p.name === 'search' || p.name === 'library') return p.hash;
    var qs = p.query.toString();
    return qs ? p.hash + '?' + qs : p.hash;
  }

  // The route table: the view to call, its arguments after el, and the tab to mark.
  // Returns null for an unknown first segment.
  function resolve(p, prevTab) {
    var rest = p.segs.slice(1);
    var sub = rest[0];
    switch (p.name) {
      case 'discover': case 'list': case 'top100': case 'genre':
      case 'settings': case 'map':
        return { view: p.name, args: [rest], tab: TAB_OF[p.name] };
      // The country pill and a podcast genre tile sit on several screens: the tab stays.
      case 'country':
        return { view: 'country', args: [rest], tab: prevTab || TAB_OF.country };
      case 'browse':
        if (sub === 'local') return rest.length > 1 ? { view: 'region', args: [rest.slice(1)], tab: 'browse' } : { view: 'local', args: [[]], tab: 'browse' };
        if (sub === 'music' || sub === 'news') return { view: sub, args: [rest], tab: 'browse' };
        if (sub === 'language') return rest.length > 1 ? { view: 'language', args: [rest.slice(1)], tab: 'browse' } : { view: 'languages', args: [[]], tab: 'browse' };
        return { view: 'browse', args: [rest], tab: 'browse' };
      case 'podcasts':
        if (sub === 'genre' && rest.length > 1) return { view: 'podGenre', args: [rest.slice(1)], tab: prevTab || 'browse' };
        return { view: 'podcasts', args: [sub === 'genre' ? [] : rest], tab: 'browse' };
      case 'station':
        return { view: 'station', args: [rest], tab: prevTab || null };
      case 'podcast': case 'episode':
        return { view: p.name, args: [rest], tab: prevTab || 'browse' };
      case 'search':
        return { view: 'search', args: [[], p.query.get('q') || '', p.query.get('m') || ''], tab: 'search' };
      case 'library':
        return { view: 'library', args: [[], p.query.get('seg') || ''], tab: 'library' };
      default:
        return null;
    }
  }

  function replaceHash(hash) {
    window.location.replace(hash);
  }

  // What the view on screen returned: {refresh(reason, detail), leave(), resize()}, each
  // part optional. Every announcement reaches the view through here.
  function viewPart(name) {
    var life = current && current.life;
    return life && typeof life[name] === 'function' ? life[name] : null;
  }

  function refreshView(reason, detail) {
    var refresh = viewPart('refresh');
    if (refresh) refresh(reason, detail);
  }

  function dropPlayerMark(p) {
    p.query.delete('p');
    var qs = p.query.toString();
    window.history.replaceState(window.history.state, '', p.hash + (qs ? '?' + qs : ''));
  }

  function fullHistory(p) {
    if (p.query.get('p') === '1') {
      if (!T.ui.isFullOpen() && T.player.current) T.ui.openFull();
      if (current) return true;
      // A first load with ?p=1 and nothing to play: drop the marker, or closing the player
      // later would go back out of the document.
      if (!T.ui.isFullOpen()) dropPlayerMark(p);
      return false;
    }
    if (T.ui.isFullOpen()) {
      T.ui.closeFull(true);
      if (current && p.hash === current.hash) return true;
    }
    return false;
  }

  function resetView(p) {
    var leave = viewPart('leave');
    if (leave) leave();
    T.ui.closeSheet();
    T.views.nextToken();
    T.ui.resetLists();
    var noCountry = !T.store.country;
    doc.body.classList.toggle('solo', p.name === 'country' && noCountry);
    doc.body.classList.toggle('on-map', p.name === 'map');
    doc.title = 'Kavo';
    $('#view').onclick = null;
  }

  function route() {
    var p = parse(window.location.hash);
    if (fullHistory(p)) return;
    if (!T.store.country && p.name !== 'country') return replaceHash('#/country');
    if (!p.name) return replaceHash('#/discover');
    var key = keyOf(p);
    if (current && current.key === key) return;
    var r = resolve(p, T.ui.curTab);
    if (!r) return replaceHash('#/discover');
    resetView(p);
    var shown = current = { name: p.name, key: key, hash: p.hash, life: null };
    T.ui.markNav(r.tab);
    var el = $('#view');
    shown.life = T.views[r.view].apply(null, [el].concat(r.args)) || null;
    if (p.name !== 'map') window.scrollTo(0, 0);
    route.n += 1;
    if (route.n > 1 && p.name !== 'search' && p.name !== 'country') el.focus({ preventScroll: true });
  }

  function rerender() {
    current = null;
    route();
  }

  route.n = 0;
  route.parse = parse;
  route.keyOf = keyOf;
  route.resolve = resolve;
  route.rerender = rerender;
  route.current = function () { return current; };
  T.route = route;

  /* ---------- Splash ---------- */

  var AAC = 'audio/mp4; codecs="mp4a.40.2"';
  var TUNE_VOLUME = 0.85;

  function tuneSource() {
    var probe = doc.createElement('audio');
    return probe.canPlayType && probe.canPlayType(AAC) ? 'assets/audio/kavo_tune.m4a' : 'assets/audio/kavo_tune.mp3';
  }

  // The tune plays through Web Audio rather than a media element: the web view offers every
  // media element that plays to the system media controls as a track of its own, and only
  // real playback belongs there. The tune is {ctx, gain}. In the desktop window the host
  // plays it, as the web view offers Web Audio to the controls too.
  function startTune() {
    if (!T.store.intro) return null;
    if (window.KAVO.nativeTune) return window.KAVO.nativeTune(TUNE_VOLUME);
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null; // no audio support: a silent splash
    var ctx = new Context();
    var tune = { ctx: ctx, gain: ctx.createGain() };
    tune.gain.gain.value = TUNE_VOLUME;
    tune.gain.connect(tune.ctx.destination);
    fetch(tuneSource())
      .then(function (answer) { return answer.arrayBuffer(); })
      .then(function (data) { return tune.ctx.decodeAudioData(data); })
      .then(function (buffer) {
        if (tune.ctx.state === 'closed') return;
        var source = tune.ctx.createBufferSource();
        source.buffer = buffer;
        source.connect(tune.gain);
        source.onended = function () { stopTune(tune); };
        source.start();
      })
      .catch(function () { /* refused or undecodable: the splash runs silently */ });
    return tune;
  }

  // Closing the context lets go of the audio output, so no rendering goes on after the tune.
  function stopTune(tune) {
    if (tune.ctx.state !== 'closed') tune.ctx.close().catch(function () { /* already gone */ });
  }

  function fadeTune(tune) {
    var timer = setInterval(function () {
      var v = Math.round((tune.gain.gain.value - 0.1) * 100) / 100;
      if (v <= 0 || tune.ctx.state === 'closed') {
        clearInterval(timer);
        stopTune(tune);
      } else {
        tune.gain.gain.value = v;
      }
    }, 40);
  }

  function animate(el, frames, opts) {
    if (!el || typeof el.animate !== 'function') return;
    var a = el.animate(frames, Object.assign({ fill: 'forwards' }, opts));
    if (doc.visibilityState === 'hidden') a.pause();
    splashAnims.push(a);
  }

  // The needle box is as wide as the dial, so a percentage of its own width in translateX
  // is a position along the dial; only its ::before is drawn.
  var NEEDLE_SWEEP = [
    [0, '2%'], [0.18, '22%'], [0.26, '19%'], [0.45, '44%'], [0.53, '41%'],
    [0.72, '72%'], [0.82, '66%'], [0.94, '59.5%'], [1, '58%']
  ].map(function (k) { return { offset: k[0], transform: 'translateX(' + k[1] + ')' }; });
  var NEEDLE_AT = 'translateX(58%) ';
  // From 84 px high at top -14 px to 30 px high at top 44 px, scaled about its middle.
  var NEEDLE_LOW = NEEDLE_AT + 'translateY(31px) scaleY(' + 30 / 84 + ')';
  var DIAL_SHRINK = 0.62;

  // The waves sit inside the dial but must stay round while the dial narrows: their box
  // undoes the dial's horizontal scale at every step (1 / scale is not linear in time,
  // hence the dense keyframes; both share the timing, so they stay in step).
  function roundWaves() {
    var frames = [];
    for (var i = 0; i <= 10; i++) {
      frames.push({ offset: i / 10, transform: 'scaleX(' + 1 / (1 - (1 - DIAL_SHRINK) * i / 10) + ')' });
    }
    return frames;
  }

  function timeline(sp, at) {
    var dial = sp.querySelector('.scale');
    var needle = sp.querySelector('.needle');
    var letters = sp.querySelectorAll('.word span');
    animate(dial, [{ opacity: 0, transform: 'scale(1.04)' }, { opacity: 1, transform: 'none' }], { duration: 420, easing: 'ease-out' });
    animate(needle, NEEDLE_SWEEP, { duration: 1450, easing: 'cubic-bezier(.4,.1,.3,1)' });
    at(1450, function () {
      // The lock-on glow is a layer of the needle whose fade the style sheet runs under `lock`.
      sp.classList.add('lock');
      animate(needle, [{ transform: NEEDLE_AT + 'scaleY(1.25)' }, { transform: NEEDLE_AT + 'scaleY(1)' }], { duration: 300, easing: 'ease-out', fill: 'none' });
      sp.querySelectorAll('.waves i').forEach(function (ring, i) {
        animate(ring, [{ opacity: 0.9, transform: 'scale(0.3)' }, { opacity: 0, transform: 'scale(3.4)' }], { duration: 1100, easing: 'ease-out', delay: i * 160, fill: 'both' });
      });
    });
    at(1600, function () {
      letters.forEach(function (l, i) {
        animate(l, [
          { opacity: 0, transform: 'translateY(60%)' },
          { opacity: 1, transform: 'translateY(-8%)', offset: 0.7 },
          { opacity: 1, transform: 'none' }
        ], { duration: 480, easing: 'cubic-bezier(.2,.8,.2,1.2)', delay: i * 90, fill: 'both' });
      });
      sp.querySelectorAll('.ticks').forEach(function (t) { animate(t, [{ opacity: 1 }, { opacity: 0 }], { duration: 380 }); });
      animate(sp.querySelector('.nums'), [{ opacity: 1 }, { opacity: 0 }], { duration: 300 });
    });
    at(1720, function () {
      var ease = { duration: 600, easing: 'cubic-bezier(.3,.7,.2,1)' };
      animate(dial, [{ opacity: 1, transform: 'translateY(0) scaleX(1)' }, { opacity: 1, transform: 'translateY(-56px) scaleX(' + DIAL_SHRINK + ')' }], ease);
      animate(sp.querySelector('.waves'), roundWaves(), ease);
      animate(needle, [{ transform: NEEDLE_AT + 'translateY(0) scaleY(1)' }, { transform: NEEDLE_LOW }], ease);
    });
    at(2100, function () { sp.classList.add('shine'); });
  }

  function showAtOnce(sp) {
    sp.querySelectorAll('.scale, .word span').forEach(function (el) {
      el.style.opacity = '1';
      el.style.transform = 'none';
    });
  }

  function runSplash() {
    var sp = $('#splash');
    var tune = startTune();
    var timers = [];
    var finished = false;
    function at(ms, fn) { timers.push(setTimeout(fn, ms)); }
    function onKey(e) {
      if (e.key !== 'Enter' && e.key !== ' ' && e.key !== 'Escape') return;
      e.preventDefault();
      finish();
    }
    function finish() {
      if (finished) return;
      finished = true;
      timers.forEach(clearTimeout);
      doc.removeEventListener('keydown', onKey, true);
      if (tune) fadeTune(tune);
      sp.classList.add('out');
      setTimeout(function () {
        sp.remove();
        splashAnims = [];
      }, 320);
      boot();
    }
    sp.hidden = false;
    sp.addEventListener('click', finish);
    doc.addEventListener('keydown', onKey, true);
    var skip = sp.querySelector('.skip');
    if (skip) skip.focus({ preventScroll: true });
    if (T.ui.reducedMotion()) {
      showAtOnce(sp);
      at(900, finish);
    } else {
      timeline(sp, at);
      at(3100, finish);
    }
  }

  function boot() {
    T.ui.renderNav();
    window.addEventListener('hashchange', route);
    route();
    playLastAtStart();
  }

  /* ---------- Song on air (desktop window) ---------- */

  // The host tells the title a station sends. The current one shows under the station's
  // name in both players; the full player lists the station's last titles with the time each
  // began, read from the titles heard, which the store keeps across runs.
  // The full player draws these parts with itself (T.ui.songParts), in a place of their own
  // whatever the titles, and each new title changes them in place: nothing moves under the
  // pointer, and a focused button keeps its focus. The mini player is redrawn from scratch,
  // so its song line is drawn in again after each redraw.
  var SONG_LIST = 20;
  var songs = window.KAVO.songs || null;
  var song = '';
  var songSince = null;  // the station that sent a song since it was last tuned in

  function playedOf(station) {
    if (!station) return [];
    var sid = String(station.id);
    return T.store.heard().filter(function (p) { return p.sid === sid; }).slice(0, SONG_LIST);
  }

  function onAir() {
    var it = T.player.current;
    return it && it.kind !== 'episode' ? it : null;
  }

  function sameText(a, b) { return String(a || '').trim().toLowerCase() === String(b || '').trim().toLowerCase(); }

  // Empty titles, repeats and a station that names only itself are no song.
  function takeSong(title) {
    var station = onAir();
    var before = song;
    song = station && title && !sameText(title, station.name) ? title : '';
    var fresh = song ? T.store.addHeard(station, song) : null;
    if (song && song !== before) speak(T.t('live.song', { s: song }));
    if (fresh && songSince === station) noticeSong(station, song);
    if (song) songSince = station;
    drawSong();
  }

  // A desktop notice of each new song on the station playing, when the user asked for
  // them; the host shows it only while the window is in the background, and not too often.
  // The first title after tuning in is no change of song.
  function tunedIn(state) {
    if (state === 'loading') songSince = null;
  }

  function noticeSong(station, title) {
    if (!T.store.songNotice || !songs.notice || T.player.state !== 'playing') return;
    songs.notice({ title: title, station: station.name || '' })
      .catch(function () { /* refused or no notification server: the window shows the song */ });
  }

  function songClock(at) {
    return new Date(at).toLocaleTimeString(T.locale(), { hour: '2-digit', minute: '2-digit' });
  }

  function playedRow(p) {
    return T.html`<li data-n="${p.n}"><time>${songClock(p.at)}</time><span title="${p.title}">${p.title}</span>
      <button type="button" data-act="songcopy" data-n="${p.n}" aria-label="${T.t('song.copy')}">${T.icon('share')}</button></li>`;
  }

  // The song on air takes the place of the station's line under its name.
  function songSubline(line) {
    return T.html`<p class="${song ? 'song' : ''}" title="${song}" data-line="${line}">${song || line}</p>`;
  }

  function playedList() {
    var played = playedOf(onAir());
    return T.html`<section class="played" aria-labelledby="played-h"><h3 id="played-h">${T.t('song.played')}</h3>
      <div class="titles"><p class="none"${played.length ? T.raw(' hidden') : ''}>${T.t('song.none')}</p>
      <ol>${played.map(playedRow)}</ol></div></section>`;
  }

  function syncSubline(p) {
    var text = song || p.getAttribute('data-line') || '';
    if (p.textContent !== text) p.textContent = text;
    p.classList.toggle('song', !!song);
    p.setAttribute('title', song);
  }

  // New titles go in at the top and the oldest leave; rows already there stay, focus and all.
  function syncPlayed(box) {
    var played = playedOf(onAir());
    var ol = box.querySelector('ol');
    var want = {};
    played.forEach(function (p) { want[p.n] = true; });
    Array.prototype.slice.call(ol.children).forEach(function (li) {
      if (!want[li.getAttribute('data-n')]) li.remove();
    });
    var first = ol.firstElementChild;
    var top = first ? Number(first.getAttribute('data-n')) : 0;
    var fresh = played.filter(function (p) { return p.n > top; }).map(function (p) { return String(playedRow(p)); }).join('');
    if (fresh) ol.insertAdjacentHTML('afterbegin', fresh);
    box.querySelector('.none').hidden = played.length > 0;
  }

  // The song playing now and its station's id, for the library's titles heard.
  function songOnAir() {
    var station = onAir();
    return station && song ? { sid: String(station.id), title: song } : null;
  }

  function drawSong() {
    var mini = $('#mini .open .tx b');
    var old = $('#mini .open .tx .song');
    if (old) old.remove();
    if (mini && song && onAir()) mini.insertAdjacentHTML('afterend', String(T.html`<span class="song" title="${song}">${song}</span>`));
    if ($('#full.epf')) return;
    var sub = $('#full .fmeta > p[data-line]');
    if (sub) syncSubline(sub);
    var keep = $('#full [data-act="songkeep"]');
    if (keep) keep.disabled = !song;
    var list = $('#full .played');
    if (list) syncPlayed(list);
  }

  // Copies a title of the full player's list or of the library's titles heard.
  function copySong(el) {
    var n = Number(el.getAttribute('data-n'));
    var entry = T.store.heard().filter(function (p) { return p.n === n; })[0];
    var clip = navigator.clipboard;
    if (!entry || !clip || typeof clip.writeText !== 'function') return;
    clip.writeText(entry.title).then(function () { T.ui.toast(T.t('song.copied')); }, function () { /* refused */ });
  }

  function keepSong() {
    var station = onAir();
    if (!songs || !station || !song) return;
    songs.keep(station.name).then(function (kept) {
      T.ui.toast(T.t(kept.fromStart ? 'song.kept' : 'song.kept.late', { file: kept.file }));
    }, function () { T.ui.toast(T.t('song.keep.err')); });
  }

  function watchSongs() {
    if (!songs) return;
    T.ui.songParts = { subline: songSubline, list: playedList, onAir: songOnAir };
    songs.on(takeSong);
    var redraw = new MutationObserver(drawSong);
    ['#mini', '#full'].forEach(function (sel) {
      var box = $(sel);
      if (box) redraw.observe(box, { childList: true });
    });
  }

  /* ---------- The item played last ---------- */

  // The next start shows it paused in the mini player, an episode at its place, so one
  // press plays it again; a station plays at once when the user asked for that.
  var cued = null;

  function rememberLast(state, item) {
    if (state === 'playing' && item) T.store.last = item;
  }

  function cueLast() {
    cued = T.store.last;
    if (cued) T.player.cue(cued);
  }

  function playLastAtStart() {
    var P = T.player;
    if (T.store.playLast && cued && cued.kind !== 'episode' && P.current === cued && P.state === 'paused') P.resume();
  }

  /* ---------- Spoken changes ---------- */

  // Screen readers hear what starts playing and each new song, never the position. The
  // open full player is a modal dialog, which hides the page around it, so it has a
  // region of its own.
  var heard = { key: null, told: false };

  function speak(text) {
    var box = $(T.ui.isFullOpen() ? '#full-live' : '#mini-live');
    if (box) box.textContent = text;
  }

  function spokenName(it) {
    return it.kind === 'episode' ? [it.title, it.pname].filter(Boolean).join(', ') : it.name;
  }

  // Once per item, when it first plays; pausing and resuming it says nothing.
  function speakStart(state, item) {
    var key = item ? (item.kind === 'episode' ? 'e:' : 's:') + item.id : null;
    if (key !== heard.key) heard = { key: key, told: false };
    if (state !== 'playing' || heard.told) return;
    heard.told = true;
    speak(T.t('live.start', { n: spokenName(item) }));
  }

  /* ---------- Actions ---------- */

  function known(map, id) {
    return (map && map[id]) || null;
  }

  function byId(arr, id) {
    for (var i = 0; i < arr.length; i++) if (arr[i] && String(arr[i].id) === id) return arr[i];
    return null;
  }

  function listOf(holder) {
    var box = holder.closest('[data-list]');
    return box ? T.ui.list(box.getAttribute('data-list')) : [];
  }

  // The station behind an element: its container's list, everything seen, the current
  // item, then the stored copies, so cards keep working without a network.
  function stationFrom(el) {
    var holder = el.closest('[data-sid]');
    if (!holder) return null;
    var id = holder.getAttribute('data-sid');
    var list = listOf(holder);
    var cur = T.player.current;
    var s = byId(list, id) || known(T.api && T.api.known, id) ||
      (cur && cur.kind !== 'episode' && String(cur.id) === id ? cur : null) ||
      byId(T.store.favorites(), id) || byId(T.store.recents(), id);
    return s ? { item: s, list: list } : null;
  }

  function episodeFrom(el) {
    var holder = el.closest('[data-eid]');
    if (!holder) return null;
    var id = holder.getAttribute('data-eid');
    var list = listOf(holder);
    var cur = T.player.current;
    var pos = T.store.pos(id);
    var ep = byId(list, id) ||
      (cur && cur.kind === 'episode' && String(cur.id) === id ? cur : null) ||
      (pos && pos.ep) || null;
    if (!ep) return null;
    return { item: ep, list: list.length ? list : [ep] };
  }

  function playOrToggle(found) {
    if (!found) return;
    var P = T.player;
    if (P.isCurrent(found.item.id)) {
      if (P.state === 'playing' || P.state === 'loading') return P.pause();
      if (P.state === 'paused') return P.resume();
    }
    if (found.list.length) P.play(found.item, found.list);
    else P.play(found.item);
  }

  function inPlayer(el) {
    return !!el.closest('#full, #mini');
  }

  function closeFullNav(el, e) {
    e.preventDefault();
    if (T.ui.isFullOpen()) T.ui.closeFull(true);
    window.location.hash = el.getAttribute('href');
  }

  var unmutedVolume = null;  // the volume before the last mute

  function mute() {
    var P = T.player;
    if (P.volume > 0) {
      unmutedVolume = P.volume;
      P.setVolume(0);
    } else {
      P.setVolume(unmutedVolume != null ? unmutedVolume : 1);
    }
    T.ui.renderMini();
  }

  function fullVolume() {
    T.player.setVolume(1);
    T.ui.renderMini();
  }

  function podFav() {
    var ep = T.player.current;
    if (!ep || ep.kind !== 'episode') return;
    var name = ep.pname || '';
    var now = T.store.toggleFollow({ id: ep.pid || '', name: name, art: ep.art || '' });
    T.ui.saved(T.t(now ? 'pod.toast.follow' : 'pod.toast.unfollow', { n: name }));
  }

  function podShare() {
    var m = /^#\/podcast\/([^/?]*)/.exec(window.location.hash);
    if (!m) return;
    var id;
    try { id = decodeURIComponent(m[1]); } catch (e) { return; }
    var p = known(T.pod && T.pod.known, id);
    if (p) T.ui.share({ kind: 'podcast', id: id, name: p.name, href: '#/podcast/' + encodeURIComponent(id) });
  }

  // Up Next and the played marks act on the episode behind the control (module upnext).
  function upNext(name) {
    return function (el) {
      // A row's choices are its own episode's; the full player's own, the current one's.
      var found = episodeFrom(el) || (inPlayer(el) && T.player.current ? { item: T.player.current } : null);
      if (found || name === 'clear' || name === 'hide') T.upnext.act(name, found && found.item);
    };
  }

  var ACTIONS = {
    play: function (el) { playOrToggle(stationFrom(el)); },
    eplay: function (el) { playOrToggle(episodeFrom(el)); },
    fav: function (el) {
      var found = inPlayer(el) ? { item: T.player.current } : stationFrom(el);
      if (found && found.item) T.ui.toggleFav(found.item);
    },
    podfav: podFav,
    unfav: function (el) {
      var holder = el.closest('[data-sid]');
      if (holder) T.store.removeFav(holder.getAttribute('data-sid'));
    },
    share: function (el) {
      var found = el.closest('#full') ? { item: T.player.current } : stationFrom(el);
      if (found && found.item) T.ui.share(found.item);
    },
    podshare: podShare,
    toggle: function () { T.player.toggle(); },
    prev: function () { T.player.prev(); },
    next: function () { T.player.next(); },
    back15: function () { T.player.skip(-15); },
    fwd30: function () { T.player.skip(30); },
    speed: function () { T.ui.speedSheet(); },
    sleep: function () { T.ui.sleepSheet(); },
    retry: function () { T.player.retry(); },
    openfull: function () { T.ui.openFull(); },
    closefull: function () { T.ui.closeFull(); },
    'closefull-nav': closeFullNav,
    mute: mute,
    volmax: fullVolume,
    songcopy: copySong,
    songkeep: keepSong,
    epmenu: upNext('menu'),
    upnext: upNext('next'),
    upadd: upNext('add'),
    unqueue: upNext('remove'),
    played: upNext('played'),
    upclear: upNext('clear'),
    uphide: upNext('hide'),
    back: function () {
      if (route.n > 1) window.history.back();
      else window.location.hash = '#/discover';
    }
  };

  function scrollRow(btn) {
    var sec = btn.closest('.sec');
    var sc = sec && sec.querySelector('.scroller');
    if (!sc) return;
    var dir = Number(btn.getAttribute('data-scroll')) || 0;
    sc.scrollBy({ left: dir * 0.85 * sc.clientWidth, behavior: 'smooth' });
  }

  // The second click of a double click would pause what the first one started.
  var PLAYS = { play: true, eplay: true };

  function onClick(e) {
    var t = e.target;
    if (!t || !t.closest) return;
    var el = t.closest('[data-act]');
    if (!el) {
      var sc = t.closest('[data-scroll]');
      if (sc) scrollRow(sc);
      return;
    }
    var name = el.getAttribute('data-act');
    if (PLAYS[name] && e.detail > 1) return;
    var act = ACTIONS[name];
    if (act) act(el, e);
  }

  // The mouse's back and forward buttons (3 and 4) step through history, like Alt+← and
  // Alt+→, and never act on the link under the pointer.
  var HISTORY_BUTTONS = { 3: -1, 4: 1 };

  function onHistoryButton(e) {
    var step = HISTORY_BUTTONS[e.button];
    if (!step) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.type === 'mouseup') window.history.go(step);
  }

  function seekLabels(range, value) {
    var d = T.player.duration || 0;
    range.style.setProperty('--p', (d ? value / d * 100 : 0) + '%');
    var box = range.closest('#mini, #full');
    if (!box) return;
    box.querySelectorAll('[data-tm]').forEach(function (x) { x.textContent = T.clock(value); });
    box.querySelectorAll('[data-tl]').forEach(function (x) { x.textContent = '-' + T.clock(Math.max(0, d - value)); });
  }

  function onInput(e) {
    var el = e.target;
    var act = el && el.getAttribute && el.getAttribute('data-act');
    if (act === 'seek') {
      el.setAttribute('data-drag', '1');
      seekLabels(el, Number(el.value));
    } else if (act === 'vol') {
      T.player.setVolume(Number(el.value));
    }
  }

  function onChange(e) {
    var el = e.target;
    if (!el || !el.getAttribute || el.getAttribute('data-act') !== 'seek') return;
    el.removeAttribute('data-drag');
    T.player.seek(Number(el.value));
  }

  function isTyping(t) {
    if (!t || !t.tagName) return false;
    return /^(INPUT|TEXTAREA|BUTTON|A|SELECT)$/.test(t.tagName) || t.isContentEditable;
  }

  function isTextField(t) {
    return !!t && !!t.tagName && (/^(INPUT|TEXTAREA)$/.test(t.tagName) || t.isContentEditable);
  }

  /* F6 and Shift+F6 move the focus between the panes: the side bar (the tab bar in narrow
     windows), the page and the mini player. */

  // The narrow layout keeps the side bar in the document, invisible.
  function shown(el) {
    return !!el && !el.hidden && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  }

  function panes() {
    var nav = shown($('aside.side')) ? $('aside.side') : $('#tabs');
    return [nav, $('#view'), $('#mini')].filter(shown);
  }

  function paneFocus(pane) {
    if (pane.id === 'view') return pane;
    if (pane.id === 'mini') return pane.querySelector('button.open');
    return pane.querySelector('[aria-current="page"]') || pane.querySelector('a[href]');
  }

  function movePane(back) {
    var list = panes();
    if (!list.length) return;
    var at = -1;
    list.forEach(function (p, i) { if (p.contains(doc.activeElement)) at = i; });
    var next = at < 0 ? (back ? list.length - 1 : 0) : (at + (back ? -1 : 1) + list.length) % list.length;
    var target = paneFocus(list[next]);
    if (target) target.focus({ preventScroll: true });
  }

  // Keys that act the same wherever the focus is: pane moves (outside the modal layers),
  // history steps and select-all, which selects nothing outside a text field.
  function windowKey(e) {
    var plain = !e.ctrlKey && !e.metaKey;
    if (e.key === 'F6' && plain && !e.altKey) {
      e.preventDefault();
      if (!$('#sheet') && !T.ui.isFullOpen()) movePane(e.shiftKey);
      return true;
    }
    if ((e.key === 'ArrowLeft' || e.key === 'ArrowRight') && e.altKey && plain && !e.shiftKey) {
      e.preventDefault();
      window.history.go(e.key === 'ArrowLeft' ? -1 : 1);
      return true;
    }
    if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 'a' || e.key === 'A') && !isTextField(e.target)) {
      e.preventDefault();
      return true;
    }
    return false;
  }

  // A focused map pans with the arrow keys itself.
  function inMap(t) {
    return !!(t && t.closest && t.closest('.leaflet-container'));
  }

  function onKey(e) {
    if (e.key === 'Tab') {
      T.ui.trapTab(e);
      return;
    }
    if (windowKey(e)) return;
    if (e.key === 'Escape') {
      if ($('#sheet')) T.ui.closeSheet();
      else if (T.ui.isFullOpen()) T.ui.closeFull();
      return;
    }
    if (isTyping(e.target)) return;
    if ((e.key === ' ' || e.code === 'Space') && T.player.current) {
      e.preventDefault();
      T.player.toggle();
    } else if ((e.key === 'ArrowLeft' || e.key === 'ArrowRight') && T.player.isEpisode && !e.ctrlKey && !e.metaKey && !e.altKey && !inMap(e.target)) {
      e.preventDefault();
      T.player.skip(e.key === 'ArrowLeft' ? -15 : 30);
    }
  }

  // Only from the top of its contents, so that scrolling them back up does not close it.
  function swipeDown(full) {
    T.ui.swipe(full, 'y', 90, function (travel) {
      if (travel > 0) T.ui.closeFull();
    }, function () {
      var fin = full.querySelector('.fin');
      return !fin || fin.scrollTop <= 0;
    });
  }

  /* ---------- Reactions ---------- */

  function onPlayer(state, item) {
    T.ui.renderMini();
    if (T.ui.isFullOpen()) T.ui.renderFull();
    T.ui.syncPlaying();
    var id = item ? item.id : null;
    refreshView('player', { state: state, item: item, changed: id !== lastId });
    speakStart(state, item);
    rememberLast(state, item);
    tunedIn(state);
    if (state === 'error' && lastState !== 'error') T.ui.toast(T.t(T.player.isEpisode ? 'pod.err' : 'player.err'));
    lastState = state;
    lastId = id;
  }

  function onLanguage() {
    applyTexts();
    T.ui.renderNav();
    T.ui.renderMini();
    if (T.ui.isFullOpen()) T.ui.renderFull();
    rerender();
  }

  // Favourites show in both players, in the marks of the station page and in the library,
  // whichever screen or document changed them.
  function onFavorites() {
    T.ui.renderMini();
    if (T.ui.isFullOpen()) T.ui.renderFull();
    T.ui.syncPlaying();
    refreshView('favorites');
  }

  function onFollows() {
    if (T.ui.isFullOpen()) T.ui.renderFull();
    refreshView('follows');
  }

  var STORE_REACTIONS = {
    lang: onLanguage,
    country: function () { T.ui.renderNav(); },
    favorites: onFavorites,
    follows: onFollows,
    // A station joins the recents once it plays, after the screen was drawn for it.
    recents: function () { refreshView('recents'); },
    heard: function () {
      drawSong();
      refreshView('heard');
    },
    // One's own stations show in the library, on their pages and in the players.
    mine: function () {
      T.ui.renderMini();
      if (T.ui.isFullOpen()) T.ui.renderFull();
      refreshView('mine');
    },
    upnext: function () {
      if (T.ui.isFullOpen()) T.ui.renderFull();
      refreshView('upnext');
    },
    played: function () { refreshView('played'); }
  };

  function onStore(ev) {
    var react = T.own(STORE_REACTIONS, ev);
    if (react) react();
  }

  function onStorage(e) {
    var keys = T.store.keys;
    if (e.key === keys.lang) {
      applyTexts();
      T.ui.renderNav();
      rerender();
    } else if (e.key === keys.favorites) {
      onFavorites();
    } else if (e.key === keys.follows) {
      onFollows();
    } else if (e.key === keys.mine) {
      STORE_REACTIONS.mine();
    }
  }

  function listen() {
    doc.addEventListener('click', onClick);
    doc.addEventListener('input', onInput);
    doc.addEventListener('change', onChange);
    doc.addEventListener('keydown', onKey);
    ['mousedown', 'mouseup', 'click', 'auxclick'].forEach(function (type) { doc.addEventListener(type, onHistoryButton, true); });
    doc.addEventListener('visibilitychange', syncVisibility);
    var full = $('#full');
    if (full) swipeDown(full);
    T.player.on(onPlayer);
    T.player.on(T.newEps.heard);
    T.player.onTime(function () { T.ui.tick(); });
    // A volume set anywhere, the desktop's media controls too, moves every slider at once.
    T.player.onVolume(function () { T.ui.syncVolume(); });
    watchSongs();
    T.store.on(onStore);
    T.newEps.on(function () { refreshView('newEps'); });
    window.addEventListener('storage', onStorage);
    window.addEventListener('resize', function () {
      var resize = viewPart('resize');
      if (resize) resize();
    });
    setInterval(function () {
      if (T.player.sleepEnd && T.ui.isFullOpen()) T.ui.renderFull();
    }, 30000);
  }

  /* ---------- Start ---------- */

  applyTexts();
  syncVisibility();
  var seen = T.store.readSession(T.store.keys.splash) === '1';
  listen();
  // A window that follows one closed while playing shows what plays at once, without the splash.
  function begin(back) {
    if (!back) cueLast();
    if (!seen) T.store.writeSession(T.store.keys.splash, '1');
    if (seen || back) boot();
    else runSplash();
  }
  if (window.KAVO.returning) T.upnext.handedOver.then(T.player.adopt).then(begin);
  else begin(false);
})();
