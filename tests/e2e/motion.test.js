'use strict';
// Motion while a station plays: the equalisers, the live dot and the carousel move while
// someone can see them, hold still in a hidden or unfocused window and under the open full
// player (which hides the page it covers once risen), and move again afterwards. The
// equalisers and the live dots step together, every 200 ms, driven by the page clock.

const test = require('node:test');
const assert = require('node:assert/strict');
const { entry, open, until, setFocused } = require('./views-kit');

const T0 = Date.UTC(2026, 0, 15, 9);
const STEP = 200;
const POP = ['Alpha FM', 'Beta Radio', 'Gamma', 'Delta', 'Epsilon', 'Zeta'].map((name, i) => entry('p' + i, { name, tags: 'pop,hits', clickcount: 900 - i }));

// Runs in the page: what the stepped parts drawn now show (the bar heights of each
// equaliser, the ring of each live pill), by where they are.
function looks() {
  const where = (el) => (el.closest('#full') ? 'full' : el.closest('#mini') ? 'mini' : 'view');
  const out = {};
  for (const el of document.querySelectorAll('.eq, .livepill')) {
    if (!el.offsetWidth) continue;
    const cs = getComputedStyle(el);
    const names = el.classList.contains('eq') ? ['--eq1', '--eq2', '--eq3', '--eq4'] : ['--ring', '--ring-a'];
    (out[where(el)] = out[where(el)] || []).push(names.map((n) => cs.getPropertyValue(n).trim()).join());
  }
  return out;
}

// The places whose stepped parts change over a few steps of the page clock.
async function moving(page) {
  const before = await page.evaluate(looks);
  await page.clock.runFor(3 * STEP);
  const after = await page.evaluate(looks);
  return Object.keys(after).filter((k) => String(after[k]) !== String(before[k])).sort();
}

