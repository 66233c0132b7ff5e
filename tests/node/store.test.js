'use strict';
// The local store: settings, lists and their limits, episode positions, change events,
// and storage that is blocked, full or damaged.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { station, episode: anyEpisode } = require('../common/items');

const MODULES = ['brand', 'build-config', 'store'];
const NOW = Date.UTC(2026, 0, 15, 12);

// Values made in the window's realm compare by content only once copied here.
function plain(v) {
  return v === undefined ? v : JSON.parse(JSON.stringify(v));
}

async function withStore(opts, fn) {
  const env = await boot(Object.assign({ modules: MODULES, now: NOW }, opts));
  try {
    assert.deepEqual(env.errors, []);
    await fn(env.T.store, env);
  } finally {
    env.close();
  }
}

// An episode as the catalogue gives it, with fields the stored copy leaves out.
const episode = (id, extra) => anyEpisode(id, { art: 'https://a/x.jpg', date: '2026-01-01T00:00:00Z', dur: 600, short: 'A short text',
  desc: 'long description', guid: 'g' + id, ...extra });

function recorder(store) {
  const events = [];
  store.on((name) => events.push(name));
  return events;
}

test('settings read their defaults, clean damaged values and emit only their own events', async () => {
  const rows = [
    // [stored key, stored text, property, expected read]
    ['kavo.volume', '3', 'volume', 1],
    ['kavo.volume', '-2', 'volume', 0],
    ['kavo.volume', '0.4', 'volume', 0.4],
    ['kavo.volume', '"loud"', 'volume', 1],
    ['kavo.volume', '{oops', 'volume', 1],
    ['kavo.podRate', '1.3', 'podRate', 1],
    ['kavo.podRate', '1.75', 'podRate', 1.75],
    ['kavo.podRate', '"1.5"', 'podRate', 1],
    ['kavo.shareStats', 'false', 'shareStats', false],
    ['kavo.shareStats', '"false"', 'shareStats', true],
    ['kavo.shareStats', 'garbage', 'shareStats', true],
    ['kavo.intro', 'false', 'intro', false],
    ['kavo.intro', '"false"', 'intro', true],
    ['kavo.intro', 'garbage', 'intro', true],
    ['kavo.searchWorld', 'true', 'searchWorld', true],
    ['kavo.searchMode', '"pod"', 'searchMode', 'pod'],
    ['kavo.searchMode', '"xyz"', 'searchMode', 'st'],
    ['kavo.podSort', '"old"', 'podSort', 'old'],
    ['kavo.podSort', '"sideways"', 'podSort', 'new'],
    ['kavo.country', '[1,2]', 'country', null],
    ['kavo.favorites', '{"id":1}', 'favorites', []]
  ];
  for (const [key, text, prop, want] of rows) {
    await withStore({ storage: { local: { [key]: text } } }, (store) => {
      const got = typeof store[prop] === 'function' ? plain(store[prop]()) : store[prop];
      assert.deepEqual(got, want, key + ' = ' + text);
    });
  }
  await withStore({}, (store, env) => {
    assert.equal(store.volume, 1);
    assert.equal(store.podRate, 1);
    assert.equal(store.shareStats, true);
    assert.equal(store.searchWorld, false);
    assert.equal(store.searchMode, 'st');
    assert.equal(store.podSort, 'new');
    assert.equal(store.intro, true);
    assert.equal(store.country, null);
    assert.equal(store.region, null);
    const events = recorder(store);
    store.volume = 0.25;
    store.searchWorld = 'yes';
    store.podRate = 1.5;
    store.searchMode = 'anything';
    store.podSort = 'old';
    store.shareStats = 0;
    store.intro = '';
    assert.deepEqual(env.local.dump(), {
      'kavo.volume': '0.25', 'kavo.searchWorld': 'true', 'kavo.podRate': '1.5', 'kavo.searchMode': '"st"', 'kavo.podSort': '"old"', 'kavo.shareStats': 'false',
      'kavo.intro': 'false'
    });
    assert.deepEqual(events, ['shareStats']);
  });
});

