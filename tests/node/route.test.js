'use strict';
// The router: hash parsing, the route table, view keys and the rules that decide whether
// a hash renders at all.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { station } = require('../common/items');

const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });

// hash: the address the document is opened at.
async function start(local, hash) {
  return boot({
    storage: { local: local || { 'kavo.country': NL }, session: { 'kavo.splash': '1' } },
    before: (window) => { if (hash) window.history.replaceState(null, '', hash); }
  });
}

// Lets queued hash events and answers run out before the window goes.
async function stop(env) {
  await env.clock.tickAsync(1000);
  env.close();
}

// Values made in the page's realm, as plain data of this one.
const plain = (v) => JSON.parse(JSON.stringify(v));

// Sets the hash and routes at once, as the hashchange listener would.
function go(env, hash) {
  env.window.history.replaceState(null, '', hash);
  env.T.route();
}

// Replaces one view with a spy that counts its calls and writes a marker.
function spyView(env, name) {
  const calls = [];
  env.T.views[name] = (el, ...args) => {
    calls.push(args);
    el.innerHTML = '<p id="spy">' + name + '</p>';
  };
  return calls;
}

test('route table: view and arguments of every hash', async () => {
  const env = await start();
  try {
    const { parse, resolve } = env.T.route;
    const rows = [
      // hash, view, arguments after el
      ['#/discover', 'discover', [[]]],
      ['#/discover/extra', 'discover', [['extra']]],
      ['#/country', 'country', [[]]],
      ['#/list/trending', 'list', [['trending']]],
      ['#/list/popular', 'list', [['popular']]],
      ['#/browse', 'browse', [[]]],
      ['#/browse/local', 'local', [[]]],
      ['#/browse/local/Noord-Holland', 'region', [['Noord-Holland']]],
      ['#/browse/local/S%C3%A3o%20Paulo/x', 'region', [['S%C3%A3o%20Paulo', 'x']]],
      ['#/browse/music', 'music', [['music']]],
      ['#/browse/news', 'news', [['news']]],
      ['#/browse/language', 'languages', [[]]],
      ['#/browse/language/dutch', 'language', [['dutch']]],
      ['#/browse/sports', 'browse', [['sports']]],
      ['#/top100', 'top100', [[]]],
      ['#/genre/hip%20hop', 'genre', [['hip%20hop']]],
      ['#/station/a%2Fb', 'station', [['a%2Fb']]],
      ['#/search?q=jazz%20fm&m=pod', 'search', [[], 'jazz fm', 'pod']],
      ['#/search', 'search', [[], '', '']],
      ['#/library?seg=recent', 'library', [[], 'recent']],
      ['#/library', 'library', [[], '']],
      ['#/podcasts', 'podcasts', [[]]],
      ['#/podcasts/genre', 'podcasts', [[]]],
      ['#/podcasts/genre/1303', 'podGenre', [['1303']]],
      ['#/podcast/42', 'podcast', [['42']]],
      ['#/episode/42/7', 'episode', [['42', '7']]],
      ['#/settings', 'settings', [[]]],
      ['#/map', 'map', [[]]],
      ['#/discover?p=1', 'discover', [[]]]
    ];
    for (const [hash, view, args] of rows) {
      const r = resolve(parse(hash));
      assert.deepEqual(plain({ view: r.view, args: r.args }), { view, args }, hash);
    }
    for (const hash of ['#/nowhere', '#/Discover', '#/stations/1']) assert.equal(resolve(parse(hash)), null, hash);
  } finally {
    await stop(env);
  }
});

test('parsing and view keys', async () => {
  const env = await start();
  try {
    const { parse, keyOf } = env.T.route;
    const rows = [
      // hash, name, segments, key
      ['', '', [], '#/'],
      ['#', '', [], '#/'],
      ['#/', '', [], '#/'],
      ['#discover', 'discover', ['discover'], '#/discover'],
      ['#//genre//jazz/', 'genre', ['genre', 'jazz'], '#/genre/jazz'],
      ['#/discover?p=1', 'discover', ['discover'], '#/discover?p=1'],
      ['#/search?q=rock&m=st', 'search', ['search'], '#/search'],
      ['#/library?seg=podcasts', 'library', ['library'], '#/library'],
      ['#/list/popular?x=1&y=2', 'list', ['list', 'popular'], '#/list/popular?x=1&y=2'],
      ['#/station/id?with?two', 'station', ['station', 'id'], '#/station/id?with%3Ftwo=']
    ];
    for (const [hash, name, segs, key] of rows) {
      const p = parse(hash);
      assert.equal(p.name, name, hash);
      assert.deepEqual(plain(p.segs), segs, hash);
      assert.equal(keyOf(p), key, hash);
    }
  } finally {
    await stop(env);
  }
});

// What the side bar (the navigation of the wide window) and the tab bar mark as current.
function marked(document) {
  return [...document.querySelectorAll('[aria-current="page"]')].map((a) => a.parentElement.id + ':' + a.getAttribute('data-tab')).sort();
}

function tabShown(tab) {
  if (!tab) return [];
  return tab === 'settings' ? ['side-nav:settings'] : ['side-nav:' + tab, 'tabs:' + tab];
}

