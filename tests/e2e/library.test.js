'use strict';
// The library as a user meets it: segments from the address and the tabs, the three empty
// states, the once-per-run refresh of the favourites, clearing the recents, playing from
// it, and changes made elsewhere (the mini player, another document) showing at once.

const test = require('node:test');
const assert = require('node:assert/strict');
const { NL, entry, stored, open, until, texts } = require('./views-kit');

const A = entry('a', { name: 'Alpha FM' });
const B = entry('b', { name: 'Bravo Radio' });
const C = entry('c', { name: 'Charlie' });
const SHOW = { id: '934552872', name: 'Switched on Pop', artist: 'Vulture', art: '', genre: '', feedUrl: '' };
const EP = { kind: 'episode', id: 'e1', pid: SHOW.id, title: 'Half way', pname: SHOW.name, art: '', url: 'https://media.kavo.test/episode.mp3', date: '2024-01-01T00:00:00Z', dur: 180, short: '' };

function storeOf(over) {
  return { 'kavo.country': NL, 'kavo.lang': 'en', ...over };
}
const list = (...entries) => JSON.stringify(entries.map(stored));

const drawn = (page) => until(page, () => document.querySelector('#view .libtabs') && true);
const tabs = (page) => texts(page, '#view [role="tab"]');
// The selected tabs, each also the one tab stop and the name of the panel; a tab takes no aria-pressed.
const selected = (page) => page.$$eval('#view [role="tab"]', (ts) => {
  const panel = document.querySelector('#view [role="tabpanel"]');
  return ts.filter((t) => t.getAttribute('aria-selected') === 'true')
    .map((t) => (t.tabIndex === 0 && t.getAttribute('aria-controls') === panel.id && panel.getAttribute('aria-labelledby') === t.id ? '' : 'badly marked ') + t.dataset.seg)
    .concat(ts.filter((t) => t.hasAttribute('aria-pressed') || (t.getAttribute('aria-selected') !== 'true' && t.tabIndex !== -1)).map((t) => 'stray ' + t.dataset.seg));
});
const names = (page) => texts(page, '#view .libbody .card .meta b, #view .libbody .li .tx b');

// Leaves the library and opens it again at hash, so the router draws it afresh.
async function visit(page, hash) {
  await page.evaluate(() => { location.hash = '#/settings'; });
  await until(page, () => document.querySelector('#view .settings') && true);
  await page.evaluate((h) => { location.hash = h; }, hash);
  await drawn(page);
}