test('country and region: the region belongs to the country and goes when the country is set', async () => {
  await withStore({}, (store, env) => {
    const events = recorder(store);
    store.region = 'Utrecht';
    assert.equal(store.region, null, 'no region without a country');
    assert.equal(env.local.dump()['kavo.region'], undefined);
    store.country = { cc: 'BE', name: 'Belgium' };
    store.region = 'Flanders';
    assert.equal(store.region, 'Flanders');
    assert.deepEqual(JSON.parse(env.local.dump()['kavo.region']), { cc: 'BE', name: 'Flanders' });
    store.country = { cc: 'NL', name: 'The Netherlands' };
    assert.equal(store.region, null);
    assert.equal('kavo.region' in env.local.dump(), false, 'the key itself is gone');
    store.region = 'Utrecht';
    store.region = '';
    assert.equal(store.region, null);
    store.country = null;
    assert.equal(store.country, null);
    assert.deepEqual(events, ['region', 'country', 'region', 'country', 'region', 'region', 'country']);
  });
  await withStore({ storage: { local: { 'kavo.country': '{"cc":"NL","name":"The Netherlands"}', 'kavo.region': '{"cc":"BE","name":"Flanders"}' } } }, (store) => {
    assert.equal(store.region, null, 'a region of another country reads as none');
  });
});

test('language: bare text, system language as default, system removes the key', async () => {
  const rows = [
    // [stored, navigator language, lang, langSetting]
    [undefined, 'nl-BE', 'nl', 'system'],
    [undefined, 'NL', 'nl', 'system'],
    [undefined, 'en-US', 'en', 'system'],
    [undefined, 'fr', 'en', 'system'],
    [undefined, '', 'en', 'system'],
    ['en', 'nl-NL', 'en', 'en'],
    ['nl', 'en-GB', 'nl', 'nl'],
    ['"nl"', 'en-GB', 'en', 'system']
  ];
  for (const [stored, nav, lang, setting] of rows) {
    const local = stored === undefined ? {} : { 'kavo.lang': stored };
    await withStore({ lang: nav, storage: { local } }, (store) => {
      assert.equal(store.lang, lang, stored + ' / ' + nav);
      assert.equal(store.langSetting, setting, stored + ' / ' + nav);
    });
  }
  await withStore({ lang: 'nl-BE' }, (store, env) => {
    const events = recorder(store);
    store.lang = 'en';
    assert.equal(env.local.dump()['kavo.lang'], 'en', 'stored without JSON quotes');
    assert.equal(store.lang, 'en');
    store.lang = 'system';
    assert.equal('kavo.lang' in env.local.dump(), false);
    assert.equal(store.lang, 'nl');
    assert.deepEqual(events, ['lang', 'lang']);
  });
});

test('favourites: toggle, remove, clear and refresh keep exactly the station fields', async () => {
  await withStore({}, (store, env) => {
    const events = recorder(store);
    const a = station('a', { extra: 'dropped', votes: 5 });
    assert.equal(store.toggleFav(a), true);
    assert.equal(store.toggleFav(station('b')), true);
    assert.deepEqual(plain(store.favorites()).map((s) => s.id), ['b', 'a']);
    assert.deepEqual(Object.keys(JSON.parse(env.local.dump()['kavo.favorites'])[1]),
      ['id', 'name', 'url', 'stream', 'homepage', 'favicon', 'tags', 'country', 'cc', 'state', 'language', 'codec', 'bitrate', 'hls', 'votes', 'clicks', 'lat', 'lon']);
    assert.equal(store.isFav('a'), true);
    assert.equal(store.isFav('zz'), false);
    store.replaceFavs([station('a', { name: 'Renamed', extra: 'x' }), station('q')]);
    assert.deepEqual(plain(store.favorites()).map((s) => s.id + ':' + s.name), ['b:Station b', 'a:Renamed']);
    assert.equal(plain(store.favorites())[1].extra, undefined);
    assert.equal(store.toggleFav(a), false);
    assert.deepEqual(plain(store.favorites()).map((s) => s.id), ['b']);
    store.removeFav('b');
    assert.deepEqual(plain(store.favorites()), []);
    store.toggleFav(a);
    store.clearFavs();
    assert.deepEqual(plain(store.favorites()), []);
    assert.deepEqual(events, ['favorites', 'favorites', 'favorites', 'favorites', 'favorites', 'favorites']);
  });
});

test('recents move to the front, keep slim copies and hold at most 30', async () => {
  await withStore({}, (store) => {
    const events = recorder(store);
    for (let i = 1; i <= 30; i++) store.addRecent(station('s' + i));
    store.addRecent(station('s5', { bogus: 1 }));
    let ids = plain(store.recents()).map((s) => s.id);
    assert.equal(ids.length, 30);
    assert.equal(ids[0], 's5');
    assert.equal(ids.filter((id) => id === 's5').length, 1);
    store.addRecent(station('s31'));
    ids = plain(store.recents()).map((s) => s.id);
    assert.equal(ids.length, 30);
    assert.equal(ids.includes('s1'), false, 'the oldest went');
    assert.deepEqual(ids.slice(0, 2), ['s31', 's5']);
    assert.equal(plain(store.recents())[1].bogus, undefined);
    store.clearRecents();
    assert.deepEqual(plain(store.recents()), []);
    assert.equal(events.length, 33);
    assert.ok(events.every((e) => e === 'recents'));
  });
});

