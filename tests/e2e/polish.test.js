'use strict';
// What a keyboard and mouse user finds in the finished screens: focus that stays inside the
// modal layers and on the control just used, pressed toggles that look pressed, station facts
// that fit at the smallest window, headings in line with their blocks, a toast that leaves
// every control free, and a station page that holds still while playback starts and stops.

const test = require('node:test');
const assert = require('node:assert/strict');
const { entry, open, recordCopies, songFeed, until } = require('./views-kit');

const MAIN = entry('s1', { name: 'Radio Een', tags: 'jazz,news' });
const NEXT = entry('s2', { name: 'Radio Twee', tags: 'pop' });
const LISTS = { popular: [MAIN, NEXT], trending: [], similar: [NEXT] };

async function finish(env) {
  const errors = env.errors.splice(0);
  await env.close();
  assert.deepEqual(errors, [], 'no page errors');
}

// A station page with its station playing.
async function playing(opts = {}) {
  const env = await open({ lists: LISTS, extra: [MAIN], hash: '#/station/s1', ...opts });
  await until(env.page, () => document.querySelector('#view [data-detail-play="s1"]'));
  await env.page.click('#view [data-detail-play="s1"]');
  await until(env.page, () => T.player.state === 'playing', null, 30000);
  return env;
}

// Where focus is, as the selector-like path of the layer and the control.
function focused() {
  const el = document.activeElement;
  const layer = el && el.closest('#sheet, #full, #mini, #view');
  return { layer: layer ? layer.id : el ? el.tagName : null, act: el && el.getAttribute('data-act') };
}

// Presses Tab, then Shift+Tab, `times` times each; focus must never leave `layer`.
async function tabStaysIn(page, layer, times, what) {
  for (const key of ['Tab', 'Shift+Tab']) {
    const layers = new Set();
    for (let i = 0; i < times; i++) {
      await page.keyboard.press(key);
      layers.add((await page.evaluate(focused)).layer);
    }
    assert.deepEqual([...layers], [layer], key + ' stays in ' + what);
  }
}

test('sheets keep Tab inside and give focus back to the control that opened them', async () => {
  const env = await playing();
  const { page } = env;
  try {
    await page.focus('#mini [data-act="sleep"]');
    await page.keyboard.press('Enter');
    await until(page, () => document.querySelector('#sheet'));
    const stops = await page.$$eval('#sheet button', (b) => b.length);
    await tabStaysIn(page, 'sheet', stops * 2 + 3, 'the sheet');
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('#sheet'));
    assert.deepEqual(await page.evaluate(focused), { layer: 'mini', act: 'sleep' });

    // A choice redraws the mini player; focus finds the new sleep button.
    await page.keyboard.press('Enter');
    await until(page, () => document.querySelector('#sheet'));
    await page.focus('#sheet [data-m="30"]');
    await page.keyboard.press('Enter');
    await until(page, () => !document.querySelector('#sheet'));
    assert.deepEqual(await page.evaluate(focused), { layer: 'mini', act: 'sleep' });
    assert.equal(await page.getAttribute('#mini [data-act="sleep"]', 'aria-pressed'), 'true');
  } finally {
    await finish(env);
  }
});

test('the full player keeps focus on the control just used and keeps Tab inside', async () => {
  const env = await playing();
  const { page } = env;
  try {
    await page.focus('#mini button.open');
    await page.keyboard.press('Enter');
    await until(page, () => T.ui.isFullOpen() && document.activeElement.closest('#full'));
    await until(page, () => document.querySelector('#full #fsim .card'));

    await page.focus('#full .fmeta [data-act="fav"]');
    await page.keyboard.press('Enter');
    await until(page, () => document.querySelector('#full .fmeta [data-act="fav"][aria-pressed="true"]'));
    assert.deepEqual(await page.evaluate(focused), { layer: 'full', act: 'fav' });

    // Space on the focused play/pause button pauses and redraws; focus stays put.
    await page.focus('#full .ctl [data-act="toggle"]');
    await page.keyboard.press('Space');
    await until(page, () => T.player.state === 'paused');
    assert.deepEqual(await page.evaluate(focused), { layer: 'full', act: 'toggle' });

    const stops = await page.$$eval('#full a[href], #full button, #full input', (els) => els.length);
    await tabStaysIn(page, 'full', stops + 3, 'the full player');
  } finally {
    await finish(env);
  }
});

