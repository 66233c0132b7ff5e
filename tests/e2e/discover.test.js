'use strict';
// The country picker and Discover as a user meets them: first start, every slot of
// Discover with its answers and failures, the carousel, and playing from a row.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');
const { json } = require('../world/answers');
const { NL, entry, stored, gate, open, until, texts, headings, setFocused, fetchProbe } = require('./views-kit');
const { episode } = require('../common/items');

const POP = [
  entry('p1', { name: 'Alpha FM', tags: 'rock,dutch' }),
  entry('p2', { name: 'Bravo Radio', tags: 'pop,rock' }),
  entry('p3', { name: 'Charlie', tags: 'jazz' }),
  entry('p4', { name: 'Delta', tags: 'rock' }),
  entry('p5', { name: 'Echo', tags: '' }),
  entry('p6', { name: 'Foxtrot', tags: 'pop' }),
  entry('p7', { name: 'Golf', tags: 'news' }),
  entry('p8', { name: 'Hotel', tags: 'talk' })
];
const TREND = [entry('t1', { name: 'Trend One', tags: 'dance' }), entry('t2', { name: 'Trend Two' })];
const ROCK = [entry('r1', { name: 'Rock One', tags: 'rock' })];
const POPS = [entry('g1', { name: 'Pop One', tags: 'pop' })];
const LISTS = { popular: POP, trending: TREND, 'genre:rock': ROCK, 'genre:pop': POPS };

const discoverDone = (page) => until(page, () => document.querySelector('#view .greet') && !document.querySelector('#view .skcard, #view .skhero'));

