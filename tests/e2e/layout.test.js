'use strict';
// How the screens fit the window, from the smallest window up and in both languages: the
// full player shows all of itself from its top, its glow has no edge, the mini player's
// parts never overlap, every page keeps one left edge, and a focused control is never hidden
// under the bars.

const test = require('node:test');
const assert = require('node:assert/strict');
const { entry, open, songFeed, until } = require('./views-kit');
const { episode } = require('../common/items');

const SIZES = [{ width: 900, height: 600 }, { width: 1280, height: 820 }, { width: 1920, height: 1080 }];
const LANGS = ['nl', 'en'];
const STATIONS = ['Radio Een', 'Radio Twee met een heel lange naam voor de zender', 'Radio Drie', 'Radio Vier', 'Radio Vijf']
  .map((name, i) => entry('s' + i, { name, tags: 'jazz,news,talk' }));
const LISTS = { popular: STATIONS, trending: STATIONS.slice(1), similar: STATIONS.slice(1) };
const EPISODE = episode('e1', {
  pid: '934552872', pname: 'Switched on Pop', dur: 4000,
  title: 'Why every song sounds the same now, and what fifty years of charts tell us about it'
});

const local = (lang) => ({ 'kavo.country': '{"cc":"NL","name":"Nederland"}', 'kavo.lang': lang });

async function finish(env) {
  const errors = env.errors.splice(0);
  await env.close();
  assert.deepEqual(errors, [], 'no page errors');
}

// Every size in both languages, each in a window of its own.
async function everyWindow(t, lists, fn, initScript) {
  for (const lang of LANGS) {
    for (const viewport of SIZES) {
      await t.test(lang + ' ' + viewport.width + 'x' + viewport.height, async () => {
        const env = await open({ lists, viewport, local: local(lang), initScript });
        try {
          await fn(env.page, viewport, lang);
        } finally {
          await finish(env);
        }
      });
    }
  }
}

async function play(page, item) {
  await page.evaluate((it) => T.player.play(typeof it === 'string' ? T.api.known[it] : it, T.api.known[it] ? Object.values(T.api.known) : null), item);
  await until(page, () => T.player.state === 'playing', null, 30000);
}

async function openFull(page) {
  await page.click('#mini button.open');
  await until(page, () => T.ui.isFullOpen());
  // The sheet has risen when its slide has ended.
  await page.evaluate(() => Promise.all(document.getAnimations().filter((a) => a.effect.getComputedTiming().iterations !== Infinity)
    .map((a) => a.finished.catch(() => {}))));
}

// The controls of the full player that lie outside the window, and where its header is.
function fullMisfits() {
  const out = [];
  document.querySelectorAll('#full .fmain button, #full .fmain a, #full .fmain input').forEach((el) => {
    const r = el.getBoundingClientRect();
    if (r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth) {
      out.push((el.getAttribute('data-act') || el.tagName) + ' ' + Math.round(r.top) + '..' + Math.round(r.bottom));
    }
  });
  return out;
}

test('the full player shows all its controls from its top, and opens at its top again', async (t) => {
  await everyWindow(t, LISTS, async (page) => {
    await until(page, () => T.api.known.s0);
    await play(page, 's0');
    await openFull(page);
    await until(page, () => document.querySelector('#full #fsim .card'));
    assert.deepEqual(await page.evaluate(fullMisfits), [], 'station layout');
    const art = await page.$eval('#full .fart', (el) => el.getBoundingClientRect());
    assert.ok(Math.abs(art.width - art.height) < 1 && art.width >= 96, 'the art stays square: ' + art.width + 'x' + art.height);

    // Scrolled down to the similar row, closed and opened again: the top shows.
    await page.$eval('#full .fin', (f) => { f.scrollTop = f.scrollHeight; });
    await page.keyboard.press('Escape');
    await until(page, () => !T.ui.isFullOpen());
    await openFull(page);
    assert.equal(await page.$eval('#full .fin', (f) => f.scrollTop), 0, 'a new opening starts at the top');

    // A similar station played from the row starts at the top too.
    await page.$eval('#full .fin', (f) => { f.scrollTop = f.scrollHeight; });
    await page.click('#full #fsim .card[data-sid="s2"] .pbtn');
    await until(page, () => T.player.current.id === 's2' && document.querySelector('#full .fmeta h2').textContent === 'Radio Drie');
    assert.equal(await page.$eval('#full .fin', (f) => f.scrollTop), 0, 'another station starts at the top');

    await play(page, EPISODE);
    assert.deepEqual(await page.evaluate(fullMisfits), [], 'episode layout');
  });
});

// Runs before the page's scripts: window.__fullBoxes() tells where every part of the full
// player lies, the played titles and the similar row included.
function boxesProbe() {
  window.__fullBoxes = () => {
    const out = {};
    document.querySelectorAll('#full .fart, #full .fmeta > *, #full .fmain [data-act], #full .fmain input, #full .played, #full #fsim .card')
      .forEach((el, i) => {
        const r = el.getBoundingClientRect();
        out[i + ' ' + (el.getAttribute('data-act') || el.tagName)] = [r.left, r.top, r.width, r.height].map(Math.round).join(',');
      });
    return out;
  };
}

