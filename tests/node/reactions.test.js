'use strict';
// The live updates: whatever changes the favourites or the followed podcasts (an action,
// another screen, another document), the store announces it and the chrome follows: both
// players, the favourite marks in place, and the view on screen through the router.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { station, episode } = require('../common/items');

const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });

async function start() {
  const env = await boot({ storage: { local: { 'kavo.country': NL, 'kavo.lang': 'en' }, session: { 'kavo.splash': '1' } } });
  const { T } = env;
  // A view on screen that counts the announcements the router hands it, and leaves the
  // markup a test put into the main region as it is.
  env.calls = { favorites: 0, follows: 0 };
  env.hooks = () => {
    T.views.top100 = () => ({ refresh: (reason) => { if (reason in env.calls) env.calls[reason] += 1; } });
    env.window.history.replaceState(null, '', '#/top100');
    T.route();
  };
  return env;
}

async function stop(env) {
  await env.clock.tickAsync(1000);
  env.close();
}

function click(env, sel) {
  env.document.querySelector(sel).dispatchEvent(new env.window.MouseEvent('click', { bubbles: true, cancelable: true }));
}

// Another document of the same web view changed a key.
function elsewhere(env, key, value) {
  env.local.setItem(key, value);
  env.window.dispatchEvent(new env.window.StorageEvent('storage', { key }));
}

test('a favourite changed anywhere shows in both players, in the marks in place and in the library', async () => {
  const env = await start();
  try {
    const { T, document } = env;
    env.hooks();
    const s = station('fav-1');
    T.player.play(s);
    T.ui.openFull();
    document.getElementById('view').innerHTML = '<button data-detail-fav="fav-1" aria-pressed="false">' + T.icon('heart') + '</button>';
    const hearts = () => ['#mini [data-act="fav"]', '#full [data-act="fav"]', '#view [data-detail-fav]']
      .map((sel) => document.querySelector(sel).getAttribute('aria-pressed'));

    click(env, '#mini [data-act="fav"]');
    assert.deepEqual(hearts(), ['true', 'true', 'true'], 'from the mini player');
    assert.equal(document.getElementById('toast').textContent, 'Saved to your favourites');
    assert.equal(env.calls.favorites, 1);

    T.store.removeFav('fav-1');
    assert.deepEqual(hearts(), ['false', 'false', 'false'], 'removed in the library');
    assert.equal(env.calls.favorites, 2);

    elsewhere(env, 'kavo.favorites', JSON.stringify([T.store.slim(s)]));
    assert.deepEqual(hearts(), ['true', 'true', 'true'], 'from another document');
    T.store.clearFavs();
    assert.deepEqual(hearts(), ['false', 'false', 'false'], 'cleared in the settings');
    assert.equal(env.calls.favorites, 4);

    // The refresh of the stored copies is quiet: the library draws them itself.
    T.store.replaceFavs([s]);
    assert.equal(env.calls.favorites, 4);
    assert.deepEqual(env.errors, []);
  } finally {
    await stop(env);
  }
});

test('a podcast followed anywhere shows in the full player and reaches the view on screen', async () => {
  const env = await start();
  try {
    const { T, document } = env;
    env.hooks();
    T.player.play(episode('ep-1', { pid: 'p7', pname: 'The Show' }));
    T.ui.openFull();
    const followed = () => document.querySelector('#full [data-act="podfav"]').getAttribute('aria-pressed');

    click(env, '#full [data-act="podfav"]');
    assert.equal(followed(), 'true');
    assert.equal(T.store.isFollowing('p7'), true);
    assert.equal(document.getElementById('toast').textContent, 'The Show is in your favourites');
    assert.deepEqual(env.calls, { favorites: 0, follows: 1 });

    T.store.toggleFollow({ id: 'p7' });
    assert.equal(followed(), 'false', 'unfollowed on the podcast page');
    elsewhere(env, 'kavo.follows', JSON.stringify([{ id: 'p7', name: 'The Show', artist: '', art: '', genre: '', feedUrl: '' }]));
    assert.equal(followed(), 'true', 'from another document');
    assert.deepEqual(env.calls, { favorites: 0, follows: 3 });
    assert.deepEqual(env.errors, []);
  } finally {
    await stop(env);
  }
});

// The host shows words of its own (its status icon) in the page's language.
test('the language reaches the window host at the start and at every change, from any document', async () => {
  const told = [];
  const before = (window) => {
    window.__KAVO_SHELL__ = { media: { language: (code) => { told.push(code); return Promise.resolve(); } } };
  };
  const env = await boot({ before, storage: { local: { 'kavo.country': NL, 'kavo.lang': 'en' }, session: { 'kavo.splash': '1' } } });
  try {
    assert.deepEqual(told, ['en'], 'at the start');
    env.T.store.lang = 'nl';
    assert.deepEqual(told, ['en', 'nl'], 'chosen in the settings');
    elsewhere(env, 'kavo.lang', 'en');
    assert.deepEqual(told, ['en', 'nl', 'en'], 'from another document');
    assert.deepEqual(env.errors, []);
  } finally {
    await stop(env);
  }
});
