'use strict';
// Station art in the browser: which logo wins among real pictures, the last resort and the
// monogram, the look judged from a logo's pixels, the small-logo size rule, the upgrade when
// an icon table arrives late, and hostile station values. The modules after strings are
// kept out but the kit (ui, whose equaliser the tiles carry), so the test page draws its
// tiles itself with T.art.

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./harness');
const { createWorld } = require('../world/world');
const { png } = require('../world/png');
const { modulesAfter, appPath } = require('../common/modules');
const { viaApp } = require('../common/pictures');

const KEPT_OUT = modulesAfter('strings').filter((name) => name !== 'ui').map(appPath);
const SITE = 'https://kavo.dovrale.nl/assets/data/icons/';
const GOOGLE = 'https://www.google.com/s2/favicons';
const DUCK = 'https://icons.duckduckgo.com/ip3/';
const MEDIA = 'https://media.kavo.test/';

function square(size) {
  return png(size, size, () => [200, 40, 40, 255]);
}

function picture(size) {
  return { status: 200, headers: { 'content-type': 'image/png', 'access-control-allow-origin': '*' }, body: square(size) };
}

function missing() {
  return { status: 404, headers: { 'content-type': 'text/plain' }, body: 'not found' };
}

// Records every probe image and marks it done once its own handlers have run.
function watchProbes() {
  const Native = window.Image;
  window.__probes = [];
  window.Image = function (w, h) {
    const img = new Native(w, h);
    const done = () => setTimeout(() => { img.__done = true; });
    img.addEventListener('load', done);
    img.addEventListener('error', done);
    window.__probes.push(img);
    return img;
  };
}

// Each test gets a fresh world and context, so the logo memory starts empty and the
// answers a test adds stay its own.
let world;
let env = null;

test.beforeEach(async () => {
  world = createWorld();
  env = await launch({ world, blockApp: KEPT_OUT, initScript: watchProbes });
});

test.afterEach(async () => {
  await env.close();
});

async function openPage() {
  await env.page.goto('about:blank');
  await env.page.goto(env.url('#/art'));
  await env.page.waitForFunction(() => window.T && window.T.art);
  return env;
}

// Draws the stations, each tile in a box of `px` CSS pixels, side by side.
function draw(page, stations, px) {
  return page.evaluate(([list, size]) => {
    const view = document.querySelector('#view');
    view.innerHTML = '<div id="board" style="display:flex;flex-wrap:wrap;gap:4px">' +
      list.map((s) => '<div class="box" style="width:' + size + 'px">' + window.T.art(s) + '</div>').join('') + '</div>';
  }, [stations, px]);
}

// Every tile has either accepted a logo or dropped its logo layer.
function settled(page) {
  return page.waitForFunction(() => [...document.querySelectorAll('#board .art')]
    .every((t) => t.classList.contains('has-logo') || !t.querySelector('.lt')));
}

function shown(page) {
  return page.evaluate(() => [...document.querySelectorAll('#board .art')].map((t) =>
    (t.classList.contains('has-logo') ? t.querySelector('img.logo').getAttribute('src') : null)));
}