test('titles arriving in the full player move nothing: the played titles scroll in a box of their own', async (t) => {
  await everyWindow(t, LISTS, async (page) => {
    await until(page, () => T.api.known.s0);
    await play(page, 's0');
    await openFull(page);
    await until(page, () => document.querySelector('#full #fsim .card'));
    const before = await page.evaluate(() => window.__fullBoxes());
    assert.ok(Object.keys(before).some((k) => / SECTION$/.test(k)), 'the played titles have their place from the start');
    for (let i = 1; i <= 12; i++) {
      const now = await page.evaluate((n) => {
        KAVO.songs.take('Artist ' + n + ' - A song with a title long enough to need the whole width, part ' + n);
        return window.__fullBoxes();
      }, i);
      assert.deepEqual(now, before, 'after title ' + i);
    }
    assert.equal(await page.$$eval('#full .played li', (li) => li.length), 12);
    assert.ok(await page.$eval('#full .played .titles', (b) => b.scrollHeight > b.clientHeight + 100), 'the list scrolls in its box');
    assert.deepEqual(await page.evaluate(() => { T.ui.renderFull(); return window.__fullBoxes(); }), before, 'after a whole redraw');
    assert.deepEqual(await page.evaluate(fullMisfits), [], 'every control in the window');
  }, [songFeed, boxesProbe]);
});

// Runs before the page's scripts: a canvas that ignores its blur filter, as some web views do.
function noCanvasFilter() {
  Object.defineProperty(CanvasRenderingContext2D.prototype, 'filter', { get: () => 'none', set: () => {}, configurable: true });
}

// Bakes a sharp black square into a white backdrop like the full player's; gives the largest
// change in darkness from one canvas pixel to the next, as a share of the glow's darkest point.
async function glowStep(page) {
  return page.evaluate(async () => {
    const box = document.createElement('div');
    box.style.cssText = 'position:fixed;left:0;top:0;width:800px;height:600px;display:grid;place-items:center;' +
      '--soft:70px;--from:#fff;--to:#fff;--under:#fff;--fade:1;--sat:1';
    const square = document.createElement('canvas');
    square.width = square.height = 100;
    square.getContext('2d').fillRect(0, 0, 100, 100);
    const img = new Image();
    img.style.cssText = 'width:50%;height:50%;object-fit:contain';
    img.src = square.toDataURL();
    await img.decode();
    box.appendChild(img);
    document.body.appendChild(box);
    T.ui.bake(box);
    const canvas = box.querySelector('canvas');
    const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const dark = (x, y) => 255 - data[(y * width + x) * 4];
    let peak = 0;
    let step = 0;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        peak = Math.max(peak, dark(x, y));
        if (x) step = Math.max(step, Math.abs(dark(x, y) - dark(x - 1, y)));
        if (y) step = Math.max(step, Math.abs(dark(x, y) - dark(x, y - 1)));
      }
    }
    box.remove();
    return step / peak;
  });
}

test('a backdrop glow fades out softly, also where the canvas ignores its blur filter', async () => {
  const env = await open({ initScript: noCanvasFilter });
  try {
    const step = await glowStep(env.page);
    assert.ok(step < 0.3, 'no hard edge: the largest step is ' + step.toFixed(2) + ' of the peak');
  } finally {
    await finish(env);
  }
});

// The visible parts of the mini player that overlap one another or leave the window, and the
// width of its seek range.
function miniOverlaps() {
  const parts = [...document.querySelectorAll('#mini .open .art, #mini .tx b, #mini .tx small, #mini .center > button, ' +
    '#mini .mtime > *, #mini .right > *')].filter((el) => el.getClientRects().length && getComputedStyle(el).visibility !== 'hidden');
  const box = (el) => el.getBoundingClientRect();
  const name = (el) => el.getAttribute('data-act') || el.tagName.toLowerCase() + (el.className ? '.' + el.className : '');
  const out = [];
  parts.forEach((a, i) => {
    const r = box(a);
    if (r.left < 0 || r.right > innerWidth) out.push(name(a) + ' leaves the window');
    parts.slice(i + 1).forEach((b) => {
      const q = box(b);
      const apart = r.right <= q.left + 0.5 || q.right <= r.left + 0.5 || r.bottom <= q.top + 0.5 || q.bottom <= r.top + 0.5;
      if (!apart && !a.contains(b) && !b.contains(a)) out.push(name(a) + ' overlaps ' + name(b));
    });
  });
  const seek = document.querySelector('#mini [data-act="seek"]');
  return { out, seek: seek ? Math.round(box(seek).width) : null };
}

