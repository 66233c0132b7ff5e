'use strict';
// Service faults per screen: Discover, the Browse lists and Search when the directory or the
// podcast search service fails in every way, a station page whose directory lookup fails,
// and a podcast page whose own feed fails. Each ends in the retry panel (which recovers),
// an empty slot or silence; a slow body is waited for.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');
const { CORS } = require('../world/answers');
const { entry, open, until, go } = require('./views-kit');
const { eventually } = require('./harness');

const STATION = entry('f1', { name: 'Fault FM' });
const byuuid = (url) => url.pathname === '/json/stations/byuuid';

const LOOKUP_FAULTS = [
  { name: 'down', fault: { down: true } },
  { name: 'HTTP 500', fault: { status: 500 } },
  { name: 'HTTP 404', fault: { status: 404 } },
  { name: 'no CORS header', fault: { noCors: true } },
  { name: 'bad JSON', fault: { badBody: '[{"stationuuid":' } },
  { name: 'empty answer', fault: { badBody: '' } }
];

test('station page: every failed lookup ends in the retry panel, and the retry draws the page', async (t) => {
  for (const c of LOOKUP_FAULTS) {
    await t.test(c.name, async () => {
      const world = createWorld();
      const heal = world.fault(byuuid, c.fault);
      const env = await open({ world, extra: [STATION], hash: '#/station/f1' });
      const { page } = env;
      try {
        await until(page, () => document.querySelector('#view .msg[role="alert"] button'));
        assert.equal(await page.$('#view .det'), null);
        heal();
        await page.click('#view .msg[role="alert"] button');
        await until(page, () => document.querySelector('#view .det .dname'));
        assert.equal(await page.textContent('#view .dname'), 'Fault FM');
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('station page: a lookup that finds nothing says so', async () => {
  const env = await open({ hash: '#/station/nobody' });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .msg'));
    assert.equal(await page.textContent('#view .msg p'), 'This station could not be found.');
    assert.equal(await page.$('#view .msg[role="alert"]'), null, 'not a failure');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

const SOP = '934552872';
const SOP_FEED = 'https://feeds.megaphone.fm/switchedonpop';
const RSS = { 'content-type': 'application/rss+xml', ...CORS };
const FEED_FAULTS = [
  { name: 'down', fault: { down: true } },
  { name: 'HTTP 500', fault: { status: 500 } },
  { name: 'no CORS header', answer: { status: 200, headers: { 'content-type': 'application/rss+xml' }, body: '<rss><channel></channel></rss>' } },
  { name: 'truncated XML', answer: { status: 200, headers: RSS, body: '<?xml version="1.0"?><rss version="2.0"><channel><title>Switched on Pop</title><item><title>Ep' } },
  { name: 'not XML at all', answer: { status: 200, headers: RSS, body: '{"feed": "json instead"}' } },
  { name: 'empty answer', answer: { status: 200, headers: RSS, body: '' } },
  { name: 'head past the time limit', fault: { slowHead: 20000 } }
];

test('podcast page: a feed that fails in any way leaves the episodes from the catalogue, silently', async (t) => {
  for (const c of FEED_FAULTS) {
    await t.test(c.name, async () => {
      const world = createWorld();
      if (c.fault) world.fault(SOP_FEED, c.fault);
      else world.route(SOP_FEED, () => c.answer);
      const env = await open({ world, hash: '#/podcast/' + SOP, clock: { time: NOW } });
      const { page } = env;
      try {
        await settle(page, '#view .eplist .ep');
        assert.equal(await page.textContent('#view .dname'), 'Switched on Pop');
        assert.equal(await page.$('#view .msg'), null, 'no message about the feed');
        assert.equal(world.requested(SOP_FEED).length, 1);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

// Every way a service can fail. A head past the time limit is held far longer than the
// page's clock needs to give up; a slow body arrives and is used.
const SERVICE_FAULTS = [
  { name: 'down', fault: { down: true } },
  { name: 'head past the time limit', fault: { slowHead: 120000 } },
  { name: 'slow body', fault: { slowBody: 700 }, arrives: true },
  { name: 'HTTP 500', fault: { status: 500 } },
  { name: 'HTTP 404', fault: { status: 404 } },
  { name: 'no CORS header', fault: { noCors: true } },
  { name: 'bad JSON', fault: { badBody: '<html><body>Bad gateway</body></html>' } },
  { name: 'truncated answer', fault: { badBody: '[{"stationuuid":"s0","name":"Stat' } },
  { name: 'empty answer', fault: { badBody: '' } }
];

const NOW = Date.UTC(2026, 0, 15, 12);
const directoryHost = (world) => {
  const hosts = [world.KAVO.services.directory].concat(world.KAVO.services.directoryFallbacks);
  return (url) => hosts.includes(url.hostname);
};
const stations = (prefix, n) => Array.from({ length: n }, (_, i) => entry(prefix + i, { name: prefix.toUpperCase() + ' ' + i }));

// Moves the page's clock on in steps until sel shows: the time limits of every server and of
// the server list pass without the test waiting them out. The clock keeps moving while the
// test waits, as an answer still out while it moved may start a time limit after that.
async function settle(page, sel) {
  await eventually(async () => !!(await page.$(sel)) || (await page.clock.runFor(1000), false), sel, 20000);
}

const slotHTML = (page, name) => page.$eval(`#view [data-slot="${name}"]`, (el) => el.innerHTML);

test('Discover: a failing directory leaves the retry panel in the popular slot and empties the others', async (t) => {
  for (const c of SERVICE_FAULTS) {
    await t.test(c.name, async () => {
      const world = createWorld();
      const heal = world.fault(directoryHost(world), c.fault);
      const lists = { popular: stations('p', 8), trending: stations('t', 4) };
      const env = await open({ world, lists, hash: '#/discover', clock: { time: NOW } });
      const { page } = env;
      try {
        if (c.arrives) {
          await settle(page, '#view [data-slot="pop"] .sec');
          await until(page, () => document.querySelector('#view .hero .slide') && document.querySelector('#view [data-slot="trend"] .sec'));
        } else {
          await settle(page, '#view [data-slot="pop"] .msg[role="alert"] button');
          await settle(page, '#view [data-slot="trend"]:empty');
          assert.deepEqual([await slotHTML(page, 'hero'), await slotHTML(page, 'genres')], ['', '']);
          assert.ok(await page.$('#view [data-slot="local"] .pickcard'), 'the region prompt stays');
          heal();
          await page.click('#view [data-slot="pop"] .msg button');
          await settle(page, '#view .hero .slide');
          await until(page, () => document.querySelector('#view [data-slot="trend"] .sec'));
        }
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

// The Browse lists that ask the directory, and what each shows when the answer comes.
const BROWSE_SCREENS = [
  { hash: '#/top100', panel: '[data-slot="res"]', shown: '[data-slot="res"] .li' },
  { hash: '#/browse/language', panel: '[data-slot="res"]', shown: '[data-slot="res"] a[href^="#/browse/language/"]' },
  { hash: '#/browse/language/dutch', panel: '[data-slot="res"]', shown: '[data-slot="res"] .card' },
  { hash: '#/genre/rock', panel: '[data-slot="res"]', shown: '[data-slot="res"] .card' },
  // Only news offers the retry; talk leaves its slot empty.
  { hash: '#/browse/news', panel: '[data-slot="news"]', empty: '[data-slot="talk"]', shown: '[data-slot="talk"] .li' }
];

test('Browse: every list screen ends in its retry panel when the directory fails, and keeps its header', async (t) => {
  for (const c of SERVICE_FAULTS) {
    await t.test(c.name, async () => {
      const world = createWorld();
      world.fault(directoryHost(world), c.fault);
      const lists = { top100: stations('t', 3), language: stations('l', 3), 'genre:rock': stations('r', 3), 'genre:news': stations('n', 3), 'genre:talk': stations('k', 3) };
      const env = await open({ world, lists, hash: '#/browse', clock: { time: NOW } });
      const { page } = env;
      try {
        for (const s of BROWSE_SCREENS) {
          await go(page, s.hash);
          await settle(page, '#view ' + (c.arrives ? s.shown : s.panel + ' .msg[role="alert"] button'));
          if (!c.arrives && s.empty) await settle(page, `#view ${s.empty}:empty`);
          assert.ok(await page.$('#view header.top h1'), s.hash);
        }
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

const PODCAST_SEARCH = 'itunes.apple.com';

// Station searches go to the directory, podcast searches to the search service, which is
// read through a script when it refuses cross-origin reads: a missing CORS header there
// still brings the podcasts.
test('Search: a failed search in either mode ends in the retry panel, and the retry searches again', async (t) => {
  for (const c of SERVICE_FAULTS) {
    await t.test(c.name, async () => {
      const world = createWorld();
      const directory = directoryHost(world);
      let broken = true;
      world.fault((url) => broken && (directory(url) || url.hostname === PODCAST_SEARCH), c.fault);
      const env = await open({ world, lists: { 'search:podcast': stations('s', 3) }, hash: '#/search?q=podcast', clock: { time: NOW } });
      const { page } = env;
      const rows = (mode) => '#view [data-slot="res"] ' + (mode === 'pod' ? '.pli' : '.li');
      const panel = '#view [data-slot="res"] .msg[role="alert"] button';
      try {
        for (const mode of ['station', 'pod']) {
          if (mode === 'pod') {
            await go(page, '#/discover');
            await go(page, '#/search?q=podcast&m=pod');
          }
          const arrives = c.arrives || (mode === 'pod' && c.fault.noCors);
          await settle(page, arrives ? rows(mode) : panel);
          if (arrives) continue;
          broken = false;
          await page.click(panel);
          await settle(page, rows(mode));
          broken = true;
        }
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});
