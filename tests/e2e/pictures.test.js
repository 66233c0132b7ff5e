'use strict';
// Outside pictures come through the app origin: the host fetches them through the world's
// proxy, keeps them in its cache folder, and refuses what is not an outside picture. The
// art page draws its tiles itself with T.art (the modules after strings are kept out but
// the kit), as in art.test.js.

const fs = require('fs');
const http = require('http');
const path = require('path');
const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, until, cacheHome } = require('./harness');
const { createWorld } = require('../world/world');
const { png } = require('../world/png');
const { modulesAfter, appPath } = require('../common/modules');
const { viaApp } = require('../common/pictures');

const KEPT_OUT = modulesAfter('strings').filter((name) => name !== 'ui').map(appPath);
const BAD = 'https://bad.kavo.test/';
const GOOD = 'https://media.kavo.test/logo-200.png';
const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });

const CUT_PNG = png(64, 64, () => [0, 120, 255, 255]).subarray(0, 60);

function answer(type, body, extra) {
  return { status: 200, headers: { 'content-type': type, ...extra }, body };
}

// A body of 64 kB chunks that goes on until the reader leaves (or 1 GB is out).
function endless() {
  return async function* (signal, sleep) {
    for (let sent = 0; sent < 1e9 && !signal.aborted; sent += 65536) {
      yield Buffer.alloc(65536, 0x41);
      await sleep(1, signal);
    }
  };
}

function badWorld() {
  const world = createWorld();
  world.route(BAD, (req, url) => {
    const name = url.pathname.slice(1);
    if (name === 'redirect') return { status: 302, headers: { location: url.searchParams.get('to') }, body: '' };
    if (name.startsWith('hop')) {
      const n = Number(name.slice(3));
      return { status: 301, headers: { location: n > 1 ? BAD + 'hop' + (n - 1) : GOOD }, body: '' };
    }
    return {
      'huge.png': answer('image/png', endless(), { 'content-length': String(1e9) }),
      'endless.png': answer('image/png', endless()),
      'page.png': answer('text/html; charset=utf-8', '<!DOCTYPE html><html><body>Not a picture</body></html>'),
      'data.png': answer('image/png', '{"error":"not found"}'),
      'script.svg': answer('image/svg+xml', '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script><circle r="9"/></svg>'),
      'cut.png': answer('image/png', CUT_PNG)
    }[name] || null;
  });
  return world;
}

const redirect = (to) => BAD + 'redirect?to=' + encodeURIComponent(to);

// [what, favicon address]; each station has no homepage, so its favicon is its one source.
const CASES = [
  ['loopback', 'http://127.0.0.1/logo.png'],
  ['private 10.x', 'http://10.1.2.3/logo.png'],
  ['private 192.168.x', 'https://192.168.1.1/logo.png'],
  ['IPv6 loopback', 'http://[::1]/logo.png'],
  ['IPv4 inside IPv6', 'http://[::ffff:127.0.0.1]/logo.png'],
  ['the machine by name', 'http://localhost:8080/logo.png'],
  ['a local network name', 'http://printer.local/logo.png'],
  ['redirect to loopback', redirect('http://127.0.0.1/logo.png')],
  ['redirect to 10.x', redirect('http://10.0.0.1/logo.png')],
  ['redirect to 192.168.x', redirect('http://192.168.0.10/logo.png')],
  ['redirect to [::1]', redirect('http://[::1]/logo.png')],
  ['redirect to a file', redirect('file:///etc/hostname')],
  ['four redirects', BAD + 'hop4'],
  ['1 GB with its length', BAD + 'huge.png'],
  ['an answer that never ends', BAD + 'endless.png'],
  ['an HTML page', BAD + 'page.png'],
  ['JSON posing as a picture', BAD + 'data.png'],
  ['an SVG with script', BAD + 'script.svg'],
  ['a cut-off PNG', BAD + 'cut.png']
];

async function artPage(opts) {
  const env = await launch({ blockApp: KEPT_OUT, ...opts });
  await env.page.goto(env.url('#/art'));
  await until(env.page, () => window.T && window.T.art);
  return env;
}

// Draws one tile per station in boxes of px CSS pixels and waits until each has accepted a
// logo or dropped its logo layer; resolves with [has a logo] per tile.
async function drawTiles(page, stations, px) {
  await page.evaluate(([list, size]) => {
    document.querySelector('#view').innerHTML = '<div id="board" style="display:flex;flex-wrap:wrap;gap:4px">' +
      list.map((s) => '<div class="box" style="width:' + size + 'px">' + window.T.art(s) + '</div>').join('') + '</div>';
  }, [stations, px]);
  await until(page, () => [...document.querySelectorAll('#board .art')].every((t) => t.classList.contains('has-logo') || !t.querySelector('.lt')), null, 30000);
  return page.$$eval('#board .art', (tiles) => tiles.map((t) => t.classList.contains('has-logo')));
}

// The cache folder's entries: {address, refused} of each.
function kept(home) {
  const dir = path.join(home, 'nl.dovrale.kavo', 'pictures');
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter((f) => f.endsWith('.pic')).map((f) => {
    const meta = JSON.parse(fs.readFileSync(path.join(dir, f), 'utf8').split('\n')[0]);
    return { address: meta.address, refused: meta.refused };
  });
}

