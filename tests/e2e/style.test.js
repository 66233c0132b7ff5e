'use strict';
// The style sheet as the browser applies it to the bare document (no module runs): motion
// moves only transform and opacity, and the stepped equaliser and live dot only what repaints,
// a hidden window pauses every animation, reduced motion
// shows end states at once, the equaliser and the live dot move only while something plays,
// the state classes of the layers do what they are for, the flag font draws flags only, and
// emoji and Chinese, Japanese and Korean names draw from the faces scripts/install adds.

const { test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./harness');
const { ORDER, appPath } = require('../common/modules');

let env;

before(async () => {
  env = await launch({ blockApp: ORDER.map(appPath), viewport: { width: 1280, height: 800 } });
});
after(() => env && env.close());
afterEach(() => assert.deepEqual(env.errors.splice(0), [], 'no page errors'));

// A fresh document with the test's own markup at the end of the body.
async function page(markup, motion = 'no-preference') {
  await env.page.emulateMedia({ reducedMotion: motion });
  await env.page.goto(env.url());
  await env.page.evaluate((html) => document.body.insertAdjacentHTML('beforeend', html), markup || '');
  return env.page;
}

const EQ = '<span class="eq" id="eq"></span>';
const PILL = '<span class="livepill" id="pill">Live</span>';
const SPIN = '<svg class="ic spin" id="spin" viewBox="0 0 24 24"></svg>';

// Runs in the page: the properties the style sheet animates and transitions, by rule.
function motionProperties() {
  const keyframes = {};
  const transitions = [];
  const walk = (rules) => {
    for (const rule of rules) {
      if (rule instanceof CSSKeyframesRule) {
        keyframes[rule.name] = [...new Set([...rule.cssRules].flatMap((k) => [...k.style]))];
      } else if (rule.cssRules) {
        walk(rule.cssRules);
      }
      const property = rule.style && rule.style.getPropertyValue('transition-property');
      if (property) transitions.push(...property.split(',').map((p) => rule.selectorText + ': ' + p.trim()));
    }
  };
  for (const sheet of document.styleSheets) walk(sheet.cssRules);
  return { keyframes, transitions };
}

test('every animation and transition moves only transform and opacity', async () => {
  const { keyframes, transitions } = await (await page()).evaluate(motionProperties);
  assert.ok(Object.keys(keyframes).length > 0, 'the sheet has animations');
  for (const [name, props] of Object.entries(keyframes)) {
    assert.deepEqual(props.filter((p) => p !== 'transform' && p !== 'opacity'), [], '@keyframes ' + name);
  }
  assert.ok(transitions.length > 0, 'the sheet has transitions');
  // Visibility only switches, at the end of the full player's slide.
  assert.deepEqual(transitions.filter((t) => !/: (transform|opacity|visibility)$/.test(t)), []);
});

test('the equaliser and the live dot have no animation of their own, and nothing moves in a hidden window', async () => {
  const p = await page(EQ + PILL + SPIN);
  const read = () => p.evaluate(() => {
    const of = (el, pseudo) => {
      const cs = getComputedStyle(el, pseudo || null);
      return [cs.animationName, cs.animationPlayState];
    };
    const heights = (eq) => [1, 2, 3, 4].map((n) => getComputedStyle(eq).getPropertyValue('--eq' + n)).join();
    const bar = document.getElementById('eq');
    return { bar: of(bar), at: heights(bar), dot: of(document.getElementById('pill'), '::after'), spin: of(document.getElementById('spin')) };
  });

  const still = { bar: ['none', 'running'], at: '30,30,30,30', dot: ['none', 'running'], spin: ['spin', 'running'] };
  assert.deepEqual(await read(), still, 'still bars at 0.3 of their height, a still dot, a turning spinner');
  await p.evaluate(() => document.documentElement.classList.add('is-live'));
  assert.deepEqual(await read(), still, 'playing changes nothing by itself: the script steps the bars and the ring');
  await p.evaluate(() => document.documentElement.classList.add('is-hidden'));
  assert.deepEqual((await read()).spin, ['spin', 'paused']);
});

test('reduced motion shows end states at once and holds the equaliser at 0.7', async () => {
  const p = await page(EQ + SPIN, 'reduce');
  await p.evaluate(() => document.documentElement.classList.add('is-live'));
  const got = await p.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    return {
      bar: [cs('#eq').animationName, [1, 2, 3, 4].map((n) => cs('#eq').getPropertyValue('--eq' + n)).join()],
      spin: [cs('#spin').animationDuration, cs('#spin').animationIterationCount],
      toast: cs('#toast').transitionDuration
    };
  });
  assert.deepEqual(got.bar, ['none', '70,70,70,70']);
  assert.deepEqual(got.spin, ['1e-06s', '1']);
  assert.equal(got.toast, '1e-06s');
});

