'use strict';
// The map search's pure parts: folding names, ranking countries, reading the place search
// service's answer and filtering places. The field itself is in tests/e2e/map-search.test.js.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { createWorld } = require('../world/world');
const { json, settle } = require('./api-kit');

const MODULES = ['brand', 'build-config', 'store', 'strings', 'api', 'audio', 'ui', 'upnext', 'views', 'map'];
const plain = (v) => JSON.parse(JSON.stringify(v));

async function start(world) {
  const env = await boot({ modules: MODULES, world: world || createWorld(), storage: { local: { 'kavo.lang': '"en"' }, session: {} }, lang: 'en' });
  env.T = env.window.T;
  return env;
}

const COUNTRIES = [
  { cc: 'NE', name: 'Niger', count: 3 },
  { cc: 'NG', name: 'Nigeria', count: 40 },
  { cc: 'NL', name: 'The Netherlands', count: 900 },
  { cc: 'NZ', name: 'New Zealand', count: 200 },
  { cc: 'NP', name: 'Nepal', count: 20 },
  { cc: 'NC', name: 'New Caledonia', count: 10 },
  { cc: 'DE', name: 'Germany', count: 2000 },
  { cc: 'DZ', name: 'Algeria', count: 30 },
  { cc: 'CI', name: "Côte d'Ivoire", count: 5 },
  { cc: 'GB', name: 'The United Kingdom Of Great Britain And Northern Ireland', count: 1500 },
  { cc: 'PL', name: 'Poland', count: 700 }
];

test('folding: lower case, no accents, every other run of characters one space', async () => {
  const env = await start();
  try {
    for (const [given, want] of [
      ['Ça Ñu Öl', 'ca nu ol'],
      ["  Côte d’Ivoire ", 'cote d ivoire'],
      ["cote d'ivoire", 'cote d ivoire'],
      ['Bosnia & Herzegovina', 'bosnia herzegovina'],
      ['Guinea-Bissau', 'guinea bissau'],
      ['---', ''],
      [null, ''],
      [0, '0']
    ]) assert.equal(env.T.fold(given), want, JSON.stringify(given));
  } finally {
    env.close();
  }
});

test('country matches: code, equal name, beginnings, word beginnings, inner parts, by station count, five at most', async () => {
  const env = await start();
  try {
    const match = env.T.views.map.matchCountries;
    const codes = (q) => Array.from(match(q, COUNTRIES), (c) => c.cc);
    for (const [q, want, why] of [
      ['nz', ['NZ'], 'a code in lower case'],
      ['NE', ['NE', 'NL', 'NZ', 'NP', 'NC'], 'the code first, then beginnings by station count, five at most'],
      ['niger', ['NE', 'NG'], 'an equal name before a beginning with more stations'],
      ['ne', ['NE', 'NL', 'NZ', 'NP', 'NC'], 'two letters: a code in any case'],
      ['an', ['GB'], 'two letters: a word beginning ("And"), nothing inside a word'],
      ['lan', ['GB', 'NL', 'PL', 'NZ'], 'three letters: inner parts too, by station count'],
      ['zealand', ['NZ'], 'a word beginning'],
      ["cote d’ivoire", ['CI'], 'typographic and plain apostrophes fold alike'],
      ['Deutschland', [], 'only the display, English and directory names count'],
      ['  ', [], 'an empty query matches nothing'],
      ['!!', [], 'a query of punctuation matches nothing']
    ]) assert.deepEqual(codes(q), want, why + ': ' + q);
    assert.deepEqual(plain(match('nz', COUNTRIES)), [{ k: 'c', cc: 'NZ', name: 'New Zealand', count: 200 }], 'country items carry the display name');
    assert.deepEqual(plain(match('nz', null)), [], 'no country list, no matches');
  } finally {
    env.close();
  }
});