test('nothing in the mini player overlaps, with a station or an episode, at any width', async (t) => {
  await everyWindow(t, LISTS, async (page) => {
    await until(page, () => T.api.known.s1);
    await play(page, 's1');
    assert.deepEqual((await page.evaluate(miniOverlaps)).out, [], 'station');
    await play(page, EPISODE);
    await page.evaluate(() => T.player.setRate(1.5));
    const { out, seek } = await page.evaluate(miniOverlaps);
    assert.deepEqual(out, [], 'episode');
    assert.ok(seek >= 120, 'the seek range keeps room: ' + seek + ' px');
  });
});

test('the mini player is opaque', async () => {
  const env = await open({ lists: LISTS });
  try {
    await until(env.page, () => T.api.known.s1);
    await play(env.page, 's1');
    assert.equal(await env.page.$eval('#mini', (m) => getComputedStyle(m).backgroundColor), 'rgb(17, 17, 20)');
  } finally {
    await finish(env);
  }
});

// The focused control and how much of it the bars over the page leave clear.
function focusClear() {
  const el = document.activeElement;
  const r = el.getBoundingClientRect();
  const floor = Math.min(innerHeight, ...[...document.querySelectorAll('#mini, .tabs')].map((b) => b.getBoundingClientRect())
    .filter((b) => b.height).map((b) => b.top));
  return { what: el.getAttribute('aria-label') || el.textContent.trim().slice(0, 30), top: r.top, bottom: r.bottom, floor };
}

test('every control Tab reaches on the page lies clear of the mini player', async (t) => {
  const many = Array.from({ length: 24 }, (_, i) => entry('m' + i, { name: 'Zender ' + i }));
  await everyWindow(t, { popular: many, trending: many.slice(4), similar: many }, async (page) => {
    await until(page, () => T.api.known.m1 && !document.querySelector('#view .skcard'));
    await play(page, 'm1');
    await page.evaluate(() => { document.querySelector('#view').focus(); });
    const hidden = [];
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      const f = await page.evaluate(focusClear);
      if (f.what && (await page.evaluate(() => !!document.activeElement.closest('#view'))) && (f.bottom > f.floor || f.top < 0)) hidden.push(f);
    }
    assert.deepEqual(hidden, []);
  });
});

// The left edges of the headings and blocks of the page, and the rows that run past the column.
function columnEdges() {
  const sel = '#view h1, #view .sform > *, #view .libtabs, #view .settings > .group, #view .settings > .lbl, #view .sech h2, #view .board, #view .hero';
  const edges = [...document.querySelectorAll(sel)].filter((el) => el.getClientRects().length)
    .map((el) => (el.tagName.toLowerCase() + '.' + el.className).replace(/\.$/, '') + ' ' + Math.round(el.getBoundingClientRect().left));
  const past = [...document.querySelectorAll('#view .scroller')].filter((row) => {
    const r = row.getBoundingClientRect();
    const head = row.parentElement.querySelector('.sech').getBoundingClientRect();
    return r.right < innerWidth - 0.5 && r.right > head.right + 6.5;
  }).length;
  return { edges, past };
}

test('every page keeps one left edge, and rows end at the column or the window', async (t) => {
  const many = Array.from({ length: 12 }, (_, i) => entry('c' + i, { name: 'Zender ' + i }));
  await everyWindow(t, { popular: many, trending: many }, async (page) => {
    await until(page, () => document.querySelector('#view .hero') && !document.querySelector('#view .skcard'));
    const all = [];
    for (const hash of ['#/discover', '#/browse', '#/search', '#/library', '#/settings']) {
      await page.evaluate((h) => { location.hash = h; }, hash);
      await until(page, (h) => (T.route.current() || {}).hash === h && document.querySelector('#view h1'), hash);
      const { edges, past } = await page.evaluate(columnEdges);
      all.push(...edges.map((e) => hash + ' ' + e));
      assert.equal(past, 0, hash + ': no row runs past the column');
    }
    const left = all[0].split(' ').pop();
    assert.deepEqual(all.filter((e) => e.split(' ').pop() !== left), [], 'all at ' + left);
  });
});

test('an episode card\'s progress bar follows the playing episode', async () => {
  const ep = episode('e7', { pid: '934552872', pname: 'Switched on Pop', title: 'Half way', dur: 180 });
  const env = await open({ lists: LISTS, local: { ...local('en'), 'kavo.pos': JSON.stringify({ e7: { t: 66, d: 180, done: false, u: 1, ep } }) } });
  const { page } = env;
  const bar = () => page.$eval('#view .epc[data-eid="e7"] .cbar i', (i) => parseFloat(i.style.width));
  try {
    await until(page, () => document.querySelector('#view .epc[data-eid="e7"] .cbar i'));
    assert.equal(Math.round(await bar()), 37);
    await play(page, ep);
    await page.evaluate(() => T.player.seek(97));
    await until(page, () => {
      const w = parseFloat(document.querySelector('#view .epc[data-eid="e7"] .cbar i').style.width);
      return w >= 53.5 && w < 58;
    });
  } finally {
    await finish(env);
  }
});
