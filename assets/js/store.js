/* Local store: everything the interface remembers between runs, kept in localStorage under
   the prefix "kavo.". Nothing is cached in memory: every call reads storage again, so a
   change made by another document of the same web view is seen at once. */
(function () {
  var T = window.T = window.T || {};

  // Every storage key the interface uses, in localStorage and in sessionStorage.
  // Names ending in a colon are family prefixes; the other modules own the rows marked so.
  var KEYS = {
    country: 'kavo.country',
    region: 'kavo.region',
    lang: 'kavo.lang',
    shareStats: 'kavo.shareStats',
    intro: 'kavo.intro',
    volume: 'kavo.volume',
    favorites: 'kavo.favorites',
    recents: 'kavo.recents',
    searches: 'kavo.searches',
    mapSearches: 'kavo.mapSearches',
    searchWorld: 'kavo.searchWorld',
    follows: 'kavo.follows',
    mine: 'kavo.mine',           // mystations: the listener's own stations
    pos: 'kavo.pos',
    podRate: 'kavo.podRate',
    searchMode: 'kavo.searchMode',
    podSort: 'kavo.podSort',
    heard: 'kavo.heard',
    last: 'kavo.last',
    playLast: 'kavo.playLast',
    songNotice: 'kavo.songNotice',
    playOn: 'kavo.playOn',
    newEps: 'kavo.newEps',       // newepisodes, localStorage
    epKnown: 'kavo.known:',      // newepisodes, localStorage, one per followed podcast
    podAuto: 'kavo.podAuto',     // newepisodes, localStorage: per podcast id, {dl, q} for its new episodes
    epNotice: 'kavo.epNotice',
    upNext: 'kavo.upNext',       // upnext, localStorage: the queue of episode copies, at most 500
    upNextAuto: 'kavo.upNextAuto', // upnext, localStorage: false turns continuing with the queue off
    hidePlayed: 'kavo.hidePlayed', // upnext, localStorage: the podcast page leaves played episodes out
    cache: 'kavo.c:',            // api, localStorage
    icons: 'kavo.icons2:',       // strings, localStorage
    installId: 'kavo.installId', // stats, localStorage, bare text
    statsLastPing: 'kavo.statsLastPing', // stats, localStorage, bare text
    server: 'kavo.server',       // api, sessionStorage, bare text
    itunesJsonp: 'kavo.itunesJsonp',     // api, sessionStorage, bare text
    rssGenreFail: 'kavo.rssGenreFail',   // api, sessionStorage, bare text
    splash: 'kavo.splash',       // player, sessionStorage, bare text
    downloads: 'kavo.downloads'  // downloads, localStorage
  };

  var LIMITS = { recents: 30, searches: 8, mapSearches: 5, pos: 500, continueEps: 30, heard: 200 };
  var SEARCH_MAX = 200;
  // What no one types as a search: markup, control characters and the marks that turn text
  // around. A search of such text still runs; it is never kept.
  var HOSTILE = /[<>\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]/;
  var RATES = [0.8, 1, 1.25, 1.5, 1.75, 2];
  var STATION_FIELDS = ['id', 'name', 'url', 'stream', 'homepage', 'favicon', 'tags', 'country', 'cc',
    'state', 'language', 'codec', 'bitrate', 'hls', 'votes', 'clicks', 'lat', 'lon'];
  var EPISODE_FIELDS = ['kind', 'id', 'pid', 'title', 'pname', 'art', 'url', 'date', 'dur', 'short'];
  // The kind of value a field of a station or episode copy holds; every other field is text.
  var COPY_KINDS = { id: 'id', pid: 'id', tags: 'texts', bitrate: 'number', votes: 'number', clicks: 'number',
    lat: 'number', lon: 'number', dur: 'number', hls: 'flag', custom: 'flag' };
  var COPY_TEXT_MAX = 8192;  // the longest address the host takes

  var subscribers = [];

  /* ---- Value helpers of every module ---- */

  // This is the first module on T, so every later one may use these.

  // What a stored or fetched object must be before its fields are read.
  T.isRecord = function (x) {
    return !!x && typeof x === 'object' && !Array.isArray(x);
  };

  // Tables from outside (and the program's own, looked up by outside keys): only their own
  // entries count, never inherited names such as "constructor".
  T.own = function (map, key) {
    return map && typeof map === 'object' && key != null && Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
  };

  // Address parts; an absent value is the empty text, never "undefined".
  T.enc = function (v) {
    return encodeURIComponent(v == null ? '' : String(v));
  };

  // The system the program runs on, as the settings text and the usage ping both name it.
  T.systemName = function () {
    var nav = window.navigator;
    var p = (nav.userAgentData && nav.userAgentData.platform) || nav.platform || '';
    return /mac/i.test(p) ? 'macOS' : /linux|x11|bsd|cros/i.test(p) ? 'Linux' : 'Windows';
  };

  var isRecord = T.isRecord;

  // The storage object itself may be refused (blocked storage throws on access).
  function local() {
    try { return window.localStorage; } catch (e) { return null; }
  }

  function session() {
    try { return window.sessionStorage; } catch (e) { return null; }
  }

  // Bare-text run flags of the other modules; blocked storage reads null and forgets writes.
  function readSession(key) {
    try { return session().getItem(key); } catch (e) { return null; }
  }

  function writeSession(key, text) {
    try { session().setItem(key, text); } catch (e) { /* blocked: the run forgets it */ }
  }

  function readText(key) {
    try { return local().getItem(key); } catch (e) { return null; }
  }

  // Set by the cache's owner: frees at least `need` characters for the write of `key` if it
  // can, and gives what puts them back (null when it freed none).
  var makeRoom = null;

  function isFull(e) {
    return !!e && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' || e.code === 22);
  }

  // Tells whether the write took; a dropped one is never reported to the user. Storage that
  // is full first gets room made, for as long as some can be; a write that fails all the
  // same leaves storage as it was.
  function writeText(key, text) {
    var undo = [];
    for (;;) {
      try {
        if (text == null) local().removeItem(key);
        else local().setItem(key, text);
        return true;
      } catch (e) {
        var made = text != null && isFull(e) && makeRoom ? makeRoom(key, key.length + text.length) : null;
        if (!made) {
          undo.reverse().forEach(function (f) { f(); });
          return false;
        }
        undo.push(made);
      }
    }
  }

  // The stored keys of one family; none while storage is blocked.
  function keysWith(prefix) {
    var keys = [];
    try {
      var ls = local();
      for (var i = 0; i < ls.length; i++) {
        var k = ls.key(i);
        if (k && k.indexOf(prefix) === 0) keys.push(k);
      }
    } catch (e) { /* blocked: no keys */ }
    return keys;
  }

  function read(key, def) {
    var text = readText(key);
    if (text == null) return def;
    try { return JSON.parse(text); } catch (e) { return def; }
  }

  function write(key, value) {
    return writeText(key, value == null ? null : JSON.stringify(value));
  }

  function hasUsableId(x) {
    return isRecord(x) && (typeof x.id === 'string' || typeof x.id === 'number');
  }

  // What an entry of each stored list must be: a damaged entry is left out rather than
  // handed to a screen that would trip over it.
  var ENTRY = {};
  ENTRY[KEYS.favorites] = hasUsableId;
  ENTRY[KEYS.recents] = hasUsableId;
  ENTRY[KEYS.follows] = hasUsableId;
  ENTRY[KEYS.mine] = hasUsableId;
  ENTRY[KEYS.searches] = function (x) { return searchText(x).trim() !== ''; };
  ENTRY[KEYS.mapSearches] = function (x) { return isRecord(x) && typeof x.name === 'string'; };
  ENTRY[KEYS.heard] = function (x) {
    return isRecord(x) && typeof x.n === 'number' && typeof x.at === 'number' && typeof x.title === 'string' &&
      typeof x.sid === 'string' && typeof x.sname === 'string';
  };

  // One stored list holds the searches of both modes: station searches as plain texts (as
  // they always were, so an older list reads as station searches), podcast searches marked
  // as { q, m: 'pod' }. Each mode keeps its own limit.
  function searchMode(x) {
    return isRecord(x) && x.m === 'pod' ? 'pod' : 'st';
  }

  function searchText(x) {
    if (typeof x === 'string') return x;
    return isRecord(x) && x.m === 'pod' && typeof x.q === 'string' ? x.q : '';
  }

  function modeOf(mode) {
    return mode === 'pod' ? 'pod' : 'st';
  }

  // The stored list with the given mode's searches replaced by `texts`.
  function withSearches(mode, texts) {
    var others = readList(KEYS.searches).filter(function (x) { return searchMode(x) !== mode; });
    return texts.map(function (q) { return mode === 'pod' ? { q: q, m: 'pod' } : q; }).concat(others);
  }

  function isPosition(e) {
    return isRecord(e) && typeof e.t === 'number' && typeof e.d === 'number';
  }

  function readList(key) {
    var list = read(key, []);
    return Array.isArray(list) ? list.filter(ENTRY[key]) : [];
  }

  function readObject(key) {
    var obj = read(key, {});
    return isRecord(obj) ? obj : {};
  }

  function emit(name) {
    subscribers.forEach(function (f) {
      try { f(name); } catch (e) { console.warn('Kavo: store subscriber failed on "' + name + '"', e); }
    });
  }

  // Every change goes through here: save, then announce. A change without an event is one
  // the interface promises to keep quiet: the volume (dragged), the remembered choices of
  // search and podcast pages, favourites refreshed while the library draws them, and map
  // searches.
  var lastKept = true;

  function saveText(key, text, event) {
    lastKept = writeText(key, text);
    if (event) emit(event);
  }

  function save(key, value, event) {
    saveText(key, value == null ? null : JSON.stringify(value), event);
  }

  function slim(s) {
    var copy = {};
    STATION_FIELDS.forEach(function (f) { copy[f] = s[f]; });
    if (s.custom === true) copy.custom = true;
    return copy;
  }

  // The stored list without the matching entries, the new one first, cut to the limit.
  function putFirst(key, item, same, limit) {
    var list = readList(key).filter(function (x) { return !same(x); });
    list.unshift(item);
    return limit ? list.slice(0, limit) : list;
  }

  // Puts the made entries of the items whose id the list lacks first, in their order, with
  // one write and one event; gives how many were added.
  function addNew(key, items, make, idOf, event) {
    var list = readList(key);
    var have = {};
    list.forEach(function (x) { if (x) have[idOf(x)] = true; });
    var fresh = [];
    (items || []).forEach(function (it) {
      if (!it || have[idOf(it)]) return;
      have[idOf(it)] = true;
      fresh.push(make(it));
    });
    if (fresh.length) save(key, fresh.concat(list), event);
    return fresh.length;
  }

  function without(key, same) {
    return readList(key).filter(function (x) { return !same(x); });
  }

  function systemLang() {
    var nav = (window.navigator && window.navigator.language) || '';
    return String(nav).toLowerCase().indexOf('nl') === 0 ? 'nl' : 'en';
  }

  function mapSearchId(it) {
    if (it.k === 'c') return 'c:' + it.cc;
    return 'p:' + String(it.name).toLowerCase() + ':' + Number(it.lat).toFixed(2) + ':' + Number(it.lon).toFixed(2);
  }

  function hasId(id) {
    return function (x) { return x && x.id === id; };
  }

  function hasStringId(id) {
    return function (x) { return x && String(x.id) === id; };
  }

  function followEntry(p) {
    return {
      id: String(p.id),
      name: p.name,
      artist: p.artist || '',
      art: p.art || '',
      genre: p.genre || '',
      feedUrl: p.feedUrl || ''
    };
  }

  function episodeCopy(ep, d) {
    var copy = {};
    EPISODE_FIELDS.forEach(function (f) { copy[f] = ep[f]; });
    copy.kind = 'episode';
    copy.dur = ep.dur || Math.round(d);
    copy.short = ep.short ? String(ep.short).slice(0, 200) : '';
    return copy;
  }

  // The page's own copy of a station or an episode, one shape wherever one is kept: the item
  // played last, and each item of the queue the host holds and hands back to a new window.
  function itemCopy(it) {
    return it.kind === 'episode' ? episodeCopy(it, Number(it.dur) || 0) : slim(it);
  }

  function isCopyText(v) { return typeof v === 'string' && v.length <= COPY_TEXT_MAX; }

  // Whether a value read back fits its field; an absent one always does.
  function fits(kind, v) {
    if (v == null) return true;
    if (kind === 'id') return isCopyText(v) || (typeof v === 'number' && isFinite(v));
    if (kind === 'number') return typeof v === 'number' && isFinite(v);
    if (kind === 'flag') return typeof v === 'boolean';
    if (kind === 'texts') return Array.isArray(v) && v.length <= 50 && v.every(isCopyText);
    return isCopyText(v);
  }

  // Such a copy read back, from storage or from the host: its fields of the kind they hold
  // (any other is left out), or null when it has no id, no name to show or nothing to play.
  function readCopy(x) {
    if (!hasUsableId(x)) return null;
    var ep = x.kind === 'episode';
    var copy = {};
    (ep ? EPISODE_FIELDS : STATION_FIELDS.concat('custom')).forEach(function (f) {
      if (f in x && fits(COPY_KINDS[f] || 'text', x[f])) copy[f] = x[f];
    });
    var name = ep ? copy.title : copy.name;
    if (copy.id == null || typeof name !== 'string' || !name.trim()) return null;
    return typeof copy.url === 'string' || (!ep && typeof copy.stream === 'string') ? copy : null;
  }

  // The title heard on a station, unless that station's newest entry already names it (a
  // title told again, or the station tuned in once more while the song still plays).
  function heardEntry(s, title) {
    var list = readList(KEYS.heard);
    var sid = String(s.id);
    var before = list.filter(function (x) { return x.sid === sid; })[0];
    if (before && before.title === title) return null;
    var n = list.reduce(function (top, x) { return Math.max(top, x.n); }, 0) + 1;
    return { entry: { n: n, title: title, at: Date.now(), sid: sid, sname: String(s.name || '') }, list: list };
  }

  // Keeps the newest entries by save time; an entry without one counts as the oldest.
  function prunePositions(all) {
    var ids = Object.keys(all);
    if (ids.length <= LIMITS.pos) return;
    ids.sort(function (a, b) { return ((all[a] && all[a].u) || 0) - ((all[b] && all[b].u) || 0); });
    ids.slice(0, ids.length - LIMITS.pos).forEach(function (id) { delete all[id]; });
  }

  var store = {
    keys: KEYS,
    rates: RATES,           // the episode speeds offered, slowest first
    SEARCH_MAX: SEARCH_MAX, // the longest search text taken
    read: read,
    write: write,
    readSession: readSession,
    writeSession: writeSession,
    readText: readText,     // bare-text keys of the other modules
    writeText: writeText,
    keysWith: keysWith,
    slim: slim,
    episodeCopy: episodeCopy,
    itemCopy: itemCopy,
    readCopy: readCopy,
    // Announces a change another module saved under its own key.
    announce: emit,
    // f(key, need) makes room in full storage (see makeRoom).
    onFull: function (f) { makeRoom = f; },
    // Whether storage refused the last change made here, for the toast of a user's action.
    unsaved: function () { return !lastKept; },

    on: function (f) { subscribers.push(f); },

    favorites: function () { return readList(KEYS.favorites); },
    isFav: function (id) { return readList(KEYS.favorites).some(hasId(id)); },
    toggleFav: function (s) {
      var now = !store.isFav(s.id);
      save(KEYS.favorites, now ? putFirst(KEYS.favorites, slim(s), hasId(s.id)) : without(KEYS.favorites, hasId(s.id)), 'favorites');
      return now;
    },
    addFavs: function (list) {
      return addNew(KEYS.favorites, list, slim, function (s) { return s.id; }, 'favorites');
    },
    removeFav: function (id) { save(KEYS.favorites, without(KEYS.favorites, hasId(id)), 'favorites'); },
    replaceFavs: function (fresh) {
      var byId = {};
      (fresh || []).forEach(function (s) { if (s) byId[s.id] = s; });
      save(KEYS.favorites, readList(KEYS.favorites).map(function (x) {
        return x && T.own(byId, x.id) ? slim(byId[x.id]) : x;
      }));
    },
    clearFavs: function () { save(KEYS.favorites, [], 'favorites'); },

    // The listener's own stations, whole, in their order (mystations keeps the rules).
    mine: function () { return readList(KEYS.mine); },
    saveMine: function (list) { save(KEYS.mine, list, 'mine'); },
    // An edited station's copies in the favourites and recents follow it.
    replaceStation: function (s) {
      [KEYS.favorites, KEYS.recents].forEach(function (key) {
        var list = readList(key);
        if (list.some(hasId(s.id))) save(key, list.map(function (x) { return x.id === s.id ? slim(s) : x; }));
      });
      emit('favorites');
    },

    recents: function () { return readList(KEYS.recents); },
    addRecent: function (s) { save(KEYS.recents, putFirst(KEYS.recents, slim(s), hasId(s.id), LIMITS.recents), 'recents'); },
    clearRecents: function () { save(KEYS.recents, [], 'recents'); },

    searches: function (mode) {
      var m = modeOf(mode);
      return readList(KEYS.searches).filter(function (x) { return searchMode(x) === m; }).map(searchText);
    },
    addSearch: function (q, mode) {
      var text = String(q == null ? '' : q).trim();
      if (text.length < 2 || text.length > SEARCH_MAX || HOSTILE.test(text)) return;
      var lower = text.toLowerCase();
      var m = modeOf(mode);
      var rest = store.searches(m).filter(function (x) { return x.toLowerCase() !== lower; });
      save(KEYS.searches, withSearches(m, [text].concat(rest).slice(0, LIMITS.searches)), 'searches');
    },
    removeSearch: function (q, mode) {
      var m = modeOf(mode);
      save(KEYS.searches, withSearches(m, store.searches(m).filter(function (x) { return x !== q; })), 'searches');
    },
    clearSearches: function (mode) { save(KEYS.searches, withSearches(modeOf(mode), []), 'searches'); },

    mapSearches: function () { return readList(KEYS.mapSearches); },
    addMapSearch: function (it) {
      if (!it || !it.name) return;
      var id = mapSearchId(it);
      save(KEYS.mapSearches, putFirst(KEYS.mapSearches, it, function (x) { return x && mapSearchId(x) === id; }, LIMITS.mapSearches));
    },

    follows: function () { return readList(KEYS.follows); },
    isFollowing: function (id) { return readList(KEYS.follows).some(hasStringId(String(id))); },
    addFollows: function (list) {
      return addNew(KEYS.follows, list, followEntry, function (p) { return String(p.id); }, 'follows');
    },
    toggleFollow: function (p) {
      var id = String(p.id);
      var now = !store.isFollowing(id);
      save(KEYS.follows, now ? putFirst(KEYS.follows, followEntry(p), hasStringId(id)) : without(KEYS.follows, hasStringId(id)), 'follows');
      return now;
    },

    pos: function (id) {
      var entry = readObject(KEYS.pos)[String(id)];
      return isPosition(entry) ? entry : null;
    },
    savePos: function (ep, t, d) {
      if (!ep || ep.id == null || ep.id === '' || typeof d !== 'number' || !(d > 0)) return;
      var done = t / d >= 0.95;
      var all = readObject(KEYS.pos);
      all[String(ep.id)] = {
        t: done ? 0 : Math.max(0, Math.round(t) || 0),
        d: Math.round(d),
        done: done,
        u: Date.now(),
        ep: episodeCopy(ep, d)
      };
      prunePositions(all);
      save(KEYS.pos, all, 'pos');
    },
    // The titles heard, newest first, each {n, title, at, sid, sname}; n names it for good.
    heard: function () { return readList(KEYS.heard); },
    addHeard: function (s, title) {
      var made = s && s.id != null && title ? heardEntry(s, String(title)) : null;
      if (!made) return null;
      made.list.unshift(made.entry);
      save(KEYS.heard, made.list.slice(0, LIMITS.heard), 'heard');
      return made.entry;
    },
    clearHeard: function () { save(KEYS.heard, [], 'heard'); },

    // Marked by the user: played, or not played and heard from the start.
    setPlayed: function (ep, done) {
      if (!ep || ep.id == null || ep.id === '') return;
      var all = readObject(KEYS.pos);
      var had = all[String(ep.id)];
      var d = (isPosition(had) && had.d) || Math.round(Number(ep.dur) || 0);
      all[String(ep.id)] = { t: 0, d: d, done: !!done, u: Date.now(), ep: episodeCopy(ep, d) };
      prunePositions(all);
      save(KEYS.pos, all, 'played');
    },
    continueEps: function () {
      var all = readObject(KEYS.pos);
      return Object.keys(all).map(function (id) { return all[id]; })
        .filter(function (e) { return isPosition(e) && isRecord(e.ep) && !e.done && e.t >= 5; })
        .sort(function (a, b) { return (b.u || 0) - (a.u || 0); })
        .slice(0, LIMITS.continueEps)
        .map(function (e) { return e.ep; });
    }
  };

  function property(name, get, set) {
    Object.defineProperty(store, name, { get: get, set: set, enumerable: true });
  }

  property('country', function () {
    var c = read(KEYS.country, null);
    return isRecord(c) && c.cc && typeof c.cc === 'string' ? c : null;
  }, function (v) {
    // A new country leaves no region, and says so with its own event only. The region goes
    // only when the country was stored, since it still belongs to the one that stays.
    if (write(KEYS.country, v || null)) write(KEYS.region, null);
    emit('country');
  });

  property('region', function () {
    var r = read(KEYS.region, null);
    var c = store.country;
    return isRecord(r) && c && r.cc === c.cc && r.name && typeof r.name === 'string' ? r.name : null;
  }, function (name) {
    var c = store.country;
    save(KEYS.region, name && c ? { cc: c.cc, name: name } : null, 'region');
  });

  property('lang', function () {
    var v = readText(KEYS.lang);
    return v === 'nl' || v === 'en' ? v : systemLang();
  }, function (v) {
    saveText(KEYS.lang, v === 'system' || v == null ? null : String(v), 'lang');
  });

  property('langSetting', function () {
    var v = readText(KEYS.lang);
    return v === 'nl' || v === 'en' ? v : 'system';
  });

  // The start-up tune plays unless it was turned off.
  property('intro', function () {
    return read(KEYS.intro, true) !== false;
  }, function (v) { save(KEYS.intro, !!v); });

  property('shareStats', function () {
    return read(KEYS.shareStats, true) !== false;
  }, function (v) { save(KEYS.shareStats, !!v, 'shareStats'); });

  property('volume', function () {
    var v = read(KEYS.volume, 1);
    return typeof v === 'number' && isFinite(v) ? Math.min(1, Math.max(0, v)) : 1;
  }, function (v) { save(KEYS.volume, v); });

  property('searchWorld', function () {
    return read(KEYS.searchWorld, false) === true;
  }, function (v) { save(KEYS.searchWorld, !!v); });

  property('podRate', function () {
    var v = read(KEYS.podRate, 1);
    return RATES.indexOf(v) >= 0 ? v : 1;
  }, function (v) { save(KEYS.podRate, v); });

  property('searchMode', function () {
    return read(KEYS.searchMode, 'st') === 'pod' ? 'pod' : 'st';
  }, function (v) { save(KEYS.searchMode, v === 'pod' ? 'pod' : 'st'); });

  // What played last, station or episode, to show again at the next start.
  property('last', function () {
    return readCopy(read(KEYS.last, null));
  }, function (it) {
    if (it) save(KEYS.last, itemCopy(it));
  });

  property('playLast', function () {
    return read(KEYS.playLast, false) === true;
  }, function (v) { save(KEYS.playLast, !!v); });

  // The desktop window: closing it while something plays keeps the program playing.
  property('playOn', function () {
    return read(KEYS.playOn, false) === true;
  }, function (v) { save(KEYS.playOn, !!v, 'playOn'); });

  property('songNotice', function () {
    return read(KEYS.songNotice, false) === true;
  }, function (v) { save(KEYS.songNotice, !!v); });

  property('epNotice', function () {
    return read(KEYS.epNotice, false) === true;
  }, function (v) { save(KEYS.epNotice, !!v); });

  property('podSort', function () {
    return read(KEYS.podSort, 'new') === 'old' ? 'old' : 'new';
  }, function (v) { save(KEYS.podSort, v === 'old' ? 'old' : 'new'); });

  T.store = store;
})();
