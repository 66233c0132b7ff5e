'use strict';
// The podcast screens as a user meets them: the podcasts home with its chart and genre
// tiles, genre charts, the podcast page drawn from what is known and completed by the
// lookup, following, the episode order, playing the newest, and the episode page with
// its stored copy and its description made safe.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');
const { json, CORS } = require('../world/answers');
const { NL, gate, open, recordCopies, until, texts, headings, go } = require('./views-kit');

const SOP = '934552872';          // Switched on Pop: 20 recorded episodes
const EXPLODER = '788236947';     // Song Exploder: 200 recorded episodes, the newest 100 served
const SOP_LOOKUP = 'itunes-lookup/lookup_934552872_switched-on-pop_limit20_2024-04_raw.json';
const EXPLODER_LOOKUP = 'itunes-lookup/lookup_788236947_song-exploder_201results_2022-10_pretty.json';
const MUSIC_CHART = 'itunes-genre-rss/toppodcasts_us_genre1310_limit100_2024-10-10_raw.json';
const SOP_FEED = 'https://feeds.megaphone.fm/switchedonpop';
const DUTCH = { 'kavo.country': NL, 'kavo.lang': 'nl' };

const searchHost = (world) => new URL(world.KAVO.services.podcastSearch).hostname;

// The episodes of a recorded lookup, newest first.
function episodesOf(body) {
  return body.results.filter((r) => r.wrapperType === 'podcastEpisode').sort((a, b) => b.releaseDate.localeCompare(a.releaseDate));
}

function answerLookup(world, id, body) {
  return world.route((url) => url.hostname === searchHost(world) && url.pathname === '/lookup' && url.searchParams.get('id') === id, () => json(body));
}

// Holds every lookup until the returned gate opens, then lets the world answer it.
function holdLookups(world) {
  const held = { gate: gate() };
  world.route((url) => url.hostname === searchHost(world) && url.pathname === '/lookup', async () => {
    await held.gate.promise;
    return null;
  });
  return held;
}

const xml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// A podcast's own feed, reduced to the channel description.
function answerFeed(world, address, description) {
  world.route(address, () => ({
    status: 200,
    headers: { 'content-type': 'application/rss+xml', ...CORS },
    body: '<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>Feed</title><description>' +
      xml(description) + '</description></channel></rss>'
  }));
}

// The copy the store keeps with a saved position.
function storedCopy(r, pname) {
  return {
    kind: 'episode', id: String(r.trackId), pid: String(r.collectionId), title: r.trackName, pname, art: '',
    url: r.episodeUrl, date: r.releaseDate, dur: Math.round(r.trackTimeMillis / 1000), short: ''
  };
}

const fullPage = (page) => until(page, () => document.querySelector('#view .eplist, #view .det.pod + .sec .msg'));
const episodePage = (page) => until(page, () => document.querySelector('#view .det.podd'));
const playingId = (page, id) => until(page, (i) => T.player.current && T.player.current.id === i && T.player.state === 'playing', id, 30000);

