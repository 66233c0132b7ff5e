'use strict';
// Stations without a usable logo, an empty address or one that does not load, show their
// initials tile in every place a station is drawn.

const test = require('node:test');
const assert = require('node:assert/strict');
const { NL, entry, stored, open, until, go } = require('./views-kit');
const { createWorld } = require('../world/world');

const BROKEN = 'https://logos.kavo.test/';
const NONE = entry('n1', { name: 'Radio Zonder', favicon: '', tags: 'pop' });
const FAILS = entry('f1', { name: 'Fout Logo FM', favicon: BROKEN + 'gone.png', tags: 'pop' });
const LISTS = { popular: [NONE, FAILS], trending: [FAILS, NONE], 'search:radio': [NONE, FAILS], similar: [FAILS] };

// Every tile of the two stations in the given place: its initials, whether they show, and
// whether a logo picture is still in it.
function tilesIn(selector) {
  return Array.from(document.querySelectorAll(selector + ' .art[data-st="n1"], ' + selector + ' .art[data-st="f1"]')).map((tile) => {
    const mono = tile.querySelector('.mono');
    return {
      id: tile.getAttribute('data-st'),
      initials: mono ? mono.textContent : '',
      shows: !!mono && getComputedStyle(mono).opacity === '1' && !tile.classList.contains('has-logo'),
      picture: !!tile.querySelector('.lt img')
    };
  });
}

// No tile of either station still waits for its logo.
function settled() {
  return !document.querySelector('.art[data-st="f1"] .lt img, .art[data-st="n1"] .lt img');
}

const WANT = { n1: 'RZ', f1: 'FL' };

test('initials in every place a station without a usable logo is drawn', async () => {
  const world = createWorld();
  world.route((url) => url.href.startsWith(BROKEN), () => ({ status: 404, headers: {}, body: '' }));
  const local = { 'kavo.country': NL, 'kavo.lang': 'nl', 'kavo.favorites': JSON.stringify([NONE, FAILS].map(stored)) };
  const env = await open({ world, local, lists: LISTS, extra: [NONE, FAILS] });
  const { page } = env;
  const check = async (place, selector) => {
    await until(page, settled);
    const tiles = await page.evaluate(tilesIn, selector);
    assert.ok(tiles.length > 0, place + ': drawn');
    for (const t of tiles) assert.deepEqual(t, { id: t.id, initials: WANT[t.id], shows: true, picture: false }, place);
  };
  try {
    // Each row: where, how to get there, and the place's own selector.
    for (const [place, reach, selector] of [
      ['carousel', () => until(page, () => document.querySelector('#view .hero .art')), '#view .hero'],
      ['cards', () => until(page, () => document.querySelector('#view .card .art')), '#view .card'],
      ['mini player', async () => {
        await page.click('#view .card[data-sid="f1"] .pbtn');
        await until(page, () => document.querySelector('#mini .art'));
      }, '#mini'],
      ['full player', async () => {
        await page.click('#mini [data-act="openfull"]');
        await until(page, () => document.querySelector('#full .fart .art'));
      }, '#full'],
      ['search results', async () => {
        await page.keyboard.press('Escape');
        await page.evaluate(() => { location.hash = '#/search?q=radio'; });
        await until(page, () => document.querySelector('#view .list .li .art'));
      }, '#view .list'],
      // The search results hold the station too: wait for the library's own screen.
      ['library', async () => {
        await go(page, '#/library');
        await until(page, () => document.querySelector('#view .art[data-st="n1"]'));
      }, '#view'],
      ['station page', async () => {
        await page.evaluate(() => { location.hash = '#/station/n1'; });
        await until(page, () => document.querySelector('#view .dart .art'));
      }, '#view .dart']
    ]) {
      await reach();
      await check(place, selector);
    }
    // The host fetched the missing logo for the page, once for all seven places.
    assert.equal(world.requested(BROKEN + 'gone.png').length, 1);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