// Runs in the page: the different bar heights shown at once; one means every drawn equaliser
// takes the same step at the same moment.
function barLooks() {
  return new Set([...document.querySelectorAll('.eq')].filter((eq) => eq.offsetWidth)
    .map((eq) => [1, 2, 3, 4].map((n) => getComputedStyle(eq).getPropertyValue('--eq' + n)).join())).size;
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

test('motion runs while visible and focused, holds in a hidden or unfocused window and under the full player, and resumes', async () => {
  const env = await open({ lists: { popular: POP, trending: POP.slice(1) }, clock: { time: T0, paused: true } });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .hero') && !document.querySelector('#view .skcard'));
    await page.mouse.move(5, 5);
    await page.click('#view [data-slot="pop"] .card[data-sid="p0"] .pbtn');
    await until(page, () => T.player.state === 'playing', null, 30000);

    assert.deepEqual(await moving(page), ['mini', 'view'], 'the mini player, the card and the hero art move');
    assert.equal(await page.evaluate(barLooks), 1, 'every equaliser on the same step');
    await page.click('#mini [data-act="fav"]');
    await page.clock.runFor(STEP);
    assert.equal(await page.evaluate(barLooks), 1, 'a mini player drawn anew joins the step of the cards');
    await page.clock.runFor(6500);
    assert.equal(await slide(page), '1', 'the carousel moves on');

    await setHidden(page, true);
    assert.deepEqual(await moving(page), [], 'a hidden window holds the equalisers and the live dot');
    assert.deepEqual(await page.evaluate(() => document.getAnimations().filter((a) => a.animationName && a.playState !== 'paused')
      .map((a) => a.animationName)), [], 'and every animation');
    await page.clock.runFor(13000);
    assert.equal(await slide(page), '1', 'the carousel waits while hidden');

    await setHidden(page, false);
    assert.deepEqual(await moving(page), ['mini', 'view'], 'shown again, everything moves');
    await page.clock.runFor(6500);
    assert.equal(await slide(page), '2', 'the carousel moves on again');

    await setFocused(page, false);
    assert.deepEqual(await moving(page), [], 'nothing moves while another window has the focus');
    assert.equal(await page.evaluate(() => [...document.querySelectorAll('.livepill')].every((el) => !el.style.getPropertyValue('--ring'))), true,
      'the live ring rests unseen');
    await setFocused(page, true);
    assert.deepEqual(await moving(page), ['mini', 'view'], 'focused again, everything moves');

    await page.click('#mini [data-act="openfull"]');
    await until(page, () => T.ui.isFullOpen());
    assert.deepEqual(await moving(page), ['full'], 'only the full player moves over the page it covers');
    await until(page, () => getComputedStyle(document.getElementById('app')).visibility === 'hidden'
      && getComputedStyle(document.querySelector('#app .side')).visibility === 'hidden');
    const at = await slide(page);
    await page.clock.runFor(13000);
    assert.equal(await slide(page), at, 'the covered carousel waits');

    await page.evaluate(() => T.ui.closeFull());
    assert.deepEqual(await page.evaluate(() => ['#app', '#app .side', '#mini'].map((s) => getComputedStyle(document.querySelector(s)).visibility)),
      ['visible', 'visible', 'visible'], 'the page shows again the moment the player starts down');
    assert.deepEqual(await moving(page), ['mini', 'view'], 'closed, the page moves again and the hidden player holds');
    await until(page, () => document.getElementById('full').hidden);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('full')).display), 'none', 'once down, the player leaves the page');
    await page.click('#mini [data-act="openfull"]');
    await until(page, () => T.ui.isFullOpen() && getComputedStyle(document.getElementById('full')).transform === 'none');
    assert.deepEqual(await moving(page), ['full'], 'opened again, it rises and moves');
    await page.evaluate(() => T.ui.closeFull());

    await page.evaluate(() => T.player.pause());
    await until(page, () => T.player.state !== 'playing');
    await page.clock.runFor(STEP);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.eq, .livepill')].filter((el) => el.getAttribute('style')).length), 0,
      'paused, every part is back at rest');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('the equaliser bars and the live ring change only at the start of a 200 ms step, rising and falling', async () => {
  const env = await open({ lists: { popular: POP }, clock: { time: T0, paused: true } });
  const { page } = env;
  try {
    // The podcast row may draw its cards before the station lists arrive.
    await until(page, () => document.querySelector('#view .card[data-sid="p0"]'));
    await page.evaluate(() => T.player.play(T.api.known.p0, [T.api.known.p0]));
    await until(page, () => T.player.state === 'playing', null, 30000);
    await page.clock.runFor(STEP - await page.evaluate((step) => performance.now() % step, STEP));
    const mini = async () => (await page.evaluate(looks)).mini.join(' ');
    const seen = [];
    for (let k = 0; k < 22; k++) {
      await page.clock.runFor(1);
      const early = await mini();
      await page.clock.runFor(STEP - 2);
      assert.equal(await mini(), early, 'no change within step ' + k);
      seen.push(early.split(' ').map((part) => part.split(',')));
      await page.clock.runFor(1);
    }
    // seen[k] = [bars of the equaliser, ring of the pill]
    const bar = (b) => seen.map((s) => s[0][b]);
    const changes = (values) => values.slice(1).filter((v, i) => v !== values[i]).length;
    for (let b = 0; b < 4; b++) assert.ok(changes(bar(b).slice(0, 12)) >= 8, 'bar ' + (b + 1) + ' rises and falls: ' + bar(b));
    const sizes = seen.map((s) => parseFloat(s[1][0]));
    const grow = sizes.findIndex((v, i) => i > 0 && v < sizes[i - 1]);
    assert.ok(grow >= 0 && sizes[grow] === 7 && sizes.slice(grow, grow + 1800 / STEP).every((v, i, a) => i === 0 || v >= a[i - 1]),
      'the ring grows from the dot: ' + sizes);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
