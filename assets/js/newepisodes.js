/* New episodes of the followed podcasts, found by themselves. Ten seconds after the window
   shows, and every two hours after that, each followed podcast's feed is read again (at most
   four at once, asking only for a changed feed); where the feed gives nothing, the
   catalogue's lookup stands in. An episode whose id and audio address were both never seen
   is new, at most 50 per podcast and round; the first read after following only learns what
   is there. A failure is tried again at the next round, without a message. Per podcast, its
   new episodes may be downloaded or added to Up Next; a round that found some may tell the
   desktop in one notice. */
(function () {
  var T = window.T;
  var S = T.store;
  var KEYS = S.keys;

  var FIRST = 10000;
  var EVERY = 2 * 3600000;
  var AT_ONCE = 4;
  var PER_ROUND = 50;
  var KEPT = 300;          // new episodes listed at most
  var OLD_MARKS = 1000;    // marks of episodes gone from the feed, kept beyond the current ones
  var FEED_LIMIT = 20000;  // one read, head and body
  var NOTICE_TITLES = 3;   // titles named in the notice of a round

  var subscribers = [];
  var marked = null;       // id and audio marks of the listed episodes, made when first asked

  function newestFirst(a, b) {
    return String(b.date || '').localeCompare(String(a.date || ''));
  }

  function idMark(e) { return 'i' + T.pod.hash(e.id); }
  function audioMark(e) { return 'u' + T.pod.hash(T.pod.normAudio(e.url)); }

  /* ---- The rule ---- */

  // known: the marks stored for a podcast, or null before its first read. Gives the new
  // episodes, newest first, and the marks to store: the current episodes' first, then older
  // ones, so a source whose ids change on every read does not grow them without end.
  function sift(known, eps) {
    var seen = Object.create(null);
    (known || []).forEach(function (m) { seen[m] = true; });
    var fresh = !known ? [] : eps.filter(function (e) { return !seen[idMark(e)] && !seen[audioMark(e)]; })
      .sort(newestFirst).slice(0, PER_ROUND);
    var keep = [];
    var had = Object.create(null);
    function add(m) {
      if (had[m]) return;
      had[m] = true;
      keep.push(m);
    }
    eps.forEach(function (e) { add(idMark(e)); add(audioMark(e)); });
    var current = keep.length;
    (known || []).forEach(add);
    return { fresh: fresh, known: keep.slice(0, current + OLD_MARKS) };
  }

  /* ---- The list of new episodes ---- */

  function list() {
    var l = S.read(KEYS.newEps, []);
    return Array.isArray(l) ? l.filter(function (e) { return T.isRecord(e) && e.id != null; }) : [];
  }

  function writeList(l) {
    marked = null;
    return S.write(KEYS.newEps, l.length ? l : null);
  }

  // The episodes added; none when storage refuses the list.
  function addNew(fresh) {
    if (!fresh.length) return [];
    var l = list();
    var have = Object.create(null);
    l.forEach(function (e) { have[e.id] = true; });
    var added = fresh.filter(function (e) { return !have[e.id]; }).map(function (e) { return S.episodeCopy(e, e.dur); });
    if (!added.length) return [];
    return writeList(added.concat(l).sort(newestFirst).slice(0, KEPT)) ? added : [];
  }

  function isNew(e) {
    if (!marked) {
      marked = Object.create(null);
      list().forEach(function (x) { marked[idMark(x)] = true; marked[audioMark(x)] = true; });
    }
    return !!e && (!!marked[idMark(e)] || (!!e.url && !!marked[audioMark(e)]));
  }

  // Playing a new episode is seeing it.
  function heard(state, item) {
    if (state !== 'playing' || !item || item.kind !== 'episode' || !isNew(item)) return;
    var gone = function (e) { return idMark(e) === idMark(item) || (!!item.url && audioMark(e) === audioMark(item)); };
    writeList(list().filter(function (e) { return !gone(e); }));
    announce();
  }

  function count(pid) {
    var id = String(pid);
    return list().filter(function (e) { return String(e.pid) === id; }).length;
  }

  // An unfollowed podcast leaves no marks and no new episodes behind, so following it again
  // starts afresh.
  function forgetUnfollowed() {
    var followed = Object.create(null);
    S.follows().forEach(function (f) { followed[String(f.id)] = true; });
    S.keysWith(KEYS.epKnown).forEach(function (k) {
      if (!followed[k.slice(KEYS.epKnown.length)]) S.writeText(k, null);
    });
    var table = autoTable();
    Object.keys(table).forEach(function (pid) { if (!followed[pid]) setAuto(pid, null); });
    var l = list();
    var kept = l.filter(function (e) { return followed[String(e.pid)]; });
    if (kept.length < l.length) {
      writeList(kept);
      announce();
    }
  }

  function announce() {
    subscribers.forEach(function (f) {
      try { f(); } catch (e) { console.warn('Kavo: new-episode subscriber failed', e); }
    });
  }

  /* ---- What a podcast's new episodes get ---- */

  function autoTable() {
    var t = S.read(KEYS.podAuto, null);
    return T.isRecord(t) ? t : {};
  }

  function offersDownloads() { return !!(T.downloads && T.downloads.offered); }

  // {dl, q}: downloaded (only where the host downloads), added to Up Next.
  function autoOf(pid) {
    var a = T.own(autoTable(), String(pid));
    return { dl: !!(a && a.dl === true) && offersDownloads(), q: !!(a && a.q === true) };
  }

  // what: 'dl' or 'q', or null to forget the podcast.
  function setAuto(pid, what, on) {
    var t = autoTable();
    var a = what ? Object.assign({}, T.own(t, String(pid))) : {};
    if (what) a[what] = !!on;
    if (a.dl || a.q) t[String(pid)] = { dl: !!a.dl, q: !!a.q };
    else delete t[String(pid)];
    return S.write(KEYS.podAuto, Object.keys(t).length ? t : null);
  }

  // Oldest first, so the queue follows the show's order.
  function takeAlong(pid, added) {
    if (!added.length) return;
    var a = autoOf(pid);
    added.slice().reverse().forEach(function (e) {
      if (a.q) T.upnext.add(e);
      if (a.dl) T.downloads.start(e);
    });
  }

  // The podcast page's two switches, for a followed podcast.
  function podSwitches(p) {
    if (!p || !S.isFollowing(p.id)) return '';
    var a = autoOf(p.id);
    function sw(act, on, key) {
      return T.html`<button type="button" class="btn sm ghost" data-act="${act}" aria-pressed="${String(on)}">${T.t(key)}</button>`;
    }
    return T.html`<div class="dact newauto">${offersDownloads() && sw('autodl', a.dl, 'new.autoDl')}${sw('autoq', a.q, 'new.autoQ')}</div>`;
  }

  // One desktop notice of a round's finds, where the host shows notices.
  function tell(found) {
    var show = window.KAVO && window.KAVO.notice;
    if (!found.length || !show || !S.epNotice) return;
    var n = found.length;
    var names = found.slice().sort(newestFirst).slice(0, NOTICE_TITLES).map(function (e) { return String(e.title || ''); });
    var body = names.join(' · ') + (n > NOTICE_TITLES ? ' …' : '');
    show('episodes', n === 1 ? T.t('new.notice1') : T.t('new.notice', { n: T.num(n) }), body)
      .catch(function () { /* no notification server: Library counts them */ });
  }

  /* ---- Refreshing ---- */

  function knownOf(key) {
    var v = S.read(key, null);
    return T.isRecord(v) && Array.isArray(v.h) ? v : null;
  }

  // The feed, asked for a change since its last answer; else the catalogue. Episodes null:
  // the feed has not changed.
  function episodesOf(f, since) {
    var p = { id: String(f.id), name: f.name, art: f.art };
    return T.pod.feedSince(f, since, FEED_LIMIT).then(function (got) {
      if (!got) return { eps: null };
      return { eps: T.pod.merge(p, [], got.f.eps), tag: got.tag, mod: got.mod };
    }).catch(function () {
      return T.pod.lookup(f.id).then(function (r) {
        if (!r || !r.eps.length) throw new Error('nothing listed');
        return { eps: r.eps, tag: since && since.tag, mod: since && since.mod };
      });
    });
  }

  function refreshOne(f) {
    var key = KEYS.epKnown + f.id;
    var state = knownOf(key);
    return episodesOf(f, state).then(function (got) {
      if (!got.eps) return [];
      var r = sift(state && state.h, got.eps);
      // Only marks that were kept can tell the next round what is old.
      if (!S.write(key, { h: r.known, tag: got.tag || '', mod: got.mod || '' })) return [];
      var added = addNew(r.fresh);
      takeAlong(f.id, added);
      return added;
    }).catch(function () { return []; });
  }

  var running = null;
  var timer = null;

  function round() {
    if (running) return running;
    var queue = S.follows().slice();
    var found = [];
    function next() {
      var f = queue.shift();
      if (!f) return Promise.resolve();
      return refreshOne(f).then(function (added) {
        found = found.concat(added);
        return next();
      });
    }
    var workers = [];
    for (var i = 0; i < AT_ONCE; i++) workers.push(next());
    running = Promise.all(workers).then(function () {
      running = null;
      later(EVERY);
      // Nothing redraws unless a count on screen changes.
      if (found.length) announce();
      tell(found);
      return found.length;
    });
    return running;
  }

  function later(ms) {
    clearTimeout(timer);
    timer = setTimeout(round, ms);
  }

  // The first round waits for the window to show.
  function start() {
    if (document.visibilityState !== 'hidden') return later(FIRST);
    document.addEventListener('visibilitychange', function shown() {
      if (document.visibilityState === 'hidden') return;
      document.removeEventListener('visibilitychange', shown);
      later(FIRST);
    });
  }

  S.on(function (ev) { if (ev === 'follows') forgetUnfollowed(); });
  window.addEventListener('storage', function (e) { if (e.key === KEYS.newEps) marked = null; });

  T.newEps = {
    sift: sift,
    round: round,
    pending: function () { return running; },  // the round under way, or null
    list: list,
    count: count,
    isNew: isNew,
    heard: heard,
    auto: autoOf,
    setAuto: setAuto,
    podSwitches: podSwitches,
    // "Mark all as seen": the caller redraws.
    seeAll: function () { writeList([]); },
    on: function (f) { subscribers.push(f); },
    PER_ROUND: PER_ROUND
  };

  start();
})();
