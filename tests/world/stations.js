'use strict';
// The station directory. Every recorded station entry (all files of radiobrowser-stations,
// first recording of each UUID wins) forms one pool, and each query filters, orders and
// pages that pool the way the directory does, so any country, tag or UUID that occurs in
// the recordings is found; a query nothing matches answers [].

const { fixture, list } = require('./fixtures');
const { json, page } = require('./answers');

const NUMERIC = ['votes', 'clickcount', 'clicktrend', 'bitrate', 'lastcheckok', 'stationcount'];
let pool;

function stationPool() {
  if (pool) return pool;
  const seen = new Set();
  pool = [];
  for (const f of list('radiobrowser-stations')) {
    const body = JSON.parse(fixture('radiobrowser-stations/' + f));
    if (!Array.isArray(body)) continue;
    for (const s of body) {
      if (!s.stationuuid || seen.has(s.stationuuid)) continue;
      seen.add(s.stationuuid);
      pool.push(s);
    }
  }
  return pool;
}

const lower = (v) => String(v ?? '').toLowerCase().trim();
const parts = (v) => lower(v).split(',').map((x) => x.trim()).filter(Boolean);

function distanceMetres(lat1, lon1, lat2, lon2) {
  const r = (d) => (d * Math.PI) / 180;
  const a = Math.sin(r(lat2 - lat1) / 2) ** 2 + Math.cos(r(lat1)) * Math.cos(r(lat2)) * Math.sin(r(lon2 - lon1) / 2) ** 2;
  return 2 * 6371000 * Math.asin(Math.sqrt(a));
}

function hasGeo(s) {
  return s.geo_lat !== null && s.geo_lat !== undefined && s.geo_lat !== '' && s.geo_long !== null && s.geo_long !== undefined && s.geo_long !== '';
}

// One test per query key; a key the filter does not know is ignored like the directory does.
function textFilter(field, exactKey, many) {
  return (s, value, q) => {
    const want = lower(value);
    if (!want) return true;
    const exact = q.get(exactKey) === 'true';
    if (many) return exact ? parts(s[field]).includes(want) : lower(s[field]).includes(want);
    return exact ? lower(s[field]) === want : lower(s[field]).includes(want);
  };
}

const FILTERS = {
  name: textFilter('name', 'nameExact'),
  country: textFilter('country', 'countryExact'),
  countrycode: (s, v) => !v || lower(s.countrycode) === lower(v),
  state: textFilter('state', 'stateExact'),
  language: textFilter('language', 'languageExact', true),
  tag: textFilter('tags', 'tagExact', true),
  codec: (s, v) => !v || lower(s.codec) === lower(v),
  hidebroken: (s, v) => v !== 'true' || Number(s.lastcheckok) === 1,
  has_geo_info: (s, v) => (v === 'true' ? hasGeo(s) : v === 'false' ? !hasGeo(s) : true),
  geo_distance: (s, v, q) => hasGeo(s) && distanceMetres(Number(q.get('geo_lat')), Number(q.get('geo_long')), Number(s.geo_lat), Number(s.geo_long)) <= Number(v)
};

function search(q) {
  const keys = [...q.keys()].filter((k) => FILTERS[k]);
  const hits = stationPool().filter((s) => keys.every((k) => FILTERS[k](s, q.get(k), q)));
  if (!q.has('order')) q.set('order', 'name');
  return page(hits, q, NUMERIC);
}

function byUuids(ids) {
  const byId = new Map(stationPool().map((s) => [s.stationuuid, s]));
  return ids.map((id) => byId.get(lower(id))).filter(Boolean);
}

// Entries whose listed or resolved address is exactly the asked one.
function byUrl(url) {
  const want = String(url || '');
  return want ? stationPool().filter((s) => s.url === want || s.url_resolved === want) : [];
}

