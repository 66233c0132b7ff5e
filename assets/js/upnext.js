/* Up Next and the played marks. Up Next is the user's own order of episodes to hear, kept in
   the store under its own key: an episode that ends leaves it and the next one starts, and
   previous and next step through it while an episode plays. The played marks are the
   store's positions, set by the user as well as by an episode that reaches its end. */
(function () {
  'use strict';
  var T = window.T = window.T || {};
  var doc = document;
  var html = T.html;
  var store = T.store;
  var KEYS = store.keys;
  var LIMIT = 500;

  /* ---------- The queue ---------- */

  function isEntry(x) {
    return T.isRecord(x) && x.kind === 'episode' && (typeof x.id === 'string' || typeof x.id === 'number') && typeof x.url === 'string';
  }

  // Ids compare as text: a row's data-eid and a feed's number name the same episode.
  function indexIn(list, id) {
    for (var i = 0; i < list.length; i++) if (String(list[i].id) === String(id)) return i;
    return -1;
  }

  function items() {
    var list = store.read(KEYS.upNext, []);
    return Array.isArray(list) ? list.filter(isEntry).slice(0, LIMIT) : [];
  }

  function without(list, id) {
    return list.filter(function (x) { return String(x.id) !== String(id); });
  }

  // Saves and tells the screens and the desktop's controls; false when storage refused it.
  function commit(list) {
    var kept = store.write(KEYS.upNext, list);
    store.announce('upnext');
    if (T.player && T.player.followChanged) T.player.followChanged();
    return kept;
  }

  function copy(ep) { return store.episodeCopy(ep, ep.dur || 0); }

  function currentEpisode() {
    var cur = T.player && T.player.current;
    return cur && cur.kind === 'episode' ? cur : null;
  }

  // At the end; an episode already queued keeps its place.
  function add(ep) {
    var list = items();
    if (indexIn(list, ep.id) >= 0) return 'kept';
    if (list.length >= LIMIT) return 'full';
    list.push(copy(ep));
    return commit(list) ? 'added' : 'unsaved';
  }

  // Right after the episode that plays when that one is queued, else first; a queued
  // episode moves there.
  function playNext(ep) {
    var list = without(items(), ep.id);
    if (list.length >= LIMIT) return 'full';
    var cur = currentEpisode();
    list.splice(cur ? indexIn(list, cur.id) + 1 : 0, 0, copy(ep));
    return commit(list) ? 'added' : 'unsaved';
  }

  function moveTo(id, to) {
    var list = items();
    var from = indexIn(list, id);
    if (from < 0 || to < 0 || to >= list.length || to === from) return false;
    list.splice(to, 0, list.splice(from, 1)[0]);
    commit(list);
    return true;
  }

  function move(id, delta) { return moveTo(id, indexIn(items(), id) + delta); }

  function remove(id) {
    var list = items();
    if (indexIn(list, id) < 0) return false;
    commit(without(list, id));
    return true;
  }

  function auto() { return store.read(KEYS.upNextAuto, true) !== false; }

  // An ended episode leaves the queue; what followed it (the first when it was not queued,
  // the top again after the last) starts when continuing is on.
  function ended(ep) {
    var list = items();
    var at = indexIn(list, ep.id);
    if (at >= 0) {
      list.splice(at, 1);
      commit(list);
    }
    if (!auto() || !list.length) return null;
    return list[at > 0 && at < list.length ? at : 0];
  }

  // What previous and next step through while an episode plays: the queue, with the
  // current episode first when it is not in it.
  function stepList(cur) {
    var list = items();
    if (!list.length) return null;
    return indexIn(list, cur.id) >= 0 ? list : [cur].concat(list);
  }

  if (T.player && T.player.follow) T.player.follow({ list: stepList, ended: ended });

  /* ---------- Played ---------- */

  function isPlayed(ep) {
    var p = store.pos(ep.id);
    return !!(p && p.done);
  }

  function hidePlayed() { return store.read(KEYS.hidePlayed, false) === true; }

  // The episodes a podcast page lists: without the played ones while they are hidden.
  function visible(eps) {
    return hidePlayed() ? eps.filter(function (e) { return !isPlayed(e); }) : eps;
  }

  /* ---------- Controls on episodes ---------- */

  function icon(name) { return T.icon(name); }

  // The row's one extra control: a sheet with the queue and played choices. The episode is
  // the row's (or the full player's), so the button carries no id of its own: the playing
  // marks go to the rows alone.
  function rowButton(e) {
    var label = T.t('upn.more', { t: e.title });
    return html`<button type="button" class="epmore" data-act="epmenu" aria-label="${label}" title="${label}">${
      icon('more')}</button>`;
  }

  function choices(e) {
    var queued = indexIn(items(), e.id) >= 0;
    return html`<button type="button" class="btn ghost" data-act="upnext">${icon('next')}<span>${T.t('upn.next')}</span></button>
      <button type="button" class="btn ghost" data-act="upadd">${icon(queued ? 'x' : 'plus')}<span>${
        T.t(queued ? 'upn.remove' : 'upn.add')}</span></button>
      <button type="button" class="btn ghost" data-act="played">${icon('check')}<span>${
        T.t(isPlayed(e) ? 'upn.unplayed' : 'upn.played')}</span></button>`;
  }

  // The episode page shows the choices in its actions.
  function pageButtons(e) { return html`<div class="dact upnact">${choices(e)}</div>`; }

  // The sheet names its episode the way a row does, so the dispatcher finds it.
  function menu(e) {
    T.ui.sheet(html`<div class="upnsheet" data-eid="${e.id}" data-list="${T.ui.reg([e])}"><h3>${e.title}</h3>
      <div class="opts">${choices(e)}</div></div>`);
  }

  function tell(result, key, e) {
    if (result === 'full') return T.ui.toast(T.t('upn.toast.full', { n: T.num(LIMIT) }));
    if (result === 'unsaved') return T.ui.toast(T.t('upn.toast.unsaved'));
    T.ui.toast(T.t(key, { t: e.title }));
  }

  var ACTS = {
    menu: menu,
    next: function (e) { tell(playNext(e), 'upn.toast.next', e); },
    add: function (e) {
      if (remove(e.id)) return tell('removed', 'upn.toast.remove', e);
      tell(add(e), 'upn.toast.add', e);
    },
    remove: removeFromRow,
    played: function (e) { store.setPlayed(e, !isPlayed(e)); },
    clear: function () { T.ui.confirm(T.t('upn.clear.q'), T.t('upn.clear'), function () { commit([]); }); },
    auto: function () { store.write(KEYS.upNextAuto, !auto()); },
    hide: function () { store.write(KEYS.hidePlayed, !hidePlayed()); store.announce('played'); }
  };

  // A choice in the sheet closes it before it acts, so the focus goes back where it was.
  function act(name, e) {
    var fn = T.own(ACTS, name);
    if (!fn) return;
    if (name !== 'menu' && doc.querySelector('#sheet')) T.ui.closeSheet();
    fn(e);
  }

  /* ---------- The queue on screen ---------- */

  function row(e, i, n) {
    var label = T.t('upn.pos', { n: i + 1, total: n, t: e.title });
    return html`<li class="qrow" data-eid="${e.id}" draggable="true" tabindex="0" aria-label="${label}">
      <button type="button" class="epplay" data-act="eplay" aria-label="${T.t('play') + ': ' + e.title}">
      ${T.icon('play', 'ic pl')}${T.icon('pause', 'ic pa')}${T.ui.eq()}</button>
      <a class="ept" href="#/episode/${T.enc(e.pid)}/${T.enc(e.id)}"><b>${e.title}</b><small>${e.pname}</small></a>
      <button type="button" class="qx" data-act="unqueue" aria-label="${T.t('upn.remove') + ': ' + e.title}">${icon('x')}</button></li>`;
  }

  // The queue as the library's segment and the full player show it.
  function panel() {
    var list = items();
    var title = T.t('upn.title');
    return html`<section class="sec upn" data-upnext><div class="sech"><h2>${title} <small>${list.length ? T.num(list.length) : ''}</small></h2>
      ${list.length > 0 && html`<button type="button" class="btn sm ghost" data-act="upclear">${icon('trash')}<span>${T.t('upn.clear')}</span></button>`}</div>
      ${list.length ? html`<p class="upnhint">${T.t('upn.hint')}</p><ol class="qlist" data-list="${T.ui.reg(list)}" aria-label="${title}">${
        list.map(function (e, i) { return row(e, i, list.length); })}</ol>` : T.ui.empty(T.t('upn.empty'), 'clock')}</section>`;
  }

  // After a move the screens are drawn anew; the focus goes back to the moved row, on the
  // control it was on.
  function refocus(pane, id, act) {
    var r = pane && pane.querySelector('.qrow[data-eid="' + CSS.escape(String(id)) + '"]');
    if (!r) return;
    var target = (act && r.querySelector('[data-act="' + act + '"]')) || r;
    target.focus({ preventScroll: false });
  }

  function paneOf(el) { return el.closest('#full') ? doc.querySelector('#full') : doc.querySelector('#view'); }

  // A row's remove button hands the focus to the row that takes its place.
  function removeFromRow(e) {
    var r = doc.activeElement && doc.activeElement.closest && doc.activeElement.closest('.qrow');
    var pane = r && paneOf(r);
    var at = indexIn(items(), e.id);
    if (!remove(e.id) || !pane) return;
    var left = items();
    if (left.length) refocus(pane, left[Math.min(at, left.length - 1)].id, 'unqueue');
  }

  function onKey(e) {
    if (!e.altKey || e.ctrlKey || e.metaKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
    var r = e.target && e.target.closest && e.target.closest('.qrow');
    if (!r) return;
    e.preventDefault();
    var id = r.getAttribute('data-eid');
    var act = e.target === r ? null : e.target.getAttribute('data-act');
    var pane = paneOf(r);
    if (move(id, e.key === 'ArrowUp' ? -1 : 1)) refocus(pane, id, act);
  }

  var dragged = null;

  function onDragStart(e) {
    var r = e.target.closest && e.target.closest('.qrow');
    if (!r) return;
    dragged = r.getAttribute('data-eid');
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', r.querySelector('b').textContent);
  }

  function onDragOver(e) {
    if (dragged !== null && e.target.closest && e.target.closest('.qrow')) e.preventDefault();
  }

  function onDrop(e) {
    var r = e.target.closest && e.target.closest('.qrow');
    if (dragged === null || !r) return;
    e.preventDefault();
    var id = dragged;
    dragged = null;
    var pane = paneOf(r);
    if (moveTo(id, indexIn(items(), r.getAttribute('data-eid')))) refocus(pane, id, null);
  }

  /* ---------- What the host kept while the window was closed ---------- */

  // The host played on alone: the positions and played marks it kept, the episodes that left
  // Up Next, the song titles heard and the item it played last go into the store. Gives
  // what plays now ({id, kind, item, state, serial, time, ...}), or null.
  function mergeHandover(kept) {
    if (!T.isRecord(kept)) return null;
    (Array.isArray(kept.positions) ? kept.positions : []).forEach(function (p) {
      if (!T.isRecord(p) || !isEntry(p.item) || String(p.item.id) !== String(p.id)) return;
      var d = Number(p.d);
      if (!(d > 0)) return;
      store.savePos(p.item, p.done === true ? d : Math.max(0, Number(p.t) || 0), d);
    });
    var gone = (Array.isArray(kept.upNextRemoved) ? kept.upNextRemoved : []).map(String);
    if (gone.length) {
      var list = items();
      var left = list.filter(function (x) { return gone.indexOf(String(x.id)) < 0; });
      if (left.length !== list.length) commit(left);
    }
    (Array.isArray(kept.heard) ? kept.heard : []).forEach(function (h) {
      if (T.isRecord(h) && typeof h.sid === 'string' && typeof h.title === 'string')
        store.addHeard({ id: h.sid, name: typeof h.sname === 'string' ? h.sname : '' }, h.title);
    });
    var playing = T.isRecord(kept.playing) && T.isRecord(kept.playing.item) ? kept.playing : null;
    var item = playing && store.readCopy(playing.item);
    if (item) store.last = item;
    return playing;
  }

  // Asked once at start; the answer is the host's to give only once.
  var handedOver = window.KAVO && window.KAVO.handover ? window.KAVO.handover().then(mergeHandover, function () { return null; })
    : Promise.resolve(null);

  doc.addEventListener('keydown', onKey);
  doc.addEventListener('dragstart', onDragStart);
  doc.addEventListener('dragover', onDragOver);
  doc.addEventListener('drop', onDrop);
  doc.addEventListener('dragend', function () { dragged = null; });

  T.upnext = {
    LIMIT: LIMIT,
    items: items,
    count: function () { return items().length; },
    add: add,
    playNext: playNext,
    move: move,
    moveTo: moveTo,
    remove: remove,
    clear: function () { commit([]); },
    ended: ended,
    get auto() { return auto(); },
    get hidePlayed() { return hidePlayed(); },
    isPlayed: isPlayed,
    visible: visible,
    act: act,
    rowButton: rowButton,
    pageButtons: pageButtons,
    panel: panel,
    mergeHandover: mergeHandover,
    // What the host played on with while the window was closed: resolves to it, or null.
    handedOver: handedOver
  };
})();