// The title of the played-titles row whose copy button has the focus.
function focusedTitle() {
  const el = document.activeElement;
  const li = el && el.getAttribute('data-act') === 'songcopy' ? el.closest('li') : null;
  return li ? li.querySelector('span').textContent : null;
}

test('a focused copy button in the played titles keeps its focus as titles arrive and the player redraws', async () => {
  const env = await playing({ initScript: [songFeed, recordCopies] });
  const { page } = env;
  const take = (t) => page.evaluate((title) => KAVO.songs.take(title), t);
  try {
    await page.click('#mini button.open');
    // Opening hands the focus to the play/pause button a moment later.
    await until(page, () => T.ui.isFullOpen() && document.activeElement.closest('#full'));
    for (const t of ['Song 1', 'Song 2', 'Song 3']) await take(t);
    await page.evaluate(() => [...document.querySelectorAll('#full .played li')]
      .find((li) => li.querySelector('span').textContent === 'Song 2').querySelector('button').focus());
    for (const t of ['Song 4', 'Song 5']) {
      await take(t);
      assert.equal(await page.evaluate(focusedTitle), 'Song 2', 'after ' + t);
    }
    // A change of state redraws the player whole.
    await page.evaluate(() => T.player.pause());
    await until(page, () => T.player.state === 'paused');
    assert.equal(await page.evaluate(focusedTitle), 'Song 2', 'after a redraw');
    await page.keyboard.press('Enter');
    await until(page, () => window.__copied.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__copied), ['Song 2']);
  } finally {
    await finish(env);
  }
});

// The colour each toggle's icon is drawn in, with its pressed state.
function toggleLooks(sels) {
  return sels.map((sel) => {
    const b = document.querySelector(sel);
    return { sel, pressed: b.getAttribute('aria-pressed'), color: getComputedStyle(b.querySelector('svg')).color };
  });
}

test('pressed toggles look pressed; icon-only mini player buttons carry their label as a tooltip', async () => {
  const env = await playing();
  const { page } = env;
  try {
    const sels = ['#mini [data-act="fav"]', '#mini [data-act="sleep"]', '#view [data-detail-fav="s1"]'];
    const before = await page.evaluate(toggleLooks, sels);
    await page.click('#mini [data-act="fav"]');
    await page.click('#mini [data-act="sleep"]');
    await page.click('#sheet [data-m="30"]');
    await until(page, () => !document.querySelector('#sheet'));
    const after = await page.evaluate(toggleLooks, sels);
    for (let i = 0; i < sels.length; i++) {
      assert.equal(before[i].pressed, 'false', sels[i]);
      assert.equal(after[i].pressed, 'true', sels[i]);
      assert.notEqual(after[i].color, before[i].color, sels[i] + ' changes colour when pressed');
    }

    await page.click('#mini button.open');
    await until(page, () => T.ui.isFullOpen());
    const fav = '#full .fmeta [data-act="fav"]';
    const onFull = await page.evaluate(toggleLooks, [fav]);
    await page.click(fav);
    const offFull = await page.evaluate(toggleLooks, [fav]);
    assert.deepEqual([onFull[0].pressed, offFull[0].pressed], ['true', 'false']);
    assert.notEqual(onFull[0].color, offFull[0].color);
    await page.click('#full [data-act="closefull"]');
    await until(page, () => !T.ui.isFullOpen());

    const tips = await page.$$eval('#mini .dsk button', (bs) => bs.map((b) => [b.getAttribute('aria-label'), b.title]));
    assert.ok(tips.length >= 6);
    for (const [label, tip] of tips) assert.equal(tip, label);
  } finally {
    await finish(env);
  }
});

// Every fact label and value, and every action label, of the station page: whether its text
// is cut (wider than its box) or lies outside the box it belongs to.
function misfits() {
  const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
  const out = [];
  const check = (el, box) => {
    if (el.scrollWidth > el.clientWidth || !inside(el.getBoundingClientRect(), box.getBoundingClientRect())) out.push(el.textContent);
  };
  document.querySelectorAll('#view .fact').forEach((f) => f.querySelectorAll('dt, dd').forEach((el) => check(el, f)));
  document.querySelectorAll('#view .dact > *').forEach((b) => {
    check(b, document.querySelector('#view .dtx'));
    b.querySelectorAll('span').forEach((s) => check(s, b));
  });
  return out;
}

