'use strict';
// Every episode of a show and new episodes found by themselves: feeds read as episodes,
// the catalogue's list merged with the feed's, the rule of what is new, and the rounds of
// refreshing with their conditional requests, faults and storage that refuses to grow.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { createWorld } = require('../world/world');
const { settle, NOW, HOUR } = require('./api-kit');

const MODULES = ['brand', 'store', 'api', 'newepisodes'];
const LONG = '900000001';
const GROWING = '900000002';
const SHIFTING = '900000003';
const FEED = 'https://feeds.kavo.test/made/';

const plain = (v) => JSON.parse(JSON.stringify(v));

function follow(id) {
  const slug = { [LONG]: 'long', [GROWING]: 'growing', [SHIFTING]: 'shifting' }[id];
  return { id, name: 'Show ' + id, artist: 'Kavo', art: '', genre: '', feedUrl: FEED + slug + '.xml' };
}

async function bootWith(opts = {}) {
  const world = opts.world || createWorld();
  const local = { 'kavo.follows': JSON.stringify(opts.follows || []), ...(opts.local || {}) };
  return boot({ modules: MODULES, world, now: NOW, storage: opts.mode ? { local, mode: opts.mode } : { local } });
}

const feedReads = (world, slug) => world.requested(FEED + slug + '.xml');

// The end of the round the timer started (it may be over already).
const scheduled = (T) => T.newEps.pending() || Promise.resolve();

test('a feed is read as episodes: fields, covers, durations, Atom enclosures; items without audio left out', async () => {
  const world = createWorld();
  const rss = '<?xml version="1.0"?><rss xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel><title>T</title>' +
    '<itunes:image href="https://img.test/show.png"/>' +
    '<item><title> First  one </title><guid>g-1</guid><pubDate>Tue, 06 Jan 2026 08:00:00 GMT</pubDate><itunes:duration>1:02:03</itunes:duration>' +
    '<description><![CDATA[<p>Fish &amp; chips</p>]]></description><itunes:image href="https://img.test/one.png"/><enclosure url=" https://a.test/1.mp3?x=1 "/></item>' +
    '<item><title></title><pubDate>nonsense</pubDate><itunes:duration>95</itunes:duration><itunes:image href="https://img.test/show.png"/><enclosure url="http://a.test/2.mp3"/></item>' +
    '<item><title>No audio</title><guid>g-3</guid></item>' +
    '<item><title>Not web</title><enclosure url="file:///etc/passwd"/></item>' +
    '</channel></rss>';
  const atom = '<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>A</title><entry><title>Atom one</title><id>urn:a:1</id>' +
    '<published>2026-01-02T03:04:05Z</published><link rel="enclosure" href="https://a.test/atom.mp3"/></entry></feed>';
  world.route('https://feeds.test/rss', () => ({ status: 200, headers: { 'content-type': 'application/rss+xml', 'access-control-allow-origin': '*' }, body: rss }));
  world.route('https://feeds.test/atom', () => ({ status: 200, headers: { 'content-type': 'application/atom+xml', 'access-control-allow-origin': '*' }, body: atom }));
  const env = await bootWith({ world });
  const T = env.window.T;
  const f = await settle(env, T.pod.feed({ id: 'r', feedUrl: 'https://feeds.test/rss' }));
  const eps = plain(f.eps);
  assert.equal(eps.length, 2);
  assert.deepEqual([eps[0].title, eps[0].guid, eps[0].date, eps[0].dur, eps[0].url, eps[0].art, eps[0].short],
    ['First one', 'g-1', '2026-01-06T08:00:00Z', 3723, 'https://a.test/1.mp3?x=1', 'https://img.test/one.png', 'Fish & chips']);
  assert.deepEqual([eps[1].title, eps[1].date, eps[1].dur, eps[1].art], ['\u2014', '', 95, ''], 'the channel cover is no episode cover');
  assert.equal(eps[0].id, 'f' + T.pod.hash('g-1'), 'the id follows the guid');
  assert.equal(eps[1].id, 'f' + T.pod.hash('a.test/2.mp3'), 'else the audio address');
  const a = await settle(env, T.pod.feed({ id: 'a', feedUrl: 'https://feeds.test/atom' }));
  assert.deepEqual(plain(a.eps).map((e) => [e.title, e.guid, e.date, e.url]), [['Atom one', 'urn:a:1', '2026-01-02T03:04:05Z', 'https://a.test/atom.mp3']]);
  env.close();
});

