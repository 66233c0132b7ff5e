'use strict';
// The map's search field: country suggestions, places from the place search service, the
// combo box keys and pointer, remembered searches, going to a country or a place, late
// answers, hostile names and the tile addresses.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');
const { json } = require('../world/answers');
const { gate, open, until, texts } = require('./views-kit');
const { mapProbe, geoLists, at, settled, view, inside, count } = require('./map-kit');

const KAVO = createWorld().KAVO;
const PLACES = new URL(KAVO.services.places).hostname;
const OTTAWA = { lat: 45.421106, lon: -75.690308 };

// Ten stations around Ottawa, the nearest 30 km north, the others a little further out
// all around.
const AROUND_OTTAWA = Array.from({ length: 10 }, (_, k) => {
  const r = (30 + 2 * k) / 111.2;
  const a = (k * 40 * Math.PI) / 180;
  return at('o' + k, OTTAWA.lat + r * Math.cos(a), OTTAWA.lon + (r * Math.sin(a)) / Math.cos((OTTAWA.lat * Math.PI) / 180), { name: 'Ottawa ' + k });
});

const optionNames = (page, cls) => page.$$eval('#msug [role="option"]' + (cls ? '.' + cls : ''), (o) => o.map((x) => x.querySelector('b').textContent));
const listDone = (page) => until(page, () => !document.querySelector('#msug').hidden && !document.querySelector('#msug .busy'));
const switchState = (page) => page.$$eval('#mapwrap [data-m]', (b) => b.map((x) => [x.textContent, x.getAttribute('aria-pressed'), x.classList.contains('tmp')]));

async function search(page, q) {
  await page.fill('#msq', '');
  await page.focus('#msq');
  await page.fill('#msq', q);
}

async function enter(page, q) {
  await search(page, q);
  await page.press('#msq', 'Enter');
}

// Places that a test makes up, answered for one query.
function placesFor(world, q, answer) {
  world.route((url) => url.hostname === PLACES && url.pathname === '/search' && url.searchParams.get('q') === q, () => json(answer));
}