test('search histories: trimming, case-blind repeats, limits; map searches by identity', async () => {
  await withStore({}, (store) => {
    const events = recorder(store);
    store.addSearch('  j  ');
    store.addSearch(null);
    assert.deepEqual(plain(store.searches()), []);
    store.addSearch('jazz');
    store.addSearch('rock');
    store.addSearch(' Jazz ');
    assert.deepEqual(plain(store.searches()), ['Jazz', 'rock']);
    for (let i = 0; i < 10; i++) store.addSearch('term ' + i);
    assert.equal(store.searches().length, 8);
    assert.equal(store.searches()[0], 'term 9');
    store.clearSearches();
    assert.deepEqual(plain(store.searches()), []);
    assert.deepEqual(events, Array(14).fill('searches'));

    store.addMapSearch(null);
    store.addMapSearch({ k: 'p', lat: 1, lon: 2 });
    assert.deepEqual(plain(store.mapSearches()), []);
    store.addMapSearch({ k: 'p', name: 'Hamburg', sub: 'old', cc: 'DE', lat: 53.5511, lon: 9.9937 });
    store.addMapSearch({ k: 'c', cc: 'BE', name: 'België' });
    store.addMapSearch({ k: 'p', name: 'HAMBURG', sub: 'new', cc: 'DE', lat: 53.549, lon: 9.9901 });
    store.addMapSearch({ k: 'p', name: 'Hamburg', sub: 'elsewhere', cc: 'US', lat: 42.7, lon: -78.8 });
    store.addMapSearch({ k: 'c', cc: 'BE', name: 'Belgium' });
    assert.deepEqual(plain(store.mapSearches()).map((x) => x.sub || x.name), ['Belgium', 'elsewhere', 'new']);
    for (const cc of ['FR', 'DE', 'IT', 'ES', 'PT']) store.addMapSearch({ k: 'c', cc, name: cc });
    assert.deepEqual(plain(store.mapSearches()).map((x) => x.cc), ['PT', 'ES', 'IT', 'DE', 'FR']);
    assert.equal(events.length, 14, 'map searches emit nothing');
  });
  await withStore({ storage: { local: { 'kavo.mapSearches': '{"k":"c"}' } } }, (store) => {
    assert.deepEqual(plain(store.mapSearches()), []);
  });
});

test('search histories keep plain text only: no markup, control characters, turning marks or more than 200 characters', async () => {
  const rows = [
    ['plain words', 'jazz fm', true],
    ['letters of any script', 'راديو موسيقى', true],
    ['an ampersand and quotes', 'rock & "roll"', true],
    ['200 characters', 'x'.repeat(200), true],
    ['201 characters', 'x'.repeat(201), false],
    ['markup', '<b>zzz</b>', false],
    ['a lone angle bracket', 'a > b', false],
    ['a control character', 'ab\u0007cd', false],
    ['a line break inside', 'ab\ncd', false],
    ['a C1 control', 'ab\u0085cd', false],
    ['a right-to-left override', '\u202Eevil', false],
    ['an isolate', 'a\u2067b\u2069c', false]
  ];
  for (const [name, q, kept] of rows) {
    await withStore({}, (store) => {
      store.addSearch(q);
      store.addSearch(q, 'pod');
      assert.deepEqual([plain(store.searches()).length, plain(store.searches('pod')).length], kept ? [1, 1] : [0, 0], name);
    });
  }
});