test('first start: splash and picker with solo; choosing a country leads to Discover', async () => {
  const env = await open({ local: {}, splash: true, hash: '#/station/p1', lists: LISTS, clock: { time: Date.UTC(2026, 0, 15, 12), paused: true } });
  const { page } = env;
  try {
    assert.equal(await page.evaluate(() => document.querySelector('#splash').hidden), false);
    await page.click('#splash');
    assert.ok(await page.evaluate(() => document.querySelector('#splash').classList.contains('out')));
    await page.clock.runFor(400);
    assert.equal(await page.$('#splash'), null);
    await until(page, () => location.hash === '#/country' && document.querySelector('.crow'));
    assert.ok(await page.evaluate(() => document.body.classList.contains('solo')));
    assert.ok(await page.$('#view .pickhead .logo'), 'the product logo on a first run');
    assert.equal(await page.$('#view [data-act="back"]'), null);
    await page.fill('#cq', 'netherl');
    assert.deepEqual(await texts(page, '#view .crow .n'), ['Caribbean Netherlands', 'Netherlands']);
    await page.click('.crow[data-cc="NL"]');
    await until(page, () => location.hash === '#/discover');
    assert.equal(await page.evaluate(() => document.body.classList.contains('solo')), false);
    assert.equal(await page.evaluate(() => localStorage.getItem('kavo.country')), NL);
    await discoverDone(page);
    assert.equal(await page.evaluate(() => location.hash), '#/discover', 'the deep link is not resumed');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('picker: suggestions, the stored country marked twice, queries by name and code', async () => {
  const env = await open({ hash: '#/country', local: { 'kavo.country': JSON.stringify({ cc: 'DE', name: 'Germany' }), 'kavo.lang': 'en' } });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('.crow'));
    assert.ok(await page.$('#view header.top [data-act="back"]'), 'later runs show a back button');
    assert.deepEqual(await texts(page, '#view .lbl'), ['Suggested', 'All countries']);
    // The browser's locale is en-US: the stored country first, then the home region.
    const sugg = await page.$$eval('#view .group:first-of-type .crow', (rows) => rows.map((r) => r.dataset.cc));
    assert.deepEqual(sugg, ['DE', 'US']);
    assert.equal(await page.$$eval('.crow[aria-current="true"]', (rows) => rows.length), 2);
    await page.fill('#cq', 'de');
    const found = await page.$$eval('#view .crow', (rows) => rows.map((r) => r.dataset.cc));
    assert.ok(found.includes('DE') && found.includes('BD'), 'Germany by its code, Bangladesh by its name');
    assert.deepEqual(await texts(page, '#view .lbl'), ['All countries']);
    await page.fill('#cq', 'curacao');
    assert.deepEqual(await texts(page, '#view .crow .n'), ['Curaçao']);
    await page.fill('#cq', 'qqq');
    assert.deepEqual(await texts(page, '#view .none'), ['No country found']);
  } finally {
    await env.close();
  }
});

test('picker: names in every language find a country, and Enter takes the one match', async () => {
  const env = await open({ hash: '#/country', local: { 'kavo.country': NL, 'kavo.lang': 'nl' } });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('.crow'));
    // The flags carry a faint edge of sharp shadows, with no blur and no filter.
    const edge = await page.$eval('.crow .fl', (f) => [getComputedStyle(f).textShadow, getComputedStyle(f).filter]);
    const shadows = edge[0].split(/, (?=rgba)/);
    assert.equal(shadows.length, 4, edge[0]);
    for (const sh of shadows) assert.match(sh, /^rgba\(255, 255, 255, 0\.\d+\) -?[01]px -?[01]px 0px$/, sh);
    assert.equal(edge[1], 'none');
    const shown = async (q) => { await page.fill('#cq', q); return texts(page, '#view .crow .n'); };
    for (const [q, want] of [['Deutschland', ['Duitsland']], ['germany', ['Duitsland']], ['sverige', ['Zweden']]]) {
      assert.deepEqual(await shown(q), want, q);
    }
    assert.ok((await shown('neder')).length > 1);
    await page.press('#cq', 'Enter');
    assert.equal(await page.evaluate(() => location.hash), '#/country', 'two matches: Enter chooses nothing');
    await shown('Deutschland');
    await page.press('#cq', 'Enter');
    await until(page, () => location.hash === '#/discover');
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kavo.country'))), { cc: 'DE', name: 'Germany' });
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('Discover: every slot in order with a full store', async () => {
  const recent = stored(entry('x1', { name: 'Recent One' }));
  const fav = stored(entry('x2', { name: 'Fav One' }));
  const ep = episode('e1', { pid: '934552872', title: 'Half way', pname: 'Switched on Pop', date: '2024-01-01T00:00:00Z', dur: 180 });
  const local = {
    'kavo.country': NL, 'kavo.lang': 'en',
    'kavo.region': JSON.stringify({ cc: 'NL', name: 'Utrecht' }),
    'kavo.recents': JSON.stringify([recent]),
    'kavo.favorites': JSON.stringify([fav]),
    'kavo.follows': JSON.stringify([{ id: '934552872', name: 'Switched on Pop', artist: '', art: '', genre: '', feedUrl: '' }]),
    'kavo.pos': JSON.stringify({ e1: { t: 60, d: 180, done: false, u: 1, ep } })
  };
  const env = await open({ local, lists: { ...LISTS, region: [entry('l1', { name: 'Local One', state: 'Utrecht' })] } });
  const { page } = env;
  try {
    await discoverDone(page);
    await until(page, () => document.querySelector('#view [data-slot="new"] .sec'));
    assert.deepEqual(await headings(page), [
      'Continue listening', 'Local Utrecht', 'Popular in Netherlands', 'Trending', 'Continue episodes', 'New episodes',
      'Popular podcasts in Netherlands', 'Your favourites', 'Genres', 'Rock in Netherlands', 'Pop in Netherlands'
    ]);
    const links = await page.$$eval('#view .sech .all', (as) => as.map((a) => a.getAttribute('href')));
    assert.deepEqual(links, ['#/library?seg=recent', '#/browse/local', '#/browse/local/Utrecht', '#/list/popular', '#/list/trending', '#/library?seg=podcasts',
      '#/podcasts', '#/library', '#/genre/rock', '#/genre/pop']);
    assert.equal(await page.$$eval('#view .hero .slide', (s) => s.length), 6);
    assert.equal(await page.$$eval('#view [data-slot="pop"] .card', (s) => s.length), 8);
    assert.equal(await page.$$eval('#view .chips .chip', (c) => c.length), 14);
    assert.match(await page.textContent('#view .greet'), /Netherlands/);
    assert.equal(await page.$('#view .pickcard'), null, 'a stored region replaces the prompt');
    const stray = await page.$$eval('#view [data-slot]', (slots) => slots.flatMap((slot) =>
      [...slot.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim()).map((n) => n.textContent)));
    assert.deepEqual(stray, [], 'the slots hold their rows and nothing between them');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('Discover: the lean store, the empty popular list and the genre choice', async (t) => {
  const cases = [
    ['only the popular rows', LISTS, ['Local', 'Popular in Netherlands', 'Trending', 'Popular podcasts in Netherlands', 'Genres', 'Rock in Netherlands', 'Pop in Netherlands'], 6],
    ['no popular stations', { ...LISTS, popular: [] }, ['Local', 'Trending', 'Popular podcasts in Netherlands', 'Genres'], 0],
    ['one genre is filled with pop', { popular: [entry('a', { tags: 'jazz,dutch' })], 'genre:jazz': ROCK, 'genre:pop': POPS }, ['Local', 'Popular in Netherlands', 'Popular podcasts in Netherlands', 'Genres', 'Jazz in Netherlands', 'Pop in Netherlands'], 1],
    ['no genre: pop and news', { popular: [entry('a', { tags: 'dutch' })], 'genre:pop': POPS, 'genre:news': ROCK }, ['Local', 'Popular in Netherlands', 'Popular podcasts in Netherlands', 'Genres', 'Pop in Netherlands', 'News in Netherlands'], 1],
    ['a tie: first seen first', { popular: [entry('a', { tags: 'hits,dance' }), entry('b', { tags: 'dance,hits' })], 'genre:hits': ROCK, 'genre:dance': POPS }, ['Local', 'Popular in Netherlands', 'Popular podcasts in Netherlands', 'Genres', 'Hits in Netherlands', 'Dance in Netherlands'], 2],
    ['a genre without stations gives no row', { popular: [entry('a', { tags: 'rock,pop' })], 'genre:rock': [], 'genre:pop': POPS }, ['Local', 'Popular in Netherlands', 'Popular podcasts in Netherlands', 'Genres', 'Pop in Netherlands'], 1]
  ];
  for (const [name, lists, want, slides] of cases) {
    await t.test(name, async () => {
      const env = await open({ lists });
      const { page } = env;
      try {
        await discoverDone(page);
        await until(page, () => !document.querySelector('#view [data-slot="pods"] .skcard'));
        assert.deepEqual(await headings(page), want);
        assert.equal(await page.$$eval('#view .hero .slide', (s) => s.length), slides);
        if (!slides) assert.deepEqual(await texts(page, '#view [data-slot="pop"] .msg'), ['No stations here yet.']);
        assert.ok(await page.$('#view .pickcard[href="#/browse/local"]'), 'the region prompt without a stored region');
      } finally {
        await env.close();
      }
    });
  }
});

test('Discover: each slot fails on its own', async () => {
  const local = { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.region': JSON.stringify({ cc: 'NL', name: 'Utrecht' }) };
  const lists = { popular: 'fail', trending: 'fail', region: 'fail' };
  const world = createWorld();
  world.fault('rss.applemarketingtools.com', { down: true });
  world.fault('itunes.apple.com', { down: true });
  const env = await open({ local, lists, world });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view [data-slot="pop"] .msg[role="alert"]'), null, 30000);
    await until(page, () => !document.querySelector('#view .skcard, #view .skhero'), null, 30000);
    assert.deepEqual(await headings(page), ['Local', 'Genres']);
    assert.ok(await page.$('#view .pickcard'), 'a failed region falls back to the prompt');
    assert.equal(await page.$('#view .hero'), null);
    // Retry with the directory back: every request of Discover runs again.
    lists.popular = POP;
    lists.trending = TREND;
    lists['genre:rock'] = ROCK;
    await page.click('#view [data-slot="pop"] .msg .btn');
    await until(page, () => document.querySelector('#view .hero') && document.querySelector('#view [data-slot="trend"] .sec'));
    await discoverDone(page);
    assert.ok((await headings(page)).includes('Rock in Netherlands'));
  } finally {
    await env.close();
  }
});

test('a failed genre list counts as empty; leaving Discover early leaves the next screen alone', async () => {
  const held = gate();
  const genreHeld = gate();
  const lists = { popular: { gate: held, list: POP }, trending: TREND, 'genre:rock': { gate: genreHeld, list: ROCK }, 'genre:pop': 'fail' };
  const env = await open({ lists, hash: '#/discover', initScript: fetchProbe });
  const { page, world } = env;
  try {
    await until(page, () => document.querySelector('#view [data-slot="trend"] .sec'));
    await page.evaluate(() => { location.hash = '#/list/trending'; });
    await until(page, () => document.querySelectorAll('#view .grid .card').length === 2);
    const before = await page.innerHTML('#view');
    held.open();
    genreHeld.open();
    // The popular answer is read and kept: Discover's own handler of it has run by now.
    await until(page, () => T.api.cacheGet('s:pop:NL:60'));
    assert.equal(await page.innerHTML('#view'), before);
    assert.deepEqual(await page.evaluate(() => __fetches.filter((f) => /tagExact=true/.test(f.url))), [], 'the genre rows were never asked for');
    assert.deepEqual(world.requested(/tagExact=true/), []);
    // Back on Discover the answers count again; the failed pop list leaves one row.
    await page.goBack();
    await discoverDone(page);
    assert.deepEqual((await headings(page)).filter((h) => / in Netherlands$/.test(h) && !/Popular/.test(h)), ['Rock in Netherlands']);
  } finally {
    await env.close();
  }
});

test('carousel: advances by itself, pauses on hover and focus, wraps, dots and reduced motion', async (t) => {
  const slideOf = (page) => page.$eval('#view .hero', (h) => [...h.querySelectorAll('.slide')].findIndex((s) => !s.hasAttribute('aria-hidden')));
  await t.test('moving', async () => {
    const env = await open({ lists: LISTS, clock: true });
    const { page } = env;
    try {
      await until(page, () => document.querySelector('#view .hero'));
      await page.mouse.move(5, 790);
      assert.equal(await slideOf(page), 0);
      await page.$eval('#view .hero', (hero) => {
        window.fadeSeen = [];
        const look = () => [...hero.querySelectorAll('.slide')].slice(0, 2)
          .map((s) => getComputedStyle(s).visibility + ' ' + getComputedStyle(s).opacity)
          .concat(hero.getAnimations({ subtree: true }).length).join(', ');
        new MutationObserver(() => window.fadeSeen.push(look()))
          .observe(hero, { attributes: true, subtree: true, attributeFilter: ['class', 'style'] });
      });
      await page.clock.runFor(6500);
      assert.equal(await slideOf(page), 1);
      assert.deepEqual(await page.$$eval('#view .slide.on', (s) => s.map((x) => x.dataset.sid)), ['p2'], 'the second slide shows');
      assert.equal(await page.$eval('#view [data-dot="1"]', (d) => d.getAttribute('aria-current')), 'true');
      assert.deepEqual(await page.$$eval('#view .slide:not([aria-hidden]) [tabindex="-1"]', (x) => x.length), 0);
      assert.equal(await page.$$eval('#view .slide[aria-hidden] a[tabindex="-1"], #view .slide[aria-hidden] button[tabindex="-1"]', (x) => x.length), 10);
      // The second slide faded in over the first in four steps, the first with the change,
      // stepped by the script: no animation ran in the carousel meanwhile.
      await page.clock.runFor(600);
      assert.deepEqual(await page.evaluate(() => window.fadeSeen), [
        'visible 1, visible 0.25, 0', 'visible 1, visible 0.5, 0', 'visible 1, visible 0.75, 0', 'hidden 0, visible 1, 0'
      ]);
      await page.hover('#view .hero');
      await page.clock.runFor(13000);
      assert.equal(await slideOf(page), 1, 'paused under the pointer');
      await page.mouse.move(5, 790);
      await page.focus('#view .slide:not([aria-hidden]) .btn');
      await page.clock.runFor(13000);
      assert.equal(await slideOf(page), 1, 'paused while focus is inside');
      await page.focus('#view .chip');
      await page.clock.runFor(6500 * 5);
      assert.equal(await slideOf(page), 0, 'past the last it returns to the first');
      await page.click('#view [data-dot="4"]');
      assert.equal(await slideOf(page), 4);
    } finally {
      await env.close();
    }
  });
  await t.test('held under the keyboard, the pointer and while another window has the focus', async () => {
    const env = await open({ lists: LISTS, clock: true });
    const { page } = env;
    const held = async (why) => {
      const at = await slideOf(page);
      await page.clock.runFor(6500 * 2);
      assert.equal(await slideOf(page), at, why);
    };
    try {
      await until(page, () => document.querySelector('#view .hero'));
      await page.mouse.move(5, 790);
      await page.clock.runFor(6500 * 2);
      assert.equal(await slideOf(page), 2);
      // Tabbing from the country button reaches the shown slide's Listen button.
      await page.focus('#view .ccbtn');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.closest('.slide').getAttribute('data-sid')), 'p3');
      await held('a focused Listen button holds its slide');
      await page.keyboard.press('Enter');
      await until(page, () => T.player.isCurrent('p3'));
      await held('still focused after playing');

      await page.focus('#view .chip');
      await page.hover('#view .hero .hname');
      await held('under the pointer');
      // The slide under the pointer is drawn anew (a language switch redraws the view).
      await page.evaluate(() => T.views.discover(document.getElementById('view')));
      await until(page, () => document.querySelector('#view .hero'));
      await page.hover('#view .hero .hname');
      await held('under the pointer, drawn anew');
      await page.mouse.move(5, 790);

      await setFocused(page, false);
      await held('while another window has the focus');
      await setFocused(page, true);
      const at = await slideOf(page);
      await page.clock.runFor(6500);
      assert.equal(await slideOf(page), (at + 1) % 6, 'on again once the window has the focus');
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
  await t.test('reduced motion', async () => {
    const env = await open({ lists: LISTS, clock: true, reduce: true });
    const { page } = env;
    try {
      await until(page, () => document.querySelector('#view .hero'));
      await page.mouse.move(5, 790);
      await page.clock.runFor(6500 * 3);
      assert.equal(await slideOf(page), 0);
      await page.click('#view [data-dot="2"]');
      assert.equal(await slideOf(page), 2, 'dots still work');
    } finally {
      await env.close();
    }
  });
});

test('a card plays within its list and is marked; a second click pauses', async () => {
  const env = await open({ lists: LISTS });
  const { page } = env;
  try {
    await discoverDone(page);
    await page.click('#view [data-slot="pop"] .card[data-sid="p3"] .pbtn');
    await until(page, () => T.player.state === 'playing');
    assert.deepEqual(await page.evaluate(() => T.player.queue.map((s) => s.id)), POP.map((e) => e.stationuuid));
    assert.deepEqual(await page.$$eval('#view .card.is-playing', (c) => [...new Set(c.map((x) => x.dataset.sid))]), ['p3']);
    assert.ok(await page.$('#view .slide.is-playing[data-sid="p3"]'), 'the hero slide of the same station is marked too');
    await page.click('#view [data-slot="pop"] .card[data-sid="p3"] .pbtn');
    await until(page, () => T.player.state === 'paused');
    // The carousel's Listen button plays within its six stations.
    const shown = await page.$eval('#view .slide:not([aria-hidden])', (s) => s.dataset.sid);
    await page.click(`#view .slide[data-sid="${shown}"] [data-act="play"]`);
    await until(page, (id) => T.player.state === 'playing' && T.player.current.id === id, shown);
    assert.equal(await page.evaluate(() => T.player.queue.length), 6);
  } finally {
    await env.close();
  }
});

test('names with markup show as text in the carousel, rows, podcast row and see-all list', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">Evil & Co';
  const lists = { popular: [entry('m1', { name: evil, tags: 'rock' })], trending: [entry('m2', { name: '<b>Bold</b>' })], 'genre:rock': ROCK };
  const world = createWorld();
  const chart = world.fixtureJSON('apple-charts/xy2401-appstore_us_top2_2025-12-03.json');
  chart.feed.results[0].name = '<i>Pod</i> & "Co"';
  world.route((url) => url.hostname === 'rss.applemarketingtools.com' && url.pathname.startsWith('/api/v2/nl/'), () => json(chart));
  const env = await open({ lists, world });
  const { page } = env;
  try {
    await discoverDone(page);
    assert.equal(await page.textContent('#view .hero .hname'), evil);
    assert.equal(await page.textContent('#view [data-slot="pop"] .card .meta b'), evil);
    assert.equal(await page.textContent('#view [data-slot="pods"] .podc .meta b'), '<i>Pod</i> & "Co"');
    await page.evaluate(() => { location.hash = '#/list/trending'; });
    await until(page, () => document.querySelector('#view .grid .card'));
    assert.equal(await page.textContent('#view .grid .card .meta b'), '<b>Bold</b>');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.$('#view img[src="x"], #view b b, #view b i'), null);
  } finally {
    await env.close();
  }
});
