'use strict';
// Shared pieces of the screens: the view token, the genre-row choice, the country
// picker's folding, filtering and suggestions, the order of new episodes, and which
// announcements redraw a screen.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { station: anyStation } = require('../common/items');
const { createWorld } = require('../world/world');
const { entry, json } = require('./api-kit');

const MODULES = ['brand', 'build-config', 'store', 'strings', 'api', 'newepisodes', 'playlist', 'mystations', 'audio', 'ui', 'upnext', 'views', 'player'];
const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });

async function start() {
  return boot({ modules: MODULES, storage: { local: { 'kavo.country': NL }, session: { 'kavo.splash': '1' } } });
}

// Lets pending answers run out before the window goes.
async function stop(env) {
  await env.clock.tickAsync(1000);
  env.close();
}

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

const station = (id, tags) => anyStation(id, { tags: tags || [] });

test('genre rows: the two most frequent genres, ties by first appearance, filled from pop, news, rock', async () => {
  const env = await start();
  try {
    const pair = env.T.views.genrePair;
    const rows = [
      ['none at all', [], ['pop', 'news']],
      ['tags outside the genre list only', [['dutch', 'schlager'], ['80s']], ['pop', 'news']],
      ['one genre', [['rock'], ['rock', 'dutch']], ['rock', 'pop']],
      ['pop alone is filled with news', [['pop']], ['pop', 'news']],
      ['news alone is filled with pop', [['news']], ['news', 'pop']],
      ['counts decide', [['jazz'], ['talk', 'jazz'], ['talk'], ['talk']], ['talk', 'jazz']],
      ['a tie keeps the first seen', [['dance', 'hits'], ['hits', 'dance']], ['dance', 'hits']],
      ['a tie after a leader', [['oldies'], ['jazz', 'oldies'], ['classical']], ['oldies', 'jazz']],
      ['three-way tie takes the first two', [['ambient'], ['christian'], ['sports']], ['ambient', 'christian']]
    ];
    for (const [name, tagLists, want] of rows) {
      assert.deepEqual([...pair(tagLists.map((t, i) => station('s' + i, t)))], want, name);
    }
  } finally {
    await stop(env);
  }
});

test('country folding, filtering and suggestions', async () => {
  const env = await start();
  try {
    const V = env.T.views;
    const entries = [
      { cc: 'DE', name: 'Germany', label: 'Duitsland', count: 10 },
      { cc: 'NL', name: 'The Netherlands', label: 'Nederland', count: 5 },
      { cc: 'CI', name: "Côte d'Ivoire", label: 'Ivoorkust', count: 1 },
      { cc: 'CW', name: 'Curaçao', label: 'Curaçao', count: 2 },
      { cc: 'SE', name: 'Sweden', label: 'Zweden', count: 3 }
    ];
    const codes = (arr) => Array.from(arr, (c) => c.cc);
    const filters = [
      ['', ['DE', 'NL', 'CI', 'CW', 'SE']],
      ['   ', ['DE', 'NL', 'CI', 'CW', 'SE']],
      ['de', ['DE', 'NL', 'SE']], // "de" in names, and Germany by its code
      ['DE ', ['DE', 'NL', 'SE']],
      ['curacao', ['CW']], // no cedilla typed
      ['cote', ['CI']], // found by the directory name
      ['cote d’ivoire', ['CI']], // a typographic apostrophe finds a plain one
      ['ivoor', ['CI']],
      ['nl', ['NL']], // code only
      ['xx', []]
    ];
    for (const [q, want] of filters) assert.deepEqual(codes(V.filterCountries(entries, q)), want, JSON.stringify(q));
    // With the names of every language the picker gives its entries.
    const named = entries.map((c) => ({ ...c, names: env.T.countryNames(c.cc) }));
    for (const [q, want] of [['deutschland', ['DE']], ['germany', ['DE']], ['sverige', ['SE']], ['netherlands', ['NL']], ['xx', []]]) {
      assert.deepEqual(codes(V.filterCountries(named, q)), want, JSON.stringify(q));
    }

    assert.equal(env.T.fold('Ça Ñu Öl'), 'ca nu ol');

    const suggest = [
      ['stored differs from home', { cc: 'DE', name: 'Germany' }, 'NL', ['DE', 'NL']],
      ['stored is home', { cc: 'NL', name: 'The Netherlands' }, 'NL', ['NL']],
      ['nothing stored', null, 'SE', ['SE']],
      ['no home region', { cc: 'SE', name: 'Sweden' }, '', ['SE']],
      ['home not in the directory', null, 'ZZ', []],
      ['nothing at all', null, '', []]
    ];
    for (const [name, stored, home, want] of suggest) assert.deepEqual(codes(V.suggestCountries(entries, stored, home)), want, name);

    const regions = [
      [['en-GB', 'nl'], 'en', 'GB'],
      [['nl', 'fr_BE'], 'nl', 'BE'],
      [['zh-Hant-TW'], 'zh', 'TW'],
      [['nl'], 'nl', 'NL'], // from the maximised locale
      [[], 'de', 'DE'],
      [[], '', '']
    ];
    for (const [languages, language, want] of regions) assert.equal(V.homeRegion(languages, language), want, languages.join());
  } finally {
    await stop(env);
  }
});