test('search histories: stations and podcasts apart, each with its own limit; the old single list reads as stations', async () => {
  const old = JSON.stringify(['jazz', 'Rock', 7, '  ', { q: 'nieuws', m: 'pod' }, { q: 'x' }]);
  await withStore({ storage: { local: { 'kavo.searches': old } } }, (store) => {
    assert.deepEqual(plain(store.searches()), ['jazz', 'Rock'], 'plain texts are station searches; damaged entries go');
    assert.deepEqual(plain(store.searches('st')), ['jazz', 'Rock']);
    assert.deepEqual(plain(store.searches('pod')), ['nieuws'], 'marked entries are podcast searches');
    for (const [q, mode, st, pod] of [
      ['rock', 'pod', ['jazz', 'Rock'], ['rock', 'nieuws']],
      ['JAZZ', 'st', ['JAZZ', 'Rock'], ['rock', 'nieuws']],
      ['nieuws', 'st', ['nieuws', 'JAZZ', 'Rock'], ['rock', 'nieuws']]
    ]) {
      store.addSearch(q, mode);
      assert.deepEqual([plain(store.searches('st')), plain(store.searches('pod'))], [st, pod], q + ' as ' + mode);
    }
    for (let i = 0; i < 10; i++) store.addSearch('pod ' + i, 'pod');
    assert.deepEqual([store.searches('st').length, store.searches('pod').length], [3, 8], 'the podcast limit leaves the stations alone');
    store.removeSearch('JAZZ', 'st');
    store.removeSearch('pod 9', 'st');
    assert.deepEqual([plain(store.searches('st')), store.searches('pod')[0]], [['nieuws', 'Rock'], 'pod 9'], 'removal within its own mode');
    store.clearSearches('pod');
    assert.deepEqual([plain(store.searches('st')), plain(store.searches('pod'))], [['nieuws', 'Rock'], []]);
    store.clearSearches();
    assert.deepEqual(plain(store.searches()), []);
  });
});

test('follows: string ids, entry fields with empty defaults, toggling', async () => {
  await withStore({}, (store, env) => {
    const events = recorder(store);
    assert.equal(store.toggleFollow({ id: 1535809341, name: 'Show', artist: 'Maker', art: 'https://a/b.jpg', genre: 'News', feedUrl: 'https://f/x', count: 9 }), true);
    assert.equal(store.toggleFollow({ id: '42', name: 'Bare' }), true);
    assert.deepEqual(JSON.parse(env.local.dump()['kavo.follows']), [
      { id: '42', name: 'Bare', artist: '', art: '', genre: '', feedUrl: '' },
      { id: '1535809341', name: 'Show', artist: 'Maker', art: 'https://a/b.jpg', genre: 'News', feedUrl: 'https://f/x' }
    ]);
    assert.equal(store.isFollowing(1535809341), true);
    assert.equal(store.isFollowing('1535809341'), true);
    assert.equal(store.isFollowing(7), false);
    assert.equal(store.toggleFollow({ id: '1535809341' }), false);
    assert.deepEqual(plain(store.follows()).map((f) => f.id), ['42']);
    assert.deepEqual(events, ['follows', 'follows', 'follows']);
  });
});

test('episode positions: the 95 % rule, rounding, the copy and what is offered to resume', async () => {
  await withStore({}, (store, env) => {
    const events = recorder(store);
    const rows = [
      // [id, t, d, stored t, done, offered]
      ['done', 570, 600, 0, true, false],
      ['early', 4, 600, 4, false, false],
      ['mid', 120.6, 600.4, 121, false, true],
      ['neg', -3, 600, 0, false, false],
      ['five', 5, 600, 5, false, true]
    ];
    for (const [id, t, d, st, done] of rows) {
      store.savePos(episode(id), t, d);
      env.clock.tick(1000);
      const e = plain(store.pos(id));
      assert.equal(e.t, st, id);
      assert.equal(e.done, done, id);
      assert.equal(e.d, Math.round(d), id);
    }
    assert.deepEqual(plain(store.continueEps()).map((e) => e.id), rows.filter((r) => r[5]).map((r) => r[0]).reverse());
    const copy = plain(store.pos('mid')).ep;
    assert.deepEqual(copy, { kind: 'episode', id: 'mid', pid: 'p1', title: 'Episode mid', pname: 'The Show', art: 'https://a/x.jpg',
      url: 'https://media.kavo.test/episode.mp3', date: '2026-01-01T00:00:00Z', dur: 600, short: 'A short text' });
    assert.equal(plain(store.pos('mid')).u, NOW + 2000);
    store.savePos(episode('nodur', { dur: 0, short: 'x'.repeat(300) }), 60, 1799.6);
    assert.equal(plain(store.pos('nodur')).ep.dur, 1800);
    assert.equal(plain(store.pos('nodur')).ep.short.length, 200);
    store.savePos(episode('nos', { short: undefined }), 60, 100);
    assert.equal(plain(store.pos('nos')).ep.short, '');
    const before = env.local.dump()['kavo.pos'];
    for (const [ep, d] of [[null, 100], [episode(''), 100], [episode('x'), 0], [episode('x'), NaN], [episode('x'), '600'], [episode('x'), undefined]]) {
      store.savePos(ep, 10, d);
    }
    assert.equal(env.local.dump()['kavo.pos'], before, 'nothing saved without an id or a known duration');
    assert.equal(store.pos('unknown'), null);
    assert.equal(events.length, 7);
    assert.ok(events.every((e) => e === 'pos'));
  });
});

