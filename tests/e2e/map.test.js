'use strict';
// The world map as a user meets it: country and world modes with their counts and views,
// cluster marks, the station card, the dice, the playing dot, the arrow keys, engine failures
// and answers that arrive after the visit that asked for them.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');
const { gate, open, until, texts } = require('./views-kit');
const { eventually } = require('./harness');
const { episode } = require('../common/items');
const { mapProbe, geoKind, geoLists, at, settled, fed, view, inside, count, zoomTo } = require('./map-kit');

const home = (cc, name) => JSON.stringify({ cc, name });

// The stations the page itself holds for a list, as the directory client made them.
const stationsOf = (page, cc) => page.evaluate((c) => T.api.geo(c).then((l) => l.map((s) => ({ id: s.id, lat: s.lat, lon: s.lon }))), cc);

// Every station of the data is on screen, in a lone dot or counted in a cluster; dots go
// in by slices, so this is awaited.
const allMarked = (page, n) => until(page, (want) => [...document.querySelectorAll('#map .mdot, #map .mclu')]
  .reduce((sum, el) => sum + (el.classList.contains('mclu') ? Number(el.textContent) : 1), 0) === want, n);

test('country and world modes: counts, fitted views and the pressed button', async () => {
  const env = await open({ hash: '#/map', initScript: mapProbe });
  const { page } = env;
  try {
    await settled(page);
    assert.equal(await count(page), '11 stations on the map');
    assert.deepEqual(await texts(page, '#mapwrap [data-m="country"]'), ['🇳🇱Netherlands']);
    assert.deepEqual(await page.$$eval('#mapwrap [data-m]', (b) => b.map((x) => x.getAttribute('aria-pressed'))), ['true', 'false']);
    const nl = await stationsOf(page, 'NL');
    let v = await view(page);
    assert.ok(v.zoom <= 8, 'a country is shown at zoom 8 at most');
    assert.deepEqual(nl.filter((s) => !inside(v.bounds, s)), [], 'every station of the country is in view');
    assert.ok(v.bounds.e - v.bounds.w < 20, 'the view closes in on the country');
    await allMarked(page, 11);

    await page.click('#mapwrap [data-m="world"]');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '378 stations on the map');
    await settled(page);
    v = await view(page);
    assert.deepEqual({ zoom: v.zoom, lat: Math.round(v.lat), lon: Math.round(v.lon) }, { zoom: 2, lat: 25, lon: 10 });
    assert.deepEqual(await page.$$eval('#mapwrap [data-m]', (b) => b.map((x) => x.getAttribute('aria-pressed'))), ['false', 'true']);
    await allMarked(page, 378);

    // The world mode outlives a visit elsewhere.
    await page.evaluate(() => { location.hash = '#/settings'; });
    await until(page, () => !document.getElementById('mapwrap'));
    await page.evaluate(() => { location.hash = '#/map'; });
    await settled(page);
    assert.equal(await count(page), '378 stations on the map');

    await page.click('#mapwrap [data-m="country"]');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '11 stations on the map');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a country with one located station, and one with none, which leaves the map where it was', async () => {
  const env = await open({ hash: '#/map', initScript: mapProbe, local: { 'kavo.country': home('PL', 'Poland'), 'kavo.lang': 'en' } });
  const { page } = env;
  try {
    await settled(page);
    assert.equal(await count(page), '1 station on the map');
    await page.click('#map .mdot');
    await page.waitForSelector('#mapwrap .mcard');
    assert.deepEqual(await texts(page, '.mcard .mitem b'), ['Polskie Radio Bialystok']);
    assert.equal(await page.$('.mcard .mfoot'), null, 'no nearby footer without nearby stations');

    await page.evaluate(() => {
      T.store.country = { cc: 'JP', name: 'Japan' };
      location.hash = '#/settings';
    });
    await until(page, () => !document.getElementById('mapwrap'));
    await page.evaluate(() => { location.hash = '#/map'; });
    await until(page, () => window.__maps.length === 2 && document.querySelector('#mapwrap .cnt').textContent !== '');
    assert.equal(await count(page), 'No stations with a location in this country. Try World.');
    const v = await view(page);
    assert.deepEqual({ zoom: v.zoom, lat: Math.round(v.lat), lon: Math.round(v.lon) }, { zoom: 2, lat: 30, lon: 10 });
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('cluster marks: size classes by count and counts in thousands', async () => {
  const world = createWorld();
  const group = (prefix, n, lat, lon) => Array.from({ length: n }, (_, i) => at(prefix + i, lat + (i % 10) * 0.01, lon + Math.floor(i / 10) * 0.01));
  geoLists(world, {
    'geo:NL': [],
    'geo:world': [...group('a', 1234, -10, 10), ...group('b', 19, 50, -100), ...group('c', 20, 50, 0), ...group('d', 200, 50, 100)]
  });
  const env = await open({ world, hash: '#/map', initScript: mapProbe });
  const { page } = env;
  try {
    await settled(page);
    await page.click('#mapwrap [data-m="world"]');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '1,473 stations on the map');
    await settled(page);
    await fed(page, 1473);
    const marks = await page.$$eval('#map .mclu', (els) => els.map((el) => [el.textContent, el.className.split(' ').filter((c) => /^(s|m|l)$/.test(c))[0], el.getBoundingClientRect().width])
      .sort((a, b) => a[2] - b[2] || a[0].localeCompare(b[0])));
    assert.deepEqual(marks, [['19', 's', 34], ['20', 'm', 42], ['1.2k', 'l', 52], ['200', 'l', 52]]);
    const labels = await page.evaluate(() => [999, 1000, 1049, 1050, 1234, 1950].map(T.views.map.clusterLabel));
    assert.deepEqual(labels, ['999', '1k', '1k', '1.1k', '1.2k', '2k']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

// Around a centre in the Netherlands, in an order the card must not keep: the nearest by the
// flat measure first (a degree east counts cos 52° of one north), ties in the data's order.
const C = { lat: 52, lon: 5 };
const AROUND = [
  ['far', 3, 0], ['n3', 0.8, 0], ['s1', -0.3, 0], ['centre', 0, 0], ['e2', 0, 1], ['n1', 0.3, 0],
  ['s3', -1, 0], ['n2', 0.5, 0], ['far2', -4, 0], ['e1', 0, 0.4], ['s2', -0.7, 0]
].map(([id, dlat, dlon]) => at(id, C.lat + dlat, C.lon + dlon, { name: 'Station ' + id }));

// The map around C with the card of its centre station open.
async function centreCard() {
  const world = createWorld();
  geoLists(world, { 'geo:NL': AROUND });
  const env = await open({ world, hash: '#/map', initScript: mapProbe });
  try {
    await settled(env.page);
    await zoomTo(env.page, C.lat, C.lon, 12);
    await env.page.click('#map .mdot[title="Station centre"]');
    await env.page.waitForSelector('#mapwrap .mcard');
    return env;
  } catch (e) {
    await env.close();
    throw e;
  }
}

test('station card: the picked station and its seven nearest in order, the strip and closing', async () => {
  const env = await centreCard();
  const { page } = env;
  try {
    assert.deepEqual(await texts(page, '.mcard .mitem b'),
      ['centre', 'e1', 's1', 'n1', 'n2', 'e2', 's2', 'n3'].map((id) => 'Station ' + id));
    assert.equal(await page.$eval('.mcard', (c) => c.getAttribute('aria-label')), 'Station centre');
    assert.deepEqual(await texts(page, '.mcard .mfoot > :first-child'), ['Nearby →']);
    assert.deepEqual(await page.$$eval('.mcard .dots i', (d) => d.map((x) => x.className)), ['on', '', '', '', '', '', '', '']);
    assert.deepEqual(await page.$$eval('#map .mdot.sel', (d) => d.map((x) => x.title)), ['Station centre']);
    assert.deepEqual(await page.$$eval('.mcard .mitem:first-child .mact > *', (b) => b.map((x) => [x.textContent, x.getAttribute('data-act') || x.getAttribute('href')])),
      [['Play', 'play'], ['Info', '#/station/centre']]);

    await page.$eval('.mcard .mstrip', (s) => s.scrollTo({ left: 2 * s.clientWidth }));
    await until(page, () => document.querySelectorAll('.mcard .dots i')[2].className === 'on');
    await settled(page);
    const v = await view(page);
    assert.deepEqual([v.lat.toFixed(3), v.lon.toFixed(3), v.zoom], [(C.lat - 0.3).toFixed(3), C.lon.toFixed(3), 12], 'the map pans to the third station');
    assert.deepEqual(await page.$$eval('#map .mdot.sel', (d) => d.map((x) => x.title)), ['Station s1']);

    await page.click('.mcard .x');
    assert.equal(await page.$('#mapwrap .mcard'), null);
    assert.equal(await page.$('#map .mdot.sel'), null);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

// One notch of the wheel at the pointer's place, stamped with its moment (seconds since
// the epoch) as the browser's input reports it: the card tells turns apart by that time.
async function wheelAt(page, at, deltaY, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: at.x, y: at.y, deltaX: 0, deltaY, timestamp: seconds });
  await cdp.detach();
}

const dotOn = (page, i) => until(page, (i) => document.querySelectorAll('.mcard .dots i')[i].className === 'on', i);

test('station card: a mouse reaches the nearby stations by the dots, the arrow and the wheel', async () => {
  const env = await centreCard();
  const { page } = env;
  try {
    assert.equal(await page.getAttribute('.mcard .dots button:nth-child(4)', 'aria-label'), 'Station n1');
    await page.click('.mcard .dots button:nth-child(4)');
    await dotOn(page, 3);
    await until(page, () => document.querySelector('#map .mdot.sel[title="Station n1"]'));
    await page.click('.mcard .mfoot > button:first-child');
    await dotOn(page, 4);

    // The wheel over the card, not only over the strip, turns it by one item each way.
    const box = await page.$eval('.mcard .mfoot', (f) => { const r = f.getBoundingClientRect(); return { x: r.left + r.width - 20, y: r.top + r.height / 2 }; });
    await page.mouse.move(box.x, box.y);
    const turn = Date.now() / 1000;
    await wheelAt(page, box, 120, turn);
    await dotOn(page, 5);
    // The next turn comes 400 ms after the first by the events' own time.
    await wheelAt(page, box, -120, turn + 0.4);
    await dotOn(page, 4);

    // From the last station the arrow goes back to the first.
    await page.click('.mcard .dots button:last-child');
    await dotOn(page, 7);
    await page.click('.mcard .mfoot > button:first-child');
    await dotOn(page, 0);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

const WORLD = [at('w1', -30, 20), at('w2', 10, 100), at('w3', 35, -100), at('w4', 60, 40), at('w5', -20, -50)];
const HOME = [at('h1', 52, 5), at('h2', 53, 6), at('h3', 51, 4)];

for (const c of [
  { what: 'from the world list', worldList: WORLD, played: 'w5', queue: ['w1', 'w2', 'w3', 'w4', 'w5'], card: ['w5', 'h3', 'h1', 'h2'] },
  { what: 'from the stations on the map when the world list fails', worldList: 'fail', played: 'h3', queue: ['h1', 'h2', 'h3'], card: ['h3', 'h1', 'h2'] }
]) {
  test('the dice in a country plays a station ' + c.what + ' and flies to its card', async () => {
    const world = createWorld();
    geoLists(world, { 'geo:NL': HOME, 'geo:world': c.worldList });
    const env = await open({ world, hash: '#/map', initScript: mapProbe });
    const { page } = env;
    try {
      await settled(page);
      await page.evaluate(() => { Math.random = () => 0.99; });
      await page.click('#mapwrap .dicebtn');
      await page.waitForSelector('#mapwrap .mcard');
      assert.ok(await page.$('#mapwrap .dicebtn.roll'), 'the dice rolls');
      assert.equal(await page.evaluate(() => T.player.current.id), c.played);
      assert.deepEqual(await page.evaluate(() => T.player.queue.map((s) => s.id)), c.queue);
      assert.deepEqual(await page.$$eval('.mcard .mitem', (items) => items.map((i) => i.dataset.sid)), c.card);
      await settled(page);
      const v = await view(page);
      const s = (c.worldList === 'fail' ? HOME : WORLD).find((e) => e.stationuuid === c.played);
      assert.ok(v.zoom >= 9, 'flies in to zoom 9 at least');
      assert.deepEqual([v.lat.toFixed(2), v.lon.toFixed(2)], [s.geo_lat.toFixed(2), s.geo_long.toFixed(2)]);
      assert.equal(await count(page), '3 stations on the map', 'the map keeps its country');
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
}

test('the dot of the current station follows the player, also out of a cluster', async () => {
  const world = createWorld();
  const list = [at('a', 48, 2), at('b', 40, -3), at('c', 52, 13), at('d', 52.01, 13.01)];
  geoLists(world, { 'geo:NL': list });
  const env = await open({ world, hash: '#/map', initScript: mapProbe });
  const { page } = env;
  const on = () => page.$$eval('#map .mdot.on', (d) => d.map((x) => x.title));
  try {
    await settled(page);
    await page.click('#map .mdot[title="Station a"]');
    await page.click('.mcard .mitem[data-sid="a"] [data-act="play"]');
    await until(page, () => T.player.state === 'playing');
    assert.deepEqual(await on(), ['Station a']);
    assert.deepEqual(await page.$$eval('.mcard .mitem.is-playing', (i) => i.map((x) => x.dataset.sid)), ['a']);
    assert.deepEqual(await texts(page, '.mcard .mitem[data-sid="a"] [data-act="play"]'), ['Pause']);
    const ring = await page.$eval('#map .mdot.on', (el) => [getComputedStyle(el, '::before').animationName, getComputedStyle(el, '::after').animationDelay]);
    assert.deepEqual(ring, ['dotring', '1.2s']);

    // c sits in a cluster with d at this zoom: its dot is not drawn when it starts playing.
    assert.equal(await page.$('#map .mdot[title="Station c"]'), null);
    await page.evaluate(() => T.player.play(T.api.known.c));
    await until(page, () => !document.querySelector('#map .mdot.on'));
    assert.deepEqual(await page.$$eval('.mcard .mitem.is-playing', (i) => i.map((x) => x.dataset.sid)), ['c'], 'the card marks it too');
    await zoomTo(page, 52.005, 13.005, 15);
    assert.deepEqual(await on(), ['Station c']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

const LIBS = createWorld().KAVO.libs;

async function failurePanel(page) {
  await page.waitForSelector('#mapwrap .mapmsg');
  return page.evaluate(() => {
    const msg = document.querySelector('#mapwrap .mapmsg');
    return {
      img: msg.querySelector('img').getAttribute('src'),
      texts: [...msg.querySelectorAll('b, p, button')].map((e) => e.textContent),
      top: document.querySelector('#mapwrap .maptop').hidden,
      badge: !!document.querySelector('#mapwrap .mapload')
    };
  });
}

const PANEL = {
  img: 'assets/img/world-dots.svg',
  texts: ['The map can\'t be loaded right now', 'Check your connection or anything blocking external scripts. Browse and Search still work.', 'Try again'],
  top: true,
  badge: false
};

for (const c of [
  { what: 'an engine that cannot be fetched; a later visit', lib: LIBS.leaflet, fault: { status: 404 }, again: 'visit' },
  { what: 'a plug-in whose bytes do not match its hash; the retry button', lib: LIBS.cluster, fault: { badBody: '/* not the pinned file */' }, again: 'retry' }
]) {
  test('engine failure: ' + c.what + ' loads it again', async () => {
    const world = createWorld();
    const heal = world.fault(c.lib.src, c.fault);
    const env = await open({ world, hash: '#/map', initScript: mapProbe });
    const { page } = env;
    try {
      assert.deepEqual(await failurePanel(page), PANEL);
      heal();
      if (c.again === 'retry') {
        await page.click('#mapwrap .mapmsg button');
      } else {
        await page.evaluate(() => { location.hash = '#/settings'; });
        await until(page, () => !document.getElementById('mapwrap'));
        await page.evaluate(() => { location.hash = '#/map'; });
      }
      await settled(page);
      assert.equal(await count(page), '11 stations on the map');
      assert.equal(await page.$('#mapwrap .mapmsg'), null);
      assert.equal(await page.$eval('#mapwrap .maptop', (t) => t.hidden), false);
      assert.equal(world.requested(c.lib.src).length, 2, 'asked once per attempt');
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
}

test('arrow keys pan a focused map and skip in an episode everywhere else', async () => {
  const env = await open({ hash: '#/map', initScript: mapProbe });
  const { page } = env;
  try {
    await settled(page);
    await page.evaluate((ep) => T.player.play(ep), episode('map-keys'));
    await until(page, () => T.player.state === 'playing', null, 30000);
    await page.evaluate(() => {
      window.__skips = [];
      const skip = T.player.skip;
      T.player.skip = (d) => { window.__skips.push(d); return skip(d); };
    });
    const before = await view(page);
    await page.focus('#map');
    await page.keyboard.press('ArrowRight');
    await until(page, (lon) => window.__maps[window.__maps.length - 1].getCenter().lng > lon + 0.01, before.lon);
    assert.deepEqual(await page.evaluate(() => window.__skips), [], 'the focused map keeps its keys');

    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('ArrowLeft');
    assert.deepEqual(await page.evaluate(() => window.__skips), [-15]);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('engine failure: an engine that takes 15 seconds fails', async () => {
  const world = createWorld();
  world.fault(LIBS.leaflet.src, { slowHead: 60000 });
  const time = Date.UTC(2026, 0, 15, 12);
  // A script still loading holds the document's load event, so the map opens after it.
  const env = await open({ world, hash: '#/settings', initScript: mapProbe, clock: { time, paused: true } });
  const { page } = env;
  try {
    await page.evaluate(() => { location.hash = '#/map'; });
    await until(page, () => document.querySelector('#mapwrap .mapload'));
    await page.clock.runFor(14990);
    assert.equal(await page.$('#mapwrap .mapmsg'), null);
    await page.clock.runFor(20);
    assert.deepEqual(await failurePanel(page), PANEL);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('late answers: stations asked for by a visit that was left do not draw on the next one', async () => {
  const world = createWorld();
  const first = gate();
  const lists = { 'geo:NL': { gate: first, list: [at('old1', 52, 5), at('old2', 53, 6)] } };
  geoLists(world, lists);
  const env = await open({ world, hash: '#/map', initScript: mapProbe });
  const { page } = env;
  try {
    await until(page, () => window.__maps.length === 1);
    // The first visit's request must reach the directory before the answer changes.
    const asked = () => world.requests.some((r) => geoKind(new URL(r.url).searchParams) === 'geo:NL');
    await eventually(asked, 'the first visit to ask for the country\'s stations');
    lists['geo:NL'] = [at('new1', 51, 4)];
    await page.evaluate(() => { location.hash = '#/settings'; });
    await until(page, () => !document.getElementById('mapwrap'));
    await page.evaluate(() => { location.hash = '#/map'; });
    await settled(page);
    assert.equal(await count(page), '1 station on the map');
    first.open();
    // The first answer has arrived once the directory client has stored it.
    await until(page, () => /old1/.test(localStorage.getItem('kavo.c:s:geo:NL') || ''));
    assert.equal(await count(page), '1 station on the map');
    assert.deepEqual(await page.$$eval('#map .mdot', (d) => d.map((x) => x.title)), ['Station new1']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