test('the catalogue\'s episodes and the feed\'s merge by guid or audio address, newest first across both', async () => {
  const env = await bootWith();
  const T = env.window.T;
  const p = { id: '7', name: 'Show', art: 'https://img.test/p.png' };
  const ep = (id, date, url, guid, extra) => ({ kind: 'episode', id, date, url, guid: guid || '', title: id, ...extra });
  const cases = [
    { what: 'same guid: the catalogue\'s copy stays',
      listed: [ep('101', '2026-01-03T00:00:00Z', 'https://a.test/3.mp3', 'g3')], fed: [ep('fA', '2026-01-03T00:00:00Z', 'https://cdn.test/other.mp3', 'g3')],
      want: ['101'] },
    { what: 'same audio address, scheme and query aside',
      listed: [ep('101', '2026-01-03T00:00:00Z', 'http://a.test/3.mp3?utm=1', '')], fed: [ep('fA', '2026-01-03T00:00:00Z', 'https://a.test/3.mp3', 'g3')],
      want: ['101'] },
    { what: 'older feed episodes follow, newer ones go before',
      listed: [ep('102', '2026-01-05T00:00:00Z', 'https://a.test/5.mp3'), ep('101', '2026-01-04T00:00:00Z', 'https://a.test/4.mp3')],
      fed: [ep('f6', '2026-01-06T00:00:00Z', 'https://a.test/6.mp3', 'g6'), ep('f5', '2026-01-05T00:00:00Z', 'https://a.test/5.mp3', 'g5'), ep('f1', '2025-01-01T00:00:00Z', 'https://a.test/1.mp3', 'g1')],
      want: ['f6', '102', '101', 'f1'] },
    { what: 'a feed naming one episode twice',
      listed: [], fed: [ep('f1', '2026-01-01T00:00:00Z', 'https://a.test/1.mp3', 'g1'), ep('f1b', '2025-12-01T00:00:00Z', 'https://a.test/1b.mp3', 'g1')],
      want: ['f1'] },
    { what: 'nothing from the catalogue', listed: [], fed: [ep('f2', '2026-01-02T00:00:00Z', 'https://a.test/2.mp3', 'g2')], want: ['f2'] }
  ];
  for (const c of cases) assert.deepEqual(plain(T.pod.merge(p, c.listed, c.fed)).map((e) => e.id), c.want, c.what);
  const [only] = plain(T.pod.merge(p, [], [ep('f2', '2026-01-02T00:00:00Z', 'https://a.test/2.mp3', 'g2', { art: '' })]));
  assert.deepEqual([only.pid, only.pname, only.art], ['7', 'Show', 'https://img.test/p.png'], 'a feed episode takes its podcast\'s fields');
  env.close();
});

test('a podcast lookup lists every episode of its feed, the catalogue\'s first', async () => {
  const env = await bootWith();
  const T = env.window.T;
  const res = await settle(env, T.pod.lookup(LONG));
  assert.equal(res.eps.length, 2000);
  assert.equal(res.eps[0].id, String(Number(LONG) * 10000 + 2000), 'the newest is the catalogue\'s copy');
  assert.equal(res.eps[1999].title, 'Kavo Long Show 1: part 1');
  assert.equal(res.eps[1999].pid, LONG);
  env.close();
});