test('no fact, label or button text is cut off or spills out, from the smallest window up', async (t) => {
  const LONG = entry('s9', { name: 'Radio Lang', codec: 'AAC+', bitrate: 320, language: 'portuguese', votes: 1234567, clickcount: 9876543, hls: 1 });
  for (const lang of ['nl', 'en']) {
    for (const viewport of [{ width: 900, height: 600 }, { width: 1100, height: 700 }, { width: 1280, height: 820 }, { width: 1920, height: 1080 }]) {
      await t.test(lang + ' ' + viewport.width + 'x' + viewport.height, async () => {
        const env = await open({ extra: [LONG], hash: '#/station/s9', viewport, local: { 'kavo.country': '{"cc":"NL","name":"Nederland"}', 'kavo.lang': lang } });
        try {
          await until(env.page, () => document.querySelectorAll('#view .fact').length === 6);
          assert.deepEqual(await env.page.evaluate(misfits), []);
        } finally {
          await finish(env);
        }
      });
    }
  }
});

// Where the blocks under the actions and the buttons beside the play button lie on the page.
function stationLayout() {
  const at = (el) => {
    const r = el.getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top + scrollY)];
  };
  return {
    below: [...document.querySelectorAll('#view .dchips, #view .facts, #view [data-slot="sim"]')].map(at),
    beside: [...document.querySelectorAll('#view .dact > :not(.playbig)')].map(at)
  };
}

test('the station page holds still while playback starts and stops', async (t) => {
  for (const lang of ['nl', 'en']) {
    await t.test(lang, async () => {
      const env = await open({ lists: LISTS, extra: [MAIN], hash: '#/station/s1', local: { 'kavo.country': '{"cc":"NL","name":"Nederland"}', 'kavo.lang': lang } });
      const { page } = env;
      try {
        await until(page, () => document.querySelector('#view [data-slot="sim"] .sec'));
        // The screen's entrance motion must have ended, or the first reading catches it mid-way.
        await page.evaluate(() => Promise.all(document.getAnimations()
          .filter((a) => a.effect.getComputedTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {}))));
        const still = await page.evaluate(stationLayout);
        assert.equal(still.below.length, 3);
        await page.click('#view [data-detail-play="s1"]');
        await until(page, () => document.querySelector('#view .npcard'), null, 30000);
        assert.deepEqual(await page.evaluate(stationLayout), still, 'playing');
        await page.click('#view [data-detail-play="s1"]');
        await until(page, () => T.player.state === 'paused' && !document.querySelector('#view .npcard'));
        assert.deepEqual(await page.evaluate(stationLayout), still, 'paused');
      } finally {
        await finish(env);
      }
    });
  }
});

// The controls under the shown toast, among those a user can see in the given layers.
function coveredByToast(layers) {
  const t = document.getElementById('toast').getBoundingClientRect();
  return layers.flatMap((sel) => [...document.querySelectorAll(sel + ' :is(a[href], button, input)')]).filter((el) => {
    const r = el.getBoundingClientRect();
    const seen = r.width > 0 && r.bottom > 0 && r.top < innerHeight && getComputedStyle(el).visibility !== 'hidden';
    return seen && r.left < t.right && r.right > t.left && r.top < t.bottom && r.bottom > t.top;
  }).map((el) => el.getAttribute('aria-label') || el.textContent.trim());
}

// Shown, and done rising into place.
const toastShown = (page) => until(page, () => {
  const t = document.getElementById('toast');
  return t.classList.contains('show') && t.getAnimations().length === 0;
});

test('the toast covers no control of the players or the side bar', async (t) => {
  for (const viewport of [{ width: 900, height: 600 }, { width: 1280, height: 820 }, { width: 1920, height: 1080 }]) {
    await t.test(viewport.width + 'x' + viewport.height, async () => {
      const env = await playing({ viewport });
      const { page } = env;
      try {
        await page.click('#mini [data-act="fav"]');
        await toastShown(page);
        assert.deepEqual(await page.evaluate(coveredByToast, ['#mini', 'aside.side']), []);
        await page.click('#mini button.open');
        await until(page, () => T.ui.isFullOpen() && document.getElementById('full').getAnimations().length === 0);
        await page.click('#full .fmeta [data-act="fav"]');
        await until(page, () => window.__toasts.length === 2);
        await toastShown(page);
        assert.deepEqual(await page.evaluate(coveredByToast, ['#full']), []);
      } finally {
        await finish(env);
      }
    });
  }
});