test('country suggestions: code, equal name, beginnings, word beginnings, inner parts, station counts', async () => {
  const env = await open({ hash: '#/map', initScript: mapProbe });
  const { page } = env;
  try {
    await settled(page);
    for (const [q, names, why] of [
      ['nz', ['New Zealand'], 'a code in lower case'],
      ['NE', ['Niger', 'Netherlands', 'New Zealand', 'Nepal', 'New Caledonia'], 'the code first, then beginnings by station count, five at most'],
      ['niger', ['Niger', 'Nigeria'], 'an equal name before a beginning with more stations'],
      ['an', ['Angola', 'Andorra', 'Antarctica', 'Antigua & Barbuda', 'United Kingdom'], 'two letters: beginnings, then word beginnings, nothing inside a word'],
      ['lan', ['Sri Lanka', 'United Kingdom', 'Poland', 'Netherlands', 'Switzerland'], 'three letters: a word beginning, then inner parts by station count'],
      ['ger', ['Germany', 'Algeria', 'Nigeria', 'Niger'], 'a beginning, then inner parts by station count']
    ]) {
      await search(page, q);
      await listDone(page);
      assert.deepEqual(await optionNames(page, 'c'), names, why);
    }
    assert.deepEqual(await texts(page, '#msug .gh'), ['Countries']);
    assert.deepEqual(await texts(page, '#msug-0 small'), ['4,464 stations']);
    assert.equal(env.world.requested((url) => url.pathname === '/json/countries').length, 1, 'countries are matched on the cached list');
    const asked = env.world.requested((url) => url.hostname === PLACES).map((r) => new URL(r.url).search);
    assert.ok(asked.includes('?q=niger&format=jsonv2&limit=6&addressdetails=1&accept-language=en'), asked.join('\n'));
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('places: read from the answer, repeats and countries already offered left out', async () => {
  const w = createWorld();
  placesFor(w, 'nether', [
    { lat: '52.09', lon: '5.12', name: 'Utrecht', addresstype: 'city', address: { state: 'Utrecht', country: 'Nederland', country_code: 'nl' } },
    { lat: '52.08', lon: '5.2', name: 'Utrecht', addresstype: 'state', address: { state: 'Utrecht', country: 'Nederland', country_code: 'nl' } },
    { lat: '52.2', lon: '5.3', name: 'Nederland', addresstype: 'country', address: { country: 'Nederland', country_code: 'nl' } },
    { lat: '52.3', lon: '5.4', name: 'Netherlands', type: 'hamlet', address: {} },
    { lat: '', lon: '5.5', name: 'No latitude', address: { country: 'Nederland' } },
    { lat: '48.1', lon: '11.5', display_name: ' Nethergasse , München, Bayern', address: { county: 'München', state: 'Bayern', country: 'Deutschland', country_code: 'de' } },
    { lat: '1', lon: '2', name: '  ', display_name: '' },
    { lat: '10', lon: '20', name: 'Nowhere Land', type: 'country', address: { country: 'Nowhere Land' } }
  ]);
  // A narrow window, where the list lies over the other controls of the top bar.
  const env = await open({ world: w, hash: '#/map', initScript: mapProbe, viewport: { width: 420, height: 820 } });
  const { page } = env;
  try {
    await settled(page);
    await search(page, 'nether');
    await listDone(page);
    const hits = await page.$$eval('#msug [role="option"]', (o) => o.map((x) => {
      const r = x.getBoundingClientRect();
      return x.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    }));
    assert.deepEqual(hits, [true, true, true, true, true], 'the suggestions lie above every other control');
    assert.deepEqual(await texts(page, '#msug .gh'), ['Countries', 'Places']);
    const options = await page.$$eval('#msug [role="option"]', (o) => o.map((x) => [x.id, x.className, x.querySelector('.ib').textContent, x.querySelector('b').textContent, (x.querySelector('small') || {}).textContent || '']));
    assert.deepEqual(options, [
      ['msug-0', 'c', '🇳🇱', 'Netherlands', '701 stations'],
      ['msug-1', 'c', '🇧🇶', 'Caribbean Netherlands', '8 stations'],
      ['msug-2', 'p', '🇳🇱', 'Utrecht', 'Nederland'],
      ['msug-3', 'p', '🇩🇪', 'Nethergasse', 'Bayern, Deutschland'],
      ['msug-4', 'p', '', 'Nowhere Land', '']
    ]);
    assert.ok(await page.$('#msug-4 .ib svg'), 'a place without a country code has the pin');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('keyboard and pointer: arrows, Home and End, hovering, Escape twice, Enter before the places, a click', async () => {
  const w = createWorld();
  const held = gate();
  w.route((url) => url.hostname === PLACES, async () => { await held.promise; return null; });
  const env = await open({ world: w, hash: '#/map', initScript: mapProbe });
  const { page } = env;
  const active = () => page.evaluate(() => [document.querySelector('#msq').getAttribute('aria-activedescendant'),
    [...document.querySelectorAll('#msug [role="option"]')].map((o) => (o.classList.contains('on') ? 'on' : '') + o.getAttribute('aria-selected')).join(' ')]);
  try {
    await settled(page);
    await page.evaluate(() => {
      window.__escapes = 0;
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape') window.__escapes += 1; });
    });
    await search(page, 'an');
    await until(page, () => !document.querySelector('#msug').hidden && document.querySelector('#msug .busy'));
    assert.deepEqual(await texts(page, '#msug .gh, #msug .busy'), ['Countries', 'Places', 'Searching places…']);
    assert.equal(await page.$eval('#msq', (f) => f.getAttribute('aria-expanded')), 'true');
    assert.ok(await page.$('.maptop.sopen'), 'the open list lifts the top bar');
    assert.deepEqual(await active(), [null, 'false false false false false']);
    const steps = [['ArrowDown', 'msug-0'], ['ArrowUp', 'msug-4'], ['ArrowDown', 'msug-0'], ['ArrowDown', 'msug-1'], ['End', 'msug-4'], ['Home', 'msug-0']];
    for (const [key, id] of steps) {
      await page.press('#msq', key);
      assert.equal((await active())[0], id, key);
    }
    assert.deepEqual(await active(), ['msug-0', 'ontrue false false false false']);
    await page.hover('#msug-2');
    assert.deepEqual(await active(), ['msug-2', 'false false ontrue false false']);

    await page.press('#msq', 'Escape');
    assert.deepEqual(await page.evaluate(() => [document.querySelector('#msq').value, document.querySelector('#msug').hidden,
      document.querySelector('.msearch .clr').hidden, document.activeElement.id]), ['', true, true, 'msq']);
    await page.press('#msq', 'Escape');
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'msq', 'the second Escape leaves the field');
    assert.equal(await page.evaluate(() => window.__escapes), 0, 'Escape goes no further than the field');

    // The places never come: Enter chooses the country at once.
    await enter(page, 'new zealand');
    await until(page, () => /New Zealand/.test(document.querySelector('[data-m="country"]').textContent));
    assert.deepEqual(await switchState(page), [['🇳🇿New Zealand', 'true', true], ['World', 'false', false]]);
    assert.deepEqual(await page.evaluate(() => [document.querySelector('#msq').value, document.querySelector('#msug').hidden, document.activeElement.id === 'msq']),
      ['New Zealand', true, false]);
    assert.equal(env.world.requested((url) => url.hostname === PLACES && url.searchParams.get('q') === 'new zealand').length, 0);

    await search(page, 'an');
    await until(page, () => !document.querySelector('#msug').hidden && document.querySelector('#msug .busy'));
    await page.click('#msug-1');
    await until(page, () => /Andorra/.test(document.querySelector('[data-m="country"]').textContent));
    assert.equal(await page.$eval('#msq', (f) => f.value), 'Andorra');
    assert.deepEqual(env.errors, []);
  } finally {
    held.open();
    await env.close();
  }
});

test('a place chosen with Enter before its answer: stations around it, the nearest card, the view on the nearest eight', async () => {
  const w = createWorld();
  geoLists(w, { 'near:50': AROUND_OTTAWA });
  const env = await open({ world: w, hash: '#/map', initScript: mapProbe });
  const { page } = env;
  try {
    await settled(page);
    await enter(page, 'ottawa');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '10 stations around Ottawa');
    await settled(page);
    assert.deepEqual(await switchState(page), [['🇳🇱Netherlands', 'false', false], ['World', 'false', false]], 'a place presses neither button');
    const card = await page.$$eval('.mcard .mitem', (i) => i.map((x) => x.dataset.sid));
    assert.deepEqual([card[0], card.length], ['o0', 8], 'the card opens on the station nearest to the place');
    const v = await view(page);
    const eight = AROUND_OTTAWA.slice(0, 8).map((e) => ({ lat: e.geo_lat, lon: e.geo_long }));
    assert.deepEqual([OTTAWA, ...eight].filter((p) => !inside(v.bounds, p)), [], 'the place and its nearest eight are in view');
    assert.equal(v.zoom, 8);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kavo.mapSearches'))),
      [{ k: 'p', name: 'Ottawa', sub: 'Ontario, Canada', cc: 'CA', lat: OTTAWA.lat, lon: OTTAWA.lon }]);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a place without stations within 150 km shows its country, named on the country button', async () => {
  const w = createWorld();
  geoLists(w, { 'near:50': [], 'near:150': [] });
  const env = await open({ world: w, hash: '#/map', initScript: mapProbe });
  const { page } = env;
  try {
    await settled(page);
    await search(page, 'hamburg');
    await listDone(page);
    assert.deepEqual(await texts(page, '#msug-0 b, #msug-0 small'), ['Elbphilharmonie', 'Deutschland']);
    await page.press('#msq', 'Enter');
    await until(page, () => /Germany/.test(document.querySelector('[data-m="country"]').textContent));
    await settled(page);
    assert.deepEqual(await switchState(page), [['🇩🇪Germany', 'true', true], ['World', 'false', false]]);
    const germany = await page.evaluate(() => T.api.geo('DE').then((l) => l.map((s) => ({ id: s.id, lat: s.lat, lon: s.lon }))));
    assert.equal(await count(page), germany.length + ' stations on the map');
    // The card opens on the German station nearest to the concert hall, by great-circle distance.
    const hall = { lat: 53.54129165, lon: 9.984205766993528 };
    const rad = (d) => (d * Math.PI) / 180;
    const km = (s) => 6371 * Math.acos(Math.min(1, Math.sin(rad(s.lat)) * Math.sin(rad(hall.lat)) + Math.cos(rad(s.lat)) * Math.cos(rad(hall.lat)) * Math.cos(rad(s.lon - hall.lon))));
    const nearest = germany.slice().sort((a, b) => km(a) - km(b))[0];
    assert.equal(await page.$eval('.mcard .mitem', (i) => i.dataset.sid), nearest.id);
    assert.deepEqual(env.world.requested((url) => url.searchParams.get('geo_distance')).map((r) => new URL(r.url).searchParams.get('geo_distance')), ['50000', '150000']);

    // The country button goes back to the user's own country.
    await page.click('#mapwrap [data-m="country"]');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '11 stations on the map');
    assert.deepEqual(await switchState(page), [['🇳🇱Netherlands', 'true', false], ['World', 'false', false]]);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('countries: another one for the moment, the own one plain, one chosen before the engine is ready shown once it is', async () => {
  const w = createWorld();
  const engine = gate();
  w.route((url) => url.href === KAVO.libs.leaflet.src, async () => { await engine.promise; return null; });
  // A script still loading holds the document's load event, so the map opens after it.
  const env = await open({ world: w, hash: '#/settings', initScript: mapProbe });
  const { page } = env;
  try {
    await page.evaluate(() => { location.hash = '#/map'; });
    await page.waitForSelector('#msq');
    await enter(page, 'belgium');
    await until(page, () => /Belgium/.test(document.querySelector('[data-m="country"]').textContent));
    assert.equal(await page.$eval('#mapwrap .mapload', (b) => b.hidden), false, 'still loading the engine');
    engine.open();
    await settled(page);
    const belgium = await page.evaluate(() => T.api.geo('BE').then((l) => l.length));
    assert.equal(await count(page), belgium + ' stations on the map');
    assert.deepEqual(await switchState(page), [['🇧🇪Belgium', 'true', true], ['World', 'false', false]]);

    await page.click('#mapwrap [data-m="world"]');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '378 stations on the map');
    await enter(page, 'netherlands');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '11 stations on the map');
    assert.deepEqual(await switchState(page), [['🇳🇱Netherlands', 'true', false], ['World', 'false', false]], 'the own country is not a temporary one');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('remembered searches: offered on an empty field, newest first, five at most, one entry per place', async () => {
  const w = createWorld();
  geoLists(w, { 'near:50': AROUND_OTTAWA });
  const env = await open({ world: w, hash: '#/map', initScript: mapProbe });
  const { page } = env;
  const recent = () => page.$$eval('#msug [role="option"]', (o) => o.map((x) => [x.querySelector('b').textContent, x.querySelector('small').textContent, !!x.querySelector(':scope > svg')]));
  try {
    await settled(page);
    await page.focus('#msq');
    assert.equal(await page.$eval('#msug', (l) => l.hidden), true, 'nothing remembered yet');
    for (const q of ['nz', 'de', 'be', 'fr', 'it', 'es', 'de']) {
      await enter(page, q);
      await until(page, () => document.activeElement.id !== 'msq');
    }
    await page.fill('#msq', '');
    await page.focus('#msq');
    await until(page, () => !document.querySelector('#msug').hidden);
    assert.deepEqual(await texts(page, '#msug .gh'), ['Recent searches']);
    assert.deepEqual(await recent(page), ['Germany', 'Spain', 'Italy', 'France', 'Belgium'].map((n) => [n, 'Country', true]));

    await enter(page, 'ottawa');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '10 stations around Ottawa');
    await page.fill('#msq', '');
    await page.focus('#msq');
    await until(page, () => !document.querySelector('#msug').hidden);
    await page.click('#msug-0');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '10 stations around Ottawa');
    await page.click('.msearch .clr');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'msq', 'the clear button puts the focus back');
    await until(page, () => !document.querySelector('#msug').hidden);
    assert.deepEqual(await recent(page), [['Ottawa', 'Ontario, Canada', true], ...['Germany', 'Spain', 'Italy', 'France'].map((n) => [n, 'Country', true])]);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('late answers: stations around a place drop out after leaving the visit or a newer load', async () => {
  const w = createWorld();
  const first = gate();
  const lists = { 'near:50': { gate: first, list: AROUND_OTTAWA } };
  geoLists(w, lists);
  const env = await open({ world: w, hash: '#/map', initScript: mapProbe });
  const { page } = env;
  const arrived = (key) => until(page, (k) => localStorage.getItem('kavo.c:' + k) !== null, key);
  try {
    await settled(page);
    await enter(page, 'ottawa');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '' && !document.querySelector('#mapwrap .mapload').hidden);
    await page.evaluate(() => { location.hash = '#/settings'; });
    await until(page, () => !document.getElementById('mapwrap'));
    await page.evaluate(() => { location.hash = '#/map'; });
    await settled(page);
    first.open();
    await arrived('s:near:45.421:-75.690:50');
    assert.equal(await count(page), '11 stations on the map');
    assert.equal(await page.$('#mapwrap .mcard'), null);

    // Within one visit: the world overtakes a place still being looked up.
    const second = gate();
    lists['near:50'] = { gate: second, list: [at('b1', 50.85, 4.36)] };
    await enter(page, 'brussel');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '' && !document.querySelector('#mapwrap .mapload').hidden);
    await page.click('#mapwrap [data-m="world"]');
    await until(page, () => document.querySelector('#mapwrap .cnt').textContent === '378 stations on the map');
    second.open();
    await arrived('s:near:50.842:4.362:50');
    assert.equal(await count(page), '378 stations on the map');
    assert.deepEqual((await switchState(page)).map((b) => b[1]), ['false', 'true']);
    assert.equal(await page.$('#mapwrap .mcard'), null);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('hostile names: stations in the card and places in the list show as text', async () => {
  const w = createWorld();
  const bad = '<img src=x onerror="window.__pwned=1">Bad & "bold"';
  geoLists(w, { 'geo:NL': [at('evil', 52, 5, { name: bad, tags: '<b>rock</b>' })] });
  placesFor(w, 'evil', [{ lat: '1', lon: '2', name: bad, address: { state: '<i>state</i>', country: 'C', country_code: 'nl' } }]);
  const env = await open({ world: w, hash: '#/map', initScript: mapProbe });
  const { page } = env;
  try {
    await settled(page);
    await page.click('#map .mdot');
    await page.waitForSelector('#mapwrap .mcard');
    assert.deepEqual(await page.$eval('.mcard', (c) => [c.getAttribute('aria-label'), c.querySelector('.mitem b').textContent, c.querySelector('.mitem p:nth-of-type(2)').textContent]),
      [bad, bad, '<b>rock</b>']);
    assert.equal(await page.$eval('#map .mdot', (d) => d.title), bad);
    await search(page, 'evil');
    await listDone(page);
    assert.deepEqual(await texts(page, '#msug-0 b, #msug-0 small'), [bad, '<i>state</i>, C']);
    await search(page, '<img src=x onerror="window.__pwned=2">');
    await listDone(page);
    assert.deepEqual(await texts(page, '#msug .none'), ['Nothing found for “<img src=x onerror="window.__pwned=2">”']);
    assert.equal(await page.$$eval('#mapwrap img[src="x"]', (i) => i.length), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('place search: an answer that takes 8 seconds or fails counts as no places', async () => {
  const w = createWorld();
  const slow = w.fault(PLACES, { slowHead: 30000 });
  const time = Date.UTC(2026, 0, 15, 12);
  const env = await open({ world: w, hash: '#/map', initScript: mapProbe, clock: { time, paused: true } });
  const { page } = env;
  try {
    await page.waitForSelector('#msq');
    await search(page, 'ottawa');
    await page.clock.runFor(300);
    await until(page, () => document.querySelector('#msug .busy'));
    await page.clock.runFor(7990);
    assert.deepEqual(await texts(page, '#msug .busy'), ['Searching places…']);
    await page.clock.runFor(20);
    await until(page, () => document.querySelector('#msug .none'));
    assert.deepEqual(await texts(page, '#msug .none'), ['Nothing found for “ottawa”']);

    slow();
    w.fault(PLACES, { status: 503 });
    await search(page, 'ottawa city');
    await page.clock.runFor(300);
    await until(page, () => document.querySelector('#msug .none'));
    assert.deepEqual(await texts(page, '#msug .none'), ['Nothing found for “ottawa city”']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('tile addresses carry the key only when one is set', async () => {
  const w = createWorld();
  const env = await open({ world: w, hash: '#/settings', initScript: mapProbe });
  const { page } = env;
  const tiles = () => w.requested((url) => /\.basemaps\.cartocdn\.com$/.test(url.hostname)).map((r) => new URL(r.url));
  try {
    for (const [key, query] of [['', ''], ['abc_123 /&', '?key=abc_123%20%2F%26']]) {
      const before = tiles().length;
      await page.evaluate((k) => { KAVO.cartoKey = k; location.hash = '#/map'; }, key);
      await settled(page);
      const asked = tiles().slice(before);
      assert.ok(asked.length > 0, 'tiles were asked for');
      assert.deepEqual(asked.filter((u) => !/^\/dark_all\/\d+\/\d+\/\d+\.png$/.test(u.pathname) || u.search !== query || !/^[abcd]\./.test(u.hostname)).map(String), [], 'key ' + JSON.stringify(key));
      // Every tile in, so none of this round's requests arrives during the next one.
      await until(page, () => !document.querySelector('#mapwrap .leaflet-tile:not(.leaflet-tile-loaded)'));
      await page.evaluate(() => { location.hash = '#/settings'; });
      await until(page, () => !document.getElementById('mapwrap'));
    }
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