test('what is new: an id and an audio address never seen, at most 50 a round, newest first; the first read only learns', async () => {
  const env = await bootWith();
  const { sift } = env.window.T.newEps;
  const ep = (id, url, day) => ({ id, url, date: '2026-01-' + String(day).padStart(2, '0') + 'T00:00:00Z' });
  const base = [ep('1', 'https://a.test/1.mp3', 1), ep('2', 'https://a.test/2.mp3', 2)];
  const known = plain(sift([], base).known);
  const many = Array.from({ length: 80 }, (_, i) => ep('n' + i, 'https://a.test/n' + i + '.mp3', 1 + (i % 28)));
  const cases = [
    { what: 'first read', known: null, eps: base.concat([ep('3', 'https://a.test/3.mp3', 3)]), want: [] },
    { what: 'a new episode', known, eps: base.concat([ep('3', 'https://a.test/3.mp3', 3)]), want: ['3'] },
    { what: 'ids that changed, audio the same', known, eps: [ep('x1', 'https://a.test/1.mp3', 1), ep('x2', 'http://a.test/2.mp3?t=9', 2)], want: [] },
    { what: 'audio moved, id the same', known, eps: [ep('1', 'https://cdn.test/1.mp3', 1)], want: [] },
    { what: 'nothing changed', known, eps: base, want: [] }
  ];
  for (const c of cases) assert.deepEqual(plain(sift(c.known, c.eps).fresh).map((e) => e.id), c.want, c.what);
  const flood = plain(sift(known, many).fresh);
  assert.equal(flood.length, 50);
  assert.deepEqual(flood.map((e) => e.date), flood.map((e) => e.date).slice().sort().reverse(), 'newest first');
  // Ids that change on every read keep the stored marks bounded.
  let marks = known;
  for (let r = 0; r < 40; r++) marks = plain(sift(marks, base.map((e, i) => ep('r' + r + '-' + i, e.url, i + 1))).known);
  assert.ok(marks.length <= 4 + 1000, 'marks kept: ' + marks.length);
  env.close();
});

test('rounds: 10 s after start, then every 2 hours; conditional requests; a feed that gains an episode shows it new once', async () => {
  const world = createWorld();
  const env = await bootWith({ world, follows: [follow(GROWING), follow(LONG)] });
  const T = env.window.T;
  let announced = 0;
  T.newEps.on(() => { announced += 1; });
  await env.clock.tickAsync(9000);
  assert.equal(feedReads(world, 'growing').length, 0, 'nothing before 10 s');
  await env.clock.tickAsync(1000);
  await settle(env, scheduled(T));
  const first = feedReads(world, 'growing');
  assert.equal(first.length, 1);
  assert.equal(first[0].headers['if-none-match'], undefined, 'the first read asks for the whole feed');
  assert.deepEqual(plain(T.newEps.list()), [], 'the first read after following marks nothing new');
  assert.equal(announced, 0);

  const added = world.shows.grow();
  await env.clock.tickAsync(2 * HOUR - 1);
  assert.equal(feedReads(world, 'growing').length, 1, 'the next round waits two hours');
  await env.clock.tickAsync(1);
  await settle(env, scheduled(T));
  const second = feedReads(world, 'growing').at(-1);
  const long = feedReads(world, 'long');
  assert.equal(long.length, 2, 'the second round came by itself');
  assert.ok(second.headers['if-none-match'] && second.headers['if-modified-since'], 'the second read is conditional');
  assert.equal(long.at(-1).headers['if-none-match'], long.length && JSON.parse(env.local.getItem('kavo.known:' + LONG)).tag);
  const listed = plain(T.newEps.list());
  assert.deepEqual(listed.map((e) => [e.title, e.pid]), [[added.title, GROWING]]);
  assert.equal(T.newEps.count(GROWING), 1);
  assert.equal(T.newEps.isNew(listed[0]), true);
  assert.equal(announced, 1);

  await env.clock.tickAsync(2 * HOUR);
  await settle(env, scheduled(T));
  assert.equal(feedReads(world, 'growing').length, 3);
  assert.equal(feedReads(world, 'growing').at(-1).headers['if-none-match'], JSON.parse(env.local.getItem('kavo.known:' + GROWING)).tag);
  assert.equal(T.newEps.list().length, 1, 'once only');
  assert.equal(announced, 1, 'an unchanged round redraws nothing');
  T.newEps.seeAll();
  assert.deepEqual(plain(T.newEps.list()), []);
  assert.equal(T.newEps.isNew(listed[0]), false);
  env.close();
});

