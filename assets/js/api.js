/* Catalogue clients. The station directory runs on several equal servers: requests go to
   the current one and move on when it fails; answers are kept in memory and in
   localStorage, each with its own lifetime. The podcast services are reached directly,
   with JSONP when the search service refuses cross-origin reads. Every host name is a
   build setting read from KAVO.services at call time. */
(function () {
  var T = window.T = window.T || {};

  var MINUTE = 60000;
  var HOUR = 3600000;
  var DAY = 86400000;

  var CACHE_PREFIX = T.store.keys.cache;
  var SERVER_KEY = T.store.keys.server;
  var JSONP_FLAG = T.store.keys.itunesJsonp;
  var GENRE_FAIL_FLAG = T.store.keys.rssGenreFail;

  // Larger values (the world map's station list) stay in memory so that the store keeps
  // its room for favourites and settings.
  var STORED_VALUE_LIMIT = 400000;
  // All stored entries together stay under a fifth of a window's quota of about five million
  // characters, so the cache never takes the last of the room.
  var STORED_CACHE_BUDGET = 1000000;
  var PRUNE_MARGIN = 10 * MINUTE;

  function services() {
    return window.KAVO.services;
  }

  var enc = T.enc;

  function noop() {}

  /* ---- Fetching ---- */

  // The limit covers only the wait for the response head: a slow body of a big list is
  // still read to the end.
  function fetchHead(url, ms) {
    var ctl = new AbortController();
    var timer = setTimeout(function () { ctl.abort(); }, ms);
    return fetch(url, { signal: ctl.signal }).then(function (res) {
      clearTimeout(timer);
      if (!res.ok) throw new Error('HTTP ' + res.status);
      return res;
    }, function (err) {
      clearTimeout(timer);
      throw err;
    });
  }

  function fetchJSON(url, ms) {
    return fetchHead(url, ms || 12000).then(function (res) { return res.json(); });
  }

  // The body as text in the charset it declares (see bodyCharset).
  function fetchText(url, ms) {
    return fetchHead(url, ms).then(function (res) {
      return res.arrayBuffer().then(function (buf) { return decodeBody(buf, res.headers.get('content-type')); });
    });
  }

  var BOMS = [[[0xEF, 0xBB, 0xBF], 'utf-8'], [[0xFE, 0xFF], 'utf-16be'], [[0xFF, 0xFE], 'utf-16le']];

  // A byte order mark first, then the content type's charset, then the XML declaration's
  // encoding, else UTF-8: the order in which XML read over HTTP is decoded.
  function bodyCharset(bytes, contentType) {
    for (var i = 0; i < BOMS.length; i++) {
      if (BOMS[i][0].every(function (b, k) { return bytes[k] === b; })) return BOMS[i][1];
    }
    var typed = /;\s*charset\s*=\s*["']?([\w.:-]+)/i.exec(contentType || '');
    if (typed) return typed[1];
    var head = String.fromCharCode.apply(null, bytes.subarray(0, 200));
    var declared = /^\s*<\?xml\s[^>]*?\bencoding\s*=\s*["']([\w.:-]+)["']/.exec(head);
    return declared ? declared[1] : 'utf-8';
  }

  function decodeBody(buf, contentType) {
    var bytes = new Uint8Array(buf);
    var decoder;
    try {
      decoder = new TextDecoder(bodyCharset(bytes, contentType));
    } catch (e) {
      decoder = new TextDecoder('utf-8'); // a charset the browser does not know
    }
    return decoder.decode(bytes);
  }

  // A request that did not complete at all rejects with a TypeError; this is also how a
  // refused cross-origin read shows. Time limits, HTTP statuses and bad bodies do not.
  function isNetworkFailure(err) {
    return !!err && err.name === 'TypeError';
  }

  function shuffle(a) {
    for (var i = a.length - 1; i > 0; i--) {
      var j = Math.floor(Math.random() * (i + 1));
      var t = a[i];
      a[i] = a[j];
      a[j] = t;
    }
    return a;
  }

  /* ---- Server list ---- */

  var servers = null;
  var serversPending = null;

  // Names go straight into request addresses, so only a plain host name of two or more
  // labels counts: user info, a port, a path or a space would send requests elsewhere.
  function isHostName(name) {
    return name.length <= 253 && /^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)+$/i.test(name);
  }

  function serverNames(answer) {
    if (!Array.isArray(answer)) throw new Error('bad server list');
    var names = [];
    answer.forEach(function (o) {
      var name = o && typeof o.name === 'string' ? o.name : '';
      if (isHostName(name) && names.indexOf(name) < 0) names.push(name);
    });
    if (!names.length) throw new Error('empty server list');
    return names;
  }

  function withFallbacks(names) {
    shuffle(names);
    services().directoryFallbacks.forEach(function (host) {
      if (names.indexOf(host) < 0) names.push(host);
    });
    return names;
  }

  function moveToFront(list, host) {
    var at = list.indexOf(host);
    if (at <= 0) return false;
    list.splice(at, 1);
    list.unshift(host);
    return true;
  }

  function makeServerList() {
    var remembered = T.store.readSession(SERVER_KEY);
    return fetchJSON('https://' + services().directory + '/json/servers', 6000)
      .then(serverNames)
      .then(withFallbacks)
      .catch(function () { return shuffle(services().directoryFallbacks.slice()); })
      .then(function (list) {
        if (remembered) moveToFront(list, remembered);
        servers = list;
        T.store.writeSession(SERVER_KEY, list[0]);
        return list;
      });
  }

  // Made once per document; concurrent first requests share the one pending list.
  function serverList() {
    if (!serversPending) serversPending = makeServerList();
    return serversPending;
  }

  // The list is shared and reordered by other requests while this one walks it by index,
  // so each place is tried once even when servers move to the front meanwhile.
  function get(path) {
    return serverList().then(function (list) {
      function attempt(i) {
        var host = list[i];
        return fetchJSON('https://' + host + path).then(function (answer) {
          if (moveToFront(list, host)) T.store.writeSession(SERVER_KEY, host);
          return answer;
        }, function (err) {
          if (i + 1 >= list.length) throw err;
          return attempt(i + 1);
        });
      }
      return attempt(0);
    });
  }

  function server() {
    return servers ? servers[0] : null;
  }

  /* ---- Two-level cache ---- */

  var memory = Object.create(null);

  var isRecord = T.isRecord;

  function isRecordList(v) {
    return Array.isArray(v) && v.every(isRecord);
  }

  function isLookup(v) {
    return isRecord(v) && isRecord(v.p) && isRecordList(v.eps);
  }

  // `fits` tells what a sound value of the key looks like: a stored value that does not fit
  // was damaged in storage, counts as absent and goes.
  function cacheGet(key, fits) {
    var now = Date.now();
    var hit = memory[key];
    if (hit && hit.e > now) return hit.v;
    // Blocked storage and text that does not parse read as absent; pruning removes the latter.
    var entry = T.store.read(CACHE_PREFIX + key, null);
    if (entry == null) return null;
    if (entry.e > now && (!fits || fits(entry.v))) {
      memory[key] = entry;
      return entry.v;
    }
    storeEntry(CACHE_PREFIX + key, null);
    return null;
  }

  // Kept by this document only; a stored copy goes, so an older value cannot come back.
  function cacheHere(key, v, ttl) {
    memory[key] = { e: Date.now() + ttl, v: v };
    if (storedEntries()[CACHE_PREFIX + key]) storeEntry(CACHE_PREFIX + key, null);
  }

  function cacheSet(key, v, ttl) {
    var entry = { e: Date.now() + ttl, v: v };
    memory[key] = entry;
    var text = JSON.stringify(entry);
    // An older stored copy would otherwise come back after a reload in place of this value.
    if (text.length > STORED_VALUE_LIMIT) text = null;
    if (storeEntry(CACHE_PREFIX + key, text, entry.e)) return;
    pruneCache();
    storeEntry(CACHE_PREFIX + key, text, entry.e);
  }

  function liveUntil(text) {
    try {
      var entry = JSON.parse(text);
      return entry && typeof entry.e === 'number' ? entry.e : 0;
    } catch (e) { return 0; }
  }

  // The stored entries' sizes in characters and their expiry, by storage key; read from
  // storage once, then kept as this document writes.
  var stored = null;

  function storedEntries() {
    if (stored) return stored;
    stored = Object.create(null);
    T.store.keysWith(CACHE_PREFIX).forEach(function (k) {
      var text = T.store.readText(k) || '';
      stored[k] = { n: k.length + text.length, e: liveUntil(text) };
    });
    return stored;
  }

  function storedChars() {
    var all = storedEntries();
    return Object.keys(all).reduce(function (n, k) { return n + all[k].n; }, 0);
  }

  // The stored entries other than `keep` to remove, soonest to expire first, for `need`
  // characters to be free.
  function toDrop(need, keep) {
    var all = storedEntries();
    var keys = Object.keys(all).filter(function (k) { return k !== keep; })
      .sort(function (a, b) { return all[a].e - all[b].e; });
    var freed = 0;
    return keys.filter(function (k) {
      if (freed >= need) return false;
      freed += all[k].n;
      return true;
    });
  }

  // Stores an entry's text (null removes it) within the budget; tells whether it took.
  function storeEntry(k, text, e) {
    var all = storedEntries();
    if (text == null) {
      delete all[k];
      return T.store.writeText(k, null);
    }
    var n = k.length + text.length;
    var over = storedChars() - (all[k] ? all[k].n : 0) + n - STORED_CACHE_BUDGET;
    if (over > 0) toDrop(over, k).forEach(function (d) { storeEntry(d, null); });
    if (!T.store.writeText(k, text)) return false;
    all[k] = { n: n, e: e };
    return true;
  }

  // Drops damaged entries and those that expire within ten minutes.
  function pruneCache() {
    var keep = Date.now() + PRUNE_MARGIN;
    T.store.keysWith(CACHE_PREFIX).forEach(function (k) {
      var text = T.store.readText(k);
      if (!text || liveUntil(text) < keep) storeEntry(k, null);
    });
  }

  // The user's own data comes first: a write of it that finds storage full takes the room of
  // cached answers, as storage holds them now (another document may have written some), and
  // gives it back when the write fails all the same. Cached texts (this cache's, the icon
  // tables') never do.
  T.store.onFull(function (key, need) {
    if (key.indexOf(CACHE_PREFIX) === 0 || key.indexOf(T.store.keys.icons) === 0) return null;
    stored = null;
    var all = storedEntries();
    var drop = toDrop(need, null);
    var texts = drop.map(function (k) { return T.store.readText(k); });
    // Storage that refuses even a write taking no more room will not take this one either.
    if (!drop.length || !T.store.writeText(drop[0], texts[0])) return null;
    var dropped = drop.map(function (k, i) {
      var d = { k: k, text: texts[i], e: all[k].e };
      storeEntry(k, null);
      return d;
    });
    return function () {
      dropped.forEach(function (d) { if (d.text != null) storeEntry(d.k, d.text, d.e); });
    };
  });

  // Only answers are cached, never failures; an empty list is an answer.
  function cached(key, ttl, path, map) {
    var hit = cacheGet(key, isRecordList);
    if (hit != null) return Promise.resolve(hit);
    return get(path).then(function (answer) {
      var v = map ? map(answer) : answer;
      cacheSet(key, v, ttl);
      return v;
    });
  }

  /* ---- Station record ---- */

  function text(v) {
    return v == null ? '' : String(v);
  }

  function trimmed(v) {
    return text(v).trim();
  }

  function number(v) {
    var n = Number(v);
    return isNaN(n) ? 0 : n;
  }

  // A number, or the text of one; anything else (absent, blank, not a number) is null.
  function coordinate(v) {
    var n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() ? Number(v) : NaN;
    return isFinite(n) ? n : null;
  }

  function tagList(v) {
    var tags = [];
    text(v).split(',').forEach(function (t) {
      t = t.trim().toLowerCase();
      if (t && t.length < 32 && tags.indexOf(t) < 0) tags.push(t);
    });
    return tags.slice(0, 8);
  }

  function norm(e) {
    if (!e || typeof e !== 'object' || !e.stationuuid) return undefined;
    var name = text(e.name).replace(/\s+/g, ' ').trim();
    var stream = trimmed(e.url_resolved) || trimmed(e.url);
    if (!name || !stream) return undefined;
    return {
      id: text(e.stationuuid),
      name: name,
      url: trimmed(e.url),
      stream: stream,
      homepage: trimmed(e.homepage),
      favicon: trimmed(e.favicon),
      tags: tagList(e.tags),
      country: text(e.country),
      cc: text(e.countrycode).toUpperCase(),
      state: trimmed(e.state),
      language: text(e.language).split(',')[0].trim(),
      codec: text(e.codec),
      bitrate: number(e.bitrate),
      hls: e.hls === 1 || e.hls === '1' || e.hls === true,
      votes: number(e.votes),
      clicks: number(e.clickcount),
      lat: coordinate(e.geo_lat),
      lon: coordinate(e.geo_long)
    };
  }

  // A homepage as a twin key: scheme, "www." and trailing slashes say nothing about the site.
  function siteKey(url) {
    return url.toLowerCase().replace(/^[a-z][a-z0-9+.-]*:\/\//, '').replace(/^www\./, '').replace(/\/+$/, '');
  }

  // The directory lists one station more than once: entries with the same name and either the
  // same stream or the same homepage are twins.
  function twinKeys(s) {
    var name = s.name.toLowerCase();
    var site = siteKey(s.homepage);
    return ['stream|' + name + '|' + s.stream].concat(site ? ['site|' + name + '|' + site] : []);
  }

  // One row per station: of twins the one with the most votes stays, in its own place.
  function list(answer) {
    return untwin((Array.isArray(answer) ? answer : []).map(norm).filter(Boolean));
  }

  function untwin(all) {
    var best = [];                      // per station: the index in all of its most voted twin
    var station = Object.create(null);  // twin key -> index in best
    all.forEach(function (s, i) {
      var keys = twinKeys(s);
      var at = keys.map(function (k) { return station[k]; }).filter(function (n) { return n !== undefined; })[0];
      if (at === undefined) at = best.push(i) - 1;
      else if (s.votes > all[best[at]].votes) best[at] = i;
      keys.forEach(function (k) { station[k] = at; });
    });
    var keep = {};
    best.forEach(function (i) { keep[i] = true; });
    return all.filter(function (s, i) { return keep[i]; });
  }

  // Two lists as one, one row per station: the first list's stations keep their places, and
  // the second's come after them, without the stations and twins the first already has.
  function joined(first, then) {
    var seen = Object.create(null);
    return first.concat(then).filter(function (s) {
      var keys = ['id|' + s.id].concat(twinKeys(s));
      var known = keys.some(function (k) { return seen[k]; });
      keys.forEach(function (k) { seen[k] = true; });
      return !known;
    });
  }

  var known = Object.create(null);

  function remember(arr) {
    arr.forEach(function (s) {
      if (!known[s.id]) known[s.id] = s;
    });
    return arr;
  }

  // Lets the first drawing of a list already show the logos of its country tables.
  function withIcons(arr) {
    if (typeof T.iconsReady !== 'function') return Promise.resolve(arr);
    return Promise.resolve(T.iconsReady(arr)).then(function () { return arr; }, function () { return arr; });
  }

  function geoOnly(arr) {
    return arr.filter(function (s) {
      return typeof s.lat === 'number' && typeof s.lon === 'number' &&
        isFinite(s.lat) && isFinite(s.lon) &&
        Math.abs(s.lat) <= 85 && Math.abs(s.lon) <= 180 &&
        !(s.lat === 0 && s.lon === 0);
    });
  }

  function stations(key, query) {
    return cached('s:' + key, 30 * MINUTE, '/json/stations/search?hidebroken=true&' + query, list)
      .then(remember)
      .then(withIcons);
  }

  /* ---- Directory lists ---- */

  function countryList(answer) {
    var out = [];
    var byCode = Object.create(null);
    (Array.isArray(answer) ? answer : []).forEach(function (c) {
      if (!c) return;
      var cc = text(c.iso_3166_1).toUpperCase();
      var count = number(c.stationcount);
      if (!cc || count < 1) return;
      var first = byCode[cc];
      if (!first) {
        first = byCode[cc] = { name: text(c.name), cc: cc, count: count };
        out.push(first);
        return;
      }
      first.count += count;
      if (!first.name && count > first.count / 2) first.name = text(c.name);
    });
    return out;
  }

  /* ---- Regions ---- */

  // Region names the directory holds in more than one language; no rule can tell that these
  // name the same place. Each pair shows in the interface language.
  var REGION_PAIRS = [
    { nl: 'Vlaanderen', en: 'Flanders', also: ['Flandre'] },
    { nl: 'Wallonië', en: 'Wallonia', also: ['Wallonie'] },
    { nl: 'Brussel', en: 'Brussels', also: ['Bruxelles'] },
    { nl: 'West-Vlaanderen', en: 'West Flanders', also: ['Flandre-Occidentale'] },
    { nl: 'Oost-Vlaanderen', en: 'East Flanders', also: ['Flandre-Orientale'] },
    { nl: 'Vlaams-Brabant', en: 'Flemish Brabant', also: ['Brabant flamand'] },
    { nl: 'Waals-Brabant', en: 'Walloon Brabant', also: ['Brabant wallon'] },
    { nl: 'Antwerpen', en: 'Antwerp', also: ['Anvers'] },
    { nl: 'Luik', en: 'Liège', also: ['Lüttich'] },
    { nl: 'Henegouwen', en: 'Hainaut', also: [] }
  ];

  // The written name without a trailing ", city" part or stray spaces.
  function regionBase(name) {
    return trimmed(name).split(',')[0].replace(/\s+/g, ' ').trim();
  }

  // Case, accents, hyphens and spacing say nothing about which region a name means.
  function regionFold(name) {
    return regionBase(name).toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '')
      .replace(/[^a-z0-9]+/g, ' ').trim();
  }

  function regionPair(fold) {
    return REGION_PAIRS.filter(function (p) {
      return [p.nl, p.en].concat(p.also).some(function (n) { return regionFold(n) === fold; });
    })[0];
  }

  // One key for every name of one region.
  function regionKey(name) {
    var fold = regionFold(name);
    var pair = regionPair(fold);
    return pair ? regionFold(pair.en) : fold;
  }

  // The name a user sees: a known pair in the interface language, else the written name,
  // with capitals where the directory wrote a name of plain words all in lower case.
  function regionName(name) {
    var pair = regionPair(regionFold(name));
    if (pair) return T.store && T.store.lang === 'en' ? pair.en : pair.nl;
    var base = regionBase(name);
    if (base !== base.toLowerCase() || !/^[\p{L}\s'-]+$/u.test(base)) return base;
    return base.replace(/(^|[\s-])(\S)/g, function (all, sep, c) { return sep + c.toUpperCase(); });
  }

  function sameRegion(a, b) {
    return !!a && !!b && regionKey(a) === regionKey(b);
  }

  // Entries naming one region become one: the counts add up and `names` keeps every written
  // name, which the station query needs. The directory's order (most stations first) stays.
  function regionList(answer) {
    var out = [];
    var byKey = Object.create(null);
    (Array.isArray(answer) ? answer : []).forEach(function (r) {
      if (!r) return;
      var raw = text(r.name);
      var count = number(r.stationcount);
      var key = regionKey(raw);
      if (!key || count < 1) return;
      var first = byKey[key];
      if (!first) {
        first = byKey[key] = { name: regionBase(raw), count: 0, names: [] };
        out.push(first);
      }
      first.count += count;
      if (first.names.indexOf(raw) < 0) first.names.push(raw);
    });
    return out;
  }

  function languageList(answer) {
    return (Array.isArray(answer) ? answer : []).filter(function (l) {
      return l && l.name && number(l.stationcount) > 0;
    }).map(function (l) {
      return { name: text(l.name), code: text(l.iso_639), count: number(l.stationcount) };
    });
  }

  /* ---- Directory queries ---- */

  var BY_CLICKS = 'order=clickcount&reverse=true';

  function countries() {
    return cached('countries', 7 * DAY, '/json/countries?hidebroken=true&order=name', countryList);
  }

  function states(countryName) {
    return cached('states:' + countryName, DAY,
      '/json/states/' + enc(countryName) + '/?hidebroken=true&order=stationcount&reverse=true', regionList)
      .then(function (list) {
        return list.map(function (r) {
          return { name: regionName(r.name), count: r.count, names: r.names || [r.name] };
        });
      });
  }

  function languages() {
    return cached('languages', DAY,
      '/json/languages?hidebroken=true&order=stationcount&reverse=true&limit=60', languageList);
  }

  function popular(cc, limit) {
    limit = limit || 60;
    return stations('pop:' + cc + ':' + limit,
      'countrycode=' + enc(cc) + '&' + BY_CLICKS + '&limit=' + enc(limit) + '&offset=0');
  }

  function trending(cc) {
    return stations('trend:' + cc,
      'countrycode=' + enc(cc) + '&order=clicktrend&reverse=true&limit=60&offset=0');
  }

  function genre(cc, tag) {
    return stations('tag:' + (cc || '') + ':' + tag,
      (cc ? 'countrycode=' + enc(cc) + '&' : '') +
      'tag=' + enc(tag) + '&tagExact=true&' + BY_CLICKS + '&limit=60&offset=0');
  }

  function regionPart(cc, state) {
    return stations('state:' + cc + ':' + state,
      'countrycode=' + enc(cc) + '&state=' + enc(state) + '&stateExact=true&' + BY_CLICKS + '&limit=100');
  }

  // Every written name of the region in the stored country's list; just the name itself when
  // the list is of another country or cannot be had.
  function regionNames(cc, state) {
    var c = T.store && T.store.country;
    if (!c || c.cc !== cc) return Promise.resolve([state]);
    return states(c.name).then(function (list) {
      var hit = list.filter(function (r) { return sameRegion(r.name, state); })[0];
      return hit ? hit.names : [state];
    }, function () { return [state]; });
  }

  // The stations of all the region's names, most clicked first, each station once.
  function region(cc, state) {
    return regionNames(cc, state).then(function (names) {
      if (names.length === 1) return regionPart(cc, names[0]);
      return Promise.all(names.map(function (n) { return regionPart(cc, n); })).then(function (parts) {
        var seen = Object.create(null);
        return untwin([].concat.apply([], parts).filter(function (s) {
          if (seen[s.id]) return false;
          seen[s.id] = true;
          return true;
        }).sort(function (a, b) { return b.clicks - a.clicks; })).slice(0, 100);
      });
    });
  }

  function language(name) {
    return stations('lang:' + name, 'language=' + enc(name) + '&languageExact=true&' + BY_CLICKS + '&limit=100');
  }

  function top100() {
    return stations('top100', BY_CLICKS + '&limit=100');
  }

  function geo(cc) {
    return stations('geo:' + (cc || 'world'),
      (cc ? 'countrycode=' + enc(cc) + '&limit=500' : 'limit=1500') + '&has_geo_info=true&' + BY_CLICKS)
      .then(geoOnly);
  }

  function near(lat, lon, km) {
    var la = Number(lat).toFixed(3);
    var lo = Number(lon).toFixed(3);
    return stations('near:' + la + ':' + lo + ':' + km,
      'geo_lat=' + la + '&geo_long=' + lo + '&geo_distance=' + Math.round(km * 1000) +
      '&has_geo_info=true&' + BY_CLICKS + '&limit=300')
      .then(geoOnly);
  }

  function search(q, cc) {
    return get('/json/stations/search?name=' + enc(q) + (cc ? '&countrycode=' + enc(cc) : '') +
      '&hidebroken=true&' + BY_CLICKS + '&limit=60')
      .then(list)
      .then(remember)
      .then(withIcons);
  }

  // The listener's own stations are none of the directory's business.
  function own(id) { return T.mine && T.mine.isOwnId(id); }

  // A lookup by id is the freshest copy, so it replaces what the known map holds.
  function byUuids(ids) {
    ids = (ids || []).filter(function (id) { return !own(id); });
    if (!ids.length) return Promise.resolve([]);
    return get('/json/stations/byuuid?uuids=' + ids.map(enc).join(',')).then(list).then(function (arr) {
      arr.forEach(function (s) { known[s.id] = s; });
      return arr;
    });
  }

  function station(id) {
    if (own(id)) return Promise.resolve(T.mine.get(id));
    if (known[id]) return Promise.resolve(known[id]);
    return byUuids([id]).then(function (arr) { return arr[0] || null; });
  }

  // The directory's entries listed under this stream address.
  function byUrl(url) {
    return get('/json/stations/byurl?url=' + enc(url)).then(list).then(remember);
  }

  function click(id) {
    if (own(id)) return;
    get('/json/url/' + enc(id)).then(noop, noop);
  }

  /* ---- Similar stations ---- */

  var SIMILAR_BASE = '/json/stations/search?order=clickcount&reverse=true&hidebroken=true&limit=30';

  // "Radio 538" and "538 FM" are one station for this purpose.
  function nameKey(name) {
    var key = typeof T.iconKey === 'function' ? T.iconKey(text(name)) : '';
    return key || text(name).toLowerCase();
  }

  function similar(s) {
    if (!s || !s.id) return Promise.resolve([]);
    var key = 'sim:' + s.id;
    var hit = cacheGet(key, isRecordList);
    if (hit != null) return withIcons(remember(hit));
    var tag = (s.tags && s.tags[0]) || '';
    var cc = /^[A-Z]{2}$/.test(text(s.cc)) ? s.cc : '';
    var picked = [];
    var seen = Object.create(null);
    seen[nameKey(s.name)] = true;

    function collect(answer) {
      list(answer).forEach(function (c) {
        if (picked.length >= 12 || c.id === s.id) return;
        var k = nameKey(c.name);
        if (seen[k]) return;
        seen[k] = true;
        picked.push(c);
      });
    }

    var first = SIMILAR_BASE + (tag ? '&tag=' + enc(tag) : '') + (cc ? '&countrycode=' + enc(cc) : '');
    return get(first).then(collect).then(function () {
      if (picked.length >= 8 || !tag || !cc) return undefined;
      return get(SIMILAR_BASE + '&tag=' + enc(tag)).then(collect, noop);
    }).then(function () {
      cacheSet(key, picked, 30 * MINUTE);
      return withIcons(remember(picked));
    });
  }

  // The similar stations of s while a live answer is cached, else null: lets a screen draw
  // them at once instead of waiting for similar().
  function similarCached(s) {
    var hit = s && s.id ? cacheGet('sim:' + s.id) : null;
    return hit == null ? null : remember(hit);
  }

  /* ---- Place search ---- */

  var PLACE_LIMIT = 8000;

  // Name: the element's own, else the first part of its full address. Sub line: the first
  // region the address names, then its country, each once and never the name again.
  function readPlace(e) {
    if (!isRecord(e)) return null;
    var lat = coordinate(e.lat);
    var lon = coordinate(e.lon);
    var name = trimmed(e.name) || trimmed(text(e.display_name).split(',')[0]);
    if (lat == null || lon == null || !name) return null;
    var a = isRecord(e.address) ? e.address : {};
    var region = [a.state, a.region, a.province, a.county].map(trimmed).filter(Boolean)[0];
    var sub = [];
    [region, trimmed(a.country)].forEach(function (v) {
      if (v && v !== name && sub.indexOf(v) < 0) sub.push(v);
    });
    return {
      k: 'p', name: name, sub: sub.join(', '), cc: trimmed(a.country_code).toUpperCase(), lat: lat, lon: lon,
      country: (e.addresstype || e.type) === 'country'
    };
  }

  function places(q) {
    var address = services().places + '/search?q=' + enc(q) +
      '&format=jsonv2&limit=6&addressdetails=1&accept-language=' + (T.store.lang === 'nl' ? 'nl' : 'en');
    return fetchJSON(address, PLACE_LIMIT).then(function (answer) {
      return (Array.isArray(answer) ? answer : []).map(readPlace).filter(Boolean);
    });
  }

  T.api = {
    fetchJSON: fetchJSON,
    shuffle: shuffle,
    get: get,
    cached: cached,
    cacheGet: cacheGet,
    cacheSet: cacheSet,
    server: server,
    norm: norm,
    list: list,
    joined: joined,
    known: known,
    remember: remember,
    geoOnly: geoOnly,
    countries: countries,
    popular: popular,
    trending: trending,
    genre: genre,
    region: region,
    language: language,
    top100: top100,
    geo: geo,
    near: near,
    search: search,
    byUuids: byUuids,
    byUrl: byUrl,
    station: station,
    states: states,
    regionName: regionName,
    sameRegion: sameRegion,
    languages: languages,
    similar: similar,
    similarCached: similarCached,
    click: click,
    places: places,
    trimmed: trimmed,
    coordinate: coordinate
  };

  /* ---- Podcast records ---- */

  function clean(v) {
    return text(v).replace(/\s+/g, ' ').trim();
  }

  function firstPresent() {
    for (var i = 0; i < arguments.length; i++) {
      if (arguments[i] != null && arguments[i] !== '') return arguments[i];
    }
    return '';
  }

  // Artwork addresses name their size in the last path segment; asking for 1400x1400
  // makes the services deliver their largest picture.
  function enlarge(u) {
    return u.replace(/\/\d+x\d+(?:bb|cc)?\.(jpg|jpeg|png|webp)(?:\?.*)?$/i, '/1400x1400bb.$1');
  }

  function label(node) {
    return clean(node && node.label);
  }

  function attribute(node, name) {
    return clean(node && node.attributes && node.attributes[name]);
  }

  function asList(v) {
    if (Array.isArray(v)) return v;
    return v && typeof v === 'object' ? [v] : [];
  }

  function chartGenre(genres) {
    var g = asList(genres).filter(function (x) { return x && clean(x.name) !== 'Podcasts'; })[0];
    return g ? clean(g.name) : '';
  }

  function podFromChart(e) {
    return {
      id: clean(e.id),
      name: clean(e.name),
      artist: clean(e.artistName),
      art: enlarge(clean(e.artworkUrl100)),
      genre: chartGenre(e.genres)
    };
  }

  function podFromSearch(r) {
    var genreName = clean(r.primaryGenreName);
    return {
      id: clean(firstPresent(r.collectionId, r.trackId)),
      name: clean(firstPresent(r.collectionName, r.trackName)),
      artist: clean(r.artistName),
      art: enlarge(clean(firstPresent(r.artworkUrl600, r.artworkUrl100, r.artworkUrl60))),
      genre: genreName === 'Podcasts' ? '' : genreName,
      count: number(r.trackCount),
      feedUrl: clean(r.feedUrl)
    };
  }

  function podFromGenre(e) {
    var images = asList(e['im:image']);
    return {
      id: attribute(e.id, 'im:id'),
      name: label(e['im:name']),
      artist: label(e['im:artist']),
      art: enlarge(label(images[images.length - 1])),
      genre: attribute(e.category, 'label'),
      desc: label(e.summary)
    };
  }

  function episode(r, p) {
    return {
      kind: 'episode',
      id: text(r.trackId),
      pid: r.collectionId != null ? text(r.collectionId) : p.id,
      title: clean(r.trackName) || '\u2014',
      desc: text(r.description).slice(0, 8000),
      short: clean(firstPresent(r.shortDescription, r.description)).slice(0, 400),
      date: text(r.releaseDate),
      dur: Math.round(number(r.trackTimeMillis) / 1000),
      url: trimmed(r.episodeUrl),
      art: enlarge(clean(firstPresent(r.artworkUrl600, r.artworkUrl160))) || p.art,
      pname: p.name,
      guid: text(r.episodeGuid)
    };
  }

  function hasIdAndName(p) {
    return !!(p.id && p.name);
  }

  var podKnown = Object.create(null);

  // Later copies add to what is known: a chart entry has no feed, a lookup no summary.
  function rememberPods(arr) {
    arr.forEach(function (p) {
      var merged = Object.assign({}, podKnown[p.id]);
      Object.keys(p).forEach(function (k) {
        if (p[k] !== undefined) merged[k] = p[k];
      });
      podKnown[p.id] = merged;
    });
    return arr;
  }

  function podCountry(cc) {
    var stored = T.store && T.store.country;
    return String(cc || (stored && stored.cc) || 'us').toLowerCase();
  }

  /* ---- Podcast search service ---- */

  var jsonpCount = 0;

  // The callback name is made here from a counter and the clock only, never from outside
  // data. A late answer finds a function that does nothing instead of a missing global.
  function jsonp(url, ms) {
    return new Promise(function (resolve, reject) {
      jsonpCount += 1;
      var name = '__kavo_cb' + jsonpCount + '_' + Date.now().toString(36);
      var script = document.createElement('script');
      var finished = false;
      var timer = setTimeout(function () { finish(reject, new Error('timeout')); }, ms || 12000);

      function finish(settle, value) {
        if (finished) return;
        finished = true;
        clearTimeout(timer);
        window[name] = noop;
        setTimeout(function () { delete window[name]; }, 60000);
        if (script.parentNode) script.parentNode.removeChild(script);
        settle(value);
      }

      window[name] = function (answer) { finish(resolve, answer); };
      script.async = true;
      script.onerror = function () { finish(reject, new Error('jsonp')); };
      script.src = url + (url.indexOf('?') >= 0 ? '&' : '?') + 'callback=' + name;
      document.head.appendChild(script);
    });
  }

  function itunes(url) {
    if (T.store.readSession(JSONP_FLAG) === '1') return jsonp(url);
    return fetchJSON(url, 10000).catch(function (err) {
      if (!isNetworkFailure(err)) throw err;
      return jsonp(url).then(function (answer) {
        T.store.writeSession(JSONP_FLAG, '1');
        return answer;
      });
    });
  }

  function searchAddress(term, cc, gid) {
    return services().podcastSearch + '/search?media=podcast&entity=podcast&term=' + enc(term) +
      (gid ? '&genreId=' + enc(gid) : '') + '&country=' + enc(cc) + '&limit=50';
  }

  function resultList(answer) {
    return asList(answer && answer.results).filter(function (r) {
      return r && firstPresent(r.collectionId, r.trackId) !== '' && firstPresent(r.collectionName, r.trackName) !== '';
    }).map(podFromSearch).slice(0, 50);
  }

  function searchList(term, cc, gid) {
    return itunes(searchAddress(term, cc, gid)).then(resultList);
  }

  /* ---- Charts and search ---- */

  function nonEmpty(arr) {
    if (!arr.length) throw new Error('empty chart');
    return arr.slice(0, 50);
  }

  function chart(cc) {
    return fetchJSON(services().podcastCharts + '/api/v2/' + enc(cc) + '/podcasts/top/50/podcasts.json', 10000)
      .then(function (answer) {
        var results = answer && answer.feed && answer.feed.results;
        return nonEmpty(asList(results).filter(Boolean).map(podFromChart).filter(hasIdAndName));
      });
  }

  // Lists are cached under the requested country even when a fallback filled them.
  function keepChart(key, arr) {
    if (arr.length) cacheSet(key, arr, 6 * HOUR);
    return rememberPods(arr);
  }

  function top(cc) {
    cc = podCountry(cc);
    var key = 'p:top:' + cc;
    var hit = cacheGet(key, isRecordList);
    if (hit != null) return Promise.resolve(rememberPods(hit));
    return chart(cc)
      .catch(function (err) {
        if (cc === 'us') throw err;
        return chart('us');
      })
      .catch(function () { return searchList('podcast', cc); })
      .then(function (arr) { return keepChart(key, arr); });
  }

  function genreChart(cc, gid) {
    var address = services().podcastSearch + '/' + enc(cc) + '/rss/toppodcasts/limit=50/genre=' + enc(gid) + '/json';
    return fetchJSON(address, 10000).then(function (answer) {
      var entries = answer && answer.feed && answer.feed.entry;
      return nonEmpty(asList(entries).filter(Boolean).map(podFromGenre).filter(hasIdAndName));
    }, function (err) {
      if (isNetworkFailure(err)) T.store.writeSession(GENRE_FAIL_FLAG, '1');
      throw err;
    });
  }

  function podGenre(cc, gid) {
    cc = podCountry(cc);
    var key = 'p:g:' + cc + ':' + gid;
    var hit = cacheGet(key, isRecordList);
    if (hit != null) return Promise.resolve(rememberPods(hit));
    var attempt = T.store.readSession(GENRE_FAIL_FLAG) === '1' ?
      Promise.reject(new Error('genre chart unreachable')) : genreChart(cc, gid);
    return attempt
      .catch(function () { return searchList('podcast', cc, gid); })
      .then(function (arr) { return keepChart(key, arr); });
  }

  function podSearch(q, cc) {
    cc = podCountry(cc);
    var key = 'p:s:' + cc + ':' + text(q).toLowerCase();
    var hit = cacheGet(key, isRecordList);
    if (hit != null) return Promise.resolve(rememberPods(hit));
    return searchList(q, cc).then(function (arr) {
      cacheSet(key, arr, 30 * MINUTE);
      return rememberPods(arr);
    });
  }

  /* ---- Feeds ---- */

  var FEED_TEXT_LIMIT = 3000000;
  var FEED_ITEM_LIMIT = 300;

  function emptyFeed() {
    return { d: '', img: '', g: {}, u: {}, t: {}, eps: [] };
  }

  // A feed result cached before feeds listed their episodes is read again.
  function isFeedResult(v) {
    return isRecord(v) && isRecordList(v.eps);
  }

  function feedAddress(v) {
    var u = clean(v);
    return /^https?:\/\//i.test(u) ? u.replace(/^http:/i, 'https:') : '';
  }

  function normAudio(u) {
    return text(u).replace(/^https?:\/\//i, '').replace(/[?#].*$/, '');
  }

  function normTitle(t) {
    return clean(t).toLowerCase();
  }

  function children(el, name) {
    return Array.prototype.filter.call(el.children, function (c) { return c.localName === name; });
  }

  function child(el, name) {
    return children(el, name)[0] || null;
  }

  function childText(el, name) {
    var c = child(el, name);
    return c ? c.textContent : '';
  }

  function hrefImage(el) {
    var img = children(el, 'image').filter(function (c) { return c.hasAttribute('href'); })[0];
    return img ? feedAddress(img.getAttribute('href')) : '';
  }

  function channelCover(channel) {
    var plain = children(channel, 'image').filter(function (c) { return child(c, 'url'); })[0];
    return hrefImage(channel) || (plain ? feedAddress(childText(plain, 'url')) : '');
  }

  var ATOM = 'http://www.w3.org/2005/Atom';

  // The description of an RSS channel or an Atom feed (its subtitle). An RSS channel's
  // itunes:subtitle is a shorter text, so only Atom's counts.
  function isDescription(x) {
    return x.localName === 'summary' || x.localName === 'description' || (x.localName === 'subtitle' && x.namespaceURI === ATOM);
  }

  var HTML_BREAKS = 'br, p, div, li, ul, ol, dt, dd, h1, h2, h3, h4, h5, h6, blockquote, pre, table, tr, td, th, hr';

  // HTML as the text a reader sees: entities become their characters, and blocks and line
  // breaks part words. The parsed document never joins the page, so nothing in it loads or runs.
  function htmlText(source) {
    var doc = new DOMParser().parseFromString(source, 'text/html');
    doc.querySelectorAll('script, style, template').forEach(function (n) { n.remove(); });
    doc.querySelectorAll(HTML_BREAKS).forEach(function (n) {
      n.before(' ');
      n.after(' ');
    });
    return doc.body ? doc.body.textContent : '';
  }

  function channelDescription(channel) {
    var c = Array.prototype.filter.call(channel.children, isDescription)[0];
    return c ? clean(htmlText(c.textContent)).slice(0, 2000) : '';
  }

  // The RSS channel, or the Atom feed element, of a feed's text; null when it has neither.
  function feedChannel(body) {
    // Some servers send white space before the XML declaration, which a strict parser refuses.
    var source = text(body).slice(0, FEED_TEXT_LIMIT).replace(/^[\s\uFEFF]+/, '');
    var doc = new DOMParser().parseFromString(source, 'text/xml');
    var root = doc.documentElement;
    return doc.getElementsByTagNameNS('*', 'channel')[0] || (root && root.localName === 'feed' && root.namespaceURI === ATOM ? root : null);
  }

  var FEED_EPISODE_LIMIT = 5000;

  // A short name for an outside text that stays the same from one read to the next.
  function textHash(v) {
    var s = text(v);
    var h1 = 0xdeadbeef;
    var h2 = 0x41c6ce57;
    for (var i = 0; i < s.length; i++) {
      var c = s.charCodeAt(i);
      h1 = Math.imul(h1 ^ c, 2654435761);
      h2 = Math.imul(h2 ^ c, 1597334677);
    }
    h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
    h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
    return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
  }

  // Most feed texts are plain; only those with markup or entities need the HTML reader.
  function plainText(source) {
    return clean(/[<&]/.test(source) ? htmlText(source) : source);
  }

  // RSS dates as the catalogue writes them (ISO 8601, whole seconds), so both sort as one.
  function isoDate(v) {
    var t = Date.parse(clean(v));
    return isNaN(t) ? '' : new Date(t).toISOString().replace(/\.\d{3}Z$/, 'Z');
  }

  // "1:02:03", "62:03" or plain seconds.
  function feedDuration(v) {
    var parts = clean(v).split(':');
    if (parts.length > 3 || parts.some(function (x) { return !/^\d+(\.\d+)?$/.test(x); })) return 0;
    return Math.round(parts.reduce(function (sum, x) { return sum * 60 + Number(x); }, 0));
  }

  function itemAudio(item) {
    var enclosure = child(item, 'enclosure') || children(item, 'link').filter(function (l) { return l.getAttribute('rel') === 'enclosure'; })[0];
    var u = trimmed(enclosure && enclosure.getAttribute(enclosure.localName === 'link' ? 'href' : 'url'));
    return /^https?:\/\//i.test(u) ? u : '';
  }

  // An item as an Episode without its podcast's fields (merging adds them). Its id comes
  // from the guid, or else the audio address, so it stays the same while those do.
  function feedEpisode(item, channelCover) {
    var url = itemAudio(item);
    if (!url) return null;
    var guid = clean(childText(item, 'guid') || (item.namespaceURI === ATOM ? childText(item, 'id') : ''));
    var desc = text(childText(item, 'encoded') || childText(item, 'description') || childText(item, 'summary') || childText(item, 'content'));
    var cover = hrefImage(item);
    return {
      kind: 'episode',
      id: 'f' + textHash(guid || normAudio(url)),
      title: clean(childText(item, 'title')) || '\u2014',
      desc: desc.slice(0, 8000),
      short: plainText(childText(item, 'subtitle') || desc.slice(0, 2000)).slice(0, 400),
      date: isoDate(childText(item, 'pubDate') || childText(item, 'published') || childText(item, 'updated')),
      dur: feedDuration(childText(item, 'duration')),
      url: url,
      art: cover && cover !== channelCover ? cover : '',
      guid: guid
    };
  }

  function readFeed(body) {
    var channel = feedChannel(body);
    var f = emptyFeed();
    if (!channel) return f;
    f.d = channelDescription(channel);
    f.img = channelCover(channel);
    f.g = Object.create(null);
    f.u = Object.create(null);
    f.t = Object.create(null);
    var items = children(channel, channel.localName === 'feed' ? 'entry' : 'item');
    items.slice(0, FEED_ITEM_LIMIT).forEach(function (item) {
      var cover = hrefImage(item);
      if (!cover || cover === f.img) return;
      var guid = clean(childText(item, 'guid'));
      var enclosure = child(item, 'enclosure');
      var audio = normAudio(enclosure && enclosure.getAttribute('url'));
      var title = normTitle(childText(item, 'title'));
      if (guid) f.g[guid] = cover;
      if (audio) f.u[audio] = cover;
      if (title) f.t[title] = cover;
    });
    f.eps = items.slice(0, FEED_EPISODE_LIMIT).map(function (item) { return feedEpisode(item, f.img); }).filter(Boolean);
    return f;
  }

  var pendingFeeds = Object.create(null);

  // At most one read per podcast a day: every outcome, the empty one included, is cached.
  function feed(p) {
    var key = 'p:f:' + p.id;
    var hit = cacheGet(key, isFeedResult);
    if (hit != null) return Promise.resolve(hit);
    if (pendingFeeds[p.id]) return pendingFeeds[p.id];
    var address = clean(p.feedUrl);
    if (!/^https?:\/\//i.test(address)) return Promise.resolve(emptyFeed());
    var read = fetchText(address, 8000).then(readFeed).catch(emptyFeed).then(function (f) {
      cacheSet(key, f, DAY);
      delete pendingFeeds[p.id];
      return f;
    });
    pendingFeeds[p.id] = read;
    return read;
  }

  // The catalogue's episodes first, then the feed's that it does not name (by guid or
  // audio address), all newest first; episodes of one date keep that order.
  function mergeEpisodes(p, listed, fed) {
    var guids = Object.create(null);
    var audio = Object.create(null);
    function take(e) {
      var a = normAudio(e.url);
      if ((e.guid && guids[e.guid]) || audio[a]) return false;
      if (e.guid) guids[e.guid] = true;
      audio[a] = true;
      return true;
    }
    var out = listed.filter(take);
    fed.forEach(function (e) {
      if (take(e)) out.push(Object.assign({}, e, { pid: p.id, pname: p.name, art: e.art || p.art }));
    });
    return out.sort(newestFirst);
  }

  // A read for the refresh of followed podcasts: conditional on what the last answer gave
  // (`since`: tag, mod), with one limit for head and body. Resolves with null when the feed
  // has not changed, else with the feed result (cached in memory, so the podcast page shows
  // it; a round needs only its marks, and a hundred whole feeds would fill storage) and the
  // answer's ETag and Last-Modified.
  function feedSince(p, since, ms) {
    var address = clean(p.feedUrl);
    if (!/^https?:\/\//i.test(address)) return Promise.reject(new Error('no feed'));
    var headers = {};
    if (since && since.tag) headers['If-None-Match'] = since.tag;
    if (since && since.mod) headers['If-Modified-Since'] = since.mod;
    var ctl = new AbortController();
    var timer = setTimeout(function () { ctl.abort(); }, ms || 30000);
    var read = fetch(address, { signal: ctl.signal, headers: headers }).then(function (res) {
      if (res.status === 304) return null;
      if (!res.ok) throw new Error('HTTP ' + res.status);
      return res.arrayBuffer().then(function (buf) {
        var f = readFeed(decodeBody(buf, res.headers.get('content-type')));
        if (!f.eps.length) throw new Error('no episodes');
        cacheHere('p:f:' + p.id, f, DAY);
        return { f: f, tag: text(res.headers.get('etag')), mod: text(res.headers.get('last-modified')) };
      });
    });
    return read.then(function (v) { clearTimeout(timer); return v; }, function (err) { clearTimeout(timer); throw err; });
  }

  function applyFeed(result, f) {
    var p = Object.assign({}, result.p);
    if (!p.art && f.img) p.art = f.img;
    var eps = result.eps.map(function (e) {
      var art = T.own(f.g, e.guid) || T.own(f.u, normAudio(e.url)) || T.own(f.t, normTitle(e.title)) || p.art || e.art;
      return Object.assign({}, e, { art: art });
    });
    return { p: p, eps: mergeEpisodes(p, eps, f.eps || []) };
  }

  // The feed gets three seconds; when it is later it still caches itself for the next lookup.
  function withFeed(result) {
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { resolve(result); }, 3000);
      feed(result.p).then(function (f) {
        clearTimeout(timer);
        resolve(applyFeed(result, f));
      });
    });
  }

  /* ---- Lookup ---- */

  function isHead(r) {
    return !!r && (r.wrapperType === 'track' || r.kind === 'podcast');
  }

  function isEpisode(r) {
    return !!r && (r.wrapperType === 'podcastEpisode' || r.kind === 'podcast-episode');
  }

  function newestFirst(a, b) {
    if (a.date === b.date) return 0;
    return a.date < b.date ? 1 : -1;
  }

  function lookupOnce(id, cc) {
    var address = services().podcastSearch + '/lookup?id=' + enc(id) + '&entity=podcastEpisode&limit=100' +
      (cc ? '&country=' + enc(cc) : '');
    return itunes(address).then(function (answer) {
      var results = asList(answer && answer.results);
      var head = results.filter(isHead)[0];
      if (!head) return null;
      var p = podFromSearch(head);
      if (podKnown[p.id] && podKnown[p.id].desc) p.desc = podKnown[p.id].desc;
      var eps = results.filter(isEpisode).map(function (r) { return episode(r, p); })
        .filter(function (e) { return e.url; });
      eps.sort(newestFirst);
      return { p: p, eps: eps };
    });
  }

  function lookup(id, cc) {
    var key = 'p:l:' + id;
    var hit = cacheGet(key, isLookup);
    if (hit != null) {
      var late = cacheGet('p:f:' + hit.p.id, isFeedResult);
      var result = late ? applyFeed(hit, late) : hit;
      rememberPods([result.p]);
      return Promise.resolve(result);
    }
    return lookupOnce(id, podCountry(cc))
      .then(function (found) { return found || lookupOnce(id, ''); })
      .then(function (found) {
        if (!found) return null;
        return withFeed(found).then(function (done) {
          cacheSet(key, done, 30 * MINUTE);
          rememberPods([done.p]);
          return done;
        });
      });
  }

  function describe(p) {
    if (!p) return Promise.resolve('');
    if (p.desc) return Promise.resolve(p.desc);
    return feed(p).then(function (f) { return f.d || ''; });
  }

  T.pod = {
    GENRES: [1489, 1303, 1545, 1488, 1324, 1321, 1512, 1487, 1533, 1318, 1305, 1310],
    known: podKnown,
    cc: function () { return podCountry(); },
    top: top,
    genre: podGenre,
    search: podSearch,
    lookup: lookup,
    describe: describe,
    feed: feed,
    feedSince: feedSince,
    applyFeed: applyFeed,
    merge: mergeEpisodes,
    hash: textHash,
    normAudio: normAudio,
    jsonp: jsonp,
    enlarge: enlarge
  };

  /* ---- OPML: follows and favourites in and out ---- */

  // Files come from anywhere: they are size-checked before parsing, documents that
  // declare a DOCTYPE or entities are refused (no entity expansion at all), and only
  // http and https addresses are used.
  var OPML_BYTES = 5 * 1024 * 1024;
  var OPML_OUTLINES = 5000;
  var OPML_WORKERS = 3;

  function isWebAddress(u) { return /^https?:\/\/[^\s]+$/i.test(u); }

  // Two spellings of one address: scheme, letter case of the host and a final slash aside.
  function addressKey(u) {
    var t = clean(u).replace(/^https?:\/\//i, '').replace(/\/+$/, '');
    var slash = t.indexOf('/');
    return slash < 0 ? t.toLowerCase() : t.slice(0, slash).toLowerCase() + t.slice(slash);
  }

  function sameAddress(a, b) { return !!a && !!b && addressKey(a) === addressKey(b); }

  function opmlDocument(title, outlines) {
    var doc = document.implementation.createDocument(null, 'opml', null);
    var root = doc.documentElement;
    root.setAttribute('version', '2.0');
    var head = doc.createElement('head');
    var t = doc.createElement('title');
    t.textContent = title;
    var made = doc.createElement('dateCreated');
    made.textContent = new Date(Date.now()).toUTCString();
    head.appendChild(t);
    head.appendChild(made);
    var body = doc.createElement('body');
    outlines.forEach(function (attrs) {
      var o = doc.createElement('outline');
      Object.keys(attrs).forEach(function (k) { if (attrs[k]) o.setAttribute(k, attrs[k]); });
      body.appendChild(o);
    });
    root.appendChild(head);
    root.appendChild(body);
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(doc) + '\n';
  }

  // A follow made from the player lacks the feed address; the catalogue has it.
  function withFeedUrl(f) {
    if (f.feedUrl) return Promise.resolve(f);
    return lookup(f.id).then(function (r) {
      return r && r.p.feedUrl ? Object.assign({}, f, { feedUrl: r.p.feedUrl }) : f;
    }, function () { return f; });
  }

  function exportPodcasts() {
    return Promise.all(T.store.follows().map(withFeedUrl)).then(function (follows) {
      return opmlDocument('Kavo podcasts', follows.filter(function (f) { return isWebAddress(f.feedUrl); }).map(function (f) {
        return { type: 'rss', text: f.name, title: f.name, xmlUrl: f.feedUrl };
      }));
    });
  }

  function exportStations() {
    return opmlDocument('Kavo stations', T.store.favorites().map(function (s) {
      return { type: 'audio', text: s.name, title: s.name, url: trimmed(s.url) || trimmed(s.stream), stationuuid: s.id };
    }).filter(function (o) { return isWebAddress(o.url); }));
  }

  // Attribute names differ in letter case between the programs that write OPML.
  function outlineAttr(o, name) {
    for (var i = 0; i < o.attributes.length; i++) {
      if (o.attributes[i].name.toLowerCase() === name) return clean(o.attributes[i].value);
    }
    return '';
  }

  // The podcasts and stations a file names, or the reason it cannot be read: `big`
  // (over the size or outline limit) or `bad` (not OPML, or a DOCTYPE or entities).
  function readOpml(source) {
    var textIn = text(source);
    if (textIn.length > OPML_BYTES) return { error: 'big' };
    if (/<!(DOCTYPE|ENTITY)/i.test(textIn)) return { error: 'bad' };
    var doc = new DOMParser().parseFromString(textIn.replace(/^[\s\uFEFF]+/, ''), 'text/xml');
    var root = doc.documentElement;
    if (!root || root.localName.toLowerCase() !== 'opml' || doc.getElementsByTagName('parsererror').length) return { error: 'bad' };
    var outlines = root.getElementsByTagName('outline');
    if (outlines.length > OPML_OUTLINES) return { error: 'big' };
    var out = { pods: [], stations: [], refused: [] };
    var seen = Object.create(null);
    Array.prototype.forEach.call(outlines, function (o) {
      var type = outlineAttr(o, 'type').toLowerCase();
      // A link outline points at another document, which an import does not fetch.
      if (type === 'link' || type === 'include') return;
      var feed = outlineAttr(o, 'xmlurl');
      var stream = type === 'audio' ? outlineAttr(o, 'url') : '';
      var address = feed || stream;
      if (!address) return;
      var name = outlineAttr(o, 'text') || outlineAttr(o, 'title') || address;
      if (!isWebAddress(address)) return out.refused.push(name);
      var id = feed ? '' : outlineAttr(o, 'stationuuid');
      // Stations may share a stream address; the directory id tells them apart.
      var key = feed ? 'p:' + addressKey(address) : 's:' + (id || addressKey(address));
      if (seen[key]) return;
      seen[key] = true;
      if (feed) out.pods.push({ name: name, titled: name !== address, feed: address });
      else out.stations.push({ name: name, url: address, id: id });
    });
    return out;
  }

  // Runs fn over the items, a few at a time; resolves with the results in order.
  function pooled(items, fn) {
    var results = new Array(items.length);
    var next = 0;
    function worker() {
      if (next >= items.length) return Promise.resolve();
      var i = next++;
      return Promise.resolve().then(function () { return fn(items[i]); }).catch(function () { return null; })
        .then(function (r) { results[i] = r; return worker(); });
    }
    var workers = [];
    for (var k = 0; k < Math.min(OPML_WORKERS, items.length); k++) workers.push(worker());
    return Promise.all(workers).then(function () { return results; });
  }

  function searchFeed(term, feeds) {
    if (!term) return Promise.resolve(null);
    return podSearch(term).then(function (found) {
      return found.filter(function (p) {
        return feeds.some(function (f) { return sameAddress(p.feedUrl, f); });
      })[0] || null;
    }, function () { return null; });
  }

  // The feed's own title and its moved-to address, for outlines the catalogue did not
  // find under their own title.
  function feedHead(address) {
    return fetchText(address, 8000).then(function (body) {
      var channel = feedChannel(body);
      if (!channel) return null;
      return { title: clean(childText(channel, 'title')), moved: clean(childText(channel, 'new-feed-url')) };
    }, function () { return null; });
  }

  function findPodcast(o) {
    return searchFeed(o.titled ? o.name : '', [o.feed]).then(function (p) {
      if (p) return p;
      return feedHead(o.feed).then(function (h) {
        return h && h.title ? searchFeed(h.title, [o.feed, h.moved]) : null;
      });
    });
  }

  function findStation(o) {
    var byId = o.id ? byUuids([o.id]).then(function (a) { return a[0] || null; }) : Promise.resolve(null);
    return byId.then(function (s) {
      if (s) return s;
      return byUrl(o.url).then(function (a) {
        return a.filter(function (x) { return sameAddress(x.url, o.url) || sameAddress(x.stream, o.url); })[0] || null;
      });
    });
  }

  // Sorts what a file names into already there, found and not found; what was found is
  // stored in one write per list, so nothing is half added.
  function importOpml(source) {
    var file = readOpml(source);
    if (file.error) return Promise.resolve({ error: file.error });
    var summary = { added: 0, had: 0, missing: file.refused.slice() };
    var follows = T.store.follows();
    var favs = T.store.favorites();
    var pods = file.pods.filter(function (o) {
      var had = follows.some(function (f) { return sameAddress(f.feedUrl, o.feed); });
      if (had) summary.had++;
      return !had;
    });
    var stations = file.stations.filter(function (o) {
      var had = favs.some(function (s) { return o.id ? s.id === o.id : sameAddress(s.url, o.url) || sameAddress(s.stream, o.url); });
      if (had) summary.had++;
      return !had;
    });
    function sort(outlines, found, isHad) {
      var fresh = [];
      found.forEach(function (x, i) {
        if (!x) summary.missing.push(outlines[i].name);
        else if (isHad(x) || fresh.some(function (y) { return String(y.id) === String(x.id); })) summary.had++;
        else fresh.push(x);
      });
      return fresh;
    }
    return Promise.all([pooled(pods, findPodcast), pooled(stations, findStation)]).then(function (found) {
      var newPods = sort(pods, found[0], function (p) { return T.store.isFollowing(p.id); });
      var newStations = sort(stations, found[1], function (s) { return T.store.isFav(s.id); });
      summary.added = T.store.addFollows(newPods) + T.store.addFavs(newStations);
      return summary;
    });
  }

  T.opml = {
    LIMIT_BYTES: OPML_BYTES,
    podcasts: exportPodcasts,
    stations: exportStations,
    read: readOpml,
    import: importOpml
  };

  pruneCache();
})();