test('new episodes: the newest of each podcast once, newest first, podcasts without episodes left out', async () => {
  const env = await start();
  try {
    const ep = (id, date) => ({ kind: 'episode', id, date });
    const results = [
      { p: { id: '1' }, eps: [ep('a1', '2024-03-01T10:00:00Z'), ep('a0', '2024-05-01T10:00:00Z')] },
      null,
      { p: { id: '2' }, eps: [] },
      { p: { id: '3' }, eps: [ep('c1', '2024-04-01T10:00:00Z')] },
      { p: { id: '4' }, eps: [ep('d1', '')] },
      { p: { id: '3' }, eps: [ep('c1', '2024-04-01T10:00:00Z')] }
    ];
    assert.deepEqual(Array.from(env.T.views.newestEpisodes(results), (e) => e.id), ['c1', 'a1', 'd1'], 'each episode once');
  } finally {
    await stop(env);
  }
});

test('the view token drops answers for a screen that was left', async (t) => {
  const env = await start();
  try {
    const { T, document } = env;
    const view = () => document.getElementById('view');
    const leave = () => {
      T.views.top100 = (el) => { el.innerHTML = '<p id="next">next</p>'; };
      env.window.history.replaceState(null, '', '#/top100');
      T.route();
    };
    const cases = [
      ['Discover, popular answers late', '#/discover', (d) => { T.api.popular = () => d.promise; }, (d) => d.resolve([station('p1', ['rock'])])],
      ['Discover, popular fails late', '#/discover', (d) => { T.api.popular = () => d.promise; }, (d) => d.reject(new Error('down'))],
      ['see-all list', '#/list/trending', (d) => { T.api.trending = () => d.promise; }, (d) => d.resolve([station('t1')])],
      ['station page', '#/station/s1', (d) => { T.api.station = () => d.promise; }, (d) => d.resolve(station('s1'))],
      ['station page offline', '#/station/s1', (d) => { T.api.station = () => d.promise; }, (d) => d.reject(new Error('offline'))],
      ['country picker', '#/country', (d) => { T.api.countries = () => d.promise; }, (d) => d.resolve([{ cc: 'NL', name: 'The Netherlands', count: 3 }])]
    ];
    for (const [name, hash, stub, settle] of cases) {
      await t.test(name, async () => {
        const d = deferred();
        stub(d);
        env.window.history.replaceState(null, '', hash);
        T.route();
        leave();
        settle(d);
        await env.clock.tickAsync(100);
        assert.equal(view().innerHTML, '<p id="next">next</p>');
        assert.equal(T.route.current().life, null, 'the screen left hands the router nothing late');
        assert.equal(document.title, 'Kavo');
        assert.deepEqual(env.world.requested(/tagExact=true/), [], 'no genre rows asked for a screen that was left');
      });
    }
  } finally {
    await stop(env);
  }
});