test('the world answers 304 only while the tag or the date still holds', async () => {
  const world = createWorld();
  const get = (headers) => world.answer({ method: 'GET', url: FEED + 'growing.xml', headers });
  const a = await get({});
  const cases = [
    [{ 'If-None-Match': a.headers.etag }, 304],
    [{ 'If-None-Match': '"other"', 'If-Modified-Since': a.headers['last-modified'] }, 200],
    [{ 'If-Modified-Since': a.headers['last-modified'] }, 304],
    [{ 'If-Modified-Since': new Date(Date.parse(a.headers['last-modified']) - 1000).toUTCString() }, 200]
  ];
  for (const [headers, status] of cases) assert.equal((await get(headers)).status, status, JSON.stringify(headers));
  world.shows.grow();
  assert.equal((await get({ 'If-None-Match': a.headers.etag })).status, 200, 'a grown feed has a new tag');
});

test('bad sources: changing ids flood nothing, a failing or silent feed falls back or waits, full storage stays quiet', async () => {
  const cases = [
    { what: 'ids change on every read', follows: [follow(SHIFTING)] },
    { what: 'feed down, catalogue too', follows: [follow(GROWING)], faults: [[FEED + 'growing.xml', { down: true }], ['itunes.apple.com', { down: true }]] },
    { what: 'feed never answers', follows: [follow(GROWING)], faults: [[FEED + 'growing.xml', { slowHead: 10 * HOUR }], ['itunes.apple.com', { slowHead: 10 * HOUR }]] },
    { what: 'storage full', follows: [follow(GROWING)], mode: 'full', grow: true }
  ];
  for (const c of cases) {
    const world = createWorld();
    for (const [m, f] of c.faults || []) world.fault(m, f);
    const env = await bootWith({ world, follows: c.follows, mode: c.mode });
    const T = env.window.T;
    for (let r = 0; r < 3; r++) {
      if (c.grow) world.shows.grow();
      assert.equal(await settle(env, T.newEps.round(), 120000), 0, c.what + ', round ' + r);
    }
    assert.deepEqual(plain(T.newEps.list()), [], c.what);
    assert.ok(world.requested(/feeds\.kavo\.test/).length >= 3, c.what + ': every round asks again');
    assert.deepEqual(env.errors, [], c.what);
    env.close();
  }
});

test('unfollowing a podcast forgets its marks and its new episodes', async () => {
  const world = createWorld();
  const env = await bootWith({ world, follows: [follow(GROWING), follow(SHIFTING)] });
  const T = env.window.T;
  await settle(env, T.newEps.round());
  world.shows.grow();
  await settle(env, T.newEps.round());
  assert.equal(T.newEps.count(GROWING), 1);
  T.store.toggleFollow(follow(GROWING));
  assert.equal(T.newEps.list().length, 0);
  assert.equal(env.local.getItem('kavo.known:' + GROWING), null);
  assert.notEqual(env.local.getItem('kavo.known:' + SHIFTING), null);
  env.close();
});

