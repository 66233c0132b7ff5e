'use strict';
// The fake world answers the pictures that the recorded answers name, and nothing more on
// those hosts.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');

// Recorded addresses: a station favicon on the station's own site, one on an image host,
// a search cover, a chart cover, a feed cover with an escaped query and one recorded as
// http (the client asks for feed covers over https).
const STATION_ICON = 'https://www.538.nl/favicon.ico';
const WIKI_ICON = 'https://upload.wikimedia.org/wikipedia/commons/thumb/f/f4/NPO_Radio_2_logo.svg/640px-NPO_Radio_2_logo.svg.png';
const SEARCH_COVER = 'https://is2-ssl.mzstatic.com/image/thumb/Podcasts113/v4/37/e5/5c/37e55c1c-f66e-631c-1033-970e5f06fd87/mza_1503015991061346965.jpg/';
const CHART_COVER = 'https://is1-ssl.mzstatic.com/image/thumb/Podcasts221/v4/ab/64/66/ab6466a9-9a7d-e20e-7a3d-bc5be37d29ce/mza_15084852813176276273.jpg/';
const FEED_COVER = 'https://megaphone.imgix.net/podcasts/7ead1b94-1938-11ef-8fb8-c377abd83739/image/4b6154d95812fc431e3ef1c59688ee0e.jpg?ixlib=rails-4.3.1&max-w=3000&max-h=3000&fit=crop&auto=format,compress';
const HTTP_FEED_COVER = 'https://imglogo.podbean.com/image-logo/862611/2048.png';

const PNG_SIGNATURE = '89504e470d0a1a0a';

async function ask(world, url) {
  try {
    const res = await world.answer({ method: 'GET', url });
    return { status: res.status, headers: res.headers, body: Buffer.from(res.body) };
  } catch (e) {
    return { error: e.message };
  }
}

function side(body) {
  return body.readUInt32BE(16);
}

test('recorded pictures and the enlarged covers answer a PNG with the headers of their host', async () => {
  const cases = [
    { url: STATION_ICON, cors: false },
    { url: WIKI_ICON, cors: true },
    { url: SEARCH_COVER + '100x100bb.jpg', cors: true },
    { url: SEARCH_COVER + '1400x1400bb.jpg', cors: true },
    { url: CHART_COVER + '100x100bb.png', cors: true },
    { url: CHART_COVER + '1400x1400bb.png', cors: true },
    { url: FEED_COVER, cors: false },
    { url: HTTP_FEED_COVER, cors: false },
    { url: STATION_ICON.replace('https:', 'http:'), cors: false },
    // Recorded with '%2c' and an entity after it; the program's fetcher asks with '%2C' and no fragment.
    { url: 'https://i0.wp.com/www.bollenstreekomroep.nl/wp-content/uploads/2024/04/cropped-bo-logo-150x150-1.jpg?fit=180%2C180&', cors: false }
  ];
  const world = createWorld();
  for (const c of cases) {
    const res = await ask(world, c.url);
    assert.equal(res.status, 200, c.url + ' ' + (res.error || ''));
    assert.equal(res.headers['content-type'], 'image/png', c.url);
    assert.equal(res.body.subarray(0, 8).toString('hex'), PNG_SIGNATURE, c.url);
    assert.equal(res.headers['access-control-allow-origin'], c.cors ? '*' : undefined, c.url);
  }
  assert.deepEqual(world.unanswered, []);
});

test('every size of one cover is the same picture, and the pictures vary in size', async () => {
  const world = createWorld();
  const small = await ask(world, SEARCH_COVER + '100x100bb.jpg');
  const large = await ask(world, SEARCH_COVER + '1400x1400bb.jpg');
  assert.ok(small.body.equals(large.body));
  const stations = world.fixtureJSON('radiobrowser-stations/rb4j_topvote_offset0_limit128.json').filter((s) => /^https:/.test(s.favicon));
  const sides = new Set();
  for (const s of stations) {
    const res = await ask(world, s.favicon.trim());
    assert.equal(res.status, 200, s.favicon);
    sides.add(side(res.body));
  }
  assert.ok(sides.has(200) && sides.size >= 2, 'sizes ' + [...sides]);
});

// www.nporadio2.nl is recorded as an http homepage; the station art asks over https.
test('guessed icons on a recorded homepage host are 404; anything else stays unanswered', async () => {
  const world = createWorld();
  for (const path of ['/apple-touch-icon.png', '/favicon.ico']) {
    const res = await ask(world, 'https://www.nporadio2.nl' + path);
    assert.equal(res.status, 404, path);
    assert.equal(res.headers['access-control-allow-origin'], undefined, path);
  }
  const stray = [
    'https://www.538.nl/logo.png',
    'https://nobody.example/apple-touch-icon.png',
    CHART_COVER.replace('mza_15084852813176276273', 'mza_1') + '1400x1400bb.png',
    CHART_COVER + 'cover.png',
    FEED_COVER.replace('&auto=format,compress', '')
  ];
  for (const url of stray) assert.match((await ask(world, url)).error || '', /nobody answers/, url);
  assert.deepEqual(world.unanswered.map((r) => r.url), stray.map((u) => new URL(u).href));
});