test('episode positions keep the 500 newest; resuming offers at most 30, newest first', async () => {
  const all = {};
  for (let i = 0; i < 500; i++) all['e' + i] = { t: 60, d: 600, done: false, u: 1000 + i, ep: { kind: 'episode', id: 'e' + i } };
  all.old = { t: 60, d: 600, done: false, ep: { kind: 'episode', id: 'old' } }; // no u counts as 0
  delete all.e0;
  await withStore({ storage: { local: { 'kavo.pos': JSON.stringify(all) } } }, (store, env) => {
    store.savePos(episode('fresh'), 30, 600);
    env.clock.tick(1);
    assert.equal(store.pos('old'), null, 'the entry without a time went first');
    assert.ok(store.pos('e1'));
    store.savePos(episode('fresh2'), 30, 600);
    assert.equal(store.pos('e1'), null, 'then the oldest by time');
    assert.ok(store.pos('e2'));
    const resume = plain(store.continueEps()).map((e) => e.id);
    assert.equal(resume.length, 30);
    assert.deepEqual(resume.slice(0, 3), ['fresh2', 'fresh', 'e499']);
  });
});

test('titles heard: kept with station and time, newest first, at most 200; a station\'s repeat is no new title', async () => {
  await withStore({}, (store, env) => {
    const events = recorder(store);
    const a = station('a', { name: 'Radio A' });
    const b = station(7, { name: 'Radio B' });
    const steps = [
      // [station, title, added]
      [a, 'One', true],
      [a, 'One', false],   // told again
      [b, 'One', true],    // the same song on another station
      [a, 'One', false],   // back on the first station while the song still plays
      [a, 'Two', true],
      [a, 'One', true]     // a song that comes round again later
    ];
    for (const [s, title, added] of steps) {
      env.clock.tick(1000);
      assert.equal(!!store.addHeard(s, title), added, s.name + ' ' + title);
    }
    assert.deepEqual(plain(store.heard()).map((h) => [h.n, h.sid, h.sname, h.title, h.at - NOW]),
      [[4, 'a', 'Radio A', 'One', 6000], [3, 'a', 'Radio A', 'Two', 5000], [2, '7', 'Radio B', 'One', 3000], [1, 'a', 'Radio A', 'One', 1000]]);
    assert.deepEqual(events, ['heard', 'heard', 'heard', 'heard']);
    for (let i = 0; i < 210; i++) store.addHeard(b, 'Song ' + i);
    const kept = store.heard();
    assert.equal(kept.length, 200);
    assert.deepEqual([kept[0].title, kept[199].title], ['Song 209', 'Song 10']);
    assert.equal(store.addHeard(null, 'x'), null);
    assert.equal(store.addHeard(a, ''), null);
    store.clearHeard();
    assert.deepEqual(plain(store.heard()), []);
  });
});

test('the item played last: a station copy or an episode copy; the two start-up settings are off by default', async () => {
  await withStore({}, (store) => {
    assert.deepEqual([store.last, store.playLast, store.songNotice], [null, false, false]);
    store.last = station('s1', { extra: 'dropped' });
    assert.deepEqual(plain(store.last), plain(store.slim(station('s1'))));
    store.last = episode('e1', { dur: 0 });
    assert.deepEqual(plain(store.last), { kind: 'episode', id: 'e1', pid: 'p1', title: 'Episode e1', pname: 'The Show',
      art: 'https://a/x.jpg', url: anyEpisode('e1').url, date: '2026-01-01T00:00:00Z', dur: 0, short: 'A short text' });
    store.playLast = 1;
    store.songNotice = 'yes';
    assert.deepEqual([store.playLast, store.songNotice], [true, true]);
  });
  for (const text of ['{"kind":"episode","id":"e1"}', '{"name":"no id"}', '[1]']) {
    await withStore({ storage: { local: { 'kavo.last': text } } }, (store) => assert.equal(store.last, null, text));
  }
});

