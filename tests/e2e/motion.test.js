'use strict';
// Motion while a station plays: the equalisers, the live dot and the carousel move while
// someone can see them, hold still in a hidden window and under the open full player (which
// hides the page it covers once risen), and move again afterwards. The equalisers and the
// live dots step together on one 100 ms grid.

const test = require('node:test');
const assert = require('node:assert/strict');
const { entry, open, until } = require('./views-kit');

const T0 = Date.UTC(2026, 0, 15, 9);
const STEP = 100;
const POP = ['Alpha FM', 'Beta Radio', 'Gamma', 'Delta', 'Epsilon', 'Zeta'].map((name, i) => entry('p' + i, { name, tags: 'pop,hits', clickcount: 900 - i }));

// Runs in the page: the running state of the CSS animations (transitions left out) of the
// equalisers and the live dots, by where they are.
function motion() {
  const where = (a) => (a.effect.target.closest('#full') ? 'full' : a.effect.target.closest('#mini') ? 'mini' : 'view');
  const out = {};
  for (const a of document.getAnimations()) {
    if (!/^(eq-|livedot)/.test(a.animationName || '')) continue;
    const key = where(a) + ':' + (a.animationName.startsWith('eq-') ? 'eq' : a.animationName);
    out[key] = (out[key] || new Set()).add(a.playState);
  }
  return Object.fromEntries(Object.entries(out).map(([k, v]) => [k, [...v].sort().join()]));
}

// Runs in the page: how many different step grids the running equalisers and live dots
// follow; one grid means they all change the picture at the same moments.
function grids(step) {
  const starts = document.getAnimations().filter((a) => /^(eq-|livedot)/.test(a.animationName || '') && a.playState === 'running')
    .map((a) => a.startTime % step);
  return new Set(starts).size;
}

// Runs in the page: the bar heights of every drawn equaliser, in document order.
function heights() {
  return [...document.querySelectorAll('.eq')].filter((eq) => eq.offsetParent)
    .map((eq) => [1, 2, 3, 4].map((n) => getComputedStyle(eq).getPropertyValue('--eq' + n)).join()).join(' ');
}

// Pretends the window was hidden or shown, as the web view reports a minimised window.
async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

const slide = (page) => page.evaluate(() => document.querySelector('#view .hero').getAttribute('data-idx') || '0');

test('motion runs while visible, holds in a hidden window and under the full player, and resumes', async () => {
  const env = await open({ lists: { popular: POP, trending: POP.slice(1) }, clock: { time: T0, paused: true } });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .hero') && !document.querySelector('#view .skcard'));
    await page.mouse.move(5, 5);
    await page.click('#view [data-slot="pop"] .card[data-sid="p0"] .pbtn');
    await until(page, () => T.player.state === 'playing', null, 30000);

    const running = { 'mini:eq': 'running', 'mini:livedot': 'running', 'view:eq': 'running' };
    assert.deepEqual(await page.evaluate(motion), running, 'the mini player, the card and the hero art move');
    assert.equal(await page.evaluate(grids, STEP), 1, 'on one step grid');
    await page.click('#mini [data-act="fav"]');
    assert.equal(await page.evaluate(grids, STEP), 1, 'a mini player drawn anew joins the grid of the cards');
    const before = await page.evaluate(heights);
    await until(page, ([read, h]) => read() !== h, [await page.evaluateHandle('(' + heights + ')'), before]);
    await page.clock.runFor(6500);
    assert.equal(await slide(page), '1', 'the carousel moves on');

    await setHidden(page, true);
    const held = Object.fromEntries(Object.keys(running).map((k) => [k, 'paused']));
    assert.deepEqual(await page.evaluate(motion), held, 'a hidden window holds the equalisers and the live dot');
    assert.deepEqual(await page.evaluate(() => document.getAnimations().filter((a) => a.animationName && a.playState !== 'paused')
      .map((a) => a.animationName)), [], 'and every other animation');
    await page.clock.runFor(13000);
    assert.equal(await slide(page), '1', 'the carousel waits while hidden');

    await setHidden(page, false);
    assert.deepEqual(await page.evaluate(motion), running, 'shown again, everything moves');
    assert.equal(await page.evaluate(grids, STEP), 1, 'shown again, on one step grid');
    await page.clock.runFor(6500);
    assert.equal(await slide(page), '2', 'the carousel moves on again');

    await page.click('#mini [data-act="openfull"]');
    await until(page, () => T.ui.isFullOpen());
    assert.deepEqual(await page.evaluate(motion), {
      'full:eq': 'running', 'full:livedot': 'running', 'mini:eq': 'paused', 'mini:livedot': 'paused', 'view:eq': 'paused'
    }, 'only the full player moves over the page it covers');
    assert.equal(await page.evaluate(grids, STEP), 1, 'the full player steps on the same grid');
    await until(page, () => getComputedStyle(document.getElementById('app')).visibility === 'hidden'
      && getComputedStyle(document.querySelector('#app .side')).visibility === 'hidden');
    await page.clock.runFor(13000);
    assert.equal(await slide(page), '2', 'the covered carousel waits');

    await page.evaluate(() => T.ui.closeFull());
    assert.deepEqual(await page.evaluate(() => ['#app', '#app .side', '#mini'].map((s) => getComputedStyle(document.querySelector(s)).visibility)),
      ['visible', 'visible', 'visible'], 'the page shows again the moment the player starts down');
    assert.deepEqual(await page.evaluate(motion), { ...running, 'full:eq': 'paused', 'full:livedot': 'paused' },
      'closed, the page moves again and the hidden player holds');
    assert.equal(await page.evaluate(grids, STEP), 1, 'closed, on one step grid');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('the equaliser bars and the live dot change at most every 100 ms, from the start of a step', async () => {
  const env = await open({ lists: { popular: POP }, clock: { time: T0 } });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .card'));
    await page.evaluate(() => T.player.play(T.api.known.p0, [T.api.known.p0]));
    await until(page, () => T.player.state === 'playing', null, 30000);
    const steps = await page.evaluate((step) => {
      // What each stepped animation changes: a bar's height, the ring's size and colour.
      const moves = { 'eq-a': ['--eq1'], 'eq-b': ['--eq2'], 'eq-c': ['--eq3'], 'eq-d': ['--eq4'], livedot: ['background-size', 'background-image'] };
      const mini = document.getAnimations().filter((x) => moves[x.animationName] && x.effect.target.closest('#mini'));
      mini.forEach((a) => a.pause());
      const samples = [];
      if (mini.length !== 5) samples.push(mini.length + ' stepped animations in the mini player');
      for (const a of mini) {
        const el = a.effect.target;
        const cycle = a.effect.getComputedTiming().duration;
        const at = (t) => {
          a.currentTime = t;
          const s = getComputedStyle(el, a.effect.pseudoElement);
          return moves[a.animationName].map((p) => s.getPropertyValue(p)).join(' ');
        };
        let changes = 0;
        for (let k = 0; k * step < cycle; k++) {
          if (at(k * step + 1) !== at(k * step + step - 1)) samples.push(a.animationName + ' moves within step ' + k);
          if (at(k * step + 1) !== at(k * step + step + 1)) changes++;
        }
        // Still a rise and fall, not a jump: the shortest bar cycle (0.7 s) holds only its top twice.
        if (changes < 6) samples.push(a.animationName + ' changes only ' + changes + ' times a cycle');
      }
      return samples;
    }, STEP);
    assert.deepEqual(steps, []);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