test('bad addresses and answers: nothing kept, nothing broken, the initials stand in', async () => {
  const world = badWorld();
  const env = await artPage({ world });
  try {
    const stations = CASES.map(([what, favicon], i) => ({ id: 'b' + i, name: what, cc: '', homepage: '', favicon }));
    const got = await drawTiles(env.page, stations, 60);
    CASES.forEach(([what], i) => assert.equal(got[i], false, what));
    const monos = await env.page.$$eval('#board .art .mono', (m) => m.map((e) => getComputedStyle(e).opacity));
    assert.deepEqual(monos, CASES.map(() => '1'), 'the initials show');
    // The program still answers, and a good picture still shows.
    assert.deepEqual(await drawTiles(env.page, [{ id: 'g', name: 'Good', cc: '', favicon: GOOD }], 60), [true]);
    assert.deepEqual(kept(env.cacheHome).filter((k) => !k.refused).map((k) => k.address), [GOOD]);
    // Addresses of the user's own network were never asked for, not even of the proxy.
    const local = /^(https?|file):\/\/(127\.|10\.|192\.168\.|\[::|localhost|printer\.local|\/)/;
    assert.deepEqual(world.requests.map((r) => r.url).filter((u) => local.test(u)), []);
    assert.deepEqual(world.requested(GOOD).length, 1, 'the redirect chain past three never reached its end');
    // Opened as a document, a served picture runs nothing.
    const served = await new Promise((resolve, reject) => http.get(env.base + viaApp(GOOD), (res) => { res.resume(); resolve(res); }).on('error', reject));
    assert.equal(served.statusCode, 200);
    assert.equal(served.headers['x-content-type-options'], 'nosniff');
    assert.match(served.headers['content-security-policy'], /default-src 'none'.*sandbox/);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('500 distinct pictures at once: at most four fetches at a time, and all of them arrive', async () => {
  const world = createWorld();
  let open = 0;
  let most = 0;
  const icon = png(64, 64, () => [30, 160, 90, 255]);
  world.route('https://many.kavo.test/', async () => {
    most = Math.max(most, ++open);
    await new Promise((resolve) => setTimeout(resolve, 2));
    open--;
    return answer('image/png', icon);
  });
  const env = await artPage({ world });
  try {
    const stations = Array.from({ length: 500 }, (_, i) => ({ id: 'm' + i, name: 'M ' + i, cc: '', favicon: 'https://many.kavo.test/' + i + '.png' }));
    const got = await drawTiles(env.page, stations, 20);
    assert.equal(got.filter(Boolean).length, 500);
    assert.equal(world.requested('https://many.kavo.test/').length, 500);
    assert.ok(most >= 1 && most <= 4, 'at most four at a time, saw ' + most);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a cache folder that cannot be written: pictures still show', async () => {
  const home = cacheHome();
  fs.writeFileSync(path.join(home, 'nl.dovrale.kavo'), 'a file where the folder should be');
  const env = await artPage({ cacheHome: home });
  try {
    const stations = ['logo-200.png', 'logo-96.png'].map((f, i) => ({ id: 'w' + i, name: f, cc: '', favicon: 'https://media.kavo.test/' + f }));
    assert.deepEqual(await drawTiles(env.page, stations, 60), [true, true]);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

// Discover from the recorded directory, charts and pictures. env.asked: the outside
// addresses the page asked the app origin for.
async function discoverStart(home, world) {
  const env = await launch({
    world, cacheHome: home,
    storage: { local: { 'kavo.country': NL, 'kavo.lang': 'en' }, session: { 'kavo.splash': '1' } },
    viewport: { width: 1280, height: 820 },
    initScript: eagerPictures
  });
  // The carousel stays on its first slide, so both starts have the same tiles in sight.
  await env.page.emulateMedia({ reducedMotion: 'reduce' });
  env.asked = new Set();
  env.page.on('request', (r) => {
    if (r.url().startsWith(env.base + 'img?')) env.asked.add(new URL(r.url()).searchParams.get('u'));
  });
  return env;
}

// Runs before the page's scripts: every picture loads at once rather than when scrolled
// to, so each start ends with every tile settled.
function eagerPictures() {
  new MutationObserver((changes) => changes.forEach((c) => c.addedNodes.forEach((n) => {
    if (n.querySelectorAll) n.querySelectorAll('img[loading="lazy"]').forEach((img) => { img.loading = 'eager'; });
  }))).observe(document, { childList: true, subtree: true });
}

// Waits for Discover's rows and for every tile to settle; resolves with the picture
// addresses of the tiles that show one.
async function discoverPictures(env) {
  const { page } = env;
  await page.goto(env.url('#/discover'));
  await until(page, () => document.querySelector('#view .greet') && !document.querySelector('#view .skcard, #view .skhero') &&
    document.querySelector('#view [data-slot="pods"] .art'), null, 20000);
  await until(page, () => [...document.querySelectorAll('#view .art')].every((t) => t.classList.contains('has-logo') || !t.querySelector('.lt img')),
    null, 30000);
  return page.$$eval('#view .art.has-logo img.logo', (imgs) => imgs.map((img) => img.getAttribute('src')));
}

test('a second start draws Discover with no outside picture request; with the picture hosts down they still show', async () => {
  const home = cacheHome();
  const first = await discoverStart(home);
  let before;
  let asked;
  try {
    before = await discoverPictures(first);
    asked = first.asked;
    assert.ok(before.length >= 5, 'pictures shown: ' + before.length);
  } finally {
    await first.close();
  }
  const pictureHosts = new Set([...asked].map((u) => new URL(u).hostname));
  const world = createWorld();
  world.fault((url) => pictureHosts.has(url.hostname), { down: true });
  const second = await discoverStart(home, world);
  try {
    const after = await discoverPictures(second);
    assert.deepEqual([...after].sort(), [...before].sort());
    assert.deepEqual(world.requests.filter((r) => pictureHosts.has(new URL(r.url).hostname)).map((r) => r.url), []);
    assert.deepEqual([...second.asked].filter((u) => !asked.has(u)), [], 'the page asked for the same pictures');
    assert.deepEqual(second.errors, []);
  } finally {
    await second.close();
  }
});