test('blocked and full storage: defaults, no throw, no message', async () => {
  for (const storage of ['blocked', 'full']) {
    await withStore({ storage }, (store, env) => {
      const events = recorder(store);
      assert.deepEqual(plain(store.favorites()), []);
      assert.equal(store.toggleFav(station('a')), true);
      assert.equal(store.isFav('a'), false);
      store.addRecent(station('a'));
      store.addSearch('jazz');
      store.addMapSearch({ k: 'c', cc: 'NL', name: 'NL' });
      store.toggleFollow({ id: 1, name: 'x' });
      store.savePos(episode('e'), 10, 100);
      store.country = { cc: 'NL', name: 'The Netherlands' };
      store.region = 'Utrecht';
      store.lang = 'en';
      store.volume = 0.3;
      assert.equal(store.country, null);
      assert.equal(store.region, null);
      assert.equal(store.lang, 'en', 'follows the system language');
      assert.equal(store.langSetting, 'system');
      assert.equal(store.volume, 1);
      assert.equal(store.pos('e'), null);
      assert.deepEqual(plain(store.continueEps()), []);
      assert.deepEqual(env.warnings, []);
      assert.deepEqual(env.errors, []);
      assert.deepEqual(events, ['favorites', 'recents', 'searches', 'follows', 'pos', 'country', 'region', 'lang'], 'the events still go out');
    });
  }
});

test('no copy in memory: another document\'s change is read at once', async () => {
  await withStore({}, (store, env) => {
    store.toggleFav(station('a'));
    env.local.setItem('kavo.favorites', JSON.stringify([station('z')]));
    assert.deepEqual(plain(store.favorites()).map((s) => s.id), ['z']);
    env.local.setItem('kavo.lang', 'nl');
    assert.equal(store.lang, 'nl');
  });
});

test('subscribers run in order; one that throws is a warning and the rest still run', async () => {
  await withStore({}, (store, env) => {
    const seen = [];
    store.on((n) => seen.push('first:' + n));
    store.on(() => { throw new Error('boom'); });
    store.on((n) => seen.push('third:' + n));
    store.clearFavs();
    assert.deepEqual(seen, ['first:favorites', 'third:favorites']);
    assert.equal(env.warnings.length, 1);
    assert.deepEqual(env.errors, []);
  });
});

/* ---------- Every key of the key table under blocked, full and damaged storage ---------- */

const HOUR = 3600 * 1000;
const OWNERS = ['brand', 'build-config', 'store', 'strings', 'api', 'upnext', 'stats'];

function session(name) {
  return {
    session: true, bare: true, judged: true, seed: name === 'server' ? 'a.dir.test' : '1',
    read: (T) => T.store.readSession(T.store.keys[name]),
    write: (T) => T.store.writeSession(T.store.keys[name], name === 'server' ? 'b.dir.test' : '1')
  };
}

