'use strict';
// Pictures of the main states at 1280 x 820 for a look by eye, kept as test artefacts
// under test-results/screenshots/. Taken on request only: KAVO_SCREENSHOTS=1.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { entry, stored, open, until } = require('./views-kit');
const { episode } = require('../common/items');

const OUT = path.join(__dirname, '..', '..', 'test-results', 'screenshots');
const T0 = Date.UTC(2026, 0, 15, 9);
const POP = ['NPO Radio 1', 'Qmusic', 'Radio 538', 'Sky Radio', '100% NL', 'Radio 10', 'NPO 3FM', 'Slam!'].map((name, i) =>
  entry('p' + i, { name, tags: ['news,talk', 'pop,hits', 'dance,pop', 'pop', 'pop,dutch', 'oldies,hits', 'rock,pop', 'dance'][i], clickcount: 900 - i }));
const LISTS = { popular: POP, trending: POP.slice(2, 7).reverse(), 'genre:pop': POP.slice(1, 6), 'genre:dance': POP.slice(2, 8) };
const EPISODE = episode('e1', { pid: '934552872', title: 'Why every song sounds the same now', pname: 'Switched on Pop', dur: 180, date: '2024-04-02T10:00:00Z' });

async function shot(page, name, clip) {
  fs.mkdirSync(OUT, { recursive: true });
  const file = path.join(OUT, name + '.png');
  await page.screenshot({ path: file, clip });
  assert.ok(fs.statSync(file).size > 1000, name);
}

// Runs before the page's scripts: notes on the paused clock when each element animation
// starts, so a picture can show every one of them at the same moment of the splash.
function animationStarts() {
  const animate = Element.prototype.animate;
  Element.prototype.animate = function (...args) {
    const a = animate.apply(this, args);
    a.startedAt = Date.now();
    window.splashStart = window.splashStart || a.startedAt;
    return a;
  };
}

// The box of the first element that matches, widened by a margin, to picture it alone.
async function around(page, selector, margin) {
  await page.locator(selector).first().evaluate((el) => el.scrollIntoView({ block: 'center' }));
  const box = await page.locator(selector).first().boundingBox();
  return { x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin };
}

// The timers follow the paused clock, the element animations real time: step the timers
// to the moment, then hold every animation at it. The class-driven ones start with their class.
async function splashAt(page, ms) {
  await page.clock.runFor(ms - await page.evaluate(() => Date.now() - window.splashStart));
  await page.evaluate((ms) => {
    const CLASS_START = { lockglow: 1450, shine: 2100 };
    for (const a of document.getAnimations()) {
      const at = a.startedAt !== undefined ? window.splashStart + ms - a.startedAt : ms - CLASS_START[a.animationName];
      if (!Number.isFinite(at)) continue;
      a.pause();
      a.currentTime = at;
    }
  }, ms);
}

// The screen at rest, with `sel` (if given) on it: every picture in sight has come or
// failed, each logo in sight is taken or given up for the initials, and no animation of a
// set length still runs (endless ones, like the playing marks, never rest).
const still = (page, sel) => until(page, (sel) => {
  const inSight = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
  };
  const pictures = [...document.images].filter(inSight);
  const moving = document.getAnimations().some((a) => a.playState === 'running' && a.effect.getComputedTiming().endTime !== Infinity);
  return (!sel || document.querySelector(sel)) && !moving && pictures.every((img) => img.complete) &&
    pictures.filter((img) => img.matches('.art img.logo')).every((img) => img.closest('.art').classList.contains('has-logo'));
}, sel || '');

const ON_REQUEST = { skip: process.env.KAVO_SCREENSHOTS !== '1' && 'screenshots are taken with KAVO_SCREENSHOTS=1' };