test('podcasts home with reachable genre charts: chart, tiles, resume row, genre charts and their failure', async () => {
  const world = createWorld();
  const sop = world.fixtureJSON(SOP_LOOKUP);
  const resume = storedCopy(episodesOf(sop)[3], 'Switched on Pop');
  world.route((url) => url.pathname.endsWith('/genre=1489/json'), () => json(world.fixtureJSON(MUSIC_CHART)));
  const local = { ...DUTCH, 'kavo.pos': JSON.stringify({ [resume.id]: { t: 300, d: 2400, done: false, u: 1, ep: resume } }) };
  const env = await open({ world, local, hash: '#/podcasts' });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .plist .pli'));
    assert.equal(await page.textContent('#view h1.ptitle'), 'Podcasts');
    assert.deepEqual(await page.$eval('#view a.psearch', (a) => [a.getAttribute('href'), a.textContent]), ['#/search?m=pod', 'Zoek podcasts']);
    assert.deepEqual(await headings(page), ['Verder met afleveringen', 'Top 50 in Nederland', 'Genres']);
    assert.deepEqual(await texts(page, '#view .eprow .meta b'), [resume.title]);
    // Nederland has no chart of its own: the chart of the United States stands in.
    const ranks = await texts(page, '#view .plist .pli .rk');
    assert.deepEqual(ranks, Array.from({ length: 50 }, (_, i) => String(i + 1)));
    assert.deepEqual(await texts(page, '#view .plist .rk.t3'), ['1', '2', '3']);
    assert.equal(await page.textContent('#view .plist .pli b'), 'Crime Junkie');

    assert.deepEqual(await texts(page, '#view .ptiles .tile'), ['Nieuws', 'Comedy', 'Sport', 'True crime', 'Maatschappij & cultuur',
      'Zakelijk', 'Gezondheid', 'Geschiedenis', 'Wetenschap', 'Technologie', 'Kinderen & gezin', 'Muziek']);
    const tiles = await page.$$eval('#view .ptiles .tile', (as) => as.map((a, i) => ({
      href: a.getAttribute('href'), cls: a.className, svg: !!a.querySelector('svg'),
      a: a.style.getPropertyValue('--a'), want: T.PALETTE[(i + 1) % 8][0]
    })));
    assert.deepEqual(tiles.map((t) => t.href).slice(0, 3), ['#/podcasts/genre/1489', '#/podcasts/genre/1303', '#/podcasts/genre/1545']);
    for (const t of tiles) assert.deepEqual([t.cls, t.svg, t.a], ['tile sm', true, t.want], t.href);
    assert.equal(await page.$eval('#view [data-slot="genres"]', (s) => s.hidden), false, 'a genre chart answered');

    // The home screen has its chart too: wait for the genre chart's own list.
    await page.click('#view .ptiles .tile[href="#/podcasts/genre/1310"]');
    await until(page, () => document.querySelector('#view [data-slot="res"] .plist .pli'));
    assert.equal(await page.textContent('#view header.top h1'), 'Muziek');
    assert.equal((await texts(page, '#view .plist .pli .rk')).length, 50);
    assert.equal(await page.textContent('#view .plist .pli b'), 'The Joe Budden Podcast');

    // A genre whose chart and fallback give nothing, and an id without a label.
    for (const [hash, title] of [['#/podcasts/genre/1545', 'Sport'], ['#/podcasts/genre/77', 'Podcasts']]) {
      await go(page, hash);
      await until(page, () => document.querySelector('#view [data-slot="res"] .msg'));
      assert.equal(await page.textContent('#view header.top h1'), title);
      assert.deepEqual(await texts(page, '#view .msg'), ['Genres zijn nu niet beschikbaar.'], hash);
      assert.equal(await page.$('#view .msg button'), null, 'no retry for a genre chart');
    }
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('podcasts home without reachable genre charts has no genre section; a failed chart offers a retry', async (t) => {
  // prepare returns what heals a failed chart, when it makes one fail.
  const cases = [
    ['the genre chart answers nothing', () => null],
    ['genre charts and the chart feed unreachable, the search service failing', (world) => {
      world.fault(/\/rss\/toppodcasts\//, { down: true });
      world.fault('rss.applemarketingtools.com', { down: true });
      return world.fault((url) => url.pathname === '/search', { status: 500 });
    }]
  ];
  for (const [name, prepare] of cases) {
    await t.test(name, async () => {
      const world = createWorld();
      const heal = prepare(world);
      const env = await open({ world, hash: '#/podcasts' });
      const { page } = env;
      try {
        await until(page, () => document.querySelector('#view [data-slot="genres"]').hidden);
        assert.ok(await page.$('#view .podov [data-slot="genres"] .ptiles'), 'the tiles are drawn, then hidden with their section');
        if (heal) {
          await until(page, () => document.querySelector('#view [data-slot="top"] .msg[role="alert"]'));
          heal();
          await page.click('#view [data-slot="top"] .msg button');
        }
        // Without a chart the search for podcasts in the country fills the list.
        await until(page, () => document.querySelector('#view .plist .pli'));
        assert.ok((await texts(page, '#view .plist .pli .rk')).length > 0);
        assert.equal(await page.$eval('#view [data-slot="genres"]', (s) => s.hidden), true);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('a podcast known from a chart shows at once; an unknown one waits with a skeleton title', async () => {
  const world = createWorld();
  const held = holdLookups(world);
  const env = await open({ world, hash: '#/podcast/' + SOP });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .det.pod .sk.skt'));
    assert.equal(await page.$('#view .dname'), null, 'nothing known yet');
    assert.equal(await page.$$eval('#view .pskel .skli', (s) => s.length), 6);
    held.gate.open();
    await fullPage(page);
    assert.equal(await page.textContent('#view .dname'), 'Switched on Pop');

    held.gate = gate();
    await page.evaluate(() => { location.hash = '#/podcasts/genre/1310'; });
    await until(page, () => document.querySelector('#view .plist .pli'));
    const chart = world.fixtureJSON(MUSIC_CHART).feed.entry.find((e) => e.id.attributes['im:id'] === '1096830182');
    await page.click('#view .pli[href="#/podcast/1096830182"]');
    await until(page, () => location.hash === '#/podcast/1096830182' && document.querySelector('#view .det.pod'));
    // The lookup is still out: everything on screen comes from the chart.
    assert.equal(await page.textContent('#view .dname'), chart['im:name'].label);
    assert.equal(await page.textContent('#view .partist'), chart['im:artist'].label);
    assert.equal(await page.textContent('#view .dplace'), chart.category.attributes.label);
    assert.equal(await page.textContent('#view #pdesc .pdesc'), chart.summary.label.trim().replace(/\s+/g, ' '));
    assert.ok(await page.$('#view .det.pod .dart .art.pod img.logo'), 'the cover');
    assert.equal(await page.$('#view [data-act="latest"], #view [data-act="follow"]'), null, 'actions wait for the lookup');
    assert.equal(await page.$$eval('#view .pskel .skli', (s) => s.length), 6);
    held.gate.open();
    await fullPage(page);
    assert.equal(await page.$$eval('#view .eplist .ep', (e) => e.length), 50);
    assert.equal(await page.textContent('#view .dplace'), 'Music · 485 episodes');
    assert.equal(await page.title(), chart['im:name'].label + ' · Kavo');
    assert.equal(await page.textContent('#view .sech h2 small'), 'the latest 50 of 485');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('with the order "old" the first row plays the oldest; "Speel nieuwste" plays the newest, pauses and resumes', async () => {
  const world = createWorld();
  const eps = episodesOf(world.fixtureJSON(SOP_LOOKUP));
  const newest = String(eps[0].trackId);
  const oldest = String(eps[eps.length - 1].trackId);
  const env = await open({ world, local: { ...DUTCH, 'kavo.podSort': '"old"' }, hash: '#/podcast/' + SOP });
  const { page } = env;
  const latest = '#view [data-act="latest"]';
  try {
    await fullPage(page);
    assert.equal(await page.textContent('#view .seg [aria-pressed="true"]'), 'Oudste');
    assert.equal(await page.getAttribute('#view .eplist .ep', 'data-eid'), oldest);
    await page.click('#view .eplist .ep .epplay');
    await playingId(page, oldest);
    assert.equal(await page.evaluate(() => T.player.queue[0].id), oldest, 'the row plays within the page order');

    assert.equal(await page.textContent(latest), 'Speel nieuwste');
    await page.click(latest);
    await playingId(page, newest);
    assert.deepEqual(await page.evaluate(() => T.player.queue.map((e) => e.id)), eps.map((e) => String(e.trackId)), 'newest first');
    assert.equal(await page.textContent(latest), 'Pauze');
    await page.click(latest);
    await until(page, () => T.player.state === 'paused');
    assert.equal(await page.textContent(latest), 'Speel nieuwste');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.act), 'latest', 'the redraw on pausing keeps the focus');
    await page.click(latest);
    await playingId(page, newest);
    assert.equal(await page.textContent(latest), 'Pauze');

    await page.click('#view .seg [data-sort="new"]');
    assert.equal(await page.getAttribute('#view .eplist .ep', 'data-eid'), newest);
    assert.equal(await page.evaluate(() => localStorage.getItem('kavo.podSort')), '"new"');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('following: the toast names the podcast, the store keeps it; sharing copies its link', async () => {
  const env = await open({ local: DUTCH, hash: '#/podcast/' + SOP, initScript: recordCopies });
  const { page } = env;
  const follow = '#view [data-act="follow"]';
  const follows = () => page.evaluate(() => JSON.parse(localStorage.getItem('kavo.follows') || '[]').map((f) => [f.id, f.name, f.artist]));
  try {
    await fullPage(page);
    assert.deepEqual(await page.$eval(follow, (b) => [b.textContent, b.getAttribute('aria-pressed'), b.getAttribute('aria-label')]),
      ['Favoriet', 'false', 'Podcast aan favorieten toevoegen']);
    await page.click(follow);
    assert.deepEqual(await page.$eval(follow, (b) => [b.textContent, b.getAttribute('aria-pressed'), b.getAttribute('aria-label'), b.classList.contains('on')]),
      ['In favorieten', 'true', 'Podcast uit favorieten verwijderen', true]);
    assert.deepEqual(await follows(), [[SOP, 'Switched on Pop', 'Vulture']]);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.act), 'follow', 'the fresh button has the focus');
    await page.click(follow);
    assert.deepEqual(await follows(), []);
    assert.equal(await page.textContent(follow), 'Favoriet');
    await page.click('#view [data-act="podshare"]');
    await until(page, () => window.__copied.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__copied), ['https://kavo.dovrale.nl/web/#/podcast/' + SOP]);
    assert.deepEqual(await page.evaluate(() => window.__toasts), [
      'Switched on Pop staat in je favorieten', 'Switched on Pop is uit je favorieten verwijderd', 'Link gekopieerd'
    ]);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a description of 220 characters shows whole; one of 221 is cut and opens with "Read more"', async () => {
  const world = createWorld();
  const text = (n) => ('Pop music, taken apart and put together again. ').repeat(6).slice(0, n - 1) + '!';
  answerFeed(world, SOP_FEED, text(220));
  const drinkChamps = world.fixtureJSON('itunes-lookup/lookup_1096830182_drink-champs_51results_2023-02_pretty.json').results[0].feedUrl;
  answerFeed(world, drinkChamps, text(221));
  const env = await open({ world, hash: '#/podcast/' + SOP });
  const { page } = env;
  const desc = () => page.$eval('#view #pdesc', (d) => {
    const p = d.querySelector('.pdesc');
    const b = d.querySelector('[data-act="dmore"]');
    return { length: p.textContent.length, cut: p.classList.contains('cut'), button: b && [b.textContent, b.getAttribute('aria-expanded')] };
  });
  try {
    await until(page, () => document.querySelector('#view #pdesc .pdesc'));
    assert.deepEqual(await desc(), { length: 220, cut: false, button: null });
    await go(page, '#/podcast/1096830182');
    await until(page, () => document.querySelector('#view #pdesc .pdesc'));
    assert.deepEqual(await desc(), { length: 221, cut: true, button: ['Read more', 'false'] });
    await page.click('#view [data-act="dmore"]');
    assert.deepEqual(await desc(), { length: 221, cut: false, button: ['Less', 'true'] });
    await page.click('#view [data-act="dmore"]');
    assert.deepEqual(await desc(), { length: 221, cut: true, button: ['Read more', 'false'] });
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a feed in the charset its content type names, with HTML in its description, shows as plain text', async () => {
  const world = createWorld();
  const body = Buffer.concat([Buffer.from('<?xml version="1.0"?><rss><channel><title>Feed</title><description><![CDATA[<p>', 'latin1'),
    Buffer.from([0x93]), Buffer.from('Pop', 'latin1'), Buffer.from([0x94]),
    Buffer.from(' met Rob&nbsp;Brydon &amp; <b>Caf\u00e9</b> No\u00ebl</p><p>&lt;i&gt;Twee&lt;/i&gt;</p>]]></description></channel></rss>', 'latin1')]);
  world.route(SOP_FEED, () => ({ status: 200, headers: { 'content-type': 'application/rss+xml; charset=windows-1252', ...CORS }, body }));
  const env = await open({ world, hash: '#/podcast/' + SOP });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view #pdesc .pdesc'));
    assert.deepEqual(await page.$eval('#view #pdesc .pdesc', (p) => [p.textContent, p.children.length]),
      ['\u201cPop\u201d met Rob Brydon & Caf\u00e9 No\u00ebl <i>Twee</i>', 0]);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a podcast the catalogue does not know, and a lookup that fails until retried', async (t) => {
  await t.test('unknown', async () => {
    const env = await open({ local: DUTCH, hash: '#/podcast/123' });
    try {
      await until(env.page, () => document.querySelector('#view .msg'));
      assert.deepEqual(await texts(env.page, '#view .msg'), ['Deze podcast is niet gevonden.']);
      assert.equal(await env.page.$('#view .det'), null);
      assert.equal(env.world.requested((url) => url.pathname === '/lookup').length, 2, 'asked with and without the country');
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
  await t.test('failing', async () => {
    const world = createWorld();
    const heal = world.fault((url) => url.pathname === '/lookup', { status: 503 });
    const env = await open({ world, hash: '#/podcast/' + SOP });
    const { page } = env;
    try {
      await until(page, () => document.querySelector('#view .msg[role="alert"]'));
      assert.equal(await page.$('#view .det'), null, 'the retry panel stands in for the whole page');
      heal();
      await page.click('#view .msg button');
      await fullPage(page);
      assert.equal(await page.textContent('#view .dname'), 'Switched on Pop');
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
});

test('an episode older than the 100 newest opens from the resume row through its stored copy', async (t) => {
  const world = createWorld();
  const eps = episodesOf(world.fixtureJSON(EXPLODER_LOOKUP));
  const old = storedCopy(eps[eps.length - 1], 'Song Exploder');
  const local = { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.pos': JSON.stringify({ [old.id]: { t: 120, d: old.dur, done: false, u: 1, ep: old } }) };
  const shown = async (page) => {
    await episodePage(page);
    assert.equal(await page.textContent('#view .dname'), old.title);
    assert.equal(await page.$eval('#view .det.podd .kick', (a) => [a.textContent, a.getAttribute('href')]).then((x) => x.join(' ')),
      'Song Exploder #/podcast/' + EXPLODER);
    assert.match(await page.textContent('#view .dplace'), / · \d+ min · \d+ min left$/);
    assert.ok(await page.$('#view .det.podd .epbar.wide i'), 'the progress of a started episode');
  };
  await t.test('online: the lookup lacks it', async () => {
    const env = await open({ world, local, hash: '#/podcasts', initScript: recordCopies });
    const { page } = env;
    try {
      await until(page, () => document.querySelector('#view .eprow .card'));
      await page.click('#view .eprow .card .meta');
      await until(page, (h) => location.hash === h, `#/episode/${EXPLODER}/${old.id}`);
      await shown(page);
      const served = await page.evaluate((id) => T.pod.lookup(id).then((r) => r.eps.map((e) => e.id)), EXPLODER);
      assert.equal(served.length, 100);
      assert.equal(served.includes(old.id), false, 'older than every served episode');
      await page.click('#view .det.podd [data-act="eplay"]');
      await playingId(page, old.id);
      assert.equal(await page.evaluate(() => T.player.queue.length), 101, 'put in front of the podcast\'s episodes');
      assert.equal(await page.textContent('#view .det.podd [data-act="eplay"]'), 'Pause');
      await page.click('#view .det.podd [data-act="epshare"]');
      await until(page, () => window.__copied.length === 1);
      assert.deepEqual(await page.evaluate(() => window.__copied), [`https://kavo.dovrale.nl/web/#/episode/${EXPLODER}/${old.id}`]);
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
  await t.test('offline: the copy alone; an episode without one', async () => {
    const offline = createWorld();
    offline.fault((url) => url.pathname === '/lookup', { down: true });
    const env = await open({ world: offline, local, hash: `#/episode/${EXPLODER}/${old.id}` });
    const { page } = env;
    try {
      await shown(page);
      await page.evaluate(() => { location.hash = '#/episode/' + '788236947/1'; });
      await until(page, () => document.querySelector('#view .msg[role="alert"]'));
      assert.equal(await page.$('#view .det'), null);
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
});

test('the episode page counts its time left down with the player, changing only when the text does', async () => {
  const world = createWorld();
  // The served file is 3 minutes long; 92 s left shows as 2 min until fewer than 90 s are left.
  const ep = { ...storedCopy(episodesOf(world.fixtureJSON(SOP_LOOKUP))[0], 'Switched on Pop'), dur: 180 };
  const local = { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.pos': JSON.stringify({ [ep.id]: { t: 88, d: 180, done: false, u: 1, ep } }) };
  const env = await open({ world, local, hash: `#/episode/${SOP}/${ep.id}` });
  const { page } = env;
  try {
    await episodePage(page);
    assert.equal(await page.textContent('#view .dplace [data-left]'), '2 min left');
    await page.evaluate(() => {
      window.__changes = 0;
      new MutationObserver((m) => { window.__changes += m.length; })
        .observe(document.querySelector('#view .dplace [data-left]'), { childList: true, characterData: true, subtree: true });
    });
    await page.click('#view .det.podd [data-act="eplay"]');
    await until(page, () => document.querySelector('#view .dplace [data-left]').textContent === '1 min left', null, 30000);
    const t0 = await page.evaluate(() => T.player.time);
    await until(page, (t) => T.player.time > t + 1, t0, 30000);
    assert.equal(await page.evaluate(() => window.__changes), 1, 'written once, not at every tick');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('HTML descriptions become paragraphs; nothing in them runs or loads', async () => {
  const world = createWorld();
  const body = world.fixtureJSON(SOP_LOOKUP);
  const first = body.results.find((r) => r.trackId === episodesOf(body)[0].trackId);
  first.description = '<p>First <b>bold</b> paragraph.</p><P >Second<br>line two<BR />line three</p >' +
    '<div>Third <a href="javascript:window.__pwned=1">link</a></div><ul><li>One</li><li>Two</li></ul>' +
    '<script>window.__pwned=2</script><img src="https://tracker.kavo.test/pixel.png" onerror="window.__pwned=3">' +
    '<p onclick="window.__pwned=4">Fourth &amp; last</p><style>#view{display:none}</style><iframe src="https://tracker.kavo.test/frame"></iframe>';
  answerLookup(world, SOP, body);
  const env = await open({ world, hash: `#/episode/${SOP}/${first.trackId}` });
  const { page } = env;
  try {
    await episodePage(page);
    assert.deepEqual(await texts(page, '#view .eptext p'), ['First bold paragraph.', 'Second', 'line two', 'line three', 'Third link', 'One', 'Two', 'Fourth & last']);
    assert.deepEqual(await page.$$eval('#view .eptext *', (els) => [...new Set(els.map((e) => e.tagName))]), ['P']);
    assert.equal(await page.$$eval('#view .eptext p', (ps) => ps.filter((p) => p.attributes.length).length), 0);
    await page.click('#view .eptext p >> nth=4');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(world.requested(/tracker\.kavo\.test/), []);
    assert.equal(await page.isVisible('#view'), true);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('hostile chart, search, lookup and feed texts show as text', async () => {
  const evil = (what) => `<img src=x onerror="window.__pwned='${what}'">${what} & "Co"`;
  const world = createWorld();
  const chart = world.fixtureJSON('apple-charts/xy2401-appstore_us_top2_2025-12-03.json');
  Object.assign(chart.feed.results[0], { name: evil('chart'), artistName: evil('maker') });
  world.route((url) => url.hostname === 'rss.applemarketingtools.com', () => json(chart));
  const search = { resultCount: 1, results: [{ ...world.fixtureJSON(SOP_LOOKUP).results[0], collectionId: 555, trackId: 555, collectionName: evil('search'), artistName: evil('searched') }] };
  world.route((url) => url.hostname === searchHost(world) && url.pathname === '/search', () => json(search));
  const body = world.fixtureJSON(SOP_LOOKUP);
  Object.assign(body.results[0], { collectionName: evil('lookup'), artistName: evil('artist'), primaryGenreName: evil('genre') });
  const first = body.results.find((r) => r.trackId === episodesOf(body)[0].trackId);
  Object.assign(first, { trackName: evil('episode'), shortDescription: evil('short') });
  answerLookup(world, SOP, body);
  answerFeed(world, SOP_FEED, 'Fans of "pop" & <3 music');
  const held = holdLookups(world);
  held.gate.open();
  const env = await open({ world, hash: '#/podcasts' });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .plist .pli'));
    assert.deepEqual(await page.$eval('#view .plist .pli .tx', (tx) => [tx.querySelector('b').textContent, tx.querySelector('small').textContent]),
      [evil('chart'), evil('maker') + ' · ' + chart.feed.results[0].genres.find((g) => g.name !== 'Podcasts').name]);

    // A podcast known from a search shows its texts while its lookup is out.
    held.gate = gate();
    await page.evaluate(() => T.pod.search('anything'));
    await page.evaluate(() => { location.hash = '#/podcast/555'; });
    await until(page, () => document.querySelector('#view .det.pod .dname'));
    assert.deepEqual(await texts(page, '#view .dname, #view .partist'), [evil('search'), evil('searched')]);
    held.gate.open();
    await until(page, () => document.querySelector('#view .msg'));

    await page.evaluate((id) => { location.hash = '#/podcast/' + id; }, SOP);
    await fullPage(page);
    await until(page, () => document.querySelector('#view #pdesc .pdesc'));
    assert.deepEqual(await texts(page, '#view .dname, #view .partist'), [evil('lookup'), evil('artist')]);
    assert.match(await page.textContent('#view .dplace'), /^<img src=x onerror="window.__pwned='genre'">genre & "Co" · 399 episodes$/);
    assert.equal(await page.textContent('#view #pdesc .pdesc'), 'Fans of "pop" & <3 music');
    assert.deepEqual(await texts(page, '#view .eplist .ep:first-child .ept b, #view .eplist .ep:first-child .eps'), [evil('episode'), evil('short')]);
    assert.equal(await page.title(), evil('lookup') + ' · Kavo');

    await page.click('#view .eplist .ep:first-child .ept');
    await episodePage(page);
    assert.deepEqual(await texts(page, '#view .det.podd .kick, #view .det.podd .dname'), [evil('lookup'), evil('episode')]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.$('img[src="x"]'), null);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a podcast page counts its episodes one way, and a duration keeps its case in the capitals of the date line', async (t) => {
  for (const [lang, count, hours] of [['nl', /^de laatste \d+ van [\d.]+$|^\d+ afleveringen$/, /\b\d+ u( \d+ min)?\b/], ['en', /^the latest \d+ of [\d,]+$|^\d+ episodes$/, /\b\d+ h( \d+ min)?\b/]]) {
    await t.test(lang, async () => {
      const env = await open({ local: { 'kavo.country': NL, 'kavo.lang': lang }, hash: '#/podcast/' + SOP });
      const { page } = env;
      try {
        await fullPage(page);
        const shown = await page.$$eval('#view .eplist .ep', (eps) => eps.length);
        const small = await page.textContent('#view .sech h2 small');
        assert.match(small, count);
        assert.ok(small.includes(String(shown)), small + ' names the ' + shown + ' episodes shown');
        const total = await page.evaluate(() => T.pod.known[location.hash.split('/').pop()].count);
        if (total > shown) assert.ok((await page.textContent('#view .det.pod')).includes(T_num(total, lang)), 'the head counts them all');
        const lines = await page.$$eval('#view .eplist .epd', (ds) => ds.map((d) => d.innerText));
        assert.ok(lines.some((l) => hours.test(l)), 'a long episode reads ' + hours + ': ' + lines.slice(0, 3).join(' | '));
        assert.ok(lines.every((l) => !/\b(U|H|MIN)\b/.test(l)), lines.join(' | '));
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

const T_num = (n, lang) => n.toLocaleString(lang === 'nl' ? 'nl-NL' : 'en-GB');