// How the owner of each key reads and writes it. `seed` is a sound stored value; family
// keys get a `member`; `session` keys live in sessionStorage; `bare` keys hold plain text.
// `judged` values are read here through the store's plain access while their owner judges
// them itself, so for them damage only must not throw. A key added to the table without a
// row here fails the first test.
const USES = {
  country: { seed: { cc: 'NL', name: 'The Netherlands' }, read: (T) => T.store.country, write: (T) => { T.store.country = { cc: 'BE', name: 'Belgium' }; } },
  region: { seed: { cc: 'NL', name: 'Utrecht' }, read: (T) => T.store.region, write: (T) => { T.store.region = 'Drenthe'; } },
  lang: { seed: 'nl', bare: true, read: (T) => [T.store.lang, T.store.langSetting], write: (T) => { T.store.lang = 'en'; } },
  shareStats: { seed: false, read: (T) => T.store.shareStats, write: (T) => { T.store.shareStats = true; } },
  intro: { seed: false, read: (T) => T.store.intro, write: (T) => { T.store.intro = true; } },
  volume: { seed: 0.4, read: (T) => T.store.volume, write: (T) => { T.store.volume = 0.9; } },
  favorites: {
    seed: [station('f1')],
    read: (T) => [T.store.favorites(), T.store.isFav('f1')],
    write: (T) => {
      T.store.toggleFav(station('f2'));
      T.store.toggleFav(station('f1'));
      T.store.removeFav('f2');
      T.store.replaceFavs([station('f1', { name: 'New' })]);
      T.store.clearFavs();
    }
  },
  recents: { seed: [station('r1')], read: (T) => T.store.recents(), write: (T) => { T.store.addRecent(station('r2')); T.store.clearRecents(); } },
  searches: { seed: ['jazz'], read: (T) => T.store.searches(), write: (T) => { T.store.addSearch('rock'); T.store.clearSearches(); } },
  mapSearches: { seed: [{ k: 'c', cc: 'NL', name: 'NL' }], read: (T) => T.store.mapSearches(), write: (T) => T.store.addMapSearch({ k: 'c', cc: 'BE', name: 'BE' }) },
  searchWorld: { seed: true, read: (T) => T.store.searchWorld, write: (T) => { T.store.searchWorld = false; } },
  follows: {
    seed: [{ id: '1', name: 'Show', artist: '', art: '', genre: '', feedUrl: '' }],
    read: (T) => [T.store.follows(), T.store.isFollowing(1)],
    write: (T) => { T.store.toggleFollow({ id: 2, name: 'Other' }); T.store.toggleFollow({ id: 1, name: 'Show' }); }
  },
  mine: {
    seed: [station('own:abc', { custom: true })],
    read: (T) => T.store.mine(),
    write: (T) => { T.store.saveMine([station('own:def', { custom: true })]); T.store.replaceStation(station('own:def', { custom: true, name: 'New' })); }
  },
  pos: {
    seed: { e1: { t: 30, d: 600, done: false, u: NOW - HOUR, ep: episode('e1') } },
    read: (T) => [T.store.pos('e1'), T.store.pos('e2'), T.store.continueEps()],
    write: (T) => { T.store.savePos(episode('e2'), 40, 600); T.store.savePos(episode('e1'), 590, 600); T.store.setPlayed(episode('e3'), true); }
  },
  podRate: { seed: 1.5, read: (T) => T.store.podRate, write: (T) => { T.store.podRate = 2; } },
  searchMode: { seed: 'pod', read: (T) => T.store.searchMode, write: (T) => { T.store.searchMode = 'st'; } },
  podSort: { seed: 'old', read: (T) => T.store.podSort, write: (T) => { T.store.podSort = 'new'; } },
  heard: {
    seed: [{ n: 1, title: 'Band - Song', at: NOW - HOUR, sid: 's1', sname: 'Station s1' }],
    read: (T) => T.store.heard(),
    write: (T) => { T.store.addHeard(station('s2'), 'Other - Song'); T.store.clearHeard(); }
  },
  last: { seed: station('l1'), read: (T) => T.store.last, write: (T) => { T.store.last = episode('e9'); } },
  playLast: { seed: true, read: (T) => T.store.playLast, write: (T) => { T.store.playLast = false; } },
  songNotice: { seed: true, read: (T) => T.store.songNotice, write: (T) => { T.store.songNotice = false; } },
  playOn: { seed: true, read: (T) => T.store.playOn, write: (T) => { T.store.playOn = false; } },
  epNotice: { seed: true, read: (T) => T.store.epNotice, write: (T) => { T.store.epNotice = false; } },
  upNext: {
    seed: [episode('q1')],
    read: (T) => T.upnext.items(),
    write: (T) => { T.upnext.add(episode('q2')); T.upnext.playNext(episode('q3')); T.upnext.move('q3', 1); T.upnext.remove('q1'); }
  },
  upNextAuto: { seed: false, read: (T) => T.upnext.auto, write: (T) => T.upnext.act('auto') },
  hidePlayed: { seed: true, read: (T) => T.upnext.hidePlayed, write: (T) => T.upnext.act('hide') },
  cache: {
    member: 'probe', seed: { e: NOW + 24 * HOUR, v: ['kept'] },
    read: (T) => T.api.cacheGet('probe'),
    write: (T) => T.api.cacheSet('probe', ['new'], HOUR)
  },
  icons: {
    member: 'NL', judged: true, seed: { e: NOW + HOUR, v: { u: {}, n: {} } },
    read: (T) => T.store.read(T.store.keys.icons + 'NL', null),
    write: (T) => T.store.write(T.store.keys.icons + 'NL', { e: NOW + 2 * HOUR, v: {} })
  },
  // The refresh of followed podcasts runs on a timer without end, so its module stays out of
  // these boots; tests/node/newepisodes.test.js covers its storage.
  newEps: {
    judged: true, seed: [episode('n1')],
    read: (T) => T.store.read(T.store.keys.newEps, []),
    write: (T) => T.store.write(T.store.keys.newEps, [episode('n2')])
  },
  podAuto: {
    judged: true, seed: { 1: { dl: false, q: true } },
    read: (T) => T.store.read(T.store.keys.podAuto, null),
    write: (T) => T.store.write(T.store.keys.podAuto, { 2: { dl: true, q: false } })
  },
  epKnown: {
    member: '1', judged: true, seed: { h: ['iabc', 'udef'], tag: '"t"', mod: '' },
    read: (T) => T.store.read(T.store.keys.epKnown + '1', null),
    write: (T) => T.store.write(T.store.keys.epKnown + '1', { h: [], tag: '', mod: '' })
  },
  installId: { seed: '0b0f0c1e-7a0d-4c53-9a7b-6f1f2d3c4b5a', bare: true, judged: true, read: () => null, write: (T) => T.stats.pingIfDue() },
  statsLastPing: { seed: String(NOW - HOUR), bare: true, judged: true, read: () => null, write: (T) => T.stats.pingIfDue() },
  server: session('server'),
  itunesJsonp: session('itunesJsonp'),
  rssGenreFail: session('rssGenreFail'),
  splash: session('splash'),
  // Read by the downloads module, which offers them only where the window's host downloads.
  downloads: {
    seed: { eps: {}, age: 7, limit: 0 }, judged: true,
    read: (T) => T.store.read(T.store.keys.downloads, null),
    write: (T) => T.store.write(T.store.keys.downloads, { eps: {}, age: 1, limit: 5 })
  }
};