test('screenshots: splash, picker, Discover, mini player, full player for a station and an episode', ON_REQUEST, async () => {
  const first = await open({ local: {}, splash: true, lists: LISTS, clock: { time: T0, paused: true }, initScript: animationStarts });
  try {
    for (const [ms, name] of [[700, 'splash-sweep'], [1500, 'splash-lock'], [2500, 'splash']]) {
      await splashAt(first.page, ms);
      await shot(first.page, name);
    }
    await first.page.clock.runFor(1000);
    await until(first.page, () => document.querySelectorAll('.crow').length > 20);
    await first.page.clock.runFor(400);
    await shot(first.page, 'picker');
  } finally {
    await first.close();
  }
  const env = await open({ lists: LISTS, clock: { time: T0 } });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .hero') && !document.querySelector('#view .skcard'));
    await page.mouse.move(5, 5);
    await shot(page, 'discover');
    await page.click('#view [data-slot="pop"] .card[data-sid="p1"] .pbtn');
    await until(page, () => T.player.state === 'playing', null, 30000);
    await still(page, '#mini.on');
    await shot(page, 'mini-player');
    await shot(page, 'playing-card', await around(page, '#view [data-slot="pop"] .card[data-sid="p1"]', 12));
    // On a paused clock, to the next slide and the second of its fade's four steps, a step
    // of the moving parts (200 ms) after the first.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 50));
    const slide = () => page.$eval('#view .hero', (h) => h.getAttribute('data-idx') || '0');
    const from = await slide();
    for (let i = 0; i < 50 && await slide() === from; i++) await page.clock.runFor(150);
    await page.clock.runFor(200);
    await shot(page, 'carousel-mid-slide', await around(page, '#view .hero', 4));
    await page.clock.resume();
    await page.evaluate(() => scrollTo(0, 0));
    await page.click('#mini [data-act="openfull"]');
    await still(page, '#full.open [data-act="toggle"]:focus');
    await shot(page, 'full-player-station');
    await page.evaluate((ep) => T.player.play(ep), EPISODE);
    await until(page, () => T.player.state === 'playing', null, 30000);
    await still(page, '#full.open .ctl.ep');
    await shot(page, 'full-player-episode');
  } finally {
    await env.close();
  }
});

test('screenshots: a country\'s regions, and stations without a usable logo in rows, cards and the library', ON_REQUEST, async () => {
  const STATES = [
    { name: 'Brussels', stationcount: 33 }, { name: 'Vlaanderen', stationcount: 9 }, { name: 'Wallonia', stationcount: 7 },
    { name: 'West-Vlaanderen, Oostende', stationcount: 5 }, { name: 'Flanders', stationcount: 5 }, { name: 'wallonie', stationcount: 3 }
  ];
  const broken = (i) => 'http://logos.test/missing-' + i + '.png';
  const NOLOGO = POP.map((e, i) => ({ ...e, favicon: i % 2 ? broken(i) : '' }));
  const local = { 'kavo.country': JSON.stringify({ cc: 'BE', name: 'Belgium' }), 'kavo.lang': 'nl',
    'kavo.favorites': JSON.stringify(NOLOGO.slice(0, 4).map(stored)) };
  const env = await open({ local, hash: '#/browse/local', lists: { states: STATES, popular: NOLOGO, trending: NOLOGO.slice(2), 'search:radio': NOLOGO } });
  const { page, world } = env;
  world.route((url) => url.hostname === 'logos.test', () => ({ status: 404, headers: {}, body: '' }));
  try {
    await until(page, () => document.querySelector('#view .group'));
    await shot(page, 'regions');
    await page.evaluate(() => { location.hash = '#/library'; });
    await until(page, () => document.querySelector('#view .card, #view .li'));
    await still(page);
    await shot(page, 'library-no-logo');
    await page.evaluate(() => { location.hash = '#/discover'; });
    await until(page, () => document.querySelector('#view .hero') && !document.querySelector('#view .skcard'));
    await still(page);
    await shot(page, 'discover-no-logo');
    await page.click('#view .card .pbtn');
    await until(page, () => T.player.state === 'playing', null, 30000);
    await page.click('#mini [data-act="openfull"]');
    await still(page, '#full.open [data-act="toggle"]:focus');
    await shot(page, 'full-player-no-logo');
  } finally {
    await env.close();
  }
});