test('screens choose which announcements redraw them: station, library, podcast', async () => {
  const env = await start();
  try {
    const { T, document } = env;
    const show = async (hash) => {
      env.window.history.replaceState(null, '', hash);
      T.route();
      await env.clock.tickAsync(100);
      return T.route.current().life;
    };
    // Marks the drawn part; it is gone once the part is drawn again.
    const mark = (sel) => { document.querySelector(sel).insertAdjacentHTML('afterbegin', '<i id="mark"></i>'); };
    const redrawn = () => !document.getElementById('mark');
    const check = async (life, sel, rows) => {
      for (const [name, reason, detail, want] of rows) {
        mark(sel);
        life.refresh(reason, detail);
        assert.equal(redrawn(), want, name);
        document.getElementById('mark')?.remove();
      }
    };

    T.api.station = () => Promise.resolve(station('s1'));
    T.api.similar = () => Promise.resolve([]);
    await check(await show('#/station/s1'), '.dnp', [
      ['station: playback', 'player', { state: 'playing', item: station('s2'), changed: true }, true],
      ['station: favourites', 'favorites', undefined, false]
    ]);

    const ep = { kind: 'episode', id: 'e1', pid: '42', title: 'One', pname: 'Show', art: '', url: 'https://media.kavo.test/episode.mp3', dur: 60, date: '' };
    T.pod.lookup = () => Promise.resolve({ p: { id: '42', name: 'Show', artist: '', art: '', desc: 'About' }, eps: [ep] });
    await check(await show('#/podcast/42'), '[data-slot="pod"]', [
      ['podcast: an episode paused', 'player', { state: 'paused', item: ep, changed: false }, true],
      ['podcast: playback stopped while paused', 'player', { state: 'paused', item: null, changed: true }, true],
      ['podcast: a station paused', 'player', { state: 'paused', item: station('s2'), changed: false }, false],
      ['podcast: an episode playing', 'player', { state: 'playing', item: ep, changed: true }, false],
      ['podcast: follows', 'follows', undefined, true],
      ['podcast: favourites', 'favorites', undefined, false]
    ]);

    await check(await show('#/library'), '.libbody', [
      ['library: the same item', 'player', { state: 'paused', item: ep, changed: false }, false],
      ['library: another item', 'player', { state: 'loading', item: ep, changed: true }, true],
      ['library: favourites', 'favorites', undefined, true],
      ['library: follows', 'follows', undefined, true],
      ['library: recents, on the favourites', 'recents', undefined, false]
    ]);
    await show('#/station/s1');
    await check(await show('#/library?seg=recent'), '.libbody', [
      ['library: recents, on the recents', 'recents', undefined, true]
    ]);
    assert.deepEqual(env.errors, []);
  } finally {
    await stop(env);
  }
});

test('a genre page filled up from the world shows each station once, the country\'s first', async () => {
  const world = createWorld();
  const jazz = (id, name, stream, fields) => entry({ stationuuid: id, name, url: stream, url_resolved: stream, homepage: '', favicon: '', tags: 'jazz', ...fields });
  const country = [jazz('c1', 'Jazz One', 'http://s.test/one', { homepage: 'https://one.example/' }), jazz('c2', 'Jazz Two', 'http://s.test/two')];
  // The world's list, and whether each entry gets a row of its own after the country's.
  const worldRows = [
    [jazz('c1', 'Jazz One', 'http://s.test/one', { countrycode: 'NL' }), false, 'the same station'],
    [jazz('w1', 'JAZZ TWO', 'http://s.test/two', { votes: 999, countrycode: 'BE' }), false, 'a twin by name and stream, however voted'],
    [jazz('w2', 'Jazz One', 'http://s.test/one-hq', { homepage: 'http://www.one.example', countrycode: 'BE' }), false, 'a twin by name and homepage'],
    [jazz('w3', 'World Jazz', 'http://s.test/w', { countrycode: 'DE' }), true, 'another station'],
    [jazz('w4', 'Jazz Two', 'http://s.test/two-b', { countrycode: 'DE' }), true, 'the same name alone makes no twin']
  ];
  world.route((url) => url.pathname === '/json/stations/search' && url.searchParams.get('tag') === 'jazz',
    (req, url) => json(url.searchParams.get('countrycode') ? country : worldRows.map((r) => r[0])));
  const env = await boot({ modules: MODULES, world, storage: { local: { 'kavo.country': NL, 'kavo.lang': 'en' }, session: { 'kavo.splash': '1' } } });
  try {
    env.window.history.replaceState(null, '', '#/genre/jazz');
    env.T.route();
    for (let i = 0; i < 30 && !env.document.querySelector('#view .note'); i++) await env.clock.tickAsync(100);
    const rows = Array.from(env.document.querySelectorAll('#view [data-slot="res"] .card[data-sid]'), (c) => c.getAttribute('data-sid'));
    const want = ['c1', 'c2'].concat(worldRows.filter((r) => r[1]).map((r) => r[0].stationuuid));
    assert.deepEqual(rows, want, worldRows.map((r) => r[0].stationuuid + ': ' + r[2]).join('; '));
    assert.deepEqual(env.errors, []);
  } finally {
    await stop(env);
  }
});