// The left edge of every block of the view, from its headings down, as one list per edge.
function leftEdges() {
  const edges = {};
  for (const el of document.querySelectorAll('#view > *, #view > * > .sec, #view .sech h2')) {
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height) continue;
    const x = Math.round(r.left);
    (edges[x] = edges[x] || []).push(el.tagName.toLowerCase() + (el.className ? '.' + String(el.className).split(' ')[0] : ''));
  }
  return edges;
}

test('headings line up with the blocks under them at every width', async (t) => {
  const views = [['#/discover', () => document.querySelector('#view .greet') && document.querySelector('#view [data-slot="pop"] .card')]]
    .concat(['#/list/popular', '#/station/s1', '#/podcasts'].map((hash) => [hash, () => document.querySelector('#view h1') && !document.querySelector('#view .sk')]));
  // Each screen is drawn once and then seen at every width, as a user resizing the window sees it.
  for (const [hash, ready] of views) {
    await t.test(hash, async () => {
      const env = await open({ lists: LISTS, extra: [MAIN], hash, viewport: { width: 900, height: 1000 } });
      try {
        await until(env.page, ready);
        for (const width of [900, 1920, 2560]) {
          await env.page.setViewportSize({ width, height: 1000 });
          const edges = await env.page.evaluate(leftEdges);
          assert.equal(Object.keys(edges).length, 1, width + ': ' + JSON.stringify(edges));
        }
      } finally {
        await finish(env);
      }
    });
  }
});

// The focused element's ring, and whether an ancestor that clips its content cuts it.
function ringClipped() {
  const el = document.activeElement;
  const cs = getComputedStyle(el);
  const width = parseFloat(cs.outlineWidth) || 0;
  if (cs.outlineStyle === 'none' || !width) return { el: el.outerHTML.slice(0, 80), ring: false };
  const grow = width + (parseFloat(cs.outlineOffset) || 0);
  const r = el.getBoundingClientRect();
  const ring = { left: r.left - grow, right: r.right + grow, top: r.top - grow, bottom: r.bottom + grow };
  for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
    const s = getComputedStyle(a);
    const clipsX = s.overflowX !== 'visible';
    const clipsY = s.overflowY !== 'visible';
    if (!clipsX && !clipsY) continue;
    const b = a.getBoundingClientRect();
    const cut = (clipsX && (ring.left < b.left - 0.5 || ring.right > b.right + 0.5)) || (clipsY && (ring.top < b.top - 0.5 || ring.bottom > b.bottom + 0.5));
    if (cut) return { el: el.outerHTML.slice(0, 80), ring: true, cutBy: a.className };
  }
  return { el: el.outerHTML.slice(0, 80), ring: true };
}

test('focus rings show whole: the country picker rows, and the cards of a row', async (t) => {
  await t.test('picker', async () => {
    const env = await open({ hash: '#/country' });
    const { page } = env;
    try {
      await until(page, () => document.querySelector('#view .crow'));
      const seen = [];
      for (let i = 0; i < 12; i++) {
        await page.keyboard.press('Tab');
        seen.push(await page.evaluate(ringClipped));
      }
      assert.ok(seen.filter((r) => /class="crow"/.test(r.el)).length >= 8, 'Tab reaches the rows');
      assert.deepEqual(seen.filter((r) => !r.ring || r.cutBy !== undefined), []);
    } finally {
      await finish(env);
    }
  });
  await t.test('row cards', async () => {
    const env = await open({ lists: LISTS });
    const { page } = env;
    try {
      await until(page, () => document.querySelector('#view [data-slot="pop"] .card'));
      const seen = [];
      for (const sel of ['.pbtn', '.meta']) {
        await page.focus('#view [data-slot="pop"] .card[data-sid="s1"] ' + sel);
        // Keyboard focus, as Tab gives it: a ring only shows for focus-visible.
        await page.keyboard.press('Shift+Tab');
        await page.keyboard.press('Tab');
        seen.push(await page.evaluate(ringClipped));
      }
      assert.deepEqual(seen.filter((r) => !r.ring || r.cutBy !== undefined), []);
    } finally {
      await finish(env);
    }
  });
});