test('the right logo, the right last resort, or the monogram', async () => {
  // Sizes each source answers with; null is an error. [id, google, favicon, apple, duck, winner]
  const cases = [
    ['good-google', 200, 32, 96, 48, 'google'],
    ['google-64-only', 64, null, null, null, null],
    ['google-64-then-small-favicon', 64, 32, null, null, 'favicon'],
    ['apple-96-beats-small', 64, 32, 96, null, 'apple'],
    ['larger-small-wins', null, 32, 64, null, 'apple'],
    ['earlier-small-wins-ties', null, 64, 64, null, 'favicon'],
    ['larger-small-first', null, 64, 32, null, 'favicon'],
    ['duck-48-last-resort', 64, null, null, 48, 'duck'],
    ['duck-48-beats-favicon-32', null, 32, null, 48, 'duck'],
    ['duck-32-refused', null, null, null, 32, null],
    ['under-8-refused', null, 4, null, null, null],
    ['all-fail', null, null, null, null, null]
  ];
  const byHost = {};
  for (const c of cases) byHost[c[0] + '.radio.test'] = c;
  const size = (n) => (n ? picture(n) : missing());
  world.route((url) => url.hostname.endsWith('.radio.test'), (req, url) => {
    const c = byHost[url.hostname];
    if (url.pathname === '/favicon.png') return size(c[2]);
    if (url.pathname === '/apple-touch-icon.png') return size(c[3]);
    return missing();
  });
  world.route(GOOGLE, (req, url) => size(byHost[url.searchParams.get('domain')][1]));
  world.route(DUCK, (req, url) => size(byHost[url.pathname.slice('/ip3/'.length).replace(/\.ico$/, '')][4]));
  const stations = cases.map(([id]) => ({ id, name: id, cc: '', homepage: 'https://' + id + '.radio.test/', favicon: 'https://' + id + '.radio.test/favicon.png' }));
  await openPage();
  await draw(env.page, stations, 90);
  await settled(env.page);
  const got = await shown(env.page);
  cases.forEach(([id, , , , , winner], i) => {
    const host = id + '.radio.test';
    const address = {
      google: GOOGLE + '?domain=' + host + '&sz=256',
      favicon: 'https://' + host + '/favicon.png',
      apple: 'https://' + host + '/apple-touch-icon.png',
      duck: DUCK + host + '.ico'
    }[winner];
    assert.equal(got[i], address ? viaApp(address) : null, id);
  });
  // Every picture came through the app origin; a chosen logo is reused directly, and the
  // page never asks again for an address it refused.
  const pageAsked = [];
  env.page.on('request', (r) => pageAsked.push(r.url()));
  await draw(env.page, stations, 90);
  await settled(env.page);
  assert.deepEqual(await shown(env.page), got);
  const again = pageAsked.filter((u) => u.startsWith(env.base + 'img?')).map((u) => new URL(u).searchParams.get('u'));
  assert.deepEqual(pageAsked.filter((u) => !u.startsWith(env.base)), [], 'the page asks no outside host for a picture');
  const refused = (u) => (u.startsWith(GOOGLE) && u.includes('google-64')) || u.includes('all-fail') || u.includes('under-8');
  assert.deepEqual(again.filter(refused), []);
  assert.equal(await env.page.evaluate(() => window.T.logoBest({ id: 'apple-96-beats-small', homepage: 'https://apple-96-beats-small.radio.test/' })),
    viaApp('https://apple-96-beats-small.radio.test/apple-touch-icon.png'));
  assert.deepEqual(env.errors, []);
});

test('the look from a logo\'s pixels, and the size of small logos', async () => {
  world.fault(MEDIA + 'logo-red-border.png?nocors', { noCors: true });
  // [id, logo, tile CSS px, background, small-logo size or null for a filling logo]
  const cases = [
    ['red-border', 'logo-red-border.png', 200, 'rgb(255, 0, 0)', 'min(62%, 256px)'],
    ['white-on-clear', 'logo-white-on-clear.png', 200, 'rgb(22, 22, 26)', 'min(62%, 256px)'],
    ['dark-on-clear', 'logo-dark-on-clear.png', 200, 'rgb(255, 255, 255)', 'min(62%, 256px)'],
    // Through the app origin every picture's pixels can be read, sent with CORS or not.
    ['no-cors', 'logo-red-border.png?nocors', 200, 'rgb(255, 0, 0)', 'min(62%, 256px)'],
    ['large', 'logo-200.png', 200, null, null],
    ['96-in-wide-tile', 'logo-96.png', 200, null, 'min(62%, 192px)'],
    ['96-in-narrow-tile', 'logo-96.png', 100, null, null]
  ];
  await openPage();
  await env.page.evaluate((list) => {
    const view = document.querySelector('#view');
    view.innerHTML = '<div id="board" style="display:flex;flex-wrap:wrap;gap:4px">' + list.map(([id, logo, px]) =>
      '<div class="box" style="width:' + px + 'px">' + window.T.art({ id, name: id, cc: '', favicon: 'https://media.kavo.test/' + logo }) + '</div>').join('') + '</div>';
  }, cases);
  await settled(env.page);
  const addresses = [...new Set(cases.map((c) => env.base + viaApp(MEDIA + c[1])))];
  await env.page.waitForFunction((list) => list.every((u) => window.__probes.some((p) => p.src === u && p.__done)), addresses);
  const got = await env.page.evaluate(() => [...document.querySelectorAll('#board .art')].map((t) => {
    const layer = t.querySelector('.lt');
    const img = layer.querySelector('img');
    return { has: t.classList.contains('has-logo'), bg: getComputedStyle(layer).backgroundColor, sm: layer.classList.contains('sm'), width: img.style.width, height: img.style.height };
  }));
  cases.forEach(([id, , , bg, size], i) => {
    assert.ok(got[i].has, id);
    if (bg) assert.equal(got[i].bg, bg, id);
    assert.equal(got[i].sm, !!size, id + ' small');
    assert.equal(got[i].width, size || '', id + ' width');
    assert.equal(got[i].height, size || '', id + ' height');
  });
  assert.deepEqual(env.errors, []);
});

