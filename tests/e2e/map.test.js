'use strict';
// The world map as a user meets it: country and world modes with their counts and views,
// cluster marks, the station card, the dice, the playing dot, engine failures and
// answers that arrive after the visit that asked for them.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');
const { gate, open, until, texts } = require('./views-kit');
const { mapProbe, geoLists, at, settled, fed, view, inside, count, zoomTo } = require('./map-kit');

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
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '394 stations on the map');
    await settled(page);
    v = await view(page);
    assert.deepEqual({ zoom: v.zoom, lat: Math.round(v.lat), lon: Math.round(v.lon) }, { zoom: 2, lat: 25, lon: 10 });
    assert.deepEqual(await page.$$eval('#mapwrap [data-m]', (b) => b.map((x) => x.getAttribute('aria-pressed'))), ['false', 'true']);
    await allMarked(page, 394);

    // The world mode outlives a visit elsewhere.
    await page.evaluate(() => { location.hash = '#/settings'; });
    await until(page, () => !document.getElementById('mapwrap'));
    await page.evaluate(() => { location.hash = '#/map'; });
    await settled(page);
    assert.equal(await count(page), '394 stations on the map');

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
