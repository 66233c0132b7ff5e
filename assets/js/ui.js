/* The presentation kit every view builds from (icons, the list registry, card and row
   builders, blocks, navigation, toast, sheets, sharing), followed by the two players:
   the mini player bar and the full player sheet. Builders return markup built by T.html,
   which escapes every value; behaviour is bound through data-act attributes that the one
   document dispatcher in player.js executes. */
(function () {
  var T = window.T = window.T || {};
  var ui = T.ui = T.ui || {};
  var doc = document;

  function $(sel) { return doc.querySelector(sel); }
  var html = T.html;
  var enc = T.enc;

  /* ---------- Icons ---------- */

  // Line drawings share the stroke set on the svg; filled shapes switch it off themselves.
  var F = ' fill="currentColor" stroke="none"';
  var GLOBE = '<circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c-2.8 2.5-4 5.5-4 9s1.2 6.5 4 9M12 3c2.8 2.5 4 5.5 4 9s-1.2 6.5-4 9"/>';
  var HEART = 'M12 20.3s-7.4-4.5-9.2-9.2C1.5 7.6 3.7 4.5 7 4.5c2 0 3.6 1.1 5 3 1.4-1.9 3-3 5-3 3.3 0 5.5 3.1 4.2 6.6C19.4 15.8 12 20.3 12 20.3z';
  var SPEAKER = '<path d="M4 9.5v5h3.5l4.5 4V5.5l-4.5 4z"/>';
  function num(text) {
    return '<text x="12" y="15.4" text-anchor="middle" font-size="7.6" font-weight="800" font-family="Segoe UI, Arial, sans-serif"' +
      F + '>' + text + '</text>';
  }
  var ICONS = {
    radio: '<circle cx="12" cy="16" r="2"' + F + '/><path d="M8.46 12.46a5 5 0 0 1 7.08 0M5.64 9.64a9 9 0 0 1 12.72 0"/>',
    grid: '<rect x="4" y="4" width="7" height="7" rx="2"/><rect x="13" y="4" width="7" height="7" rx="2"/>' +
      '<rect x="4" y="13" width="7" height="7" rx="2"/><rect x="13" y="13" width="7" height="7" rx="2"/>',
    globe: GLOBE,
    web: GLOBE,
    search: '<circle cx="11" cy="11" r="6.5"/><path d="M16 16l4.5 4.5"/>',
    library: '<path d="M5 4v16M9.5 4v16"/><rect x="13.5" y="4" width="4" height="16" rx="1" transform="rotate(-15 15.5 12)"/>',
    gear: '<path d="M19.3 13.1L21.3 14.3L20.2 17L18 16.4L16.4 18L17 20.2L14.3 21.3L13.1 19.3L10.9 19.3L9.7 21.3L7 20.2L7.6 18' +
      'L6 16.4L3.8 17L2.7 14.3L4.7 13.1L4.7 10.9L2.7 9.7L3.8 7L6 7.6L7.6 6L7 3.8L9.7 2.7L10.9 4.7L13.1 4.7L14.3 2.7L17 3.8' +
      'L16.4 6L18 7.6L20.2 7L21.3 9.7L19.3 10.9Z"/><circle cx="12" cy="12" r="3"/>',
    play: '<path d="M8 5.6v12.8a1.1 1.1 0 0 0 1.7.93l10.2-6.4a1.1 1.1 0 0 0 0-1.86L9.7 4.67A1.1 1.1 0 0 0 8 5.6z"' + F + '/>',
    pause: '<rect x="6" y="5" width="4.2" height="14" rx="1.6"' + F + '/><rect x="13.8" y="5" width="4.2" height="14" rx="1.6"' + F + '/>',
    prev: '<rect x="5" y="5" width="2.6" height="14" rx="1.3"' + F + '/>' +
      '<path d="M19 6.3v11.4a1 1 0 0 1-1.56.83L9.3 12.83a1 1 0 0 1 0-1.66l8.14-5.7A1 1 0 0 1 19 6.3z"' + F + '/>',
    next: '<rect x="16.4" y="5" width="2.6" height="14" rx="1.3"' + F + '/>' +
      '<path d="M5 6.3v11.4a1 1 0 0 0 1.56.83l8.14-5.7a1 1 0 0 0 0-1.66L6.56 5.47A1 1 0 0 0 5 6.3z"' + F + '/>',
    heart: '<path d="' + HEART + '"/>',
    heartf: '<path d="' + HEART + '"' + F + '/>',
    share: '<path d="M12 3v12M7.5 7.5L12 3l4.5 4.5M5 12v7a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2v-7"/>',
    moon: '<path d="M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z"/>',
    info: '<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5"/><circle cx="12" cy="7.6" r="1.2"' + F + '/>',
    back: '<path d="M15 5l-7 7 7 7"/>',
    chev: '<path d="M9 5l7 7-7 7"/>',
    down: '<path d="M5 9l7 7 7-7"/>',
    x: '<path d="M6 6l12 12M18 6L6 18"/>',
    dice: '<rect x="3.5" y="3.5" width="17" height="17" rx="4"/><circle cx="8.3" cy="8.3" r="1.4"' + F + '/>' +
      '<circle cx="15.7" cy="8.3" r="1.4"' + F + '/><circle cx="12" cy="12" r="1.4"' + F + '/>' +
      '<circle cx="8.3" cy="15.7" r="1.4"' + F + '/><circle cx="15.7" cy="15.7" r="1.4"' + F + '/>',
    pin: '<path d="M12 21s-6.5-6.1-6.5-11.5a6.5 6.5 0 0 1 13 0C18.5 14.9 12 21 12 21z"/><circle cx="12" cy="9.5" r="2.5"/>',
    music: '<path d="M9 18V5.5L20 3v12.5"/><circle cx="6.5" cy="18" r="2.5"/><circle cx="17.5" cy="15.5" r="2.5"/>',
    mic: '<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21"/>',
    ball: '<circle cx="12" cy="12" r="9"/><path d="M12 8.2l3.6 2.6-1.4 4.2H9.8l-1.4-4.2zM12 8.2V3M15.6 10.8l4.9-1.6' +
      'M14.2 15l3 4.2M9.8 15l-3 4.2M8.4 10.8l-4.9-1.6"/>',
    lang: '<path d="M3 5.5h8M7 3.5v2M9.5 5.5c-.8 3.8-3 6.8-6 8.5M5.5 9c1 2 2.6 3.5 4.5 4.4M12.5 21l4-10 4 10M14 17.5h5"/>',
    trophy: '<path d="M7 4h10v5a5 5 0 0 1-10 0zM7 6H4v1.5A3.5 3.5 0 0 0 7.5 11M17 6h3v1.5a3.5 3.5 0 0 1-3.5 3.5M12 14v4M8 21h8M9.5 18h5"/>',
    vol: SPEAKER + '<path d="M15.5 9a4 4 0 0 1 0 6M18.3 6.2a8 8 0 0 1 0 11.6"/>',
    vol0: SPEAKER,
    spinner: '<path d="M12 3a9 9 0 1 0 9 9"/>',
    trash: '<path d="M4 7h16M9 7V4.5h6V7M6 7l1 13h10l1-13M10 11v5M14 11v5"/>',
    more: '<circle cx="5" cy="12" r="1.8"' + F + '/><circle cx="12" cy="12" r="1.8"' + F + '/><circle cx="19" cy="12" r="1.8"' + F + '/>',
    wave: '<path d="M2 12h4l2.5-6 5 12 2.5-6H22"/>',
    clock: '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>',
    flame: '<path d="M12 21c-4 0-6.5-2.7-6.5-6.3 0-3.7 3-5.6 3.8-9.2 2.2 1.4 3.2 3.3 3.2 5.1 1-.6 1.7-1.6 2-2.9 2.3 1.8 3.9 4.3 3.9 7' +
      'C18.4 18.3 16 21 12 21z"/>',
    alert: '<path d="M10.3 4.1L2.6 17.5a2 2 0 0 0 1.7 3h15.4a2 2 0 0 0 1.7-3L13.7 4.1a2 2 0 0 0-3.4 0zM12 9v4.5"/>' +
      '<circle cx="12" cy="17" r="1.2"' + F + '/>',
    home: '<path d="M4 10.5L12 4l8 6.5V20a1 1 0 0 1-1 1h-4.5v-6h-5v6H5a1 1 0 0 1-1-1z"/>',
    back15: '<path d="M12.6 1.9l-2.1 2.2 2.1 2.2M10.5 4.1A8.5 8.5 0 1 1 4.6 8.3"/>' + num('15'),
    fwd30: '<path d="M11.4 1.9l2.1 2.2-2.1 2.2M13.5 4.1A8.5 8.5 0 1 0 19.4 8.3"/>' + num('30'),
    pod: '<rect x="9" y="2.5" width="6" height="10" rx="3"/><path d="M6 10a6 6 0 0 0 12 0M12 16v5M8 21h8"/>',
    check: '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
    plus: '<path d="M12 5v14M5 12h14"/>',
    edit: '<path d="M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4"/>',
    sort: '<path d="M8 20V4M4.5 7.5L8 4l3.5 3.5M16 4v16M12.5 16.5L16 20l3.5-3.5"/>',
    speed: '<path d="M4.2 17.5a9 9 0 1 1 15.6 0M12 14l4-5"/><circle cx="12" cy="14" r="1.6"' + F + '/>',
    ext: '<path d="M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5"/>'
  };

  var SVG = html` viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"`;

  T.icon = function (name, cls) {
    return html`<svg class="${cls || 'ic'}"${SVG}>${T.raw(T.own(ICONS, name))}</svg>`;
  };
  var icon = T.icon;

  T.KAVO_LOGO = function () { return T.raw(window.KAVO.logoHTML('')); };

  // The equaliser: one element whose backgrounds are the bars (see the style sheet).
  ui.eq = function (cls) {
    return html`<span class="eq${cls ? ' ' + cls : ''}" aria-hidden="true"></span>`;
  };
  T.EQ = ui.eq();

  /* ---------- List registry ---------- */

  // One counter numbers registry keys and generated element ids alike, and never resets,
  // so ids stay unique for the whole run even though the map is emptied on every route.
  var lists = {};
  var counter = 0;
  function nextId() { counter += 1; return counter; }

  ui.reg = function (arr) {
    var key = 'l' + nextId();
    lists[key] = arr;
    return key;
  };
  ui.list = function (key) {
    return T.own(lists, key) || [];
  };
  ui.resetLists = function () { lists = {}; };

  ui.curTab = null;

  /* ---------- Latest answer wins ---------- */

  // A counter for answers that may arrive out of order: every new ask (or a reset that
  // drops the asks still running) takes the next number, and an answer counts only while
  // its number is still the latest.
  ui.latest = function () {
    var n = 0;
    return {
      next: function () { n += 1; return n; },
      now: function () { return n; },
      is: function (k) { return k === n; }
    };
  };

  /* ---------- Station builders ---------- */

  function isCurrent(id) { return !!(T.player && T.player.isCurrent && T.player.isCurrent(id)); }
  function isActive(id) { return !!(T.player && T.player.isActive && T.player.isActive(id)); }
  function stationHref(s) { return '#/station/' + enc(s.id); }
  function episodeHref(e) { return '#/episode/' + enc(e.pid) + '/' + enc(e.id); }
  function country(s) { return T.countryName(s.cc || '', s.country || ''); }
  function rank(cls, n) { return n ? html`<span class="${cls}${n <= 3 ? ' t3' : ''}">${n}</span>` : ''; }
  function classAttr(c) { return c && html` class="${c}"`; }
  function playLabel(name) { return T.t('play') + ': ' + (name == null ? '' : name); }
  function joinDot(parts) { return parts.filter(function (p) { return p; }).join(' · '); }

  ui.card = function (s, opts) {
    opts = opts || {};
    var sub = opts.sub || T.tagsLine(s, 2) || country(s);
    return html`<div class="card${isCurrent(s.id) ? ' is-playing' : ''}" data-sid="${s.id}">${rank('num', opts.rank)}
      <button type="button" class="pbtn" data-act="play" aria-label="${playLabel(s.name)}">${T.art(s)}</button>
      <a class="meta" href="${stationHref(s)}"><b>${s.name}</b><small>${sub}</small></a></div>`;
  };

  ui.li = function (s, opts) {
    opts = opts || {};
    var sub = opts.sub || joinDot([s.cc ? country(s) + ' ' + T.flag(s.cc) : country(s), T.tagsLine(s, 2)]);
    var br = s.bitrate > 0 && opts.bitrate !== false && html`<span class="br">${T.t('kbps', { n: s.bitrate })}</span>`;
    var remove = opts.remove && html`<button type="button" class="more" data-act="unfav" aria-label="${T.t('lib.remove')}">${icon('x')}</button>`;
    return html`<div class="li${isCurrent(s.id) ? ' is-playing' : ''}" data-sid="${s.id}">
      <button type="button" class="main" data-act="play" aria-label="${playLabel(s.name)}">${rank('rk', opts.rank)}${T.art(s, 'sm')}
      <span class="tx"><b>${s.name}</b><small>${sub}</small></span>${ui.eq('side-eq')}${br}</button>${remove}
      <a class="more" href="${stationHref(s)}" aria-label="${T.t('info') + ': ' + s.name}">${icon('info')}</a></div>`;
  };

  // How many cards the narrowest column of the wide layout (where the arrows show) always
  // shows whole; a row of no more has nothing to scroll to.
  var ROW_FITS = { card: 3, episode: 2 };

  // The section frame shared by station, podcast and episode rows.
  function section(headId, title, opts, scroller, arrows) {
    var arr = arrows && html`<span class="arr">
      <button type="button" class="iconbtn" data-scroll="-1" aria-label="${T.t('back')}">${icon('back')}</button>
      <button type="button" class="iconbtn" data-scroll="1" aria-label="${T.t('more')}">${icon('chev')}</button></span>`;
    return html`<section class="sec" aria-labelledby="${headId}"><div class="sech">
      <h2 id="${headId}">${title}${opts.sub && html` <small>${opts.sub}</small>`}</h2>
      ${opts.other && html`<a class="all" href="${opts.other.href}">${opts.other.label}</a>`}
      ${opts.all && html`<a class="all" href="${opts.all}">${T.t('all')}</a>`}${arr}</div>${scroller}</section>`;
  }

  function cards(arr, opts, max) {
    return arr.slice(0, max).map(function (s, i) {
      return ui.card(s, { rank: opts.ranked ? i + 1 : 0 });
    });
  }

  ui.row = function (title, arr, opts) {
    if (!arr || !arr.length) return '';
    opts = opts || {};
    var key = ui.reg(arr);
    var shown = Math.min(arr.length, opts.max || 30);
    return section('r' + key, title, opts,
      html`<div class="scroller" data-list="${key}">${cards(arr, opts, shown)}</div>`, shown > ROW_FITS.card);
  };

  ui.gridOf = function (arr, opts) {
    arr = arr || [];
    opts = opts || {};
    return html`<div class="grid" data-list="${ui.reg(arr)}">${cards(arr, opts, arr.length)}</div>`;
  };

  ui.listOf = function (arr, opts) {
    arr = arr || [];
    opts = opts || {};
    return html`<div class="list" data-list="${ui.reg(arr)}">${arr.map(function (s, i) {
      return ui.li(s, { rank: opts.ranked ? i + 1 : 0, remove: opts.remove });
    })}</div>`;
  };

  /* ---------- Podcast builders ---------- */

  function podHref(p) { return '#/podcast/' + enc(p.id); }
  function following(p) { return !!(T.store && T.store.isFollowing(p.id)); }

  ui.podCard = function (p, opts) {
    opts = opts || {};
    var sub = p.artist || p.genre;
    return html`<a class="card podc" href="${podHref(p)}">${rank('num', opts.rank)}
      <span class="pbtn">${T.podArt(p)}${following(p) && html`<span class="pfav">${icon('heartf')}</span>`}${
      opts.fresh > 0 && html`<span class="pnew">${T.t('pod.newN', { n: T.num(opts.fresh) })}</span>`}</span>
      <span class="meta"><b>${p.name}</b>${sub && html`<small>${sub}</small>`}</span></a>`;
  };

  ui.podRow = function (title, arr, opts) {
    if (!arr || !arr.length) return '';
    opts = opts || {};
    var shown = arr.slice(0, opts.max || 30);
    return section('pr' + nextId(), title, opts, html`<div class="scroller">${shown.map(function (p, i) {
      return ui.podCard(p, { rank: opts.ranked ? i + 1 : 0 });
    })}</div>`, shown.length > ROW_FITS.card);
  };

  // opts.fresh(id): the number of new episodes to show on a podcast's card.
  ui.podGrid = function (arr, opts) {
    var fresh = (opts && opts.fresh) || function () { return 0; };
    return html`<div class="grid">${(arr || []).map(function (p) { return ui.podCard(p, { fresh: fresh(p.id) }); })}</div>`;
  };

  ui.podList = function (arr, opts) {
    opts = opts || {};
    return html`<div class="list plist">${(arr || []).map(function (p, i) {
      return html`<a class="li pli" href="${podHref(p)}"><span class="main">${rank('rk', opts.ranked ? i + 1 : 0)}${T.podArt(p, 'sm')}
        <span class="tx"><b>${p.name}</b><small>${joinDot([p.artist, p.genre])}</small></span>
        ${following(p) && html`<span class="fol" title="${T.t('pod.following')}">${icon('heartf')}</span>`}${icon('chev', 'ic chev')}</span></a>`;
    })}</div>`;
  };

  /* ---------- Episode builders ---------- */

  ui.epProg = function (e) {
    var ps = T.store.pos(e.id);
    var d = (ps && ps.d) || e.dur || 0;
    if (ps && ps.done) return { done: true, pct: 100, left: 0 };
    if (ps && ps.t > 5 && d) return { done: false, pct: Math.min(100, ps.t / d * 100), left: d - ps.t };
    return { done: false, pct: 0, left: d };
  };

  ui.leftText = function (sec) { return T.t('pod.left', { t: T.dur(sec) }); };

  // Partly heard: the time left, which ui.tick keeps counting while the episode plays.
  function isPartly(pr) { return pr.pct > 0 && !pr.done; }

  function epState(e, pr) {
    return pr.done ? T.t('pod.played') : isPartly(pr) ? ui.leftText(pr.left) : T.dur(e.dur);
  }

  function epMeta(e, pr) { return joinDot([T.date(e.date), epState(e, pr)]); }

  // The date line is set in capitals; a duration keeps its own case ("3 u 29 min").
  function epDateLine(e, pr) {
    var date = T.date(e.date);
    var state = epState(e, pr);
    return html`${date}${date && state && ' · '}${state && html`<span class="epst"${isPartly(pr) && html` data-left`}>${state}</span>`}`;
  }

  // Render-time marks, the same ones syncPlaying keeps current afterwards.
  function epMarks(e) {
    return (isCurrent(e.id) ? ' is-playing' : '') + (isActive(e.id) ? ' is-active' : '');
  }

  function progressBar(cls, pct) { return html`<span class="${cls}"><i style="width:${pct.toFixed(1)}%"></i></span>`; }

  function newDot(e) {
    return T.newEps && T.newEps.isNew(e) ? html`<span class="epnew" role="img" aria-label="${T.t('pod.newDot')}"></span>` : '';
  }

  ui.epLi = function (e) {
    var pr = ui.epProg(e);
    var bar = pr.done ? html`<span class="epdone" title="${T.t('pod.played')}">${icon('check')}</span>` :
      pr.pct > 0 && progressBar('epbar', pr.pct);
    return html`<div class="ep${pr.done ? ' done' : ''}${epMarks(e)}" data-eid="${e.id}">
      <a class="ept" href="${episodeHref(e)}"><small class="epd">${newDot(e)}${epDateLine(e, pr)}</small>
      <b>${e.title}</b>${e.short && html`<span class="eps">${e.short}</span>`}</a>
      <div class="epb"><button type="button" class="epplay" data-act="eplay" aria-label="${playLabel(e.title)}">
      ${icon('play', 'ic pl')}${icon('pause', 'ic pa')}${ui.eq()}</button>${bar}${ui.dlControl(e)}${T.upnext && T.upnext.rowButton(e)}</div></div>`;
  };

  // An episode's download control, where the window's host downloads (assets/js/downloads.js).
  ui.dlControl = function (e) { return T.downloads ? T.downloads.control(e) : ''; };

  // The rows of the first `shown` episodes (all when absent); the list plays as a whole.
  ui.epList = function (arr, shown) {
    arr = arr || [];
    return html`<div class="eplist" data-list="${ui.reg(arr)}">${arr.slice(0, shown || arr.length).map(ui.epLi)}</div>`;
  };

  ui.epCard = function (e) {
    var pr = ui.epProg(e);
    return html`<div class="card epc${epMarks(e)}" data-eid="${e.id}">
      <button type="button" class="pbtn" data-act="eplay" aria-label="${playLabel(e.title)}">
      ${T.podArt({ name: e.pname, art: e.art })}${pr.pct > 0 && !pr.done && progressBar('cbar', pr.pct)}</button>
      <a class="meta" href="${episodeHref(e)}"><b>${e.title}</b><small>${joinDot([e.pname, epMeta(e, pr)])}</small></a></div>`;
  };

  ui.epRow = function (title, arr, opts) {
    if (!arr || !arr.length) return '';
    opts = opts || {};
    var key = ui.reg(arr);
    return section('er' + key, title, { all: opts.all }, html`<div class="scroller eprow" data-list="${key}">${
      arr.slice(0, 30).map(ui.epCard)}</div>`, arr.length > ROW_FITS.episode);
  };

  /* ---------- Placeholders and blocks ---------- */

  function repeat(n, markup) { return new Array(n).fill(markup); }

  function skCards(n, style) {
    return repeat(n, html`<div class="skcard"${style}><div class="sk"></div><div class="sk l"></div><div class="sk l2"></div></div>`);
  }

  ui.skRow = function (n) {
    return html`<section class="sec" aria-hidden="true"><div class="sech"><div class="sk" style="width:180px;height:20px;border-radius:6px"></div></div>
      <div class="scroller">${skCards(n || 6, '')}</div></section>`;
  };
  ui.skGrid = function (n) {
    return html`<div class="grid" aria-hidden="true">${skCards(n || 12, html` style="width:auto"`)}</div>`;
  };
  ui.skList = function (n) {
    return html`${repeat(n || 8, html`<div class="sk skli" aria-hidden="true"></div>`)}`;
  };

  // The only builder with a listener: the caller inserts the markup first, so the button
  // is bound on the next turn of the event loop.
  ui.error = function (retryFn) {
    var id = 'retry' + nextId();
    setTimeout(function () {
      var b = doc.getElementById(id);
      if (b && retryFn) b.addEventListener('click', function () { retryFn(); });
    }, 0);
    return html`<div class="msg" role="alert">${icon('alert')}<b>${T.t('err.load')}</b><p>${T.t('err.load.p')}</p>
      <button type="button" class="btn" id="${id}">${T.t('retry')}</button></div>`;
  };

  ui.empty = function (text, ic) {
    return html`<div class="msg">${icon(ic || 'radio')}<p>${text}</p></div>`;
  };

  // title: text. opts.right: markup for the bar's right end, built or as HTML text of our
  // own; whoever made it escaped the outside text in it.
  ui.head = function (title, opts) {
    opts = opts || {};
    return html`<header class="top">
      ${!opts.noBack && html`<button type="button" class="iconbtn" data-act="back" aria-label="${T.t('back')}">${icon('back')}</button>`}
      <h1>${title}</h1><span class="sp"></span>${T.raw(opts.right)}</header>`;
  };

  ui.ccBtn = function () {
    var c = T.store.country;
    if (!c) return '';
    return html`<a class="ccbtn" href="#/country" aria-label="${T.t('set.country') + ': ' + T.countryName(c.cc, c.name)}">
      <span class="fl">${T.flag(c.cc)}</span>${c.cc}</a>`;
  };

  ui.gearBtn = function () {
    return html`<a class="iconbtn mob" href="#/settings" aria-label="${T.t('tab.settings')}">${icon('gear')}</a>`;
  };

  /* ---------- Navigation ---------- */

  var TABS = [['discover', 'radio'], ['browse', 'grid'], ['map', 'globe'], ['search', 'search'], ['library', 'library']];

  function tabLink(name, ic) {
    return html`<a href="#/${name}" data-tab="${name}">${icon(ic)}<span>${T.t('tab.' + name)}</span></a>`;
  }

  function setHTML(sel, markup) {
    var el = $(sel);
    if (el) el.innerHTML = String(markup);
  }

  ui.renderNav = function () {
    var links = TABS.map(function (t) { return tabLink(t[0], t[1]); });
    var c = T.store.country;
    setHTML('#tabs', html`${links}`);
    setHTML('#side-nav', html`${links}<div class="div"></div>${tabLink('settings', 'gear')}`);
    setHTML('#side-logo', T.KAVO_LOGO());
    setHTML('#side-foot', html`${c && html`<a class="ccbtn" href="#/country"><span class="fl">${T.flag(c.cc)}</span>
      <span class="n">${T.countryName(c.cc, c.name)}</span></a>`}
      <a class="site" href="${window.KAVO.domain + '/'}">${icon('home')}<span>${T.t('home')}</span></a>`);
    doc.querySelectorAll('aside.side, #tabs').forEach(function (el) { el.setAttribute('aria-label', T.t('nav.label')); });
    ui.markNav(ui.curTab);
  };

  ui.markNav = function (tab) {
    ui.curTab = tab;
    doc.querySelectorAll('[data-tab]').forEach(function (a) {
      if (tab && a.getAttribute('data-tab') === tab) a.setAttribute('aria-current', 'page');
      else a.removeAttribute('aria-current');
    });
  };

  /* ---------- Toast ---------- */

  var toastTimer = null;
  // action: { label, run } adds one button to the message (an Undo), kept up longer.
  ui.toast = function (msg, action) {
    var el = $('#toast');
    if (!el) return;
    el.textContent = msg;
    el.classList.toggle('act', !!action);
    if (action) {
      var b = doc.createElement('button');
      b.type = 'button';
      b.textContent = action.label;
      b.addEventListener('click', function () {
        el.classList.remove('show');
        action.run();
      }, { once: true });
      el.appendChild(b);
    }
    el.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function () { el.classList.remove('show'); }, action ? 6000 : 2400);
  };

  /* ---------- Focus in modal layers ---------- */

  // The players are redrawn whole, so a control is found again by its action and its place
  // among the controls with the same action.
  function controlKey(el) {
    var root = el && el.closest && el.closest('#mini, #full');
    var act = root && el.getAttribute('data-act');
    if (!act) return null;
    return { root: root.id, act: act, i: Array.prototype.indexOf.call(root.querySelectorAll('[data-act="' + act + '"]'), el) };
  }

  // A control that the redraw dropped (a retry button once the error is gone) hands focus to
  // the play/pause button of the same player.
  function findControl(key) {
    var root = key && doc.getElementById(key.root);
    if (!root) return null;
    return root.querySelectorAll('[data-act="' + key.act + '"]')[key.i] || root.querySelector('[data-act="toggle"]');
  }

  function redrawKeepingFocus(el, draw) {
    var key = el.contains(doc.activeElement) ? controlKey(doc.activeElement) : null;
    draw();
    var back = key && !el.contains(doc.activeElement) && findControl(key);
    if (back) back.focus({ preventScroll: true });
  }

  function tabStops(box) {
    return Array.prototype.filter.call(box.querySelectorAll('a[href], button, input, select, textarea, [tabindex]'), function (el) {
      return !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
    });
  }

  // Tab and Shift+Tab wrap around inside the top modal layer, the sheet over the full player.
  ui.trapTab = function (ev) {
    var box = $('#sheet') || (ui.isFullOpen() ? $('#full') : null);
    var stops = box ? tabStops(box) : [];
    if (!stops.length) return;
    var first = stops[0];
    var last = stops[stops.length - 1];
    var at = doc.activeElement;
    var to = !box.contains(at) ? first : ev.shiftKey && at === first ? last : !ev.shiftKey && at === last ? first : null;
    if (!to) return;
    ev.preventDefault();
    to.focus();
  };

  /* ---------- Focus on the page ---------- */

  var FOCUS_GAP = 16;  // px kept between a focused control and a bar

  // The top of the bars that lie over the foot of the page: the mini player and, in narrow
  // windows, the tab bar.
  function pageFloor() {
    var floor = window.innerHeight;
    doc.querySelectorAll('#mini, .tabs').forEach(function (bar) {
      var r = bar.getBoundingClientRect();
      if (r.height && r.top < floor) floor = r.top;
    });
    return floor;
  }

  // The browser scrolls a focused control into the window, not clear of the bars over it.
  // Only keyboard focus moves the page: under a pointer it would slide the control away
  // between the press and the release, and the click would be lost.
  doc.addEventListener('focusin', function (e) {
    var el = e.target;
    if (el.id === 'view' || !el.closest || !el.closest('#view') || !el.matches(':focus-visible')) return;
    var r = el.getBoundingClientRect();
    var floor = pageFloor() - FOCUS_GAP;
    if (r.height > floor - FOCUS_GAP) return;
    if (r.bottom > floor) window.scrollBy(0, r.bottom - floor);
    else if (r.top < FOCUS_GAP) window.scrollBy(0, r.top - FOCUS_GAP);
  });

  /* ---------- Sheets ---------- */

  var sheetReturn = null;
  var sheetReturnKey = null;

  // markup: the box's content, built or as HTML text of our own (outside text escaped in it).
  ui.sheet = function (markup, onMount) {
    ui.closeSheet();
    sheetReturn = doc.activeElement;
    sheetReturnKey = controlKey(sheetReturn);
    var el = doc.createElement('div');
    el.id = 'sheet';
    el.setAttribute('role', 'dialog');
    el.setAttribute('aria-modal', 'true');
    el.innerHTML = String(html`<div class="box">${T.raw(markup)}</div>`);
    el.addEventListener('click', function (ev) { if (ev.target === el) ui.closeSheet(); });
    doc.body.appendChild(el);
    if (onMount) onMount(el);
    var first = el.querySelector('button');
    if (first) first.focus();
    return el;
  };

  ui.closeSheet = function () {
    var el = $('#sheet');
    if (!el) return;
    el.remove();
    // A choice may have redrawn the player the sheet was opened from.
    var back = sheetReturn && doc.contains(sheetReturn) ? sheetReturn : findControl(sheetReturnKey);
    sheetReturn = null;
    sheetReturnKey = null;
    if (back && back.focus) back.focus();
  };

  // Calls fn with the nearest element of the sheet that carries attr, for clicks inside the box.
  function onChoice(sheet, attr, fn) {
    sheet.addEventListener('click', function (ev) {
      var b = ev.target.closest && ev.target.closest('[' + attr + ']');
      if (b && sheet.contains(b)) fn(b);
    });
  }

  ui.confirm = function (question, okLabel, fn) {
    ui.sheet(html`<h3>${question}</h3><div class="row2">
      <button type="button" class="btn ghost" data-x>${T.t('close')}</button>
      <button type="button" class="btn" data-ok>${okLabel}</button></div>`, function (sheet) {
      onChoice(sheet, 'data-x', function () { ui.closeSheet(); });
      onChoice(sheet, 'data-ok', function () { ui.closeSheet(); if (fn) fn(); });
    });
  };

  function sleepMinutes() {
    var end = T.player.sleepEnd;
    return end ? Math.max(1, Math.ceil((end - Date.now()) / 60000)) : 0;
  }

  function option(attr, value, label, pressed, cls) {
    return html`<button type="button"${classAttr(cls)} ${T.raw(attr)}="${value}" aria-pressed="${pressed ? 'true' : 'false'}">${label}</button>`;
  }

  ui.sleepSheet = function () {
    var p = T.player;
    var left = sleepMinutes();
    var line = left ? T.t('sleep.left', { t: left + ' min' }) : p.sleepEoe ? T.t('sleep.eoe') : '';
    var opts = [0, 15, 30, 45, 60, 90].map(function (m) {
      return option('data-m', m, m ? T.t('sleep.min', { n: m }) : T.t('sleep.off'), !m && !p.sleepEnd && !p.sleepEoe);
    });
    var eoe = p.isEpisode && option('data-m', 'eoe', T.t('sleep.eoe'), !!p.sleepEoe, 'wide');
    ui.sheet(html`<h3>${T.t('player.sleep')}</h3>${line && html`<p>${line}</p>`}<div class="opts">${opts}${eoe}</div>`,
      function (sheet) {
        onChoice(sheet, 'data-m', function (b) {
          var v = b.getAttribute('data-m');
          var choice = v === 'eoe' ? 'eoe' : Number(v);
          T.player.setSleep(choice);
          ui.closeSheet();
          ui.toast(choice === 'eoe' ? T.t('sleep.eoe.set') : choice ? T.t('sleep.set', { n: choice }) : T.t('sleep.cleared'));
        });
      });
  };

  ui.rateLabel = function (r) {
    var text = String(Number(r));
    return (T.store.lang === 'nl' ? text.replace('.', ',') : text) + '×';
  };

  ui.speedSheet = function () {
    var opts = T.store.rates.map(function (r) {
      return option('data-r', r, ui.rateLabel(r), r === T.player.rate);
    });
    ui.sheet(html`<h3>${T.t('pod.speed')}</h3><div class="opts">${opts}</div>`, function (sheet) {
      onChoice(sheet, 'data-r', function (b) {
        T.player.setRate(Number(b.getAttribute('data-r')));
        ui.closeSheet();
      });
    });
  };

  /* ---------- Combo box ---------- */

  // A text field with a list of suggestions under it, in the combo box pattern for
  // assistive technology. o: {id, list (the list's id), cls (the box's class), label,
  // placeholder, clear (the clear button's label)}.
  var TYPING = html` autocomplete="off" autocorrect="off" autocapitalize="off" spellcheck="false" enterkeyhint="search"`;

  ui.comboMarkup = function (o) {
    return html`<div class="${o.cls}" role="search">${icon('search')}
      <input id="${o.id}" type="text" role="combobox" aria-autocomplete="list" aria-controls="${o.list}" aria-haspopup="listbox" aria-expanded="false"${
        TYPING} placeholder="${o.placeholder}" aria-label="${o.label}">
      <button type="button" class="clr" hidden aria-label="${o.clear}">${icon('x')}</button>
      <div id="${o.list}" class="${o.list}" role="listbox" aria-label="${o.placeholder}" hidden></div></div>`;
  };

  // Binds the combo box markup inside root. The owner decides what the suggestions are:
  // on: {input(q), enter(q), choose(item), reset(), focus(), option(item, group) ->
  // {cls, html (built by T.html)}, opened(open)}. Enter on an active option chooses it without asking.
  ui.combo = function (root, on) {
    var field = root.querySelector('[role="combobox"]');
    var box = root.querySelector('[role="listbox"]');
    var clear = root.querySelector('.clr');
    var items = [];
    var active = -1;

    function isOpen() { return !box.hidden; }

    function setActive(i) {
      active = i;
      box.querySelectorAll('[role="option"]').forEach(function (o, j) {
        o.classList.toggle('on', j === i);
        o.setAttribute('aria-selected', String(j === i));
      });
      var el = i >= 0 ? box.querySelector('[data-i="' + i + '"]') : null;
      if (el) {
        field.setAttribute('aria-activedescendant', el.id);
        el.scrollIntoView({ block: 'nearest' });
      } else {
        field.removeAttribute('aria-activedescendant');
      }
    }

    function open() {
      box.hidden = false;
      field.setAttribute('aria-expanded', 'true');
      on.opened(true);
    }

    function close() {
      box.hidden = true;
      field.setAttribute('aria-expanded', 'false');
      on.opened(false);
      setActive(-1);
    }

    function empty() {
      items = [];
      box.innerHTML = '';
      close();
    }

    function optionMarkup(it, group) {
      var i = items.length;
      var o = on.option(it, group);
      items.push(it);
      return html`<div role="option" id="${box.id}-${i}" data-i="${i}" class="${o.cls}" aria-selected="false">${o.html}</div>`;
    }

    // groups: [{title, items, busy (the text while more are coming)}], in order; none: the
    // line shown when no group has anything, or ''. Opens only while the field has the focus.
    function show(groups, none) {
      items = [];
      var shown = groups.filter(function (g) { return g.items.length || g.busy; }).map(function (g) {
        return html`<div role="presentation" class="gh">${g.title}</div>${g.items.map(function (it) { return optionMarkup(it, g); })}
          ${g.busy && html`<div class="busy">${icon('spinner', 'ic spin')}<span>${g.busy}</span></div>`}`;
      });
      var markup = shown.length ? html`${shown}` : none ? html`<div class="none">${none}</div>` : '';
      box.innerHTML = String(markup);
      setActive(-1);
      if (markup && doc.activeElement === field) open();
      else close();
    }

    function setValue(v) {
      field.value = v;
      clear.hidden = !v;
    }

    function onKey(e) {
      var k = e.key;
      var n = items.length;
      if (k === 'ArrowDown' || k === 'ArrowUp') {
        if (!n) return;
        e.preventDefault();
        var down = k === 'ArrowDown';
        if (!isOpen()) {
          open();
          setActive(down ? 0 : n - 1);
        } else {
          setActive(active < 0 ? (down ? 0 : n - 1) : (active + (down ? 1 : n - 1)) % n);
        }
      } else if (k === 'Enter') {
        e.preventDefault();
        if (isOpen() && active >= 0) on.choose(items[active]);
        else on.enter(field.value.trim());
      } else if (k === 'Escape') {
        // Escape stays in the field, so it does not also close a sheet or the full player.
        e.stopPropagation();
        if (field.value || isOpen()) on.reset();
        else field.blur();
      } else if ((k === 'Home' || k === 'End') && isOpen() && active >= 0 && n) {
        e.preventDefault();
        setActive(k === 'Home' ? 0 : n - 1);
      }
    }

    function optionOf(e) {
      var o = e.target.closest && e.target.closest('[role="option"]');
      return o ? Number(o.getAttribute('data-i')) : -1;
    }

    field.addEventListener('input', function () {
      clear.hidden = !field.value;
      on.input(field.value.trim());
    });
    field.addEventListener('keydown', onKey);
    field.addEventListener('focus', function () { on.focus(); });
    field.addEventListener('blur', function () {
      setTimeout(function () { if (doc.activeElement !== field) close(); }, 0);
    });
    // The field keeps the focus while the pointer is on the list, so the click arrives.
    box.addEventListener('mousedown', function (e) { e.preventDefault(); });
    box.addEventListener('click', function (e) {
      var i = optionOf(e);
      if (items[i]) on.choose(items[i]);
    });
    box.addEventListener('mouseover', function (e) {
      var i = optionOf(e);
      if (i >= 0 && i !== active) setActive(i);
    });
    clear.addEventListener('click', function () {
      on.reset();
      field.focus();
    });

    return {
      field: field,
      items: function () { return items; },
      isOpen: isOpen,
      open: open,
      close: close,
      empty: empty,
      show: show,
      setValue: setValue,
      hasContent: function () { return !!box.innerHTML; }
    };
  };

  /* ---------- Sharing, favourites, greeting ---------- */

  function shareData(item) {
    var base = window.KAVO.shareBase;
    function link(hash) { return new URL(hash, base).href; }
    if (item.kind === 'episode') {
      return { title: item.title, text: joinDot([item.title, item.pname]), url: link(episodeHref(item)) };
    }
    if (item.kind === 'podcast') return { title: item.name, text: item.name, url: link(item.href) };
    return { title: item.name, text: T.t('share.text', { n: item.name }), url: link(stationHref(item)) };
  }

  // The last resort where neither Web Share nor the Clipboard interface is there.
  function copyText(text) {
    var ta = doc.createElement('textarea');
    ta.value = text;
    ta.setAttribute('readonly', '');
    ta.style.cssText = 'position:fixed;top:0;left:0;opacity:0;pointer-events:none';
    doc.body.appendChild(ta);
    ta.select();
    try { doc.execCommand('copy'); } catch (e) { /* nothing more to try */ }
    ta.remove();
  }

  ui.share = function (item) {
    var data = shareData(item);
    var nav = window.navigator;
    function copied() { ui.toast(T.t('toast.copied')); }
    if (typeof nav.share === 'function') {
      // A cancelled share is the user's choice, not a failure worth a message.
      return Promise.resolve().then(function () { return nav.share(data); }).then(function () {}, function () {});
    }
    if (nav.clipboard && typeof nav.clipboard.writeText === 'function') {
      return Promise.resolve().then(function () { return nav.clipboard.writeText(data.url); })
        .then(copied, function () { copyText(data.url); copied(); });
    }
    copyText(data.url);
    copied();
    return Promise.resolve();
  };

  // The toast of a change the user made, or, when storage refused to keep it, that.
  ui.saved = function (msg) {
    ui.toast(T.store.unsaved() ? T.t('toast.unsaved') : msg);
  };

  ui.toggleFav = function (s) {
    var added = T.store.toggleFav(s);
    ui.saved(T.t(added ? 'toast.fav' : 'toast.unfav'));
    return added;
  };

  ui.greeting = function () {
    var h = new Date().getHours();
    return T.t(h >= 5 && h < 12 ? 'greet.morning' : h >= 12 && h < 18 ? 'greet.afternoon' : h >= 18 ? 'greet.evening' : 'greet.night');
  };

  /* ---------- Swipes ---------- */

  // One finger that travels more than min pixels along axis ('x' or 'y') between touching
  // and lifting calls fn(travel), negative to the left or up. may(), when given, can refuse
  // a swipe as it starts.
  ui.swipe = function (el, axis, min, fn, may) {
    var start = null;
    function at(touch) { return axis === 'x' ? touch.clientX : touch.clientY; }
    el.addEventListener('touchstart', function (e) {
      start = e.touches.length && (!may || may()) ? at(e.touches[0]) : null;
    }, { passive: true });
    el.addEventListener('touchend', function (e) {
      if (start == null || !e.changedTouches.length) return;
      var travel = at(e.changedTouches[0]) - start;
      start = null;
      if (Math.abs(travel) > min) fn(travel);
    });
  };

  /* ---------- Motion ---------- */

  ui.reducedMotion = function () {
    return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
  };

  // The equaliser bars (--eq1..--eq4 of each .eq) and the ring of the live dot (--ring and
  // --ring-a of each .livepill) move in steps of 200 ms, set from here rather than by style
  // sheet animations: while any animation runs the engine wakes at every display frame, most
  // of them with nothing to draw. Every one in view takes the same step at the same moment,
  // in one update of the picture. In the software-drawn view each update costs about 5 ms of
  // the page's process however small the change (it wakes the page, the window and the
  // display server), so the cost follows the number of steps, and the step is as long as
  // still reads as a bounce. They move only while a station plays in a window someone looks
  // at: shown and focused, and under the open full player only its own.
  var STEP_MS = 200;
  // The curves below, one entry per 100 ms; a step takes the value at its time between entries.
  var TABLE_MS = 100;
  // Each bar rises and falls on its own cycle, started part-way in so the four never align.
  var BARS = [
    { from: 0, at: [25, 32.61, 55.37, 82.62, 98.17, 98.17, 82.62, 55.37, 32.61] },
    { from: 3, at: [25, 37.73, 71.62, 96.93, 96.93, 71.62, 37.73] },
    { from: 5, at: [25, 30.03, 45.67, 68.35, 88.42, 98.78, 98.78, 88.42, 68.35, 45.67, 30.03] },
    { from: 1, at: [27.33, 46.96, 78.04, 97.67, 97.67, 78.04, 46.96, 27.33] }
  ];
  // The ring grows from the dot and fades (size in px, opacity), then rests unseen.
  var RING = {
    size: [7, 8.801, 10.482, 12.065, 13.551, 14.939, 16.222, 17.391, 18.435, 19.337, 20.077, 20.625, 20.943, 21, 21, 21, 21, 21],
    alpha: [0.533, 0.465, 0.401, 0.34, 0.284, 0.231, 0.182, 0.137, 0.098, 0.063, 0.035, 0.014, 0.002, 0, 0, 0, 0, 0]
  };
  var motionTimer = null;

  function motionWanted() {
    return doc.documentElement.classList.contains('is-live') && doc.visibilityState !== 'hidden' &&
      doc.hasFocus() && !ui.reducedMotion();
  }

  // The equalisers and live pills drawn now: in the open full player, or else on the page.
  function movingParts() {
    var full = ui.isFullOpen();
    return Array.prototype.filter.call(doc.querySelectorAll('.eq, .livepill'), function (el) {
      return el.offsetWidth > 0 && !!el.closest('#full') === full;
    });
  }

  // A curve's value `entries` entries into its cycle, between the two nearest.
  function sample(curve, entries) {
    var i = Math.floor(entries);
    var a = curve[i % curve.length];
    var b = curve[(i + 1) % curve.length];
    return String(Math.round((a + (b - a) * (entries - i)) * 1000) / 1000);
  }

  function setBars(el, entries) {
    BARS.forEach(function (bar, i) {
      el.style.setProperty('--eq' + (i + 1), sample(bar.at, entries + bar.from));
    });
  }

  function setRing(el, entries) {
    el.style.setProperty('--ring', sample(RING.size, entries) + 'px');
    el.style.setProperty('--ring-a', sample(RING.alpha, entries));
  }

  // Back to the style sheet's resting look: the ring unseen, and the bars low once nothing plays.
  function rest(bars) {
    doc.querySelectorAll(bars ? '.eq, .livepill' : '.livepill').forEach(function (el) {
      ['--ring', '--ring-a', '--eq1', '--eq2', '--eq3', '--eq4'].forEach(function (name) { el.style.removeProperty(name); });
    });
  }

  // The step number counts from the document's start, so every part is in the same phase
  // whenever it was drawn; the next step is timed to its boundary, so none is taken twice.
  function step() {
    var now = performance.now();
    var entries = Math.floor(now / STEP_MS) * STEP_MS / TABLE_MS;
    movingParts().forEach(function (el) {
      if (el.classList.contains('eq')) setBars(el, entries);
      else setRing(el, entries);
    });
    motionTimer = ui.stepLater(step);
  }

  // Runs fn at the next step boundary, so that what it changes shares an update of the
  // picture with the moving parts. Answers the timer.
  ui.stepLater = function (fn) {
    return setTimeout(fn, STEP_MS - performance.now() % STEP_MS);
  };

  // Bars stopped while something still plays (a hidden or unfocused window) hold where they are.
  ui.syncMotion = function () {
    var want = motionWanted();
    if (want && motionTimer === null) {
      step();
    } else if (!want && motionTimer !== null) {
      clearTimeout(motionTimer);
      motionTimer = null;
      rest(!doc.documentElement.classList.contains('is-live'));
    }
  };
  ['focus', 'blur'].forEach(function (type) { window.addEventListener(type, ui.syncMotion); });
  doc.addEventListener('visibilitychange', ui.syncMotion);
  new MutationObserver(ui.syncMotion).observe(doc.documentElement, { attributes: true, attributeFilter: ['class'] });

  /* ---------- Soft backdrops ---------- */

  // The glow behind a hero slide or the full player is baked once into a canvas a quarter of
  // its size: the palette gradient (--from, --to) and the logo blurred by --soft, saturated
  // by --sat and faded to --fade over the colour beneath (--under). A live blur or saturate
  // filter and a see-through group would be worked out again at every repaint over them (a
  // slide fading in, an equaliser step); the glow holds no detail, so the small picture
  // scaled back up looks the same. Drawn again once the logo has loaded; the logo's element
  // then goes, its picture kept in the canvas (data-src names it).
  // The blur is made by hand, as some web views ignore a canvas's own blur filter and would
  // draw the picture sharp: the logo is drawn so small that the blur spans two canvas pixels,
  // spread there with Gaussian weights, and the small picture scaled back up smooths the rest.
  var BAKE_SCALE = 4;
  var SOFT_SPAN = 2;                    // canvas pixels per --soft
  var BINOMIAL = [1, 4, 6, 4, 1];       // / 16: a Gaussian of one pixel's deviation
  var SPREAD_STEPS = [1, Math.sqrt(3)]; // two passes: a deviation of two pixels

  function fitted(img, w, h) {
    var fit = getComputedStyle(img).objectFit;
    var r = Math.min(w / img.naturalWidth, h / img.naturalHeight);
    if (fit === 'cover') r = Math.max(w / img.naturalWidth, h / img.naturalHeight);
    var dw = img.naturalWidth * r;
    var dh = img.naturalHeight * r;
    return [(w - dw) / 2, (h - dh) / 2, dw, dh];
  }

  // One pass of the Gaussian along (dx, dy): weighted copies added up.
  function spread(src, dx, dy) {
    var out = doc.createElement('canvas');
    out.width = src.width;
    out.height = src.height;
    var ctx = out.getContext('2d');
    ctx.globalCompositeOperation = 'lighter';
    BINOMIAL.forEach(function (w, i) {
      ctx.globalAlpha = w / 16;
      ctx.drawImage(src, (i - 2) * dx, (i - 2) * dy);
    });
    return out;
  }

  // The box's logo, fitted as shown, blurred by soft px into a small canvas.
  function blurred(img, box, soft) {
    var scale = SOFT_SPAN / soft;
    var small = doc.createElement('canvas');
    small.width = Math.ceil(box.offsetWidth * scale);
    small.height = Math.ceil(box.offsetHeight * scale);
    var ctx = small.getContext('2d');
    ctx.scale(scale, scale);
    var at = fitted(img, img.offsetWidth, img.offsetHeight);
    ctx.drawImage(img, img.offsetLeft + at[0], img.offsetTop + at[1], at[2], at[3]);
    return SPREAD_STEPS.reduce(function (c, step) { return spread(spread(c, step, 0), 0, step); }, small);
  }

  // A canvas a quarter of the box's size, drawn in the box's own units; null without a 2D
  // context or before the box is laid out.
  function smallCanvas(box, canvas) {
    var ctx = box.offsetWidth && canvas.getContext && canvas.getContext('2d');
    if (!ctx) return null;
    canvas.width = Math.ceil(box.offsetWidth / BAKE_SCALE);
    canvas.height = Math.ceil(box.offsetHeight / BAKE_SCALE);
    ctx.scale(1 / BAKE_SCALE, 1 / BAKE_SCALE);
    return ctx;
  }

  // The canvas twin of linear-gradient(135deg, a, b) over a w x h box.
  function diagonal(ctx, w, h, a, b) {
    var reach = (w + h) / 4;
    var g = ctx.createLinearGradient(w / 2 - reach, h / 2 - reach, w / 2 + reach, h / 2 + reach);
    g.addColorStop(0, a);
    g.addColorStop(1, b);
    return g;
  }

  ui.bake = function (box) {
    var group = doc.createElement('canvas');
    var ctx = smallCanvas(box, group);
    if (!ctx) return;
    var style = getComputedStyle(box);
    var prop = function (name) { return style.getPropertyValue(name).trim(); };
    var sat = 'saturate(' + prop('--sat') + ')';
    var w = box.offsetWidth;
    var h = box.offsetHeight;
    ctx.filter = sat;
    ctx.fillStyle = diagonal(ctx, w, h, prop('--from'), prop('--to'));
    ctx.fillRect(0, 0, w, h);
    var img = box.querySelector('img');
    var loaded = !!(img && img.complete && img.naturalWidth);
    if (loaded) {
      ctx.globalAlpha = Number(getComputedStyle(img).opacity);
      ctx.drawImage(blurred(img, box, parseFloat(prop('--soft'))), 0, 0, w, h);
    }
    var canvas = box.querySelector('canvas') || doc.createElement('canvas');
    var out = smallCanvas(box, canvas);
    out.fillStyle = prop('--under');
    out.fillRect(0, 0, w, h);
    out.globalAlpha = Number(prop('--fade'));
    out.drawImage(group, 0, 0, w, h);
    canvas.setAttribute('data-src', loaded ? img.getAttribute('src') : '');
    if (!canvas.parentNode) box.insertBefore(canvas, box.firstChild);
    box.classList.add('baked');
    if (loaded) img.remove();
  };

  /* ---------- Mini player and full player ---------- */

  var simPending = {};      // station id -> true while asked, so re-renders share one request
  var simShownFor = null;   // station whose similar row the full player rendered last
  var fullWasStation = false;

  function player() { return T.player; }
  function isEpisodeItem(it) { return !!it && it.kind === 'episode'; }
  function progress() {
    var p = player();
    return p.duration ? Math.min(100, p.time / p.duration * 100) : 0;
  }
  function epArt(e) { return { name: e.pname || e.title, art: e.art }; }

  // Icon-only player buttons show their label as a tooltip too.
  function named(key) { return html` aria-label="${T.t(key)}" title="${T.t(key)}"`; }

  function btn(act, label, ic, c) {
    return html`<button type="button"${classAttr(c)} data-act="${act}"${named(label)}>${icon(ic)}</button>`;
  }

  function ppBtn(c) {
    var st = player().state;
    return html`<button type="button" class="${c}" data-act="toggle"${named(st === 'playing' ? 'pause' : 'play')}>${ppIcon(st)}</button>`;
  }

  // A reconnecting player shows pause, the way to stop its tries, instead of a spinner.
  function spins(st) { return st === 'loading' && !player().reconnecting; }
  function ppIcon(st) {
    if (spins(st)) return icon('spinner', 'ic spin');
    return icon(st === 'playing' || st === 'loading' ? 'pause' : 'play');
  }

  function seekRange(c) {
    var p = player();
    return html`<input type="range"${classAttr(c)} min="0" max="${Math.max(1, Math.round(p.duration))}" step="1" value="${
      Math.round(p.time)}" data-act="seek" aria-label="${T.t('pod.seek')}" style="--p:${progress().toFixed(2)}%">`;
  }

  function volRange() {
    var v = player().volume;
    return html`<input type="range" min="0" max="1" step="0.01" value="${v}" data-act="vol" aria-label="${
      T.t('player.volume')}" style="--p:${v * 100}%">`;
  }

  function elapsed() { return T.clock(player().time); }
  function remaining() { var p = player(); return '-' + T.clock(Math.max(0, p.duration - p.time)); }
  function timeLabels(between) {
    return html`<span data-tm>${elapsed()}</span>${between}<span data-tl>${remaining()}</span>`;
  }

  function favBtn(c) {
    var fav = T.store.isFav(player().current.id);
    return html`<button type="button"${classAttr(c)} data-act="fav" aria-pressed="${String(fav)}"${named('detail.fav')}>${
      icon(fav ? 'heartf' : 'heart')}</button>`;
  }

  function sleepBtn(pressed) {
    return html`<button type="button" data-act="sleep" aria-pressed="${String(!!pressed)}"${named('player.sleep')}>${icon('moon')}</button>`;
  }

  function muteBtn() {
    return html`<button type="button" data-act="mute"${named('player.volume')}>${icon(player().volume > 0 ? 'vol' : 'vol0')}</button>`;
  }

  function livePill() { return html`<span class="livepill">${T.t('player.live')}</span>`; }
  function spinning(text) { return html`${icon('spinner', 'ic spin')}${text}`; }
  // Between tries to get back on air nothing turns: the wait may last minutes.
  function connecting() { return player().reconnecting ? T.t('player.reconnecting') : spinning(T.t('player.loading')); }

  // A stopped player has let go of its stream; play starts the item again.
  function restText(st) { return T.t(st === 'stopped' ? 'player.stopped' : 'player.paused'); }

  function stationStatus(s) {
    var st = player().state;
    if (st === 'loading') return html`<small>${connecting()}</small>`;
    if (st === 'error') return html`<small class="err">${T.t('player.err')}</small>`;
    if (st === 'playing') return html`<small>${ui.eq()}${T.tagsLine(s, 2) || T.t('player.playing')}</small>`;
    return html`<small>${T.tagsLine(s, 2) || restText(st)}</small>`;
  }

  function episodeStatus(e) {
    var st = player().state;
    if (st === 'loading') return html`<small>${connecting()}</small>`;
    if (st === 'error') return html`<small class="err">${T.t('pod.err')}</small>`;
    return html`<small>${st === 'playing' && ui.eq()}${e.pname}</small>`;
  }

  function openBtn(art, title, status) {
    return html`<button type="button" class="open" data-act="openfull" aria-label="${T.t('player.open')}">${art}
      <span class="tx"><b>${title}</b>${status}</span></button>`;
  }

  function miniStation(s) {
    var p = player();
    return html`${openBtn(T.art(s, 'sm'), s.name, stationStatus(s))}
      <div class="center dsk">${btn('prev', 'player.prev', 'prev')}${ppBtn('pp')}${btn('next', 'player.next', 'next')}</div>
      <div class="right dsk">${p.state === 'playing' && livePill()}${favBtn()}${sleepBtn(p.sleepEnd > 0)}${muteBtn()}${volRange()}</div>
      ${ppBtn('pp mob-only')}${btn('next', 'player.next', 'next', 'mobnext')}`;
  }

  function miniEpisode(e) {
    var p = player();
    return html`<span class="mprog"><i style="width:${progress().toFixed(2)}%"></i></span>
      ${openBtn(T.podArt(epArt(e), 'sm'), e.title, episodeStatus(e))}
      <div class="center dsk">${btn('back15', 'pod.back15', 'back15')}${ppBtn('pp')}${btn('fwd30', 'pod.fwd30', 'fwd30')}
      <span class="mtime">${timeLabels(seekRange())}</span></div>
      <div class="right dsk"><button type="button" class="rate" data-act="speed" aria-label="${T.t('pod.speed')}">${ui.rateLabel(p.rate)}</button>
      ${sleepBtn(p.sleepEnd > 0 || p.sleepEoe)}${muteBtn()}${volRange()}</div>
      ${btn('back15', 'pod.back15', 'back15', 'mob-only')}${ppBtn('pp mob-only')}`;
  }

  ui.renderMini = function () {
    var el = $('#mini');
    if (!el) return;
    var p = player();
    var it = p.current;
    if (!it) {
      el.hidden = true;
      el.innerHTML = '';
      doc.body.classList.remove('has-mini');
      return;
    }
    el.hidden = false;
    doc.body.classList.add('has-mini');
    el.classList.toggle('on', p.state === 'playing');
    el.classList.toggle('epm', isEpisodeItem(it));
    redrawKeepingFocus(el, function () { el.innerHTML = String(isEpisodeItem(it) ? miniEpisode(it) : miniStation(it)); });
  };

  function hashHasP1() {
    var h = window.location.hash;
    var q = h.indexOf('?');
    return q >= 0 && new URLSearchParams(h.slice(q + 1)).get('p') === '1';
  }

  ui.isFullOpen = function () {
    var el = $('#full');
    return !!el && el.classList.contains('open');
  };

  // The closed player leaves the page once it is down: hidden, it is neither laid out nor
  // walked by each repaint of the page's own motion. Opening shows it first, so that its
  // slide starts from below.
  function dropWhenDown(e) {
    var el = e.currentTarget;
    if (e.target === el && e.propertyName === 'transform' && !el.classList.contains('open')) el.hidden = true;
  }
  if ($('#full')) $('#full').addEventListener('transitionend', dropWhenDown);

  ui.openFull = function () {
    var el = $('#full');
    if (!el || !player().current) return;
    el.hidden = false;
    ui.renderFull();
    el.getBoundingClientRect();
    el.classList.add('open');
    el.setAttribute('aria-hidden', 'false');
    doc.documentElement.style.overflow = 'hidden';
    doc.body.classList.add('full-open');
    if (!hashHasP1()) {
      // The router reads "?p=1" as the full player being open, so Back closes it.
      window.history.pushState(null, '', (window.location.hash.split('?')[0] || '#') + '?p=1');
    }
    setTimeout(function () {
      var pp = $('#full [data-act="toggle"]');
      if (pp && ui.isFullOpen()) pp.focus();
    }, 60);
  };

  ui.closeFull = function (fromPop) {
    var el = $('#full');
    if (!ui.isFullOpen()) return;
    el.classList.remove('open');
    el.setAttribute('aria-hidden', 'true');
    doc.documentElement.style.overflow = '';
    doc.body.classList.remove('full-open');
    if (!fromPop && hashHasP1()) window.history.back();
    var open = $('#mini button.open');
    if (open) open.focus();
  };

  function setPalette(el, name) {
    var pair = T.pal(name) || [];
    el.style.setProperty('--a', pair[0] || '');
    el.style.setProperty('--b', pair[1] || '');
  }

  function backdrop(url) {
    return html`<div class="bd">${url && html`<img src="${url}" alt="" referrerpolicy="no-referrer">`}</div>`;
  }

  // A backdrop that cannot load leaves the palette gradient showing. A re-render for the
  // same picture keeps the glow already drawn, so the backdrop never flickers.
  function softenBackdrop(el, glow) {
    var box = el.querySelector('.bd');
    var img = box.querySelector('img');
    if (img && glow && glow.getAttribute('data-src') === img.getAttribute('src')) {
      box.replaceChild(glow, img);
      box.classList.add('baked');
      return;
    }
    ui.bake(box);
    if (!img) return;
    img.addEventListener('error', function () { img.remove(); });
    img.addEventListener('load', function () { ui.bake(box); });
  }

  // The live region stays in place: one made anew would not be heard.
  function drawFull(el, markup) {
    var glow = el.querySelector('.bd canvas');
    Array.prototype.slice.call(el.children).forEach(function (c) { if (c.id !== 'full-live') c.remove(); });
    el.insertAdjacentHTML('afterbegin', String(markup));
    softenBackdrop(el, glow);
  }

  function fbar(title, infoHref, infoLabel) {
    return html`<div class="fbar">${btn('closefull', 'close', 'down', 'iconbtn')}<span class="ttl">${title}</span>
      <a class="iconbtn" href="${infoHref}" data-act="closefull-nav" aria-label="${T.t(infoLabel)}">${icon('info')}</a></div>`;
  }

  function errorPanel(key) {
    return player().state === 'error' && html`<div class="err" role="alert"><b>${T.t(key)}</b>
      <button type="button" class="btn" data-act="retry">${T.t('retry')}</button></div>`;
  }

  // The speakers at the ends of the range act: the quiet one mutes and unmutes, the loud one
  // sets full volume.
  function volRow() {
    return html`<div class="vol">${btn('mute', muteLabel(), 'vol0')}${volRange()}${btn('volmax', 'player.volMax', 'vol')}</div>`;
  }

  function muteLabel() { return player().volume > 0 ? 'player.mute' : 'player.unmute'; }

  // Every range and mute button follow the volume, however it was set.
  ui.syncVolume = function () {
    var v = player().volume;
    doc.querySelectorAll('[data-act="vol"]').forEach(function (r) {
      r.value = v;
      r.style.setProperty('--p', v * 100 + '%');
    });
    doc.querySelectorAll('#mini [data-act="mute"]').forEach(function (b) { swapIcon(b, v > 0 ? 'vol' : 'vol0'); });
    doc.querySelectorAll('#full .vol [data-act="mute"]').forEach(function (b) {
      b.setAttribute('aria-label', T.t(muteLabel()));
      b.setAttribute('title', T.t(muteLabel()));
    });
  };

  function moreBtn(act, ic, label, on, small) {
    return html`<button type="button" class="mbtn${on ? ' on' : ''}" data-act="${act}">${icon(ic)}
      <span>${T.t(label)}</span>${small && html`<small>${small}</small>`}</button>`;
  }

  function infoTile(href, label) {
    return html`<a class="mbtn" href="${href}" data-act="closefull-nav">${icon('info')}<span>${T.t(label)}</span></a>`;
  }

  function similarRow(list) {
    return ui.row(T.t('detail.similar'), list, { max: 12 });
  }

  function stationBody(s, similar) {
    var p = player();
    var st = p.state;
    var line = joinDot([T.tagsLine(s, 3), s.state]) || T.place(s);
    var status = st === 'loading' ? connecting() : st === 'playing' ? html`${ui.eq()}${T.t('player.playing')}` :
      st === 'paused' || st === 'stopped' ? restText(st) : '';
    var left = sleepMinutes();
    // Where the desktop window tells the song on air, its parts come from the song feed.
    var songParts = ui.songParts;
    return html`${backdrop(T.logoBest(s))}<div class="fin"><div class="fmain">
      ${fbar(T.countryName(s.cc || '', s.country || '') + ' ' + T.flag(s.cc), stationHref(s), 'player.info')}
      <div class="fart">${(st === 'playing' || st === 'loading') && livePill()}${T.art(s, 'lg')}</div>
      <div class="fmeta"><h2>${s.name}</h2>${songParts ? songParts.subline(line) : html`<p>${line}</p>`}${favBtn('rbtn')}</div>
      <div class="line"></div><div class="status">${status}</div>${errorPanel('player.err')}
      <div class="ctl">${btn('prev', 'player.prev', 'prev')}${ppBtn('pp')}${btn('next', 'player.next', 'next')}</div>
      ${volRow()}
      <div class="more${songParts ? ' four' : ''}">${!s.custom && moreBtn('share', 'share', 'player.share')}
      ${moreBtn('sleep', 'moon', 'player.sleep', left > 0, left ? left + ' min' : '')}${songParts && moreBtn('songkeep', 'down', 'song.keep')}
      ${infoTile(stationHref(s), 'player.info')}</div></div>
      ${songParts && songParts.list()}<div id="fsim">${similar && similarRow(similar)}</div></div>`;
  }

  // A name link in the similar row leaves the player for good: no history step back, so
  // Back from the station page returns to the "?p=1" entry and reopens the player.
  function onSimilarClick(ev) {
    var a = ev.target.closest && ev.target.closest('a[href^="#/"]');
    if (!a) return;
    ev.preventDefault();
    ui.closeFull(true);
    window.location.hash = a.getAttribute('href');
  }

  function askSimilar(s) {
    if (simPending[s.id]) return;
    simPending[s.id] = true;
    Promise.resolve().then(function () { return T.api.similar(s); }).then(function (list) {
      delete simPending[s.id];
      var cur = player().current;
      var box = $('#full #fsim');
      if (!box || !cur || isEpisodeItem(cur) || cur.id !== s.id) return;
      box.innerHTML = String(similarRow(list || []));
      ui.syncPlaying();
    }, function () { delete simPending[s.id]; });
  }

  function renderFullStation(el, s) {
    el.classList.remove('epf');
    setPalette(el, s.name);
    el.classList.toggle('on', player().state === 'playing');
    // Only a redraw of the open player for the same station keeps its place; a new opening
    // or another station starts at the top.
    var fin = el.querySelector('.fin');
    var top = fin && fullWasStation && simShownFor === s.id && ui.isFullOpen() ? fin.scrollTop : 0;
    var row = el.querySelector('#fsim .scroller');
    var left = row && simShownFor === s.id ? row.scrollLeft : 0;
    var similar = T.api.similarCached(s);
    drawFull(el, stationBody(s, similar));
    el.querySelector('#fsim').addEventListener('click', onSimilarClick);
    el.querySelector('.fin').scrollTop = top;
    var newRow = el.querySelector('#fsim .scroller');
    if (newRow) newRow.scrollLeft = left;
    simShownFor = s.id;
    fullWasStation = true;
    if (!similar) askSimilar(s);
  }

  function renderFullEpisode(el, e) {
    var p = player();
    var followed = T.store.isFollowing(e.pid);
    var left = sleepMinutes();
    el.classList.add('epf');
    setPalette(el, e.pname || e.title);
    el.classList.toggle('on', p.state === 'playing');
    fullWasStation = false;
    drawFull(el, html`${backdrop(T.logoUrl(e.art))}<div class="fin"><div class="fmain">
      ${fbar(T.t('pod.title'), episodeHref(e), 'pod.info')}
      <div class="fart">${T.podArt(epArt(e), 'lg')}</div>
      <div class="fmeta"><h2 title="${e.title}">${e.title}</h2>
      <p><a href="#/podcast/${enc(e.pid)}" data-act="closefull-nav">${e.pname}</a></p>
      <button type="button" class="rbtn" data-act="podfav" aria-pressed="${String(followed)}" aria-label="${
        T.t(followed ? 'pod.fav.remove' : 'pod.fav.add')}">${icon(followed ? 'heartf' : 'heart')}</button>${ui.dlControl(e)}${T.upnext && T.upnext.rowButton(e)}</div>
      <div class="seekw">${seekRange('seek')}<div class="times">${timeLabels()}</div></div>
      ${errorPanel('pod.err')}
      <div class="ctl ep">${btn('prev', 'pod.prev', 'prev', 'sm')}${btn('back15', 'pod.back15', 'back15')}${ppBtn('pp')}
      ${btn('fwd30', 'pod.fwd30', 'fwd30')}${btn('next', 'pod.next', 'next', 'sm')}</div>
      ${volRow()}
      <div class="more four">${moreBtn('speed', 'speed', 'pod.speed', false, ui.rateLabel(p.rate))}
      ${moreBtn('sleep', 'moon', 'player.sleep', left > 0 || p.sleepEoe, left ? left + ' min' : p.sleepEoe ? T.t('sleep.eoe') : '')}
      ${moreBtn('share', 'share', 'player.share')}${infoTile(episodeHref(e), 'pod.info')}</div></div>${T.upnext && T.upnext.panel()}</div>`);
  }

  ui.renderFull = function () {
    var el = $('#full');
    var it = player().current;
    if (!el || !it) return;
    redrawKeepingFocus(el, function () {
      if (isEpisodeItem(it)) renderFullEpisode(el, it);
      else renderFullStation(el, it);
    });
  };

  // Moves the episode time displays in place; a full re-render would reset a dragged range.
  ui.tick = function () {
    var p = player();
    if (!p.isEpisode) return;
    var pct = progress();
    var bar = $('#mini .mprog i');
    if (bar) bar.style.width = pct.toFixed(2) + '%';
    var max = String(Math.max(1, Math.round(p.duration)));
    doc.querySelectorAll('#mini [data-act="seek"], #full [data-act="seek"]').forEach(function (r) {
      if (r === doc.activeElement && r.getAttribute('data-drag') === '1') return;
      if (r.getAttribute('max') !== max) r.setAttribute('max', max);
      r.value = String(Math.round(p.time));
      r.style.setProperty('--p', pct.toFixed(2) + '%');
    });
    // The episode's progress bars and time left on the page follow the player, not the last
    // saved position; the page is left alone while the window is hidden.
    var id = String(p.current.id);
    var mine = function (n) { return n.closest('[data-eid]').getAttribute('data-eid') === id; };
    if (doc.visibilityState !== 'hidden') {
      doc.querySelectorAll('#view [data-eid] .cbar i, #view [data-eid] .epbar i').forEach(function (i) {
        if (mine(i)) i.style.width = pct.toFixed(1) + '%';
      });
      var left = ui.leftText(Math.max(0, p.duration - p.time));
      doc.querySelectorAll('#view [data-eid] [data-left]').forEach(function (n) {
        if (mine(n) && n.textContent !== left) n.textContent = left;
      });
    }
    doc.querySelectorAll('#mini [data-tm], #full [data-tm]').forEach(function (s) { s.textContent = elapsed(); });
    doc.querySelectorAll('#mini [data-tl], #full [data-tl]').forEach(function (s) { s.textContent = remaining(); });
  };

  function swapIcon(el, name) {
    var old = el.querySelector('svg');
    var tpl = doc.createElement('template');
    tpl.innerHTML = String(icon(name, name === 'spinner' ? 'ic spin' : 'ic'));
    if (old) old.replaceWith(tpl.content.firstChild);
    else el.insertBefore(tpl.content.firstChild, el.firstChild);
  }

  function setLabel(el, text) {
    var span = el.querySelector(':scope > span:not(.eq)');
    if (span) span.textContent = text;
  }

  function rewritePlayButton(el, current, state, idle) {
    var active = current && (state === 'playing' || state === 'loading');
    swapIcon(el, current && spins(state) ? 'spinner' : active ? 'pause' : 'play');
    setLabel(el, active ? T.t('pause') : idle);
  }

  ui.syncPlaying = function () {
    var p = player();
    var cur = p.current;
    var st = p.state;
    var id = cur ? String(cur.id) : null;
    var ep = isEpisodeItem(cur);
    doc.querySelectorAll('[data-sid]').forEach(function (el) {
      var on = id !== null && el.getAttribute('data-sid') === id;
      el.classList.toggle('is-playing', on);
      if (!el.classList.contains('card')) return;
      var b = el.querySelector('.pbtn');
      var name = el.querySelector('.meta b');
      if (b) b.setAttribute('aria-label', T.t(on && st === 'playing' ? 'pause' : 'play') + ': ' + (name ? name.textContent : ''));
    });
    doc.querySelectorAll('[data-eid]').forEach(function (el) {
      var on = ep && el.getAttribute('data-eid') === id;
      el.classList.toggle('is-playing', on);
      el.classList.toggle('is-active', on && (st === 'playing' || st === 'loading'));
    });
    doc.querySelectorAll('[data-ep-play]').forEach(function (el) {
      rewritePlayButton(el, ep && el.getAttribute('data-ep-play') === id, st, el.getAttribute('data-label') || T.t('play'));
    });
    doc.querySelectorAll('[data-detail-play]').forEach(function (el) {
      rewritePlayButton(el, !ep && el.getAttribute('data-detail-play') === id, st, T.t('play'));
    });
    doc.querySelectorAll('[data-detail-fav]').forEach(function (el) {
      var fav = T.store.isFav(el.getAttribute('data-detail-fav'));
      el.setAttribute('aria-pressed', String(fav));
      swapIcon(el, fav ? 'heartf' : 'heart');
    });
  };
})();
