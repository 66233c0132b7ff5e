'use strict';
// The Station record and the directory queries, from the recorded directory answers.

const test = require('node:test');
const assert = require('node:assert/strict');
const { fixture, list: fixtureFiles } = require('../world/fixtures');
const { bootApi, directoryCalls, json, settle, entry, createWorld, MINUTE, DAY } = require('./api-kit');

const FIELDS = ['id', 'name', 'url', 'stream', 'homepage', 'favicon', 'tags', 'country', 'cc', 'state', 'language', 'codec', 'bitrate', 'hls', 'votes', 'clicks', 'lat', 'lon'];
const plain = (v) => JSON.parse(JSON.stringify(v));
// Values made in the window belong to its realm; compare them as plain data.
const same = (actual, expected, message) => assert.deepEqual(plain(actual), plain(expected), message);

function recordedStationAnswers() {
  return fixtureFiles('radiobrowser-stations').map((f) => ({ file: f, body: JSON.parse(fixture('radiobrowser-stations/' + f)) }))
    .filter((a) => Array.isArray(a.body));
}

// Why the directory entry cannot be a Station, or '' when it can.
function dropReason(e) {
  if (!e.stationuuid) return 'no id';
  if (!String(e.name ?? '').replace(/\s+/g, ' ').trim()) return 'blank name';
  if (!String(e.url_resolved ?? '').trim() && !String(e.url ?? '').trim()) return 'no stream';
  return '';
}

function lastPath(world) {
  const calls = directoryCalls(world);
  return calls.length ? calls[calls.length - 1].path : null;
}

test('every recorded directory entry becomes a complete Station or is dropped for its reason', async () => {
  const env = await bootApi();
  let kept = 0;
  let dropped = 0;
  for (const { file, body } of recordedStationAnswers()) {
    for (const e of body) {
      const s = env.T.api.norm(e);
      const reason = dropReason(e);
      if (reason) {
        assert.equal(s, undefined, file + ' ' + e.stationuuid + ': ' + reason);
        dropped++;
        continue;
      }
      kept++;
      same(Object.keys(s), FIELDS, file);
      for (const k of ['id', 'name', 'url', 'stream', 'homepage', 'favicon', 'country', 'cc', 'state', 'language', 'codec']) assert.equal(typeof s[k], 'string', k);
      for (const k of ['bitrate', 'votes', 'clicks']) assert.ok(Number.isFinite(s[k]), file + ' ' + k);
      assert.equal(typeof s.hls, 'boolean');
      for (const k of ['lat', 'lon']) assert.ok(s[k] === null || Number.isFinite(s[k]), file + ' ' + k + ' ' + s[k]);
      assert.equal(s.id, e.stationuuid);
      assert.ok(s.name && !/\s\s|^\s|\s$|[\t\n]/.test(s.name), JSON.stringify(s.name));
      assert.ok(s.stream && s.stream === s.stream.trim());
      assert.equal(s.cc, s.cc.toUpperCase());
      assert.ok(s.tags.length <= 8 && new Set(s.tags).size === s.tags.length);
      for (const t of s.tags) assert.ok(t && t.length < 32 && t === t.toLowerCase() && t === t.trim(), JSON.stringify(t));
      assert.ok(!s.language.includes(','));
      assert.equal(s.hls, Number(e.hls) === 1);
    }
  }
  assert.ok(kept > 2000 && dropped >= 1, kept + ' kept, ' + dropped + ' dropped');
  env.close();
});