test('a round\'s new episodes: downloaded and queued where their podcast asks, one notice a round where asked', async () => {
  const { scriptHost } = require('./shell-kit');
  const cases = [
    // what the podcast asks, the notice setting, then downloads asked, episodes queued, notices sent
    { what: 'nothing asked', auto: null, notice: false, starts: 0, queued: 0, notices: 0 },
    { what: 'download and queue', auto: { dl: true, q: true }, notice: false, starts: 1, queued: 1, notices: 0 },
    { what: 'queue only, told', auto: { dl: false, q: true }, notice: true, starts: 0, queued: 1, notices: 1 },
    { what: 'another podcast asks', auto: { other: { dl: true, q: true } }, notice: true, starts: 0, queued: 0, notices: 1 }
  ];
  for (const c of cases) {
    const world = createWorld();
    const auto = c.auto && (c.auto.other ? { [LONG]: c.auto.other } : { [GROWING]: c.auto });
    const local = { 'kavo.follows': JSON.stringify([follow(GROWING), follow(LONG)]), 'kavo.epNotice': String(c.notice) };
    if (auto) local['kavo.podAuto'] = JSON.stringify(auto);
    let host;
    const env = await boot({ modules: ['brand', 'desktop', 'store', 'strings', 'api', 'newepisodes', 'downloads', 'ui', 'upnext'], world, now: NOW,
      storage: { local }, lang: 'en', before: (w) => { host = scriptHost(w, { 'downloads.list': [], 'downloads.start': (a) => ({ ...a, state: 'waiting' }) }); } });
    const T = env.window.T;
    await settle(env, T.newEps.round());
    assert.equal(host.calls.filter((x) => x[0] === 'notice' || x[0] === 'downloads.start').length, 0, c.what + ': the first round only learns');
    const added = world.shows.grow();
    await settle(env, T.newEps.round());
    await settle(env, Promise.resolve());
    const starts = host.ops('start');
    assert.equal(starts.length, c.starts, c.what);
    if (c.starts) assert.deepEqual([starts[0].podcast, starts[0].url], [GROWING, T.newEps.list()[0].url], c.what);
    assert.deepEqual(plain(T.upnext.items().map((e) => e.title)), c.queued ? [added.title] : [], c.what);
    const notices = plain(host.calls.filter((x) => x[0] === 'notice').map((x) => x[1]));
    assert.deepEqual(notices, c.notices ? [{ kind: 'episodes', title: '1 new episode', body: added.title }] : [], c.what);
    env.close();
  }
});

test('switches on a followed podcast\'s page are kept per podcast, offered only where they can work; playing a new episode clears its mark', async () => {
  const env = await bootWith({ follows: [follow(GROWING), follow(LONG)], local: { 'kavo.podAuto': JSON.stringify({ [GROWING]: { dl: true, q: true }, __proto__: 1 }) } });
  const T = env.window.T;
  assert.deepEqual(plain(T.newEps.auto(GROWING)), { dl: false, q: true }, 'no downloads without the host');
  assert.deepEqual(plain(T.newEps.auto(LONG)), { dl: false, q: false });
  assert.equal(String(T.newEps.podSwitches(follow(SHIFTING))), '', 'an unfollowed podcast has none');
  T.newEps.setAuto(GROWING, 'q', false);
  T.newEps.setAuto(LONG, 'q', true);
  assert.deepEqual(JSON.parse(env.local.getItem('kavo.podAuto')), { [GROWING]: { dl: true, q: false }, [LONG]: { dl: false, q: true } });
  T.store.toggleFollow(follow(GROWING));
  assert.deepEqual(JSON.parse(env.local.getItem('kavo.podAuto')), { [LONG]: { dl: false, q: true } }, 'unfollowing forgets what a podcast asked');

  T.store.toggleFollow(follow(GROWING));
  const world = env.world;
  await settle(env, T.newEps.round());
  world.shows.grow();
  world.shows.grow();
  await settle(env, T.newEps.round());
  const [a, b] = plain(T.newEps.list());
  for (const [state, item, left] of [['loading', a, 2], ['paused', a, 2], ['playing', { kind: 'station', id: a.id }, 2],
    ['playing', { ...a, id: 'other' }, 1], ['playing', b, 0]]) {
    T.newEps.heard(state, item);
    assert.equal(T.newEps.list().length, left, state + ' ' + item.id);
  }
  env.close();
});

test('a round over 100 followed podcasts in a window\'s quota keeps every podcast\'s marks', async () => {
  const world = createWorld();
  const follows = world.shows.crowd(100).map((h) => ({ id: String(h.collectionId), name: h.collectionName, artist: '', art: '', genre: '', feedUrl: h.feedUrl }));
  const env = await boot({ modules: MODULES, world, now: NOW, storage: { local: { 'kavo.follows': JSON.stringify(follows) }, quota: 5000000 } });
  const T = env.window.T;
  await settle(env, T.newEps.round(), 600000);
  const missing = follows.filter((f) => !env.local.getItem('kavo.known:' + f.id)).map((f) => f.id);
  assert.deepEqual(missing, [], missing.length + ' podcasts without marks');
  assert.ok(env.local.used < 2500000, 'room stays free: ' + env.local.used + ' characters used');
  env.close();
});
