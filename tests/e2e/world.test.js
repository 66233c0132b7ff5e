// The fake world itself, through both transports: the browser's proxy (http, https,
// streaming media, ranges) and the jsdom fetch, with every fault switch.
const { test, beforeEach, afterEach } = require('node:test');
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

beforeEach(async () => {
  world = createWorld();
  env = await launch({ world });
  await openBlank(env);
});

afterEach(async () => {
  await env.close();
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

// The default answers other tests build on: the right recording for each request.
test('default answers pick the recordings by query', async () => {
  const w = createWorld();
  const get = async (url) => {
    const res = await w.answer({ method: 'GET', url, headers: {} });
    const text = String(res.body);
    return { status: res.status, type: res.headers['content-type'], text, json: () => JSON.parse(text) };
  };
  const stations = (url) => get(`https://${DIR}/json/stations/` + url).then((r) => r.json());
  const cases = [
    ['countrycode filters and limit pages', async () => {
      const list = await stations('search?hidebroken=true&countrycode=be&order=clickcount&reverse=true&limit=5');
      assert.equal(list.length, 5);
      assert.ok(list.every((s) => s.countrycode === 'BE' && s.lastcheckok === 1));
      assert.ok(list.every((s, i) => i === 0 || list[i - 1].clickcount >= s.clickcount));
    }],
    ['exact tag', async () => {
      const list = await stations('search?tag=classical&tagExact=true&limit=50');
      assert.ok(list.length > 0 && list.every((s) => s.tags.toLowerCase().split(',').includes('classical')));
    }],
    ['geo distance', async () => {
      const list = await stations('search?geo_lat=53.550&geo_long=9.993&geo_distance=50000&has_geo_info=true');
      assert.ok(list.length > 0 && list.every((s) => Math.abs(s.geo_lat - 53.55) < 1));
    }],
    ['byuuid keeps the asked order and drops unknown ids', async () => {
      const list = await stations('byuuid?uuids=db93a00f-9191-46ab-9e87-ec9b373b3eee,nope,4b27dd72-66ec-419f-9c96-58378ccfa6a7');
      assert.deepEqual(list.map((s) => s.stationuuid), ['db93a00f-9191-46ab-9e87-ec9b373b3eee', '4b27dd72-66ec-419f-9c96-58378ccfa6a7']);
    }],
    ['unmatched search', async () => assert.deepEqual(await stations('search?countrycode=XX'), [])],
    ['click report', async () => {
      assert.equal((await get(`https://${DIR}/json/url/7e994572-00e1-4cd4-99bb-506d368b8e4d`)).json().name, 'Rock Antenne');
      assert.equal((await get(`https://${DIR}/json/url/none`)).json().ok, false);
    }],
    ['lookup cut to the limit', async () => {
      const body = (await get('https://itunes.apple.com/lookup?id=788236947&entity=podcastEpisode&limit=100')).json();
      assert.equal(body.results.length, 101);
      assert.equal(body.results[0].wrapperType, 'track');
    }],
    ['unknown lookup', async () => assert.deepEqual((await get('https://itunes.apple.com/lookup?id=1&entity=podcastEpisode&limit=100')).json(), { resultCount: 0, results: [] })],
    ['JSONP wraps the answer', async () => {
      const r = await get('https://itunes.apple.com/search?media=podcast&entity=podcast&term=fingan&callback=__kavo_cb1_x');
      assert.match(r.type, /^text\/javascript/);
      assert.match(r.text, /^\s*__kavo_cb1_x\(\{"resultCount":17,/);
    }],
    ['chart cut to n, unknown country 404', async () => {
      assert.equal((await get('https://rss.applemarketingtools.com/api/v2/de/podcasts/top/50/podcasts.json')).json().feed.results.length, 50);
      assert.equal((await get('https://rss.applemarketingtools.com/api/v2/us/podcasts/top/2/podcasts.json')).json().feed.results.length, 2);
      assert.equal((await get('https://rss.applemarketingtools.com/api/v2/nl/podcasts/top/50/podcasts.json')).status, 404);
    }],
    ['genre chart', async () => {
      assert.equal((await get('https://itunes.apple.com/us/rss/toppodcasts/limit=50/genre=1310/json')).json().feed.entry.length, 50);
      assert.equal((await get('https://itunes.apple.com/nl/rss/toppodcasts/limit=50/genre=1301/json')).json().feed.entry, undefined);
    }],
    ['feeds under their own address, bytes as recorded', async () => {
      const res = await w.answer({ method: 'GET', url: 'https://feeds.simplecast.com/Sl5CSM3S', headers: {} });
      assert.ok(Buffer.from(res.body).equals(w.fixtureBytes('podcast-feeds/gopodcast_top-podcasts_1200361736.xml')));
      const latin = await w.answer({ method: 'GET', url: 'https://feeds.kavo.test/radiofeed_rss_mock_iso_8859-1.xml', headers: {} });
      assert.ok(Buffer.from(latin.body).equals(w.fixtureBytes('podcast-feeds/radiofeed_rss_mock_iso_8859-1.xml')));
    }],
    ['place search by words, else empty', async () => {
      assert.equal((await get('https://nominatim.openstreetmap.org/search?q=Hamburg&format=jsonv2&limit=6&addressdetails=1&accept-language=en')).json().length, 1);
      assert.deepEqual((await get('https://nominatim.openstreetmap.org/search?q=zzz&format=jsonv2')).json(), []);
    }],
    ['script CDN serves the pinned files', async () => {
      const res = await w.answer({ method: 'GET', url: w.KAVO.libs.leaflet.src, headers: {} });
      const hash = 'sha384-' + require('node:crypto').createHash('sha384').update(res.body).digest('base64');
      assert.equal(hash, w.KAVO.libs.leaflet.integrity);
    }]
  ];
  for (const [name, check] of cases) await check().catch((e) => { e.message = name + ': ' + e.message; throw e; });
  assert.deepEqual(w.unanswered, []);
});

// Runs in the page: loads a picture the way the station art probes it and reports its
// size and whether its pixels may be read.
function probePicture(src) {
  return new Promise((resolve) => {
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.onload = () => {
      const canvas = document.createElement('canvas');
      const ctx = canvas.getContext('2d');
      ctx.drawImage(img, 0, 0, 1, 1);
      let readable = true;
      try { ctx.getImageData(0, 0, 1, 1); } catch (e) { readable = false; }
      resolve({ width: img.naturalWidth, readable });
    };
    img.onerror = () => {
      const plain = new Image();
      plain.onload = () => resolve({ width: plain.naturalWidth, readable: false });
      plain.onerror = () => resolve({ error: true });
      plain.src = src;
    };
    img.src = src;
  });
}

test('recorded pictures load in the browser; only the image CDNs allow reading their pixels', async () => {
  const cover = 'https://is2-ssl.mzstatic.com/image/thumb/Podcasts113/v4/37/e5/5c/37e55c1c-f66e-631c-1033-970e5f06fd87/mza_1503015991061346965.jpg/';
  const cases = [
    ['station site logo', 'https://www.reyfm.de/icon.png', false],
    ['enlarged podcast cover', cover + '1400x1400bb.jpg', true],
    ['feed cover recorded as http', 'https://imglogo.podbean.com/image-logo/862611/2048.png', false]
  ];
  for (const [name, src, readable] of cases) {
    const res = await env.page.evaluate(probePicture, src);
    assert.ok(res.width > 0, name + ' ' + JSON.stringify(res));
    assert.equal(res.readable, readable, name);
  }
  const guessed = await env.page.evaluate(probePicture, 'https://www.reyfm.de/apple-touch-icon.png');
  assert.deepEqual(guessed, { error: true });
  assert.deepEqual(world.unanswered, []);
});
