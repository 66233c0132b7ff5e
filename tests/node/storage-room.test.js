'use strict';
// Room in the page's storage: cached answers give way to the user's own data, the cache
// keeps under its budget by itself, and storage that the user's data alone fills says so
// where the user acted and keeps quiet for background work. Storage here holds a quota of
// characters, keys and values counted, as a browser's does.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { station } = require('../common/items');
const { NOW, HOUR, DAY, MINUTE } = require('./api-kit');

const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });
const BUDGET = 1000000;  // characters of stored cache, a fifth of a window's quota

const cacheEntry = (e, size) => JSON.stringify({ e, v: 'x'.repeat(size) });
const cacheChars = (env) => Object.entries(env.local.dump()).filter(([k]) => k.startsWith('kavo.c:')).reduce((n, [k, v]) => n + k.length + v.length, 0);
const toast = (env) => env.document.getElementById('toast').textContent;

// The page with `local` in storage that has only `free` characters left.
async function page(local, free) {
  const all = { 'kavo.country': NL, 'kavo.lang': 'en', ...local };
  const used = Object.entries(all).reduce((n, [k, v]) => n + k.length + v.length, 0);
  const env = await boot({ now: NOW, storage: { local: all, session: { 'kavo.splash': '1' }, quota: used + free } });
  await env.clock.tickAsync(0);
  return env;
}

// What the user and the background write, each far more than the room left.
const WRITES = [
  { what: 'a favourite', act: (T) => T.ui.toggleFav(station('fav-new')), kept: (T) => T.store.isFav('fav-new'), told: 'Saved to your favourites' },
  { what: 'a followed podcast', act: (T) => T.store.toggleFollow({ id: 'p9', name: 'The Show' }), kept: (T) => T.store.isFollowing('p9') },
  { what: 'a position, in the background', act: (T) => T.store.savePos({ id: 'e1', pid: 'p9', title: 'One', url: 'https://a.test/1.mp3' }, 60, 600),
    kept: (T) => T.store.pos('e1') && T.store.pos('e1').t === 60 },
  { what: 'a setting', act: (T) => { T.store.epNotice = true; }, kept: (T) => T.store.epNotice === true }
];

test('storage the cache filled: a write of the user\'s own data takes the room of the soonest-expiring entries, nothing else', async () => {
  const mine = { 'kavo.favorites': JSON.stringify([station('fav-old')]), 'kavo.follows': JSON.stringify([{ id: 'p1', name: 'Kept' }]) };
  const cache = {
    'kavo.c:soon': cacheEntry(NOW + HOUR, 3000),
    'kavo.c:later': cacheEntry(NOW + 6 * HOUR, 3000),
    'kavo.c:last': cacheEntry(NOW + DAY, 3000)
  };
  for (const w of WRITES) {
    const env = await page({ ...mine, ...cache }, 0);
    const { T } = env;
    w.act(T);
    assert.ok(w.kept(T), w.what + ': kept');
    assert.deepEqual(Object.keys(cache).filter((k) => env.local.getItem(k) !== null), ['kavo.c:later', 'kavo.c:last'], w.what + ': only the entry expiring first gave way');
    assert.ok(T.store.isFav('fav-old') && T.store.isFollowing('p1'), w.what + ': the user\'s data stays');
    if (w.told) assert.equal(toast(env), w.told, w.what);
    assert.deepEqual(env.errors, [], w.what);
    env.close();
  }
});

test('the cache keeps under its budget, its entries expiring first giving way, so the rest of the room stays the user\'s', async () => {
  const cases = [
    { what: 'answers cached one by one', before: {}, sets: 30, kept: ['kavo.c:k29', 'kavo.c:k28'] },
    { what: 'a cache stored over the budget before', sets: 1, kept: ['kavo.c:k0', 'kavo.c:old79'],
      before: Object.fromEntries(Array.from({ length: 80 }, (_, i) => ['kavo.c:old' + i, cacheEntry(NOW + HOUR + i * MINUTE, 60000)])) }
  ];
  for (const c of cases) {
    const env = await page(c.before, 5000000);
    const { T } = env;
    for (let i = 0; i < c.sets; i++) T.api.cacheSet('k' + i, 'y'.repeat(50000), 2 * HOUR + i * MINUTE);
    assert.ok(cacheChars(env) <= BUDGET, c.what + ': ' + cacheChars(env) + ' characters stored');
    for (const k of c.kept) assert.ok(env.local.getItem(k), c.what + ': ' + k + ' kept');
    assert.equal(T.api.cacheGet('k0').length, 50000, c.what + ': memory still serves what storage gave up');
    env.close();
  }
});

test('storage the user\'s data alone fills: nothing is dropped, the user is told where they acted, background writes stay quiet', async () => {
  const favs = JSON.stringify(Array.from({ length: 40 }, (_, i) => station('fav-' + i)));
  const cases = [
    { what: 'no cache at all', cache: {} },
    { what: 'a cache too small to make the room', cache: { 'kavo.c:small': cacheEntry(NOW + HOUR, 5) } }
  ];
  for (const c of cases) {
    const env = await page({ 'kavo.favorites': favs, ...c.cache }, 20);
    const { T } = env;
    T.ui.toggleFav(station('fav-new'));
    assert.equal(toast(env), 'Not saved: Kavo\'s storage is full', c.what);
    assert.equal(T.store.isFav('fav-new'), false, c.what);
    assert.equal(T.store.favorites().length, 40, c.what + ': every favourite stays');
    for (const k of Object.keys(c.cache)) assert.equal(env.local.getItem(k), c.cache[k], c.what + ': a write that fails anyway takes no room');
    T.ui.toast('');
    T.store.savePos({ id: 'e1', title: 'One', url: 'https://a.test/1.mp3' }, 60, 600);
    assert.equal(toast(env), '', c.what + ': a position saved in the background says nothing');
    T.ui.toggleFav(station('fav-3'));
    assert.equal(toast(env), 'Removed from your favourites', c.what + ': a smaller list still fits');
    assert.deepEqual(env.errors, [], c.what);
    env.close();
  }
});