test('normalising one entry', async () => {
  const env = await bootApi();
  const norm = (fields) => env.T.api.norm(entry(fields));
  const cases = [
    ['white space in the name', { name: '  Radio \t 538\n' }, { name: 'Radio 538' }],
    ['a name of white space only', { name: ' \t ' }, undefined],
    ['no id', { stationuuid: '' }, undefined],
    ['no resolved stream', { url_resolved: '', url: ' http://s.test/a ' }, { stream: 'http://s.test/a', url: 'http://s.test/a' }],
    ['no stream at all', { url_resolved: ' ', url: '' }, undefined],
    ['tag rules', { tags: 'Pop, pop,,Rock ,' + 'x'.repeat(32) + ',' + 'y'.repeat(31) }, { tags: ['pop', 'rock', 'y'.repeat(31)] }],
    ['at most eight tags', { tags: 'a,b,c,d,e,f,g,h,i,j' }, { tags: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'] }],
    ['no tags', { tags: undefined }, { tags: [] }],
    ['first language', { language: ' dutch ,english' }, { language: 'dutch' }],
    ['hls as 1', { hls: 1 }, { hls: true }],
    ['hls as the text 1', { hls: '1' }, { hls: true }],
    ['hls as true', { hls: true }, { hls: true }],
    ['hls 0', { hls: 0 }, { hls: false }],
    ['hls absent', { hls: undefined }, { hls: false }],
    ['numbers from text', { bitrate: '192', votes: '7', clickcount: '3' }, { bitrate: 192, votes: 7, clicks: 3 }],
    ['numbers absent or bad', { bitrate: undefined, votes: 'many', clickcount: null }, { bitrate: 0, votes: 0, clicks: 0 }],
    ['coordinates from text', { geo_lat: '52.5', geo_long: '-4.25' }, { lat: 52.5, lon: -4.25 }],
    ['coordinates empty', { geo_lat: '', geo_long: undefined }, { lat: null, lon: null }],
    ['coordinates blank or not numbers', { geo_lat: ' ', geo_long: 'north' }, { lat: null, lon: null }],
    ['coordinates as numbers, infinite ones dropped', { geo_lat: 0, geo_long: Infinity }, { lat: 0, lon: null }],
    ['country code upper-cased', { countrycode: 'nl' }, { cc: 'NL' }],
    ['absent texts are empty', { homepage: undefined, favicon: null, country: undefined, countrycode: undefined, state: undefined, codec: undefined, language: undefined },
      { homepage: '', favicon: '', country: '', cc: '', state: '', codec: '', language: '' }],
    ['trimmed texts', { homepage: ' https://h.test ', favicon: ' https://h.test/f.png ', state: ' Utrecht ' }, { homepage: 'https://h.test', favicon: 'https://h.test/f.png', state: 'Utrecht' }]
  ];
  for (const [name, fields, want] of cases) {
    const s = norm(fields);
    if (want === undefined) assert.equal(s, undefined, name);
    else for (const [k, v] of Object.entries(want)) same(s[k], v, name + ': ' + k);
  }
  for (const bad of [null, 'station', 42, undefined]) assert.equal(env.T.api.norm(bad), undefined);
  env.close();
});

test('a list drops bad entries and keeps one row per station: twins share a name and a stream or a homepage', async () => {
  const env = await bootApi();
  const { list } = env.T.api;
  const ids = (entries) => list(entries).map((s) => s.id);
  const CASES = [
    ['same name in any case and same stream', [{ stationuuid: 'a' }, { stationuuid: 'b', name: 'radio one' }], ['a']],
    ['same name and homepage, another stream', [{ stationuuid: 'a' }, { stationuuid: 'b', url_resolved: 'http://s.test/aac' }], ['a']],
    ['a homepage written another way', [{ stationuuid: 'a', homepage: 'http://www.One.test' }, { stationuuid: 'b', url_resolved: 'http://s.test/aac' }], ['a']],
    ['the twin with the most votes stays, in its own place',
      [{ stationuuid: 'a', votes: 3 }, { stationuuid: 'x', name: 'Other' }, { stationuuid: 'b', votes: 40, url_resolved: 'http://s.test/aac' }], ['x', 'b']],
    ['a tie keeps the first', [{ stationuuid: 'a' }, { stationuuid: 'b' }], ['a']],
    ['same name, other stream and other homepage', [{ stationuuid: 'a' }, { stationuuid: 'b', url_resolved: 'http://s.test/b', homepage: 'https://b.test/' }], ['a', 'b']],
    ['same name, other stream, both without homepage',
      [{ stationuuid: 'a', homepage: '' }, { stationuuid: 'b', url_resolved: 'http://s.test/b', homepage: '' }], ['a', 'b']],
    ['same stream and homepage, other name', [{ stationuuid: 'a' }, { stationuuid: 'b', name: 'Radio Two' }], ['a', 'b']],
    ['bad entries', [{ stationuuid: 'a' }, { stationuuid: '' }, null], ['a']]
  ];
  for (const [what, fields, expected] of CASES) same(ids(fields.map((f) => f && entry(f))), expected, what);
  same(list(null), []);

  // The recorded country list: Studio Brussel and VRT Radio 1 are each listed three times.
  const recorded = recordedStationAnswers().find((a) => a.file === 'pyradios_search_countrycode-be.json').body;
  const stations = list(recorded);
  for (const name of ['Studio Brussel', 'VRT Radio 1']) {
    const rows = stations.filter((s) => s.name === name);
    const entries = recorded.filter((e) => e.name === name);
    assert.equal(entries.length, 3, name + ' is recorded three times');
    same(rows.map((s) => s.votes), [Math.max(...entries.map((e) => e.votes))], name + ': one row, the most voted');
  }
  const keys = recorded.map((e) => env.T.api.norm(e)).filter(Boolean).map((s) => s.name.toLowerCase() + '|' + s.stream);
  assert.ok(stations.length < new Set(keys).size, 'twins by homepage go too');
  env.close();
});

test('every query sends its exact request and is cached under its key for its lifetime', async () => {
  const env = await bootApi();
  const { api } = env.T;
  const S = '/json/stations/search?hidebroken=true&';
  const cases = [
    [() => api.countries(), '/json/countries?hidebroken=true&order=name', 'countries', 7 * DAY],
    [() => api.states('The Netherlands'), '/json/states/The%20Netherlands/?hidebroken=true&order=stationcount&reverse=true', 'states:The Netherlands', DAY],
    [() => api.languages(), '/json/languages?hidebroken=true&order=stationcount&reverse=true&limit=60', 'languages', DAY],
    [() => api.popular('BE'), S + 'countrycode=BE&order=clickcount&reverse=true&limit=60&offset=0', 's:pop:BE:60', 30 * MINUTE],
    [() => api.popular('DE', 12), S + 'countrycode=DE&order=clickcount&reverse=true&limit=12&offset=0', 's:pop:DE:12', 30 * MINUTE],
    [() => api.trending('BE'), S + 'countrycode=BE&order=clicktrend&reverse=true&limit=60&offset=0', 's:trend:BE', 30 * MINUTE],
    [() => api.genre('BE', 'pop'), S + 'countrycode=BE&tag=pop&tagExact=true&order=clickcount&reverse=true&limit=60&offset=0', 's:tag:BE:pop', 30 * MINUTE],
    [() => api.genre('', 'r&b'), S + 'tag=r%26b&tagExact=true&order=clickcount&reverse=true&limit=60&offset=0', 's:tag::r&b', 30 * MINUTE],
    [() => api.region('DE', 'Hamburg'), S + 'countrycode=DE&state=Hamburg&stateExact=true&order=clickcount&reverse=true&limit=100', 's:state:DE:Hamburg', 30 * MINUTE],
    [() => api.language('dutch'), S + 'language=dutch&languageExact=true&order=clickcount&reverse=true&limit=100', 's:lang:dutch', 30 * MINUTE],
    [() => api.top100(), S + 'order=clickcount&reverse=true&limit=100', 's:top100', 30 * MINUTE],
    [() => api.geo('DE'), S + 'countrycode=DE&limit=500&has_geo_info=true&order=clickcount&reverse=true', 's:geo:DE', 30 * MINUTE],
    [() => api.geo(), S + 'limit=1500&has_geo_info=true&order=clickcount&reverse=true', 's:geo:world', 30 * MINUTE],
    [() => api.near(52.3702, 4.8952, 50), S + 'geo_lat=52.370&geo_long=4.895&geo_distance=50000&has_geo_info=true&order=clickcount&reverse=true&limit=300', 's:near:52.370:4.895:50', 30 * MINUTE],
    [() => api.near(-33.8, 151, 1.5), S + 'geo_lat=-33.800&geo_long=151.000&geo_distance=1500&has_geo_info=true&order=clickcount&reverse=true&limit=300', 's:near:-33.800:151.000:1.5', 30 * MINUTE]
  ];
  for (const [call, wantPath, key, ttl] of cases) {
    const before = directoryCalls(env.world).length;
    const first = await settle(env, call());
    assert.equal(lastPath(env.world), wantPath, key);
    const stored = env.local.getItem('kavo.c:' + key);
    if (stored) assert.equal(JSON.parse(stored).e - env.clock.now, ttl, key);
    assert.notEqual(api.cacheGet(key), null, key);
    const again = await settle(env, call());
    assert.equal(directoryCalls(env.world).length, before + 1, key + ': second call from the cache');
    same(again, plain(first), key);
  }
  env.close();
});

test('station lists follow the directory: country, order and a Station per entry', async () => {
  const env = await bootApi();
  const pop = await settle(env, env.T.api.popular('BE'));
  assert.ok(pop.length > 10);
  assert.ok(pop.every((s) => s.cc === 'BE'));
  for (let i = 1; i < pop.length; i++) assert.ok(pop[i - 1].clicks >= pop[i].clicks);
  const hamburg = await settle(env, env.T.api.region('DE', 'Hamburg'));
  assert.ok(hamburg.length > 10 && hamburg.every((s) => s.state === 'Hamburg'));
  env.close();
});

test('search and lookup by id are never cached; search sends the name and optional country', async () => {
  const env = await bootApi();
  const { api } = env.T;
  const found = await settle(env, api.search('klara', 'BE'));
  assert.equal(lastPath(env.world), '/json/stations/search?name=klara&countrycode=BE&hidebroken=true&order=clickcount&reverse=true&limit=60');
  assert.ok(found.length && found.every((s) => /klara/i.test(s.name) && s.cc === 'BE'));
  await settle(env, api.search('Radio 538 & co', ''));
  assert.equal(lastPath(env.world), '/json/stations/search?name=Radio%20538%20%26%20co&hidebroken=true&order=clickcount&reverse=true&limit=60');
  await settle(env, api.search('klara', 'BE'));
  assert.equal(directoryCalls(env.world).length, 3);

  const ids = found.slice(0, 2).map((s) => s.id);
  const byId = await settle(env, api.byUuids(ids.concat(['no such id'])));
  assert.equal(lastPath(env.world), '/json/stations/byuuid?uuids=' + ids.join(',') + ',no%20such%20id');
  same(byId.map((s) => s.id), ids);
  await settle(env, api.byUuids(ids));
  assert.equal(directoryCalls(env.world).length, 5);

  same((await api.byUuids([])), []);
  assert.equal(directoryCalls(env.world).length, 5, 'an empty id list sends nothing');
  env.close();
});

test('known stations: lists keep the first copy, lookups by id replace it, station() answers from it', async () => {
  const env = await bootApi();
  const { api } = env.T;
  const [first] = await settle(env, api.search('klara', 'BE'));
  assert.equal(api.known[first.id], first);
  const copy = { ...first, name: 'Other copy' };
  same(api.remember([copy]).map((s) => s.name), ['Other copy'], 'remember returns its list');
  assert.equal(api.known[first.id], first, 'the first copy stays');

  const calls = directoryCalls(env.world).length;
  assert.equal(await settle(env, api.station(first.id)), first, 'answered from the known map');
  assert.equal(directoryCalls(env.world).length, calls);

  env.T.api.known[first.id] = undefined;
  const fresh = await settle(env, api.station(first.id));
  assert.equal(fresh.id, first.id);
  assert.equal(api.known[first.id], fresh, 'a lookup by id replaces the entry');
  assert.equal(await settle(env, api.station('00000000-no-such-station')), null);
  env.close();
});

test('the map filter keeps plausible coordinates; the cache keeps the whole list', async () => {
  const world = createWorld();
  const spots = [
    ['kept', 52.1, 5.1], ['empty lat', '', 5], ['null island', 0, 0], ['lat 86', 86, 10], ['lat -85', -85, 10],
    ['lon 180', 10, 180], ['lon -180.5', 10, -180.5], ['equator', 0, 5], ['not a number', 'abc', 5]
  ];
  world.route((url) => url.searchParams.get('countrycode') === 'XX', () => json(spots.map(([name, lat, lon], i) => entry({ stationuuid: 'g' + i, name, geo_lat: lat, geo_long: lon }))));
  const env = await bootApi({ world });
  const names = (await settle(env, env.T.api.geo('XX'))).map((s) => s.name);
  same(names, ['kept', 'lat -85', 'lon 180', 'equator']);
  assert.equal(env.T.api.cacheGet('s:geo:XX').length, spots.length);
  same((await settle(env, env.T.api.geo('XX'))).map((s) => s.name), names, 'filtered again when served from the cache');

  const near = await settle(env, env.T.api.near(50.85, 4.35, 150));
  assert.ok(near.length > 0 && near.every((s) => Number.isFinite(s.lat) && Number.isFinite(s.lon)));
  env.close();
});

test('country list rules: real list and merges of one code', async () => {
  const world = createWorld();
  const merges = {
    XA: [{ name: 'Netherlands', iso_3166_1: 'NL', stationcount: 10 }, { name: 'The Netherlands', iso_3166_1: 'nl', stationcount: 5 }],
    XB: [{ name: '', iso_3166_1: 'XK', stationcount: 2 }, { name: 'Kosovo', iso_3166_1: 'XK', stationcount: 3 }],
    XC: [{ name: '', iso_3166_1: 'XK', stationcount: 3 }, { name: 'Kosovo', iso_3166_1: 'XK', stationcount: 3 }],
    XD: [{ name: 'Nowhere', iso_3166_1: '', stationcount: 9 }, { name: 'Empty', iso_3166_1: 'EE', stationcount: 0 }, { name: 'Belgium', iso_3166_1: 'BE', stationcount: '4' }]
  };
  const want = {
    XA: [{ name: 'Netherlands', cc: 'NL', count: 15 }],
    XB: [{ name: 'Kosovo', cc: 'XK', count: 5 }],
    XC: [{ name: '', cc: 'XK', count: 6 }],
    XD: [{ name: 'Belgium', cc: 'BE', count: 4 }]
  };
  let answer = null;
  world.route((url) => url.pathname === '/json/countries' && answer, () => json(answer));
  const env = await bootApi({ world });

  const real = await settle(env, env.T.api.countries());
  const recorded = JSON.parse(fixture('radiobrowser-countries/rb4j_countries_2024-01-13_full.json'));
  const codes = recorded.filter((c) => c.iso_3166_1 && c.stationcount >= 1).map((c) => c.iso_3166_1.toUpperCase());
  assert.ok(codes.length > new Set(codes).size, 'the recording lists some codes twice');
  assert.equal(real.length, new Set(real.map((c) => c.cc)).size, 'one entry per code');
  same(real.map((c) => c.cc).sort(), [...new Set(codes)].sort());
  assert.equal(real.reduce((n, c) => n + c.count, 0), recorded.filter((c) => c.iso_3166_1 && c.stationcount >= 1).reduce((n, c) => n + c.stationcount, 0));

  for (const [name, body] of Object.entries(merges)) {
    env.T.api.cacheSet('countries', null, 1);
    answer = body;
    same((await settle(env, env.T.api.countries())), want[name], name);
  }
  env.close();
});

test('region and language list rules', async () => {
  const world = createWorld();
  world.route((url) => url.pathname === '/json/states/Testland/', () => json([
    { name: ' Utrecht ', country: 'Testland', stationcount: 40 }, { name: 'utrecht', stationcount: 3 }, { name: '  ', stationcount: 9 },
    { name: 'Zeeland', stationcount: 0 }, { name: 'Limburg', stationcount: 2 }
  ]));
  world.route((url) => url.pathname === '/json/languages', () => json([
    { name: 'dutch', iso_639: 'nl', stationcount: 5 }, { name: '', iso_639: 'xx', stationcount: 3 },
    { name: 'klingon', iso_639: null, stationcount: 1 }, { name: 'silent', iso_639: 'si', stationcount: 0 }
  ]));
  const env = await bootApi({ world });
  same((await settle(env, env.T.api.states('Testland'))),
    [{ name: 'Utrecht', count: 43, names: [' Utrecht ', 'utrecht'] }, { name: 'Limburg', count: 2, names: ['Limburg'] }]);
  same((await settle(env, env.T.api.languages())), [{ name: 'dutch', code: 'nl', count: 5 }, { name: 'klingon', code: '', count: 1 }]);

  const germany = await settle(env, env.T.api.states('Germany'));
  assert.ok(germany.some((r) => r.name === 'Hamburg'), 'regions from the recorded stations');
  for (let i = 1; i < germany.length; i++) assert.ok(germany[i - 1].count >= germany[i].count, 'the directory order stays');
  env.close();
});

// The Belgian directory writes one region in several ways; each row: the name shown in Dutch
// and in English, and every written name it gathers.
const BELGIAN_REGIONS = [
  ['Vlaanderen', 'Flanders', ['Vlaanderen', 'Flanders', 'Vlaanderen ']],
  ['Wallonië', 'Wallonia', ['Wallonia', 'wallonie']],
  ['Brussel', 'Brussels', ['Brussels']],
  ['West-Vlaanderen', 'West Flanders', ['West-Vlaanderen, Oostende', 'West-Vlaanderen', 'West Flanders']],
  ['Oost-Vlaanderen', 'East Flanders', ['Oost-Vlaanderen', 'Oost Vlaanderen']],
  ['Brabant', 'Brabant', ['Brabant ,be', 'Brabant']],
  ['Ostbelgien', 'Ostbelgien', ['ostbelgien']],
  ['Limburg', 'Limburg', ['Limburg']]
];

function recordedBelgianStates() {
  const counts = new Map();
  const seen = new Set();
  for (const { body } of recordedStationAnswers()) {
    for (const e of body) {
      if (e.countrycode !== 'BE' || !e.state || Number(e.lastcheckok) !== 1 || seen.has(e.stationuuid)) continue;
      seen.add(e.stationuuid);
      counts.set(e.state, (counts.get(e.state) || 0) + 1);
    }
  }
  return counts;
}

test('regions: one row per region, whatever the language, case, accents or city part', async () => {
  const env = await bootApi({ strings: true });
  const api = env.T.api;
  const counts = recordedBelgianStates();
  env.T.store.country = { cc: 'BE', name: 'Belgium' };
  for (const lang of ['nl', 'en']) {
    env.T.store.lang = lang;
    const rows = await settle(env, api.states('Belgium'));
    const keys = rows.map((r) => r.name.toLowerCase());
    assert.equal(new Set(keys).size, keys.length, lang + ': every region once');
    for (const [nl, en, names] of BELGIAN_REGIONS) {
      const shown = lang === 'nl' ? nl : en;
      const row = rows.find((r) => r.name === shown);
      assert.ok(row, lang + ': ' + shown + ' is listed');
      same([...row.names].sort(), [...names].sort(), lang + ': ' + shown + ' gathers its written names');
      assert.equal(row.count, names.reduce((n, w) => n + (counts.get(w) || 0), 0), lang + ': ' + shown + ' adds up its counts');
      assert.ok(api.sameRegion(nl, en) && api.sameRegion(names[0], shown), shown + ': every name means the region');
    }
  }
  assert.ok(!api.sameRegion('Vlaanderen', 'West-Vlaanderen') && !api.sameRegion('Limburg', ''), 'other regions stay apart');

  // Opening the merged region lists the stations of all its written names, in either language.
  for (const [nl, en, names] of BELGIAN_REGIONS) {
    for (const shown of [nl, en]) {
      const stations = await settle(env, api.region('BE', shown));
      const states = new Set(stations.map((s) => s.state));
      const written = new Set(names.map((n) => n.trim()));
      same([...states].sort(), [...written].sort(), shown + ': the stations of every written name and no other');
      assert.equal(new Set(stations.map((s) => s.id)).size, stations.length, shown + ': each station once');
    }
  }
  env.close();
});

// Answers similar-station requests (limit=30) from a table keyed by tag and country.
function similarWorld(table) {
  const world = createWorld();
  world.route((url) => url.searchParams.get('limit') === '30', (req, url) => {
    const key = (url.searchParams.get('tag') || '') + '/' + (url.searchParams.get('countrycode') || '');
    const body = table[key];
    return body === 'down' ? null : json(body || []);
  });
  world.fault((url) => url.searchParams.get('limit') === '30' && table[(url.searchParams.get('tag') || '') + '/' + (url.searchParams.get('countrycode') || '')] === 'down', { down: true });
  return world;
}

const named = (names, prefix) => names.map((name, i) => entry({ stationuuid: prefix + i, name, url_resolved: 'http://s.test/' + prefix + i }));
const BASE = '/json/stations/search?order=clickcount&reverse=true&hidebroken=true&limit=30';

test('similar stations: requests by tag and country, the second without country, the name-key rule, one cache', async () => {
  const me = { id: 'me', name: 'Radio 538', tags: ['pop', 'dance'], cc: 'NL' };
  const world = similarWorld({
    'pop/NL': [entry({ stationuuid: 'me', name: 'Radio 538' })].concat(named(['538 FM', 'Qmusic', 'QMusic Online', 'Sky Radio', 'NPO Radio 2'], 'nl')),
    'pop/': named(['Qmusic', 'Pop One', 'Pop Two', 'Pop Three', 'Pop Four', 'Pop Five', 'Pop Six', 'Pop Seven', 'Pop Eight', 'Pop Nine', 'Pop Ten'], 'w')
  });
  const env = await bootApi({ world, strings: true });
  assert.equal(env.T.api.similarCached(me), null, 'nothing cached before the answer');
  const got = await settle(env, env.T.api.similar(me));
  same(directoryCalls(world).map((c) => c.path), [BASE + '&tag=pop&countrycode=NL', BASE + '&tag=pop']);
  same(got.map((s) => s.name), ['Qmusic', 'Sky Radio', 'NPO Radio 2', 'Pop One', 'Pop Two', 'Pop Three', 'Pop Four', 'Pop Five', 'Pop Six', 'Pop Seven', 'Pop Eight', 'Pop Nine']);
  assert.ok(got.every((s) => env.T.api.known[s.id]), 'remembered');
  assert.equal(JSON.parse(env.local.getItem('kavo.c:sim:me')).e - env.clock.now, 30 * MINUTE);
  same((await settle(env, env.T.api.similar(me))).map((s) => s.name), got.map((s) => s.name));
  assert.equal(directoryCalls(world).length, 2, 'the second call comes from the cache');
  same(env.T.api.similarCached(me).map((s) => s.name), got.map((s) => s.name), 'at once from the same cache');
  env.clock.tick(30 * MINUTE);
  assert.equal(env.T.api.similarCached(me), null, 'gone after 30 minutes');
  env.close();
});

test('similar stations: which requests go out', async () => {
  const eight = named(['A1', 'A2', 'A3', 'A4', 'A5', 'A6', 'A7', 'A8'], 'e');
  const cases = [
    { name: 'no tag, no valid code: the world top', s: { id: 'x', name: 'X', tags: [], cc: 'nl' }, paths: [BASE] },
    { name: 'no tag, a code', s: { id: 'x', name: 'X', tags: [], cc: 'NL' }, paths: [BASE + '&countrycode=NL'] },
    { name: 'a tag, no code', s: { id: 'x', name: 'X', tags: ['jazz'], cc: '' }, paths: [BASE + '&tag=jazz'] },
    { name: 'enough in the country', s: { id: 'x', name: 'X', tags: ['pop'], cc: 'NL' }, table: { 'pop/NL': eight }, paths: [BASE + '&tag=pop&countrycode=NL'], count: 8 },
    { name: 'second request down', s: { id: 'x', name: 'X', tags: ['pop'], cc: 'NL' }, table: { 'pop/NL': eight.slice(0, 3), 'pop/': 'down' }, paths: [BASE + '&tag=pop&countrycode=NL'].concat(Array(3).fill(BASE + '&tag=pop')), count: 3 }
  ];
  for (const c of cases) {
    const world = similarWorld(c.table || {});
    const env = await bootApi({ world });
    const got = await settle(env, env.T.api.similar(c.s));
    same(directoryCalls(world).map((x) => x.path), c.paths, c.name);
    assert.equal(got.length, c.count || 0, c.name);
    env.close();
  }

  const env = await bootApi({ world: similarWorld({ 'pop/NL': 'down' }) });
  await assert.rejects(settle(env, env.T.api.similar({ id: 'x', name: 'X', tags: ['pop'], cc: 'NL' })), 'a failed first request rejects');
  assert.equal(env.T.api.cacheGet('sim:x'), null);
  for (const s of [null, undefined, { name: 'no id' }]) same((await env.T.api.similar(s)), []);
  env.close();
});

test('lists wait for the station icons when that operation is there, and keep their own list', async () => {
  const env = await bootApi();
  let release;
  let seen = null;
  env.T.iconsReady = (arr) => { seen = arr; return new env.window.Promise((resolve) => { release = () => resolve('something else'); }); };
  let done = null;
  const pending = env.T.api.popular('BE').then((list) => { done = list; });
  for (let i = 0; i < 20 && !release; i++) await env.clock.tickAsync(10);
  await env.clock.tickAsync(100);
  assert.equal(done, null, 'still waiting for the icons');
  release();
  await pending;
  assert.equal(done, seen, 'resolves with its own list');

  env.T.iconsReady = () => env.window.Promise.reject(new Error('tables down'));
  assert.ok((await settle(env, env.T.api.trending('BE'))).length > 0, 'a failed wait still gives the list');
  env.close();
});

test('click reports go out and drop both answer and error', async () => {
  const env = await bootApi();
  assert.equal(env.T.api.click('96394377-0601-11e8-ae97-52543be04c81'), undefined);
  await env.clock.tickAsync(100);
  assert.equal(lastPath(env.world), '/json/url/96394377-0601-11e8-ae97-52543be04c81');
  env.world.fault((url) => url.pathname.startsWith('/json/url/'), { down: true });
  env.T.api.click('a b');
  await env.clock.tickAsync(100);
  assert.equal(lastPath(env.world), '/json/url/a%20b');
  assert.equal(directoryCalls(env.world).length, 4, 'one attempt per server, then given up quietly');
  same(env.errors, []);
  env.close();
});