test('every route marks the tab the user sees; detail pages, the country picker and podcast genres keep the tab they were opened from', async () => {
  const env = await start();
  try {
    const { T, document } = env;
    const rows = [
      // hash, tab marked; a detail page keeps the tab of the row before it
      ['#/discover', 'discover'],
      ['#/list/trending', 'discover'],
      ['#/country', 'discover'],
      ['#/browse', 'browse'],
      ['#/browse/local/Utrecht', 'browse'],
      ['#/browse/language/dutch', 'browse'],
      ['#/top100', 'browse'],
      ['#/genre/jazz', 'browse'],
      ['#/podcasts', 'browse'],
      ['#/podcasts/genre/1303', 'browse'],
      ['#/settings', 'settings'],
      ['#/country', 'settings'],
      ['#/map', 'map'],
      ['#/search?q=jazz', 'search'],
      ['#/podcasts/genre/1303', 'search'],
      ['#/station/a', 'search'],
      ['#/library?seg=recent', 'library'],
      ['#/podcast/42', 'library'],
      ['#/episode/42/7', 'library'],
      ['#/map', 'map'],
      ['#/station/b', 'map']
    ];
    for (const [hash] of rows) spyView(env, T.route.resolve(T.route.parse(hash)).view);
    for (const [hash, tab] of rows) {
      go(env, hash);
      assert.deepEqual(marked(document), tabShown(tab), hash);
    }
  } finally {
    await stop(env);
  }
  const firstLoads = [['#/country', 'settings'], ['#/podcasts/genre/1303', 'browse'], ['#/station/a', null], ['#/podcast/42', 'browse'], ['#/episode/42/7', 'browse']];
  for (const [hash, tab] of firstLoads) {
    const first = await start(undefined, hash);
    try {
      assert.deepEqual(marked(first.document), tabShown(tab), 'first load of ' + hash);
    } finally {
      await stop(first);
    }
  }
});

test('without a country every route but the picker is replaced by #/country', async () => {
  const env = await start({});
  try {
    const { window, document } = env;
    const country = spyView(env, 'country');
    const before = window.history.length;
    for (const hash of ['#/station/abc', '#/discover', '#/', '#/nowhere']) {
      go(env, hash);
      assert.equal(window.location.hash, '#/country', hash);
    }
    env.T.route();
    assert.equal(window.history.length, before, 'replaced, not pushed');
    assert.equal(country.length, 1);
    assert.ok(document.body.classList.contains('solo'));
  } finally {
    await stop(env);
  }
});

test('empty and unknown routes go to Discover', async () => {
  const env = await start();
  try {
    const { window, document, T } = env;
    spyView(env, 'discover');
    for (const hash of ['#/', '#', '#/nowhere']) {
      go(env, hash);
      assert.equal(window.location.hash, '#/discover', hash);
    }
    T.route();
    assert.ok(document.getElementById('spy'));
    spyView(env, 'settings');
    go(env, '#/settings');
    assert.equal(document.getElementById('spy').textContent, 'settings');
    assert.equal(T.ui.curTab, 'settings');
    assert.equal(document.body.classList.contains('solo'), false);
  } finally {
    await stop(env);
  }
});

test('a view renders once per key: same hash, query-only changes of search and library', async () => {
  const env = await start();
  try {
    const { T } = env;
    const top = spyView(env, 'top100');
    const search = spyView(env, 'search');
    const library = spyView(env, 'library');
    go(env, '#/top100');
    T.route();
    go(env, '#/search?q=a');
    go(env, '#/search?q=ab&m=pod');
    go(env, '#/library?seg=recent');
    go(env, '#/library');
    assert.deepEqual([top.length, search.length, library.length], [1, 1, 1]);
    assert.deepEqual(plain(search[0]), [[], 'a', '']);
    go(env, '#/top100');
    go(env, '#/top100?sort=1');
    assert.equal(top.length, 3, 'another query is another view elsewhere');
    const tokens = T.views.token();
    T.route.rerender();
    assert.equal(top.length, 4);
    assert.equal(T.views.token(), tokens + 1, 'a re-render takes a fresh token');
  } finally {
    await stop(env);
  }
});

test('the view on screen: its lifecycle gets the announcements, and every route leaves it and resets the screen', async () => {
  const env = await start();
  try {
    const { T, document } = env;
    const heard = [];
    T.views.top100 = (el) => {
      el.innerHTML = '<p id="spy"></p>';
      return { refresh: (reason, d) => heard.push(reason + (d ? ':' + d.state + ':' + d.changed : '')), leave: () => heard.push('leave'), resize: () => heard.push('resize') };
    };
    // A view with no lifecycle at all is fine too.
    T.views.browse = (el) => { el.innerHTML = '<p id="plain"></p>'; };
    go(env, '#/top100');
    T.store.clearFavs();
    T.store.toggleFollow({ id: 'p1', name: 'Show' });
    T.store.searchWorld = true;
    env.window.dispatchEvent(new env.window.Event('resize'));
    T.player.play(station('s1'));
    assert.deepEqual(heard, ['favorites', 'follows', 'resize', 'player:loading:true'], 'store events with a reaction, resizes and playback; quiet changes stay quiet');
    const noop = () => {};
    document.getElementById('view').onclick = noop;
    document.body.insertAdjacentHTML('beforeend', '<div id="sheet"></div>');
    const key = T.ui.reg([{ id: 'x' }]);
    document.title = 'Old · Kavo';
    const before = heard.length;
    go(env, '#/browse');
    assert.deepEqual(heard.slice(before), ['leave'], 'left once');
    T.store.clearFavs();
    env.window.dispatchEvent(new env.window.Event('resize'));
    go(env, '#/discover');
    assert.deepEqual(heard.slice(before), ['leave'], 'a view left hears nothing more, and leaving a plain view is quiet');
    assert.equal(document.getElementById('view').onclick, null);
    assert.equal(document.getElementById('sheet'), null);
    assert.equal(T.ui.list(key).length, 0);
    assert.equal(document.title, 'Kavo');
  } finally {
    await stop(env);
  }
});