test('state classes: toast, full player, map area, splash shine, lock-on and fade-out', async () => {
  const p = await page('<div id="mapwrap"></div>');
  // Each change is read once its transitions have run out.
  // The page's policy forbids eval, so the two functions come in as handles.
  const settled = async (change, read) => p.evaluate(async ([c, r]) => {
    c();
    await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {})));
    return r();
  }, [await p.evaluateHandle('(' + change + ')'), await p.evaluateHandle('(' + read + ')')]);

  const toast = () => {
    const cs = getComputedStyle(document.getElementById('toast'));
    return [cs.opacity, new DOMMatrix(cs.transform).m42];
  };
  assert.deepEqual(await settled(() => {}, toast), ['0', 20], 'hidden 20 px lower');
  assert.deepEqual(await settled(() => document.getElementById('toast').classList.add('show'), toast), ['1', 0]);

  const full = () => {
    const cs = getComputedStyle(document.getElementById('full'));
    return [cs.visibility, cs.transform];
  };
  assert.equal(await p.evaluate(() => getComputedStyle(document.getElementById('full')).display), 'none', 'a closed player that is down is left out');
  assert.deepEqual(await settled(() => { document.getElementById('full').hidden = false; }, full), ['hidden', 'matrix(1, 0, 0, 1, 0, 800)']);
  assert.deepEqual(await settled(() => document.getElementById('full').classList.add('open'), full), ['visible', 'none']);
  assert.deepEqual(await settled(() => document.getElementById('full').classList.remove('open'), full), ['hidden', 'matrix(1, 0, 0, 1, 0, 800)']);

  const mapBottom = () => getComputedStyle(document.getElementById('mapwrap')).bottom;
  assert.equal(await settled(() => document.body.classList.remove('solo'), mapBottom), '0px');
  assert.equal(await settled(() => document.body.classList.add('has-mini'), mapBottom), '84px', 'the map ends at the mini player');

  const splash = () => {
    const sp = document.getElementById('splash');
    return {
      shine: getComputedStyle(sp.querySelector('.word'), '::after').animationName,
      lock: getComputedStyle(sp.querySelector('.needle'), '::after').animationName,
      opacity: getComputedStyle(sp).opacity
    };
  };
  assert.deepEqual(await settled(() => { document.getElementById('splash').hidden = false; }, splash), { shine: 'none', lock: 'none', opacity: '1' });
  assert.deepEqual(await settled(() => document.getElementById('splash').classList.add('lock', 'shine'), splash), { shine: 'shine', lock: 'lockglow', opacity: '1' });
  assert.equal((await settled(() => document.getElementById('splash').classList.add('out'), splash)).opacity, '0');
});

test('the flag font draws flags only and loads from the table', async () => {
  const got = await (await page()).evaluate(async () => {
    const faces = [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Twemoji Country Flags');
    const forFlag = await document.fonts.load('16px "Twemoji Country Flags"', '\u{1F1F3}\u{1F1F1}');
    const forText = await document.fonts.load('16px "Twemoji Country Flags"', 'Kavo 88.1');
    return {
      faces: faces.map((f) => ({ display: f.display, range: f.unicodeRange.toUpperCase().split(',').map((r) => r.trim()) })),
      flag: forFlag.map((f) => f.status),
      text: forText.length
    };
  });
  assert.deepEqual(got.faces, [{
    display: 'swap',
    range: ['U+1F1E6-1F1FF', 'U+1F3F4', 'U+E0062-E0063', 'U+E0065', 'U+E0067', 'U+E006C', 'U+E006E', 'U+E0073-E0074', 'U+E0077', 'U+E007F']
  }]);
  assert.deepEqual(got.flag, ['loaded']);
  assert.equal(got.text, 0, 'letters and digits fall through to the text face');
});

// Draws each text of a pair in the body's face stack on a canvas: whether two different
// emoji, or Chinese, Japanese or Korean letters, leave ink that differs (a missing face
// leaves them blank, or the same empty box).
function drawsApart(pairs) {
  const family = getComputedStyle(document.body).fontFamily;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 48;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  const draw = (text) => {
    ctx.clearRect(0, 0, 48, 48);
    ctx.font = '32px ' + family;
    ctx.textBaseline = 'top';
    ctx.fillStyle = '#808080';
    ctx.fillText(text, 4, 4);
    return Array.from(ctx.getImageData(0, 0, 48, 48).data);
  };
  const inked = (d) => d.some((v, i) => i % 4 === 3 && v > 0);
  return pairs.map(([a, b]) => {
    const one = draw(a);
    const other = draw(b);
    return inked(one) && inked(other) && one.some((v, i) => v !== other[i]);
  });
}

test('emoji and Chinese, Japanese and Korean names draw as letters of their own, not as blanks', async () => {
  const pairs = [['\u{1F3B5}', '\u{1F4FB}'], ['东', '京'], ['ラ', 'ジ'], ['라', '디']];
  assert.deepEqual(await (await page()).evaluate(drawsApart, pairs), [true, true, true, true]);
});

// Draws an emoji in grey in the body's face stack: a colour face paints colours of its own,
// a black-and-white one only the grey given.
function drawsInColour(text) {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 48;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.font = '32px ' + getComputedStyle(document.body).fontFamily;
  ctx.textBaseline = 'top';
  ctx.fillStyle = '#808080';
  ctx.fillText(text, 4, 4);
  const d = ctx.getImageData(0, 0, 48, 48).data;
  return d.some((v, i) => i % 4 === 0 && d[i + 3] > 0 && (v !== d[i + 1] || v !== d[i + 2]));
}

test('emoji in names draw in colour, not from a black-and-white face', async () => {
  const p = await page();
  assert.deepEqual(await Promise.all(['\u{1F600}', '\u{1F3B5}', '\u{1F4FB}'].map((e) => p.evaluate(drawsInColour, e))), [true, true, true]);
});