test('an icon table that arrives after the list was drawn upgrades exactly the tiles of that country', async () => {
  let release;
  const gate = new Promise((resolve) => { release = resolve; });
  const unroute = world.route(SITE, async (req, url) => {
    const file = url.pathname.split('/').pop();
    const tables = {
      'NL.json': { u: { nl1: MEDIA + 'logo-200.png' }, n: { two: MEDIA + 'logo-96.png' } },
      'BE.json': {}
    };
    if (file === 'NL.json') await gate;
    return { status: tables[file] ? 200 : 404, headers: { 'content-type': 'application/json', 'access-control-allow-origin': '*' }, body: JSON.stringify(tables[file] || {}) };
  });
  const stations = [
    { id: 'nl1', name: 'One', cc: 'NL', favicon: MEDIA + 'logo-32.png' },
    { id: 'nl2', name: 'Radio Two', cc: 'NL', favicon: '' },
    { id: 'nl3', name: 'Three', cc: 'NL', favicon: MEDIA + 'logo-64.png' },
    { id: 'be1', name: 'One', cc: 'BE', favicon: '' },
    { id: 'be2', name: 'Radio Two', cc: 'BE', favicon: MEDIA + 'logo-64.png' }
  ];
  await openPage();
  await draw(env.page, stations, 90);
  await settled(env.page);
  await env.page.evaluate(() => document.querySelectorAll('#board .art').forEach((t) => { t.__old = true; }));
  const before = await shown(env.page);
  assert.deepEqual(before, [viaApp(MEDIA + 'logo-32.png'), null, viaApp(MEDIA + 'logo-64.png'), null, viaApp(MEDIA + 'logo-64.png')]);
  release();
  unroute();
  await env.page.waitForFunction(() => !document.querySelector('#board .art[data-st="nl1"]').__old);
  await settled(env.page);
  const after = await env.page.evaluate(() => [...document.querySelectorAll('#board .art')].map((t) => ({
    id: t.getAttribute('data-st'), redrawn: !t.__old, cls: t.getAttribute('class'),
    src: t.classList.contains('has-logo') ? t.querySelector('img.logo').getAttribute('src') : null
  })));
  assert.deepEqual(after, [
    { id: 'nl1', redrawn: true, cls: 'art has-logo', src: viaApp(MEDIA + 'logo-200.png') },
    { id: 'nl2', redrawn: true, cls: 'art has-logo', src: viaApp(MEDIA + 'logo-96.png') },
    { id: 'nl3', redrawn: false, cls: 'art has-logo', src: viaApp(MEDIA + 'logo-64.png') },
    { id: 'be1', redrawn: false, cls: 'art', src: null },
    { id: 'be2', redrawn: false, cls: 'art has-logo', src: viaApp(MEDIA + 'logo-64.png') }
  ]);
  assert.deepEqual(env.errors, []);
});

test('hostile station values render as text and run nothing', async () => {
  const evil = '"><script>window.__pwned=1</script><img src=x onerror="window.__pwned=2">';
  await openPage();
  const dialogs = [];
  env.page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
  await draw(env.page, [
    { id: 'x"><b>', name: '<img src=x onerror=window.__pwned=3>', cc: '', tags: [evil], homepage: evil, favicon: MEDIA + evil },
    { id: 'y', name: evil, cc: 'NL', homepage: 'javascript:alert(1)', favicon: 'javascript:window.__pwned=4' }
  ], 90);
  await env.page.evaluate((bad) => {
    document.querySelector('#board').insertAdjacentHTML('beforeend', window.T.podArt({ name: bad, art: 'https://media.kavo.test/x"onerror="window.__pwned=5' }, 'sm" onload="window.__pwned=6'));
  }, evil);
  await settled(env.page);
  const state = await env.page.evaluate(() => ({
    pwned: window.__pwned,
    scripts: document.querySelectorAll('#board script, #board b').length,
    handlers: document.querySelectorAll('#board [onerror], #board [onload], #board [onclick]').length,
    monos: [...document.querySelectorAll('#board .mono')].map((m) => m.textContent),
    ids: [...document.querySelectorAll('#board [data-st]')].map((t) => t.getAttribute('data-st'))
  }));
  assert.deepEqual(state, { pwned: undefined, scripts: 0, handlers: 0, monos: ['IS', 'SW', 'SW'], ids: ['x"><b>', 'y'] });
  assert.deepEqual(dialogs, []);
  assert.deepEqual(env.errors, []);
});
