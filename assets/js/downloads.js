/* Episode downloads for listening without a network. The window's host downloads; this
   module asks it (start, pause, resume, cancel, delete, list, cleanup), hears each
   download's state and draws it: a control on episode rows, the episode page and the full
   player, the Library segment "Downloads" and the Settings group. A browser (no host)
   offers none of it. */
(function () {
  var T = window.T = window.T || {};
  var host = (window.KAVO && window.KAVO.downloads) || null;
  var html = T.html;
  var AGES = [0, 1, 7];           // days after which played downloads go; 0: never
  var LIMITS = [0, 1, 5, 10];     // GB of space; 0: no limit
  var GB = 1e9;
  var ARROW = '<path d="M12 4v11M7.5 10.5L12 15l4.5-4.5M5 20h14"/>';

  var states = Object.create(null);  // "<podcast>/<episode>" -> the host's last word
  var asked = false;                 // whether the user was asked about unplayed ones this run

  function keyOf(e) { return String(e.pid) + '/' + String(e.id); }
  function safe(id) { return /^[A-Za-z0-9_-]{1,80}$/.test(String(id == null ? '' : id)); }
  function offeredFor(e) { return !!host && !!e && safe(e.pid) && safe(e.id) && !!T.safeUrl(e.url); }

  // Stored: {eps: {key: episode}, age, limit}. The episodes give the Library its titles and
  // let a download cut off by closing the program go on at the next start.
  function saved() {
    var v = T.store.read(T.store.keys.downloads, null);
    return {
      eps: v && T.isRecord(v.eps) ? v.eps : {},
      age: v && AGES.indexOf(v.age) >= 0 ? v.age : 0,
      limit: v && LIMITS.indexOf(v.limit) >= 0 ? v.limit : 0
    };
  }
  function keep(change) {
    var s = saved();
    change(s);
    T.store.write(T.store.keys.downloads, s);
  }
  function slimEpisode(e) {
    return { kind: 'episode', id: String(e.id), pid: String(e.pid), title: String(e.title || ''), pname: String(e.pname || ''),
      art: String(e.art || ''), url: String(e.url || ''), dur: Number(e.dur) || 0, date: String(e.date || '') };
  }

  function mb(bytes) { return T.t('dl.mb', { mb: T.num(Math.round((Number(bytes) || 0) / 1e5) / 10) }); }

  /* ---- asking the host ---- */

  function ask(op, arg) {
    return host.call(op, arg).catch(function (e) {
      T.ui.toast(T.t('dl.err.other'));
      throw e;
    });
  }
  function ids(key) {
    var at = key.indexOf('/');
    return { podcast: key.slice(0, at), episode: key.slice(at + 1) };
  }

  function start(e) {
    var key = keyOf(e);
    keep(function (s) { s.eps[key] = slimEpisode(e); });
    return ask('start', { podcast: String(e.pid), episode: String(e.id), url: String(e.url) }).then(take);
  }
  // A part left from an earlier run is unknown to the host until it is started again.
  function resume(key) {
    var e = saved().eps[key];
    var st = states[key];
    if (st && st.live) return ask('resume', ids(key));
    if (e) return start(e);
    return Promise.resolve();
  }
  function remove(key) {
    return ask('delete', ids(key)).then(function (r) {
      forget(key);
      T.ui.toast(T.t('dl.freed', { size: mb(r && r.freed) }));
    });
  }
  function forget(key) {
    keep(function (s) { delete s.eps[key]; });
    take({ podcast: ids(key).podcast, episode: ids(key).episode, state: 'none' });
  }

  var ACTIONS = {
    download: function (key, e) { if (e) start(e); },
    pause: function (key) {
      keep(function (s) { if (s.eps[key]) s.eps[key].userPaused = true; });
      ask('pause', ids(key));
    },
    resume: resume,
    cancel: function (key) { ask('cancel', ids(key)).then(function () { forget(key); }); },
    remove: remove
  };

  /* ---- what the host tells ---- */

  function take(d) {
    if (!d || !safe(d.podcast) || !safe(d.episode)) return;
    var key = d.podcast + '/' + d.episode;
    var before = states[key];
    if (d.state === 'none') delete states[key];
    else states[key] = Object.assign({}, before, d, { live: true });
    if (d.state === 'failed' && d.error) T.ui.toast(T.t(T.own(MESSAGES, d.error) || 'dl.err.other'));
    redraw(key);
    var listChanged = !before || !states[key] || before.state !== d.state;
    if (listChanged) redrawSegment();
    if (d.state === 'done' && (!before || before.state !== 'done')) cleanup();
  }
  var MESSAGES = { 'disk-full': 'dl.err.disk', 'not-audio': 'dl.err.page', status: 'dl.err.status' };

  /* ---- the control ---- */

  function actBtn(act, icon, label, key) {
    return html`<button type="button" class="rbtn dlb" data-dl-act="${act}" data-dl-key="${key}" aria-label="${T.t(label)}" title="${T.t(label)}">${
      icon === 'arrow' ? html`<svg class="ic" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${T.raw(ARROW)}</svg>` : T.icon(icon)}</button>`;
  }

  function progressText(st) {
    var total = Number(st.total) || 0;
    var have = Number(st.have) || 0;
    return total > 0 ? T.t('dl.progress', { pct: T.num(Math.floor(have * 100 / total)), mb: mb(have) }) : mb(have);
  }

  function controlBody(key) {
    var st = states[key];
    var s = st ? st.state : 'none';
    if (s === 'done') return html`<span class="dls">${T.icon('check')}${T.t('dl.done')}</span>${actBtn('remove', 'trash', 'dl.delete', key)}`;
    if (s === 'running') return html`<span class="dls" role="status">${progressText(st)}</span>${actBtn('pause', 'pause', 'dl.pause', key)}${actBtn('cancel', 'x', 'dl.cancel', key)}`;
    if (s === 'waiting') return html`<span class="dls">${T.t('dl.waiting')}</span>${actBtn('cancel', 'x', 'dl.cancel', key)}`;
    if (s === 'paused' || s === 'retrying') {
      return html`<span class="dls">${s === 'retrying' ? T.t('dl.retrying') : progressText(st)}</span>${
        actBtn('resume', 'play', 'dl.resume', key)}${actBtn('cancel', 'x', 'dl.cancel', key)}`;
    }
    return actBtn('download', 'arrow', 'dl.download', key);
  }

  // The markup of one episode's control, '' where nothing is offered.
  function control(e) {
    if (!offeredFor(e)) return '';
    var key = keyOf(e);
    return html`<span class="dl" data-dl="${key}">${controlBody(key)}</span>`;
  }

  // Every control of the episode changes in place; a focused one keeps the focus. Keys are
  // made of safe ids only, so they go into the selector as they are.
  function redraw(key) {
    document.querySelectorAll('[data-dl="' + key + '"]').forEach(function (box) {
      var focused = box.contains(document.activeElement);
      box.innerHTML = String(controlBody(key));
      var first = focused && box.querySelector('button');
      if (first) first.focus({ preventScroll: true });
    });
  }

  /* ---- Library: Downloads ---- */

  function segmentBody() {
    var eps = saved().eps;
    var keys = Object.keys(states);
    if (!keys.length) return T.ui.empty(T.t('dl.empty'), 'pod');
    var total = keys.reduce(function (n, k) { return n + (states[k].state === 'done' ? Number(states[k].bytes) || 0 : 0); }, 0);
    return html`<div class="libtools"><span class="dltotal">${T.t('dl.total', { size: mb(total) })}</span>
      <button type="button" class="btn sm ghost" data-dl-all="1">${T.icon('trash')}<span>${T.t('dl.deleteAll')}</span></button></div>
      <div class="dllist">${keys.map(function (k) {
        var e = T.own(eps, k) || { title: T.t('pod.show'), pname: '' };
        var st = states[k];
        return html`<div class="dlrow"><span class="tx"><b>${e.title}</b><small>${e.pname}${st.state === 'done' && html` · ${mb(st.bytes)}`}</small></span>
          <span class="dl" data-dl="${k}">${controlBody(k)}</span></div>`;
      })}</div>`;
  }

  function segment() { return html`<div id="dlseg">${segmentBody()}</div>`; }

  function redrawSegment() {
    var box = document.getElementById('dlseg');
    if (box) box.innerHTML = String(segmentBody());
  }

  function deleteAll() {
    T.ui.confirm(T.t('dl.confirmAll'), T.t('dl.deleteAll'), function () {
      Object.keys(states).forEach(function (k) {
        if (states[k].state === 'done') remove(k);
        else ACTIONS.cancel(k);
      });
    });
  }

  /* ---- Settings ---- */

  function choiceRow(label, attr, options, chosen, name) {
    return html`<div class="langrow"><span class="lb">${T.t(label)}</span>
      <span class="seg sm" role="group" aria-label="${T.t(label)}">${options.map(function (o) {
        return html`<button type="button" ${T.raw(attr)}="${String(o)}" aria-pressed="${String(o === chosen)}">${name(o)}</button>`;
      })}</span></div>`;
  }

  function settingsGroup() {
    if (!host) return '';
    var s = saved();
    return html`<h2 class="lbl">${T.t('lib.downloads')}</h2><div class="group" id="dlset">
      ${choiceRow('set.dlPlayed', 'data-dl-age', AGES, s.age, function (d) { return T.t(d ? (d === 1 ? 'set.dl1' : 'set.dl7') : 'set.dlNever'); })}
      ${choiceRow('set.dlLimit', 'data-dl-limit', LIMITS, s.limit, function (g) { return g ? g + ' GB' : T.t('set.dlNone'); })}</div>`;
  }

  function choose(attr, value) {
    keep(function (s) { s[attr] = value; });
    var group = document.getElementById('dlset');
    if (group) group.outerHTML = String(settingsGroup()).replace(/^<h2[^]*?<\/h2>/, '');
    var again = document.querySelector('[data-dl-' + attr + '="' + value + '"]');
    if (again) again.focus({ preventScroll: true });
    asked = false;
    cleanup();
  }

  /* ---- cleanup ---- */

  // When an episode counts as played (ms), 0 when not: its position reached the end. The
  // played marks, once they exist, take this over.
  var api = {};
  api.playedAt = function (e) {
    var p = T.store.pos(e.id);
    return p && p.done ? Number(p.u) || 1 : 0;
  };

  function playedTable() {
    var eps = saved().eps;
    var out = {};
    Object.keys(eps).forEach(function (k) {
      var at = api.playedAt(eps[k]);
      if (at) out[k] = at;
    });
    return out;
  }

  function cleanup() {
    var s = saved();
    if (!host || (!s.age && !s.limit)) return Promise.resolve();
    return host.call('cleanup', { played: playedTable(), maxAgeDays: s.age, limitBytes: s.limit * GB }).then(function (r) {
      (r && r.removed || []).forEach(function (k) { if (typeof k === 'string') forget(k); });
      if (r && r.unplayedOverLimit && !asked) {
        asked = true;
        T.ui.confirm(T.t('dl.askUnplayed'), T.t('dl.delete'), removeOldestUnplayed);
      }
    }, function () { /* background work: silent */ });
  }

  // Asked for: the unplayed ones downloaded longest ago go until the limit is met.
  function removeOldestUnplayed() {
    var limit = saved().limit * GB;
    var done = Object.keys(states).filter(function (k) { return states[k].state === 'done'; });
    var total = done.reduce(function (n, k) { return n + (Number(states[k].bytes) || 0); }, 0);
    done.sort(function (a, b) { return (states[a].doneMs || 0) - (states[b].doneMs || 0); });
    done.forEach(function (k) {
      if (total <= limit) return;
      total -= Number(states[k].bytes) || 0;
      remove(k);
    });
  }

  /* ---- clicks ---- */

  document.addEventListener('click', function (ev) {
    var t = ev.target && ev.target.closest ? ev.target : null;
    var b = t && t.closest('[data-dl-act], [data-dl-all], [data-dl-age], [data-dl-limit]');
    if (!b || !host) return;
    if (b.hasAttribute('data-dl-all')) return deleteAll();
    if (b.hasAttribute('data-dl-age')) return choose('age', Number(b.getAttribute('data-dl-age')));
    if (b.hasAttribute('data-dl-limit')) return choose('limit', Number(b.getAttribute('data-dl-limit')));
    var key = b.getAttribute('data-dl-key');
    var act = T.own(ACTIONS, b.getAttribute('data-dl-act'));
    if (act) act(key, T.own(saved().eps, key) || episodeOf(b));
  });

  // The episode a row, the episode page or the full player shows.
  function episodeOf(b) {
    var cur = T.player && T.player.current;
    var key = b.getAttribute('data-dl-key');
    if (cur && cur.kind === 'episode' && keyOf(cur) === key) return cur;
    var holder = b.closest('[data-list]');
    var list = holder ? T.ui.list(holder.getAttribute('data-list')) : null;
    return (list || []).filter(function (e) { return keyOf(e) === key; })[0] || null;
  }

  /* ---- start ---- */

  // What the host has, and the downloads cut off by closing the program go on.
  function boot() {
    host.listen(take);
    return host.call('list').then(function (list) {
      var eps = saved().eps;
      (Array.isArray(list) ? list : []).forEach(function (d) {
        if (!d || !safe(d.podcast) || !safe(d.episode)) return;
        var key = d.podcast + '/' + d.episode;
        if (!states[key]) states[key] = Object.assign({}, d, { live: d.state !== 'paused' });
      });
      Object.keys(eps).forEach(function (k) {
        var st = states[k];
        if (st && st.state === 'paused' && !st.live && !eps[k].userPaused) start(eps[k]);
      });
      Object.keys(states).forEach(redraw);
      redrawSegment();
      return cleanup();
    }, function () { /* the list comes with the next event */ });
  }

  api.offered = !!host;
  api.control = control;
  // A download asked for by the program itself, as for a podcast's new episodes.
  api.start = function (e) { return offeredFor(e) ? start(e).catch(function () {}) : Promise.resolve(); };
  api.segment = segment;
  api.settingsGroup = settingsGroup;
  // The downloaded file of an episode, played in place of its address.
  api.fileFor = function (e) {
    var st = e && states[keyOf(e)];
    return st && st.state === 'done' && typeof st.file === 'string' && /^file:\/\//.test(st.file) ? st.file : '';
  };
  api.ready = host ? boot() : Promise.resolve();
  T.downloads = api;
})();
