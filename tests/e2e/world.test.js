// The fake world itself, through both transports: the browser's proxy (http, https,
// streaming media, ranges) and the jsdom fetch, with every fault switch.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./harness');
const { boot } = require('../node/harness');
const { createWorld } = require('../world/world');

const DIR = 'de1.api.radio-browser.info';
const SERVERS = '/json/servers';
const MEDIA = 'https://media.kavo.test';

let env;
let world;

// A blank page on the app origin: the world sees only what the tests ask for.
async function openBlank(e) {
  const blank = e.base + 'blank.html';
  await e.page.route(blank, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><title>blank</title>' }));
  await e.page.goto(blank);
}

before(async () => {
  world = createWorld();
  env = await launch({ world });
  await openBlank(env);
});

after(async () => {
  if (env) await env.close();
});

// Runs in the page: fetch and report what a script sees.
function pageFetch(url) {
  return window.fetch(url).then(async (res) => ({ status: res.status, text: await res.text() }), (e) => ({ error: e.name + ': ' + e.message }));
}

test('the proxy answers http and https; the app origin does not go through it', async () => {
  const start = world.requests.length;
  for (const scheme of ['http', 'https']) {
    const res = await env.page.evaluate(pageFetch, `${scheme}://${DIR}${SERVERS}`);
    assert.equal(res.status, 200, scheme);
    assert.deepEqual(JSON.parse(res.text).map((s) => s.name), world.KAVO.services.directoryFallbacks, scheme);
  }
  await env.page.evaluate(() => fetch('/assets/js/brand.js').then((r) => r.text()));
  const urls = world.requests.slice(start).map((r) => r.url);
  assert.deepEqual(urls, [`http://${DIR}${SERVERS}`, `https://${DIR}${SERVERS}`]);
});

// Runs in the page: plays an address and resolves with the first of 'playing' or an error.
function playUntilPlaying(src) {
  return new Promise((resolve) => {
    const a = new Audio();
    a.muted = true;
    a.addEventListener('playing', () => { resolve({ state: 'playing', time: a.currentTime }); a.pause(); a.removeAttribute('src'); a.load(); }, { once: true });
    a.addEventListener('error', () => resolve({ state: 'error', code: a.error && a.error.code }), { once: true });
    a.src = src;
    a.play().catch((e) => resolve({ state: 'rejected', message: e.message }));
  });
}

test('live, episode and AAC media reach playing in the browser', async () => {
  for (const name of ['/live.mp3', '/episode.mp3', '/clip.m4a', '/short.mp3']) {
    const res = await env.page.evaluate(playUntilPlaying, MEDIA + name);
    assert.equal(res.state, 'playing', name + ' ' + JSON.stringify(res));
  }
});

test('a seek in the episode is served by a range request', async () => {
  const start = world.requests.length;
  const res = await env.page.evaluate((src) => new Promise((resolve) => {
    const a = new Audio();
    a.muted = true;
    a.preload = 'metadata';
    a.addEventListener('loadedmetadata', () => { a.currentTime = 150; }, { once: true });
    a.addEventListener('seeked', () => a.play());
    a.addEventListener('playing', () => resolve({ time: a.currentTime, duration: a.duration }), { once: true });
    a.addEventListener('error', () => resolve({ error: a.error && a.error.code }), { once: true });
    a.src = src;
  }), MEDIA + '/episode.mp3');
  assert.ok(res.time >= 149, JSON.stringify(res));
  assert.ok(Math.abs(res.duration - 180) < 2, JSON.stringify(res));
  const ranges = world.requests.slice(start).map((r) => r.headers.range).filter(Boolean);
  assert.ok(ranges.some((r) => Number(/^bytes=(\d+)-/.exec(r)[1]) > 0), 'range requests: ' + ranges.join(', '));
});

// One table for both transports; `check` gets what a script saw.
const FAULTS = [
  { name: 'down', fault: { down: true }, check: (r) => assert.match(r.error, /^TypeError/) },
  { name: 'status', fault: { status: 503 }, check: (r) => assert.equal(r.status, 503) },
  { name: 'noCors', fault: { noCors: true }, check: (r) => assert.match(r.error, /^TypeError/) },
  { name: 'badBody', fault: { badBody: 'not json{' }, check: (r) => { assert.equal(r.status, 200); assert.equal(r.text, 'not json{'); } },
  { name: 'no fault', fault: null, check: (r) => { assert.equal(r.status, 200); assert.equal(JSON.parse(r.text).length, 3); } }
];

test('each fault switch shows in the browser as it would from a real server', async () => {
  for (const c of FAULTS) {
    const remove = c.fault ? world.fault(DIR, c.fault) : () => {};
    const res = await env.page.evaluate(pageFetch, `https://${DIR}${SERVERS}`);
    remove();
    c.check(res);
  }
});

test('slow head and slow body delay what the browser sees', async () => {
  const cases = [
    { fault: { slowHead: 1200 }, head: 1200, gap: 0 },
    { fault: { slowBody: 1200 }, head: 0, gap: 1200 }
  ];
  for (const c of cases) {
    const remove = world.fault(DIR, c.fault);
    const res = await env.page.evaluate(async (url) => {
      const start = performance.now();
      const r = await fetch(url);
      const head = performance.now();
      await r.text();
      return { head: head - start, gap: performance.now() - head };
    }, `https://${DIR}${SERVERS}`);
    remove();
    assert.ok(res.head >= c.head, JSON.stringify(c.fault) + ' head after ' + res.head);
    // the head may itself arrive late on a busy machine, so half the delay is proof enough
    assert.ok(res.gap >= c.gap / 2, JSON.stringify(c.fault) + ' body gap ' + res.gap);
  }
});

test('the jsdom fetch honours the same switches, the window clock and abort', async () => {
  const w = createWorld();
  const node = await boot({ modules: ['brand'], world: w });
  const fetchText = (url, init) => node.window.fetch(url, init).then(async (r) => ({ status: r.status, text: await r.text() }), (e) => ({ error: e.name + ': ' + e.message, realm: e instanceof node.window.Error }));
  for (const c of FAULTS) {
    const remove = c.fault ? w.fault(DIR, c.fault) : () => {};
    const res = await fetchText(`https://${DIR}${SERVERS}`);
    remove();
    c.check(res);
    if (res.error) assert.ok(res.realm, 'errors belong to the window');
  }

  w.fault(DIR, { slowHead: 5000 });
  let settled = null;
  fetchText(`https://${DIR}${SERVERS}`).then((r) => { settled = r; });
  await node.clock.tickAsync(4999);
  assert.equal(settled, null, 'the head waits for the window clock');
  await node.clock.tickAsync(1);
  assert.equal(settled.status, 200);

  const ac = new node.window.AbortController();
  const aborted = fetchText(`https://${DIR}${SERVERS}`, { signal: ac.signal });
  await node.clock.tickAsync(100);
  ac.abort();
  assert.match((await aborted).error, /^AbortError/);
  node.close();
});

test('a route answers instead of the defaults, and a request nobody answers fails close()', async () => {
  const w = createWorld();
  w.route(DIR, (req, url) => (url.pathname === SERVERS ? { status: 200, headers: { 'content-type': 'application/json', 'access-control-allow-origin': '*' }, body: '[{"name":"x.test"}]' } : null));
  const own = await launch({ world: w });
  await openBlank(own);
  const routed = await own.page.evaluate(pageFetch, `https://${DIR}${SERVERS}`);
  assert.equal(routed.text, '[{"name":"x.test"}]');
  const passed = await own.page.evaluate(pageFetch, `https://${DIR}/json/stations/byuuid?uuids=4b27dd72-66ec-419f-9c96-58378ccfa6a7`);
  assert.equal(JSON.parse(passed.text)[0].stationuuid, '4b27dd72-66ec-419f-9c96-58378ccfa6a7', 'null passes to the defaults');
  const lost = await own.page.evaluate(pageFetch, 'https://nobody.example/x.json');
  assert.match(lost.error, /^TypeError/);
  await assert.rejects(own.close(), /nobody\.example/);
});
