#!/usr/bin/env node
// Rewrites the stepped keyframes in assets/css/player.css: the equaliser bars and the live
// dot, sampled from their easing curves on one 100 ms grid. In the software-drawn view each
// change of the picture costs milliseconds however small it is, so these animations change
// it together at most 10 times a second instead of at every display frame; at that rate the
// bars still read as the same bouncing motion. Every duration is a whole number of steps; a
// delay that is not (the last bar's -0.15 s) shifts that bar's keyframes onto the grid.
// Each step changes only what repaints (a bar's background height, the ring's background),
// never a transform, which would cost a layout of the page in the software-drawn view.
'use strict';
const fs = require('fs');
const path = require('path');

const CSS = path.join(__dirname, '..', 'assets', 'css', 'player.css');
const BEGIN = '/* Stepped keyframes, written by tools/stepped-keyframes.js. */';
const END = '/* End of stepped keyframes. */';
const STEP = 100;

// y of a CSS cubic-bezier(x1, y1, x2, y2) at x.
function bezier(x1, y1, x2, y2) {
  const at = (t, a, b) => 3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3;
  return (x) => {
    let lo = 0;
    let hi = 1;
    for (let i = 0; i < 50; i++) {
      const mid = (lo + hi) / 2;
      if (at(mid, x1, x2) < x) lo = mid;
      else hi = mid;
    }
    return at((lo + hi) / 2, y1, y2);
  };
}
const easeInOut = bezier(0.42, 0, 0.58, 1);
const easeOut = bezier(0, 0, 0.58, 1);

const num = (x) => String(Math.round(x * 1000) / 1000).replace(/^0\./, '.');
const pct = (x) => String(Math.round(x * 10000) / 100) + '%';

// Each bar: .25 -> 1 -> .25 of its height, ease-in-out both ways; bar n is the equaliser's
// background layer n, its height the registered property --eq<n>. The bar starts
// `delay` ms into its cycle, so its steps begin where (time - delay) is a whole step; each
// step holds the height the curve has at its beginning.
function bar(name, n, ms, delay) {
  const height = (t) => {
    const p = (((t % ms) + ms) % ms) / ms;
    return p < 0.5 ? 0.25 + 0.75 * easeInOut(p * 2) : 1 - 0.75 * easeInOut(p * 2 - 1);
  };
  const phase = ((delay % STEP) + STEP) % STEP;
  const at = (h) => `{ --eq${n}: ${pct(h)}; }`;
  const frames = [`0% ${at(height(phase ? phase - STEP : 0))}`];
  for (let t = phase || STEP; t < ms; t += STEP) frames.push(`${pct(t / ms)} ${at(height(t))}`);
  return `@keyframes ${name} { ${frames.join(' ')} }`;
}

// The live dot's ring: from the 7 px dot to three times its size while fading from #FF3B3088
// to nothing, ease-out, by 70 % of the cycle; drawn as a centred round background.
const RING = 7;
const RING_ALPHA = 0x88 / 255;
function liveDot(ms) {
  const steps = ms / STEP;
  const grow = 0.7 * ms;
  const frames = [];
  for (let k = 0; k < steps; k++) {
    const t = k * STEP;
    const e = t >= grow ? 1 : easeOut(t / grow);
    const size = `${num(RING * (1 + 2 * e))}px`;
    const colour = `rgba(255, 59, 48, ${num(RING_ALPHA * (1 - e))})`;
    frames.push(`${pct(k / steps)} { background-size: ${size} ${size}; ` +
      `background-image: radial-gradient(closest-side, ${colour} calc(100% - 1px), rgba(255, 59, 48, 0)); }`);
    if (t >= grow) break;
  }
  return `@keyframes livedot { ${frames.join(' ')} }`;
}

const block = [BEGIN, bar('eq-a', 1, 900, 0), bar('eq-b', 2, 700, 300), bar('eq-c', 3, 1100, 500), bar('eq-d', 4, 800, 150),
  liveDot(1800), END].join('\n');
const css = fs.readFileSync(CSS, 'utf8');
const from = css.indexOf(BEGIN);
const to = css.indexOf(END);
if (from < 0 || to < 0) throw new Error('player.css has no stepped keyframes block');
fs.writeFileSync(CSS, css.slice(0, from) + block + css.slice(to + END.length));