test('place filter: one entry per text, no country twice, six at most', async () => {
  const env = await start();
  try {
    const filter = env.T.views.map.filterPlaces;
    const place = (name, sub, cc, extra) => ({ k: 'p', name, sub, cc, lat: 1, lon: 2, country: false, ...extra });
    const countries = [{ k: 'c', cc: 'NL', name: 'Netherlands', count: 900 }];
    const names = (list) => Array.from(filter(list, countries), (p) => p.name + '|' + p.sub);
    assert.deepEqual(names([
      place('Utrecht', 'Utrecht, Netherlands', 'NL'),
      place('Utrécht', 'Utrecht,  Netherlands', 'NL', { lat: 5 }),
      place('Utrecht', 'Netherlands', 'NL')
    ]), ['Utrecht|Utrecht, Netherlands', 'Utrecht|Netherlands'], 'the same text once, whatever its accents and spacing');
    assert.deepEqual(names([
      place('Nederland', 'Europe', 'NL', { country: true }),
      place('Netherlands', '', ''),
      place('Netherlands', 'Texas', 'US')
    ]), ['Netherlands|Texas'], 'a country place already offered, or a bare name equal to a country, goes');
    const many = Array.from({ length: 8 }, (_, i) => place('Place ' + i, 'Sub', 'DE'));
    assert.equal(filter(many, countries).length, 6, 'six at most');
  } finally {
    env.close();
  }
});

test('place search: the recorded answers read as places; bad elements drop; a failure rejects', async () => {
  const world = createWorld();
  const host = new URL(world.KAVO.services.places).hostname;
  const made = [
    { lat: ' ', lon: '4', name: 'Blank latitude' },
    { lat: '52', lon: 'east', name: 'Bad longitude' },
    { lat: 52, lon: 4, name: '  ', display_name: '  ' },
    { lat: '52.1', lon: 4.3, display_name: ' Den Haag , Zuid-Holland, Nederland', address: { province: 'Zuid-Holland', county: 'Haaglanden', country: 'Nederland', country_code: 'nl' } },
    { lat: 52, lon: 5, name: 'Utrecht', addresstype: 'state', type: 'city', address: { state: 'Utrecht', region: 'Midden', country: 'Nederland' } },
    { lat: 52, lon: 5, name: 'Nederland', type: 'country', address: { country: 'Nederland', country_code: 'nl' } },
    null,
    'text'
  ];
  world.route((url) => url.hostname === host && url.searchParams.get('q') === 'made up', () => json(made));
  world.route((url) => url.hostname === host && url.searchParams.get('q') === 'down', () => json('', 503));
  const env = await start(world);
  try {
    const places = (q) => settle(env, env.T.api.places(q)).then(plain);
    assert.deepEqual(await places('Ottawa'), [{ k: 'p', name: 'Ottawa', sub: 'Ontario, Canada', cc: 'CA', lat: 45.421106, lon: -75.690308, country: false }]);
    const asked = new URL(world.requests[world.requests.length - 1].url);
    assert.equal(asked.search, '?q=Ottawa&format=jsonv2&limit=6&addressdetails=1&accept-language=en');
    const brussels = await places('palais royal');
    assert.equal(brussels.length, 5);
    assert.deepEqual(brussels[0], { k: 'p', name: 'Palais Royal - Koninklijk Paleis', sub: 'Région de Bruxelles-Capitale - Brussels Hoofdstedelijk Gewest, België / Belgique / Belgien', cc: 'BE', lat: 50.8419916, lon: 4.3619888303182375, country: false });
    assert.deepEqual(await places('made up'), [
      { k: 'p', name: 'Den Haag', sub: 'Zuid-Holland, Nederland', cc: 'NL', lat: 52.1, lon: 4.3, country: false },
      { k: 'p', name: 'Utrecht', sub: 'Nederland', cc: '', lat: 52, lon: 5, country: false },
      { k: 'p', name: 'Nederland', sub: '', cc: 'NL', lat: 52, lon: 5, country: true }
    ], 'coordinates must be numbers; the name falls back on the address; the sub line never repeats the name');
    assert.deepEqual(await places('nothing here'), []);
    await assert.rejects(places('down'), /HTTP 503/);
  } finally {
    env.close();
  }
});