test('the segment comes from the address; the tabs count favourites and podcasts; a tab rewrites the address', async () => {
  const env = await open({
    hash: '#/library',
    local: storeOf({ 'kavo.favorites': list(A, B, C), 'kavo.recents': list(C, A), 'kavo.follows': JSON.stringify([SHOW]) })
  });
  const { page } = env;
  try {
    await drawn(page);
    assert.equal(await page.textContent('#view header.top h1'), 'Library');
    assert.deepEqual(await tabs(page), ['Favourites · 3', 'My stations', 'Podcasts · 1', 'Up Next', 'New', 'Recent', 'Heard']);
    const cases = [
      ['#/library', 'fav', ['Alpha FM', 'Bravo Radio', 'Charlie']],
      ['#/library?seg=recent', 'recent', ['Charlie', 'Alpha FM']],
      ['#/library?seg=podcasts', 'podcasts', ['Switched on Pop']],
      ['#/library?seg=anything', 'fav', ['Alpha FM', 'Bravo Radio', 'Charlie']]
    ];
    for (const [hash, seg, shown] of cases) {
      await visit(page, hash);
      assert.deepEqual(await selected(page), [seg], hash);
      const got = seg === 'podcasts' ? await texts(page, '#view .libbody .podc .meta b') : await names(page);
      assert.deepEqual(got, shown, hash);
    }

    // A tab replaces the address without a history entry; reload and Back return to it.
    await visit(page, '#/library');
    const depth = await page.evaluate(() => history.length);
    await page.click('#view [data-seg="recent"]');
    assert.deepEqual(await selected(page), ['recent']);
    assert.deepEqual(await names(page), ['Charlie', 'Alpha FM']);
    assert.equal(await page.evaluate(() => location.hash), '#/library?seg=recent');
    await page.click('#view [data-seg="podcasts"]');
    assert.equal(await page.evaluate(() => location.hash), '#/library?seg=podcasts');
    assert.equal(await page.evaluate(() => history.length), depth);
    await page.reload();
    await drawn(page);
    assert.deepEqual(await selected(page), ['podcasts']);
    await page.click('#view [data-seg="fav"]');
    assert.equal(await page.evaluate(() => location.hash), '#/library');

    // The same tabs in Dutch.
    await page.evaluate(() => { localStorage.setItem('kavo.lang', 'nl'); });
    await page.reload();
    await drawn(page);
    assert.equal(await page.textContent('#view header.top h1'), 'Bibliotheek');
    assert.deepEqual(await tabs(page), ['Favorieten · 3', 'Mijn zenders', 'Podcasts · 1', 'Wachtrij', 'Nieuw', 'Recent', 'Gehoord']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('the tabs by keyboard: one tab stop, arrows, Home and End choose a tab and keep the focus on it', async () => {
  const env = await open({ hash: '#/library', local: storeOf({ 'kavo.favorites': list(A), 'kavo.recents': list(C) }) });
  const { page } = env;
  const focused = () => page.evaluate(() => document.activeElement && document.activeElement.dataset.seg);
  try {
    await drawn(page);
    await page.focus('#view [data-seg="fav"]');
    const steps = [
      ['ArrowRight', 'mine'], ['ArrowRight', 'podcasts'], ['ArrowRight', 'upnext'], ['ArrowRight', 'new'], ['ArrowRight', 'recent'], ['ArrowRight', 'heard'], ['ArrowRight', 'fav'],
      ['ArrowLeft', 'heard'], ['Home', 'fav'], ['End', 'heard'], ['ArrowDown', 'heard'], ['Enter', 'heard'], ['ArrowLeft', 'recent']
    ];
    for (const [key, seg] of steps) {
      await page.keyboard.press(key);
      assert.deepEqual([key, await focused(), await selected(page)], [key, seg, [seg]]);
    }
    assert.equal(await page.evaluate(() => location.hash), '#/library?seg=recent');
    assert.deepEqual(await names(page), ['Charlie']);
    // A click leaves the focus on the chosen tab too; Tab then goes into the panel, past the other tabs.
    await page.click('#view [data-seg="fav"]');
    assert.equal(await focused(), 'fav');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => !!document.activeElement.closest('#view [role="tabpanel"]')), true);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('an empty store shows the three message blocks, in Dutch', async () => {
  const env = await open({ hash: '#/library', local: storeOf({ 'kavo.lang': 'nl' }) });
  const { page, world } = env;
  try {
    await drawn(page);
    assert.deepEqual(await tabs(page), ['Favorieten', 'Mijn zenders', 'Podcasts', 'Wachtrij', 'Nieuw', 'Recent', 'Gehoord']);
    assert.equal(await page.$$eval('#view .libbody .empty-heart > i', (r) => r.length), 3, 'three rings around the heart');
    assert.deepEqual(await texts(page, '#view .libbody .msg b, #view .libbody .msg p'), ['Favorieten', 'Klik op het hartje bij een zender om hem hier te bewaren']);
    await page.click('#view [data-seg="podcasts"]');
    assert.deepEqual(await texts(page, '#view .libbody .msg b, #view .libbody .msg p'), ['Podcasts', 'Klik op het hartje bij een podcast om hem hier te bewaren']);
    assert.equal(await page.getAttribute('#view .libbody .msg a.btn', 'href'), '#/podcasts');
    assert.equal(await page.textContent('#view .libbody .msg a.btn'), 'Ontdek podcasts');
    assert.equal(await page.$('#view .libbody .sec'), null, 'no row of episodes to resume');
    await page.click('#view [data-seg="new"]');
    assert.deepEqual(await texts(page, '#view .libbody .msg'), ['Nieuwe afleveringen van je favoriete podcasts verschijnen hier']);
    await page.click('#view [data-seg="recent"]');
    assert.deepEqual(await texts(page, '#view .libbody .msg'), ['Zenders die je hebt beluisterd, verschijnen hier']);
    assert.equal(await page.$('#clrR'), null);
    assert.deepEqual(world.requested(/byuuid/), [], 'no favourites, nothing to refresh');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('podcasts: episodes to resume, then the followed podcasts with their number and the way to find more', async () => {
  const other = { ...SHOW, id: '1535809341', name: 'Second Show', artist: '' };
  const local = storeOf({
    'kavo.follows': JSON.stringify([SHOW, other]),
    'kavo.pos': JSON.stringify({ e1: { t: 60, d: 180, done: false, u: 1, ep: EP } })
  });
  const env = await open({ hash: '#/library?seg=podcasts', local });
  const { page } = env;
  try {
    await drawn(page);
    assert.deepEqual(await texts(page, '#view .libbody .sech h2'), ['Continue episodes', 'Favourite podcasts 2']);
    assert.deepEqual(await texts(page, '#view .libbody .epc .meta b'), ['Half way']);
    assert.deepEqual(await texts(page, '#view .libbody .sech .all'), ['Discover podcasts']);
    assert.equal(await page.getAttribute('#view .libbody .sech .all', 'href'), '#/podcasts');
    assert.deepEqual(await page.$$eval('#view .libbody .grid .podc', (cs) => cs.map((c) => c.getAttribute('href'))),
      ['#/podcast/934552872', '#/podcast/1535809341']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('the favourites are refreshed from the directory once per run, the first 100 only', async () => {
  const old = Array.from({ length: 101 }, (_, i) => entry('f' + i, { name: 'Old ' + i }));
  const fresh = old.map((e, i) => ({ ...e, name: 'New ' + i }));
  const env = await open({ hash: '#/library', local: storeOf({ 'kavo.favorites': list(...old) }), extra: fresh });
  const { page, world } = env;
  const asked = () => world.requested(/\/json\/stations\/byuuid/);
  try {
    await drawn(page);
    await until(page, () => JSON.parse(localStorage.getItem('kavo.favorites'))[0].name === 'New 0');
    assert.equal(asked().length, 1);
    const ids = new URL(asked()[0].url).searchParams.get('uuids').split(',');
    assert.deepEqual(ids, old.slice(0, 100).map((e) => e.stationuuid));
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('kavo.favorites')).map((s) => s.name));
    assert.deepEqual(kept, fresh.slice(0, 100).map((e) => e.name).concat('Old 100'), 'replaced in place, order kept');
    assert.equal((await names(page))[0], 'Old 0', 'the refresh does not redraw');

    // The next drawing shows the fresh copies; a second visit asks nothing.
    await visit(page, '#/library');
    assert.equal((await names(page))[0], 'New 0');
    assert.equal(asked().length, 1);

    // A new run refreshes again.
    await page.reload();
    await drawn(page);
    await until(page, () => performance.getEntriesByType('resource').some((r) => /byuuid/.test(r.name)));
    assert.equal(asked().length, 2);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a failed refresh changes nothing', async () => {
  const env = await open({ hash: '#/library', local: storeOf({ 'kavo.favorites': list(A, B) }), lists: { byuuid: 'fail' } });
  const { page, world } = env;
  try {
    await drawn(page);
    await until(page, () => performance.getEntriesByType('resource').some((r) => /byuuid/.test(r.name)));
    assert.ok(world.requested(/byuuid/).length >= 1);
    assert.deepEqual(await names(page), ['Alpha FM', 'Bravo Radio']);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kavo.favorites')).map((s) => s.name)), ['Alpha FM', 'Bravo Radio']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('clearing the recents asks first; closing the sheet keeps them (Dutch)', async () => {
  const env = await open({ hash: '#/library?seg=recent', local: storeOf({ 'kavo.lang': 'nl', 'kavo.recents': list(A, B) }) });
  const { page } = env;
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('kavo.recents')).length);
  try {
    await drawn(page);
    assert.equal(await page.textContent('#clrR'), 'Wissen');
    await page.click('#clrR');
    assert.equal(await page.textContent('#sheet h3'), 'Alle recente zenders wissen?');
    assert.deepEqual(await texts(page, '#sheet button'), ['Sluiten', 'Wissen']);
    await page.click('#sheet [data-x]');
    assert.equal(await page.$('#sheet'), null);
    assert.deepEqual(await names(page), ['Alpha FM', 'Bravo Radio']);
    assert.equal(await stored(), 2);

    await page.click('#clrR');
    await page.click('#sheet [data-ok]');
    assert.equal(await page.$('#sheet'), null);
    assert.equal(await stored(), 0);
    assert.deepEqual(await texts(page, '#view .libbody .msg'), ['Zenders die je hebt beluisterd, verschijnen hier']);
    assert.deepEqual(await selected(page), ['recent']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('playing from the library: favourites as the queue, the recents follow the current station', async () => {
  const env = await open({ hash: '#/library', local: storeOf({ 'kavo.favorites': list(A, B), 'kavo.recents': list(C) }) });
  const { page } = env;
  const current = () => page.evaluate(() => T.player.current && T.player.current.id);
  try {
    await drawn(page);
    await page.click('#view .card[data-sid="a"] .pbtn');
    await until(page, () => T.player.state === 'playing');
    assert.ok(await page.$('#view .card[data-sid="a"].is-playing'));
    await page.click('#mini [data-act="next"]');
    await until(page, () => T.player.current.id === 'b' && T.player.state === 'playing');
    assert.equal(await current(), 'b', 'the next station of the favourites');

    await page.click('#view [data-seg="recent"]');
    assert.deepEqual(await names(page), ['Bravo Radio', 'Alpha FM', 'Charlie']);
    await page.click('#view .li[data-sid="c"] .main');
    await until(page, () => document.querySelector('#view .libbody .li').dataset.sid === 'c');
    assert.deepEqual(await names(page), ['Charlie', 'Bravo Radio', 'Alpha FM'], 'the list follows the current station');
    assert.ok(await page.$('#view .li[data-sid="c"].is-playing'));
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('removing the last favourite in the mini player empties the grid at once', async () => {
  const env = await open({ hash: '#/library', local: storeOf({ 'kavo.favorites': list(A) }) });
  const { page } = env;
  try {
    await drawn(page);
    await page.click('#view .card[data-sid="a"] .pbtn');
    await until(page, () => document.querySelector('#mini [data-act="fav"]') && true);
    await page.click('#mini [data-act="fav"]');
    assert.ok(await page.$('#view .libbody .empty-heart'));
    assert.deepEqual(await tabs(page), ['Favourites', 'My stations', 'Podcasts', 'Up Next', 'New', 'Recent', 'Heard']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a change in another document of the same origin redraws the library', async () => {
  const env = await open({ hash: '#/library?seg=podcasts', local: storeOf({ 'kavo.favorites': list(A) }) });
  const { page, context, base } = env;
  const other = await context.newPage();
  try {
    await drawn(page);
    const blank = base + '__other';
    await other.route(blank, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><title>other</title>' }));
    await other.goto(blank);
    await other.evaluate((show) => { localStorage.setItem('kavo.follows', JSON.stringify([show])); }, SHOW);
    await until(page, () => document.querySelector('#view .libbody .podc') && true);
    assert.deepEqual(await texts(page, '#view .libbody .podc .meta b'), ['Switched on Pop']);
    assert.deepEqual(await tabs(page), ['Favourites · 1', 'My stations', 'Podcasts · 1', 'Up Next', 'New', 'Recent', 'Heard']);

    await other.evaluate(() => { localStorage.setItem('kavo.favorites', '[]'); });
    await until(page, () => document.querySelector('#view [data-seg="fav"]').textContent === 'Favourites');
    assert.deepEqual(await selected(page), ['podcasts'], 'the redraw keeps the segment');
    assert.deepEqual(env.errors, []);
  } finally {
    await other.close();
    await env.close();
  }
});

test('names from the store show as text in every segment', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  const local = storeOf({
    'kavo.favorites': list(entry('h1', { name: evil, tags: evil })),
    'kavo.recents': list(entry('h2', { name: evil, state: evil })),
    'kavo.follows': JSON.stringify([{ ...SHOW, name: evil, artist: evil }]),
    'kavo.pos': JSON.stringify({ e1: { t: 60, d: 180, done: false, u: 1, ep: { ...EP, title: evil, pname: evil } } })
  });
  const env = await open({ hash: '#/library', local });
  const { page } = env;
  try {
    for (const seg of ['fav', 'podcasts', 'recent']) {
      await page.click(`#view [data-seg="${seg}"]`);
      assert.equal(await page.$('#view img[src="x"]'), null, seg);
      assert.ok((await page.textContent('#view .libbody')).includes(evil), seg);
    }
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