// The older list paths: /json/stations/topvote/<n>, /byname/<name>, /bytagexact/<tag>, ...
const LISTS = {
  topvote: { order: 'votes', reverse: 'true' },
  topclick: { order: 'clickcount', reverse: 'true' },
  lastclick: { order: 'clicktimestamp', reverse: 'true' },
  lastchange: { order: 'lastchangetime', reverse: 'true' },
  broken: {}
};
const BY = {
  byname: 'name', bynameexact: 'name', bytag: 'tag', bytagexact: 'tag', bycountry: 'country',
  bycountryexact: 'country', bycountrycodeexact: 'countrycode', bystate: 'state', bystateexact: 'state',
  bylanguage: 'language', bylanguageexact: 'language', bycodec: 'codec'
};

function stationsPath(rest, q) {
  const [kind, arg] = rest;
  if (kind === 'search' || kind === undefined) return search(q);
  if (kind === 'byuuid') return byUuids(arg ? [arg] : String(q.get('uuids') || '').split(','));
  if (kind === 'byurl') return byUrl(arg || q.get('url'));
  if (LISTS[kind]) {
    for (const [k, v] of Object.entries(LISTS[kind])) q.set(k, v);
    if (arg) q.set('limit', arg);
    if (kind === 'broken') return page(stationPool().filter((s) => Number(s.lastcheckok) !== 1), q, NUMERIC);
    return search(q);
  }
  if (BY[kind] && arg !== undefined) {
    q.set(BY[kind], arg);
    if (kind.endsWith('exact')) q.set(BY[kind] === 'tag' ? 'tagExact' : BY[kind] + 'Exact', 'true');
    return search(q);
  }
  return null;
}

// Regions: from the recorded station pool; a country with no pooled stations falls back to
// the recorded states answers of that country.
function states(country, q) {
  const counts = new Map();
  for (const s of stationPool()) {
    if (lower(s.country) !== lower(country) || !s.state) continue;
    if (q.get('hidebroken') === 'true' && Number(s.lastcheckok) !== 1) continue;
    counts.set(s.state, (counts.get(s.state) || 0) + 1);
  }
  let items = [...counts].map(([name, stationcount]) => ({ name, country: countryName(country), stationcount }));
  if (!items.length) {
    for (const f of list('radiobrowser-states')) {
      const body = JSON.parse(fixture('radiobrowser-states/' + f));
      if (body.length && lower(body[0].country) === lower(country)) items = body;
    }
  }
  return page(items, q, NUMERIC);
}

function countryName(country) {
  const hit = stationPool().find((s) => lower(s.country) === lower(country));
  return hit ? hit.country : country;
}

function clickReport(uuid) {
  const s = byUuids([uuid])[0];
  if (!s) return { ok: false, message: 'did not find station with matching uuid', stationuuid: '', name: '', url: '' };
  return { ok: true, message: 'retrieved station url', stationuuid: s.stationuuid, name: s.name, url: s.url_resolved || s.url };
}

function formParams(req, url) {
  const q = new URLSearchParams(url.search);
  if (req.method === 'POST' && req.body && /x-www-form-urlencoded/.test(req.headers['content-type'] || '')) {
    for (const [k, v] of new URLSearchParams(req.body)) q.set(k, v);
  }
  return q;
}

function answer(req, url, fallbacks) {
  const q = formParams(req, url);
  const segs = url.pathname.split('/').filter(Boolean).map(decodeURIComponent);
  if (segs[0] !== 'json') return null;
  const [, what, ...rest] = segs;
  if (what === 'servers') return json(fallbacks.map((name) => ({ name })));
  if (what === 'stations') {
    const body = stationsPath(rest, q);
    return body && json(body);
  }
  if (what === 'countries') return json(page(JSON.parse(fixture('radiobrowser-countries/rb4j_countries_2024-01-13_full.json')), q, NUMERIC));
  if (what === 'languages') return json(page(JSON.parse(fixture('radiobrowser-languages/rb4j_languages_2024-01-13_full.json')), q, NUMERIC));
  if (what === 'states' && rest[0]) return json(states(rest[0], q));
  if (what === 'url' && rest[0]) return json(clickReport(rest[0]));
  return null;
}

module.exports = { answer, stationPool, search };
