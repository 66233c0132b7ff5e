'use strict';
// Every episode of a show and new episodes found by themselves, as a user meets them: a
// 2,000-episode feed drawn in pages and sorted across all of it, and a followed podcast
// whose feed gains an episode between two rounds of the page's own clock.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');
const { NL, open, until, texts } = require('./views-kit');
const { eventually } = require('./harness');

const LONG = '900000001';
const GROWING = '900000002';
const HOUR = 3600000;
const NOW = Date.UTC(2026, 0, 15, 12);

const rows = (page) => page.$$eval('#view .eplist .ep', (els) => els.length);
const firstTitle = (page) => page.textContent('#view .eplist .ep b');

test('a 2,000-episode feed: drawn in pages as the list scrolls, Oldest starts at episode 1', async () => {
  const env = await open({ hash: '#/podcast/' + LONG });
  const { page } = env;
  try {
    await until(page, () => /2,000/.test((document.querySelector('#view .sech small') || {}).textContent || ''), null, 20000);
    const first = await rows(page);
    assert.ok(first > 0 && first < 200, 'one page of rows at first: ' + first);
    assert.equal(await firstTitle(page), 'Kavo Long Show 2000: part 2000');
    // Scrolling to the end of what is drawn draws the next page.
    await page.$eval('#view .eplist .ep:last-child', (el) => el.scrollIntoView());
    await until(page, (n) => document.querySelectorAll('#view .eplist .ep').length > n, first);
    await page.click('#view [data-sort="old"]');
    await until(page, () => document.querySelector('#view .eplist .ep b').textContent === 'Kavo Long Show 1: part 1');
    assert.ok(await rows(page) < 200, 'a new order starts from one page again');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a followed feed that gains an episode: new once, dotted, counted, listed, and seen', async () => {
  const world = createWorld();
  const follows = [{ id: GROWING, name: 'Kavo Growing Show', artist: 'Kavo', art: '', genre: '', feedUrl: 'https://feeds.kavo.test/made/growing.xml' }];
  const local = { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.follows': JSON.stringify(follows) };
  const env = await open({ world, local, hash: '#/library?seg=new', clock: { time: NOW, paused: true } });
  const { page } = env;
  const reads = () => world.requested('https://feeds.kavo.test/made/growing.xml').filter((r) => r.method === 'GET');
  const known = () => page.evaluate((id) => localStorage.getItem('kavo.known:' + id), GROWING);
  try {
    await until(page, () => document.querySelector('#view .libbody .msg'));
    assert.equal(await page.textContent('#view #libtab-new'), 'New');
    await page.clock.runFor(10001);
    await until(page, (id) => localStorage.getItem('kavo.known:' + id), GROWING);
    assert.equal(reads().length, 1);
    assert.equal(await page.textContent('#view #libtab-new'), 'New', 'the first round marks nothing new');

    const added = world.shows.grow();
    const before = await known();
    await page.clock.runFor(2 * HOUR);
    await until(page, () => /New · 1/.test(document.querySelector('#view #libtab-new').textContent));
    assert.ok(reads()[1].headers['if-none-match'], 'the second read is conditional');
    assert.notEqual(await known(), before);
    assert.deepEqual(await texts(page, '#view .libbody .ep b'), [added.title]);
    assert.equal(await page.$$eval('#view .libbody .ep .epnew', (d) => d.length), 1);

    await page.click('#view [data-seg="podcasts"]');
    assert.deepEqual(await texts(page, '#view .libbody .podc .pnew'), ['1 new']);
    await page.click('#view .libbody .podc');
    await until(page, () => document.querySelector('#view .eplist .ep'));
    assert.equal(await page.$$eval('#view .eplist .ep', (els) => els.filter((e) => e.querySelector('.epnew')).map((e) => e.querySelector('b').textContent)).then((t) => t.join()), added.title);

    // An unchanged feed answers 304 and nothing is new twice.
    const tag = JSON.parse(await known()).tag;
    await page.clock.runFor(2 * HOUR);
    await eventually(() => reads().length === 3, 'a third read');
    assert.equal(reads()[2].headers['if-none-match'], tag);
    await page.evaluate(() => { location.hash = '#/library?seg=new'; });
    await until(page, () => document.querySelector('#view #seenAll'));
    assert.equal(await page.textContent('#view #libtab-new'), 'New · 1', 'once');
    await page.click('#view #seenAll');
    await until(page, () => document.querySelector('#view #libtab-new').textContent === 'New');
    assert.ok(await page.$('#view .libbody .msg'));
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test("a podcast page's switches: in browser mode only Up Next, and a round puts what the feed gained there while it is on", async () => {
  const world = createWorld();
  const follows = [{ id: GROWING, name: 'Kavo Growing Show', artist: 'Kavo', art: '', genre: '', feedUrl: 'https://feeds.kavo.test/made/growing.xml' }];
  const local = { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.follows': JSON.stringify(follows) };
  const env = await open({ world, local, hash: '#/podcast/' + GROWING, clock: { time: NOW, paused: true } });
  const { page } = env;
  const queued = () => page.evaluate(() => JSON.parse(localStorage.getItem('kavo.upNext') || '[]').map((e) => e.title));
  const pressed = () => page.getAttribute('#view .newauto [data-act="autoq"]', 'aria-pressed');
  // Each round here reads a changed feed, so it ends with new marks kept for the podcast.
  const known = () => page.evaluate((id) => localStorage.getItem('kavo.known:' + id), GROWING);
  const round = async (n) => {
    const before = await known();
    await page.clock.runFor(n === 1 ? 10001 : 2 * HOUR);
    await until(page, ([id, was]) => localStorage.getItem('kavo.known:' + id) !== was && !T.newEps.pending(), [GROWING, before]);
  };
  try {
    await until(page, () => document.querySelector('#view .newauto [data-act="autoq"]'));
    assert.deepEqual(await texts(page, '#view .newauto button'), ['Add new episodes to Up Next'], 'no downloads without the desktop host');
    assert.equal(await page.$('#view [data-act="autodl"]'), null);
    assert.equal(await pressed(), 'false');

    await page.click('#view .newauto [data-act="autoq"]');
    await until(page, () => document.querySelector('#view .newauto [data-act="autoq"]').getAttribute('aria-pressed') === 'true');
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kavo.podAuto'))), { [GROWING]: { dl: false, q: true } });

    await round(1);
    assert.deepEqual(await queued(), [], 'the first round after following queues nothing');
    const first = world.shows.grow();
    await round(2);
    assert.deepEqual(await queued(), [first.title], 'switched on: the gained episode lands in Up Next');

    // Switched off again, the next gain is new but stays out of the queue.
    await page.click('#view .newauto [data-act="autoq"]');
    await until(page, () => document.querySelector('#view .newauto [data-act="autoq"]').getAttribute('aria-pressed') === 'false');
    const second = world.shows.grow();
    await round(3);
    assert.deepEqual(await queued(), [first.title]);
    assert.equal(await page.evaluate(() => T.newEps.list().map((e) => e.title).join()), [second.title, first.title].join());

    await page.evaluate(() => { location.hash = '#/library?seg=upnext'; });
    await until(page, () => /Up Next · 1/.test((document.querySelector('#view #libtab-upnext') || {}).textContent || ''));
    assert.deepEqual(await texts(page, '#view .qrow b'), [first.title]);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