const DAMAGE = ['{oops', 'null', '42', '"text"', '{"a":1}', '[[],1,null,true,"",{"id":null},{"name":5}]',
  '{"cc":5,"name":[]}', '{"e1":5,"e2":{"ep":3,"t":"9"}}', '{"e1":{"t":"30","d":600,"u":1,"ep":{}}}'];

async function withOwners(storage, fn) {
  const env = await boot({ modules: OWNERS, now: NOW, storage });
  // With an endpoint the statistics module reads and writes its keys.
  env.KAVO.stats = { url: 'https://kavo.supabase.co', key: 'k' };
  try {
    await fn(env.T, env);
    await env.clock.runAllAsync();
    assert.deepEqual(env.errors, []);
    assert.deepEqual(env.warnings, []);
  } finally {
    env.close();
  }
}

// The key table as the store module holds it, read from the module itself.
async function keyTable() {
  let keys;
  await withOwners({}, (T) => { keys = { ...T.store.keys }; });
  return keys;
}

// Storage holding textOf(row) under every key, family members included.
function storageWith(keys, textOf) {
  const local = {};
  const session = {};
  for (const [name, key] of Object.entries(keys)) {
    const row = USES[name];
    if (row) (row.session ? session : local)[key + (row.member || '')] = textOf(row);
  }
  return { local, session };
}

const soundText = (row) => (row.bare ? row.seed : JSON.stringify(row.seed));

test('every key of the key table has a storage row here', async () => {
  assert.deepEqual(Object.keys(await keyTable()).filter((n) => !USES[n]), []);
});

test('blocked storage: every key is read and written without a throw', async () => {
  const keys = await keyTable();
  await withOwners('blocked', (T) => {
    for (const name of Object.keys(keys)) {
      assert.doesNotThrow(() => { USES[name].read(T); USES[name].write(T); USES[name].read(T); }, name);
    }
  });
});

test('full storage: a failed write loses nothing that was stored before', async () => {
  const keys = await keyTable();
  const all = storageWith(keys, soundText);
  for (const name of Object.keys(keys)) {
    await withOwners({ mode: 'full', local: all.local, session: all.session }, async (T, env) => {
      assert.doesNotThrow(() => { USES[name].write(T); USES[name].read(T); }, name);
      await env.clock.runAllAsync(); // writes that wait for an answer have happened
      assert.deepEqual(env.local.dump(), all.local, name + ': localStorage as it was');
      assert.deepEqual(env.session.dump(), all.session, name + ': sessionStorage as it was');
    });
  }
});

test('damaged values read as the defaults, and nothing throws', async () => {
  const keys = await keyTable();
  const names = Object.keys(keys);
  const defaults = {};
  await withOwners({}, (T) => { for (const n of names) defaults[n] = plain(USES[n].read(T)); });
  for (const text of DAMAGE) {
    const storage = storageWith(keys, () => text);
    await withOwners(storage, (T) => {
      for (const n of names) {
        let got;
        assert.doesNotThrow(() => { got = USES[n].read(T); USES[n].write(T); }, n + ' with ' + text);
        if (!USES[n].judged) assert.deepEqual(plain(got), defaults[n], n + ' with ' + text);
      }
    });
  }
});
