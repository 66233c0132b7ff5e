/* Stations of the listener's own: added by a stream or playlist address, or read from a
   playlist file, and kept beside the directory's. Each is a Station with `custom: true` and
   an id "own:<letters>", which no directory id (a UUID) can equal. Names and headers come
   from anywhere: they are cleaned to plain text, and only web addresses are kept. */
(function () {
  'use strict';
  var T = window.T = window.T || {};

  var LIMIT = 1000;
  var SOUND_WAIT = 10000;
  var NESTING = 5;
  var TEXT_LIMIT = 200;
  var PROBE_BYTES = 512;
  var ID_PREFIX = 'own:';

  /* ---- Fields ---- */

  // Control characters and the marks that turn text around go; what is left is one line.
  function clean(v, limit) {
    return String(v == null ? '' : v).replace(/[\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]+/g, ' ')
      .replace(/\s+/g, ' ').trim().slice(0, limit || TEXT_LIMIT);
  }

  // A web address typed or sent without its scheme ("www.site.nl") is taken as http.
  function webAddress(v) {
    var text = clean(v, 2000);
    if (/^[a-z][a-z0-9+.-]*:/i.test(text) && !/^https?:\/\//i.test(text)) return '';
    if (!/^https?:\/\//i.test(text) && /^[\w-]+(\.[\w-]+)+([\/?#]|$)/.test(text)) text = 'http://' + text;
    return T.safeUrl(text);
  }

  function hostOf(url) {
    try { return new URL(url).hostname.replace(/^www\./, ''); } catch (e) { return ''; }
  }

  // "Rock, Pop", "rock;pop" and "Rock / Pop" are two tags; the directory's rules for the rest.
  function tagList(v) {
    var tags = [];
    String(v == null ? '' : v).split(/[,;\/|]/).forEach(function (t) {
      t = clean(t).toLowerCase();
      if (t && t.length < 32 && tags.indexOf(t) < 0) tags.push(t);
    });
    return tags.slice(0, 8);
  }

  var CODECS = [
    [/^audio\/(mpeg|mp3|mpeg3|x-mpeg)$/, 'MP3'],
    [/^audio\/(aacp|x-aacp)$/, 'AAC+'],
    [/^audio\/(aac|x-aac|mp4|x-m4a)$/, 'AAC'],
    [/^(audio|application)\/ogg$/, 'OGG'],
    [/^audio\/(opus|ogg; ?codecs=opus)$/, 'OPUS'],
    [/^audio\/(flac|x-flac)$/, 'FLAC'],
    [/mpegurl$/, 'HLS']
  ];

  function codecOf(contentType) {
    var type = String(contentType || '').split(';')[0].trim().toLowerCase();
    for (var i = 0; i < CODECS.length; i++) if (CODECS[i][0].test(type)) return CODECS[i][1];
    return '';
  }

  // What an answer's ICY headers and content type propose for the station; `title` is the
  // playlist's name for the entry, used when the stream names itself nothing.
  function proposal(headers, contentType, url, title) {
    var h = headers || {};
    var br = /\d{1,5}/.exec(String(h['icy-br'] || ''));
    return {
      name: clean(h['icy-name']) || clean(title) || clean(h['icy-description']) || hostOf(url),
      tags: tagList(h['icy-genre']),
      bitrate: br ? Number(br[0]) : 0,
      codec: codecOf(contentType),
      homepage: webAddress(h['icy-url'])
    };
  }

  /* ---- The stored list ---- */

  function isOwnId(id) { return typeof id === 'string' && id.indexOf(ID_PREFIX) === 0; }

  function all() {
    return T.store.mine().filter(function (s) { return isOwnId(s.id) && s.name && T.safeUrl(s.stream); });
  }

  function get(id) {
    return isOwnId(id) ? all().filter(function (s) { return s.id === id; })[0] || null : null;
  }

  function newId(taken) {
    var letters = '';
    var bytes = new Uint8Array(9);
    do {
      window.crypto.getRandomValues(bytes);
      letters = Array.prototype.map.call(bytes, function (b) { return (b % 36).toString(36); }).join('');
    } while (taken[ID_PREFIX + letters]);
    return ID_PREFIX + letters;
  }

  // A Station record of the fields a sheet or a file gives; null without a name or stream.
  function record(fields, id) {
    var url = webAddress(fields.url);
    var stream = webAddress(fields.stream) || url;
    var name = clean(fields.name);
    if (!name || !stream) return null;
    var cc = /^[a-z]{2}$/i.test(clean(fields.cc)) ? clean(fields.cc).toUpperCase() : '';
    return {
      id: id, name: name, url: url || stream, stream: stream,
      homepage: webAddress(fields.homepage), favicon: webAddress(fields.favicon),
      tags: Array.isArray(fields.tags) ? tagList(fields.tags.join(',')) : tagList(fields.tags),
      country: cc ? T.countryName(cc, '') : clean(fields.country), cc: cc,
      state: '', language: '', codec: clean(fields.codec, 16), bitrate: Number(fields.bitrate) || 0,
      hls: !!fields.hls, votes: 0, clicks: 0, lat: null, lon: null, custom: true
    };
  }

  function sameAddress(s, url) {
    return s.url === url || s.stream === url;
  }

  // Adds the stations made of each fields record, in one write: {added, had, full} counts.
  function addAll(list) {
    var mine = all();
    var taken = {};
    mine.forEach(function (s) { taken[s.id] = true; });
    var out = { added: [], had: 0, full: 0 };
    list.forEach(function (fields) {
      var s = record(fields, '');
      if (!s) return;
      if (mine.some(function (x) { return sameAddress(x, s.url); })) { out.had++; return; }
      if (mine.length >= LIMIT) { out.full++; return; }
      s.id = newId(taken);
      taken[s.id] = true;
      mine.push(s);
      out.added.push(s);
    });
    if (out.added.length) T.store.saveMine(mine);
    return out;
  }

  // The new station, or the reason it was not added: 'bad', 'had' or 'full'.
  function add(fields) {
    var out = addAll([fields]);
    if (out.added.length) return { station: out.added[0] };
    return { error: out.had ? 'had' : out.full ? 'full' : 'bad' };
  }

  function update(id, fields) {
    var old = get(id);
    var s = old && record(Object.assign({}, old, fields), id);
    if (!s) return null;
    T.store.saveMine(all().map(function (x) { return x.id === id ? s : x; }));
    T.store.replaceStation(s);
    return s;
  }

  // Removes a station; the returned function puts it back in its place.
  function remove(id) {
    var list = all();
    var at = list.map(function (s) { return s.id; }).indexOf(id);
    if (at < 0) return function () {};
    var gone = list[at];
    list.splice(at, 1);
    T.store.saveMine(list);
    return function undo() {
      var now = all();
      if (now.some(function (s) { return s.id === id; })) return;
      now.splice(Math.min(at, now.length), 0, gone);
      T.store.saveMine(now.slice(0, LIMIT));
    };
  }

  // Own stations whose name holds every word of the query.
  function find(q) {
    var words = T.fold(q).split(' ').filter(Boolean);
    if (!words.length) return [];
    return all().filter(function (s) {
      var name = T.fold(s.name);
      return words.every(function (w) { return name.indexOf(w) >= 0; });
    });
  }

  /* ---- Checking an address ---- */

  function headerTable(headers) {
    var out = {};
    ['icy-name', 'icy-genre', 'icy-br', 'icy-url', 'icy-description', 'content-type'].forEach(function (k) {
      var v = headers && headers.get(k);
      if (v != null) out[k] = v;
    });
    return out;
  }

  // What the first bytes show an answer to be when it is no sound: 'page', 'picture', 'json'.
  function notSound(type, head) {
    var t = String(type || '').split(';')[0].trim().toLowerCase();
    var start = head.replace(/^\uFEFF?\s*/, '').slice(0, 64).toLowerCase();
    if (/^text\/html|xhtml/.test(t) || /^<(!doctype html|html|head|body)/.test(start)) return 'page';
    if (/^image\//.test(t) || /^(\u0089png|gif8|\u00ff\u00d8\u00ff|riff....webp)/.test(start)) return 'picture';
    if (/json/.test(t) || /^[{\[]/.test(start)) return 'json';
    return '';
  }

  // The head of an answer: {ok, type, headers, head (first bytes as text, none when they
  // do not come within the wait)}; null when the page may not read it (no cross-origin
  // headers), so only the media element can tell.
  function probe(url) {
    var stop = new AbortController();
    var timer = setTimeout(function () { stop.abort(); }, SOUND_WAIT);
    return fetch(url, { signal: stop.signal, credentials: 'omit', cache: 'no-store' }).then(function (answer) {
      var got = { ok: answer.ok, type: answer.headers.get('content-type') || '', headers: headerTable(answer.headers), head: '' };
      if (!answer.ok || !answer.body) { stop.abort(); return got; }
      var reader = answer.body.getReader();
      return reader.read().then(function (step) {
        var bytes = step.value ? step.value.subarray(0, PROBE_BYTES) : new Uint8Array(0);
        got.head = new TextDecoder('windows-1252').decode(bytes);
        return got;
      }, function () { return got; });
    }).catch(function () { return null; }).then(function (got) {
      clearTimeout(timer);
      stop.abort();
      return got;
    });
  }

  // Whether the page's own media element hears sound from the address within the wait.
  function soundIn(url) {
    return new Promise(function (resolve) {
      var el = document.createElement('audio');
      var timer = null;
      function done(ok) {
        clearTimeout(timer);
        el.removeAttribute('src');
        el.load();
        resolve(ok);
      }
      el.muted = true;
      el.preload = 'auto';
      el.addEventListener('timeupdate', function () { if (el.currentTime > 0) done(true); });
      el.addEventListener('error', function () { done(false); });
      timer = setTimeout(function () { done(false); }, SOUND_WAIT);
      el.src = url;
      Promise.resolve(el.play()).catch(function () { done(false); });
    });
  }

  function isHls(text) {
    return /^\uFEFF?\s*#EXTM3U/i.test(text) && /#EXT-X-|#EXTINF/i.test(text);
  }

  // A stream address: its head says what it is while the media element listens. HLS counts
  // as found where the element cannot play it itself (the player brings its own reader).
  function tryStream(url, title) {
    return Promise.all([probe(url), M.soundIn(url)]).then(function (r) {
      var got = r[0];
      if (got && !got.ok) return { error: 'status' };
      var what = got ? notSound(got.type, got.head) : '';
      if (what) return { error: what };
      var hls = !!got && (codecOf(got.type) === 'HLS' || isHls(got.head));
      if (!r[1] && !hls) return { error: got ? 'silent' : 'unreachable' };
      var p = proposal(got ? got.headers : {}, got ? got.type : '', url, title);
      p.stream = url;
      p.hls = hls;
      return { found: p };
    });
  }

  // The first entry that sounds, in order; the playlist's error when none does.
  function tryEntries(list, depth, seen) {
    var first = null;
    function next(i) {
      if (i >= list.length) return Promise.resolve(first || { error: 'empty' });
      return resolve(list[i].url, depth, seen, list[i].title).then(function (r) {
        if (r.found) return r;
        if (!first || r.error === 'loop' || r.error === 'deep') first = r;
        return next(i + 1);
      });
    }
    return next(0);
  }

  // The window's host checks an address with the player's own web source and hands back
  // what may be a playlist.
  function hostCheck() {
    var shell = window.__KAVO_SHELL__;
    return shell && shell.media && typeof shell.media.check === 'function' ? shell.media.check : null;
  }

  function checkedInHost(check, url, depth, seen, title) {
    return check(url).then(function (r) {
      if (r.playlist) {
        var list = T.playlist.read(r.playlist, r.type);
        if (list) return tryEntries(list, depth + 1, seen);
        var head = new TextDecoder('windows-1252').decode(r.playlist.subarray(0, PROBE_BYTES));
        return { error: notSound(r.type, head) || 'silent' };
      }
      if (r.error) return { error: r.error === 'nosound' ? notSound(r.type, '') || 'silent' : r.error };
      var p = proposal(r.headers, r.type, url, title);
      p.stream = url;
      p.hls = codecOf(r.type) === 'HLS';
      return { found: p };
    }, function () { return { error: 'scheme' }; });
  }

  // Follows playlists (at most NESTING deep, never one twice) to the first stream that sounds.
  function resolve(url, depth, seen, title) {
    if (seen[url]) return Promise.resolve({ error: 'loop' });
    if (depth > NESTING) return Promise.resolve({ error: 'deep' });
    seen[url] = true;
    var check = hostCheck();
    if (check) return checkedInHost(check, url, depth, seen, title);
    // A stream that sends nothing would hold the playlist reader for ever.
    var stop = new AbortController();
    var timer = setTimeout(function () { stop.abort(); }, SOUND_WAIT);
    return T.playlist.fetch(url, stop.signal).then(function (got) {
      clearTimeout(timer);
      if (stop.signal.aborted) return { error: 'silent' };
      var list = got && T.playlist.read(got.bytes, got.type);
      if (!list) return tryStream(url, title);
      return tryEntries(list, depth + 1, seen);
    });
  }

  // The directory's station with this stream address, or null.
  function inDirectory(url) {
    return T.api.byUrl(url).then(function (list) {
      return list.filter(function (s) { return s.url === url || s.stream === url; })[0] || null;
    }, function () { return null; });
  }

  // {error} or {found: proposed fields, directory: the same station in the directory or null}.
  function check(address) {
    var url = webAddress(address);
    if (!url) return Promise.resolve({ error: 'scheme' });
    return Promise.all([resolve(url, 0, {}, ''), inDirectory(url)]).then(function (r) {
      if (!r[0].found) return r[0];
      r[0].found.url = url;
      return { found: r[0].found, directory: r[1] };
    });
  }

  /* ---- Playlist files ---- */

  // Each good entry becomes a station of one's own, named by the file (else its host):
  // {added, had, skipped: {bad, twice, limit, full}} or {error: 'bad'}.
  function importFile(text) {
    var file = T.playlist.readFile(text);
    if (!file) return { error: 'bad' };
    var out = addAll(file.entries.map(function (e) {
      return { name: e.title || hostOf(e.url), url: e.url };
    }));
    var skipped = Object.assign({}, file.skipped);
    if (out.full) skipped.full = out.full;
    return { added: out.added.length, had: out.had, skipped: skipped };
  }

  function exportM3u() {
    return '#EXTM3U\n' + all().map(function (s) {
      return '#EXTINF:-1,' + clean(s.name) + '\n' + (s.url || s.stream) + '\n';
    }).join('');
  }


  /* ---- The sheet: add by address, edit ---- */

  function field(id, label, value, type) {
    return T.html`<label class="mfield" for="${id}"><span>${label}</span><input id="${id}" type="${type || 'text'}" value="${value || ''}"
      autocomplete="off" spellcheck="false" dir="auto"></label>`;
  }

  function sheetMarkup(s) {
    var fields = T.html`${field('mname', T.t('mine.name'), s && s.name)}${field('mpic', T.t('mine.picture'), s && s.favicon, 'url')}
      ${field('mcc', T.t('mine.country'), s && (s.cc || s.country))}${field('mtags', T.t('mine.tags'), s && (s.tags || []).join(', '))}`;
    return T.html`<h3>${T.t(s ? 'mine.edit' : 'mine.add')}</h3><form class="mform" novalidate>
      ${field('maddr', T.t('mine.address'), s && s.url, 'url')}
      <button type="submit" class="btn sm ghost" data-check>${T.t('mine.check')}</button>
      <p class="mmsg" role="status" aria-live="polite"></p><div class="mknown"></div>
      <div class="mfields"${!s && T.html` hidden`}>${fields}</div>
      <div class="row2"><button type="button" class="btn ghost" data-x>${T.t('close')}</button>
      <button type="button" class="btn" data-save${!s && T.html` hidden`}>${T.t('mine.save')}</button></div></form>`;
  }

  function heardLine(p) {
    var parts = [T.t('mine.heard'), p.codec, p.bitrate ? T.t('kbps', { n: p.bitrate }) : ''];
    return parts.filter(Boolean).join(' · ');
  }

  function fillFields(sheet, p) {
    sheet.querySelector('#mname').value = p.name;
    sheet.querySelector('#mtags').value = p.tags.join(', ');
    sheet.querySelector('.mfields').hidden = false;
    sheet.querySelector('[data-save]').hidden = false;
  }

  function knownOffer(box, s) {
    box.innerHTML = String(T.html`<p><b>${T.t('mine.known')}</b></p>${T.ui.listOf([s])}
      <button type="button" class="btn sm" data-known>${T.t('mine.useKnown')}</button>`);
    box.querySelector('[data-known]').addEventListener('click', function () {
      if (!T.store.isFav(s.id)) T.store.toggleFav(s);
      T.ui.closeSheet();
      T.ui.toast(T.t('toast.fav'));
    });
  }

  // The sheet for a new station (no argument) or for editing one of one's own.
  function openSheet(s) {
    T.ui.sheet(sheetMarkup(s), function (sheet) {
      var found = s ? { url: s.url, stream: s.stream, homepage: s.homepage, codec: s.codec, bitrate: s.bitrate, hls: s.hls } : null;
      var run = 0;
      var msg = sheet.querySelector('.mmsg');
      var addr = sheet.querySelector('#maddr');
      function say(text, bad) {
        msg.textContent = text;
        msg.classList.toggle('bad', !!bad);
      }
      function checkNow() {
        var mine = ++run;
        say(T.t('mine.checking'));
        sheet.querySelector('.mknown').innerHTML = '';
        check(addr.value).then(function (r) {
          if (mine !== run || !sheet.isConnected) return;
          if (r.error) return say(T.t('mine.err.' + r.error), true);
          found = r.found;
          say(heardLine(r.found));
          if (!s) fillFields(sheet, r.found);
          if (r.directory) knownOffer(sheet.querySelector('.mknown'), r.directory);
        });
      }
      function save() {
        var fields = Object.assign({}, found || {}, {
          name: sheet.querySelector('#mname').value,
          favicon: sheet.querySelector('#mpic').value,
          cc: sheet.querySelector('#mcc').value,
          country: sheet.querySelector('#mcc').value,
          tags: sheet.querySelector('#mtags').value
        });
        if (!found) return say(T.t('mine.err.bad'), true);
        if (s) {
          if (!update(s.id, fields)) return say(T.t('mine.err.bad'), true);
          T.ui.closeSheet();
          return T.ui.toast(T.t('mine.saved'));
        }
        var r = add(fields);
        if (r.error) return say(T.t('mine.err.' + r.error), true);
        T.ui.closeSheet();
        T.ui.toast(T.t('mine.added'));
      }
      sheet.querySelector('form').addEventListener('submit', function (e) {
        e.preventDefault();
        checkNow();
      });
      sheet.querySelector('[data-x]').addEventListener('click', function () { T.ui.closeSheet(); });
      sheet.querySelector('[data-save]').addEventListener('click', save);
      addr.focus();
    });
  }

  // Removing asks nothing; the toast offers to take it back.
  function removeWithUndo(id) {
    var undo = remove(id);
    T.ui.toast(T.t('mine.removed'), { label: T.t('mine.undo'), run: undo });
  }

  /* ---- Hooks of the screens ---- */

  function addButton() {
    return T.html`<button type="button" class="btn sm" data-mine-add>${T.icon('plus')}<span>${T.t('mine.add')}</span></button>`;
  }

  // The library's segment: the add button over the stations, each with edit and remove.
  function segment() {
    var list = all();
    var body = !list.length ? T.ui.empty(T.t('mine.empty'), 'radio') : T.html`<div class="list" data-list="${T.ui.reg(list)}">${
      list.map(function (s) { return T.html`<div class="minerow">${T.ui.li(s)}<span class="mact">${pageActions(s)}</span></div>`; })}</div>`;
    return T.html`<div class="libtools">${addButton()}</div>${body}`;
  }

  // Under a station search that found nothing.
  function notFound() {
    return T.html`<div class="minenf"><p>${T.t('mine.notfound')}</p>${addButton()}</div>`;
  }

  // The station page's own actions.
  function pageActions(s) {
    return T.html`<button type="button" class="rbtn" data-mine-edit="${s.id}" aria-label="${T.t('mine.edit')}" title="${
      T.t('mine.edit')}">${T.icon('edit')}</button><button type="button" class="rbtn" data-mine-remove="${s.id}" aria-label="${
      T.t('mine.remove')}" title="${T.t('mine.remove')}">${T.icon('trash')}</button>`;
  }

  // One handler for the add, edit and remove buttons wherever a screen draws them.
  document.addEventListener('click', function (e) {
    var b = e.target && e.target.closest && e.target.closest('[data-mine-add], [data-mine-edit], [data-mine-remove]');
    if (!b) return;
    if (b.hasAttribute('data-mine-add')) return openSheet();
    var id = b.getAttribute('data-mine-edit') || b.getAttribute('data-mine-remove');
    if (b.hasAttribute('data-mine-edit')) {
      var s = get(id);
      if (s) openSheet(s);
    } else {
      removeWithUndo(id);
    }
  });

  var M = T.mine = {
    LIMIT: LIMIT,
    SOUND_WAIT: SOUND_WAIT,
    isOwnId: isOwnId,
    all: all,
    get: get,
    add: add,
    update: update,
    remove: remove,
    find: find,
    check: check,
    soundIn: soundIn,
    proposal: proposal,
    webAddress: webAddress,
    importFile: importFile,
    exportM3u: exportM3u,
    openSheet: openSheet,
    segment: segment,
    notFound: notFound,
    pageActions: pageActions
  };
})();
