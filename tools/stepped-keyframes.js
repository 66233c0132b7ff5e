#!/usr/bin/env node
// Rewrites the stepped keyframes in assets/css/player.css: the equaliser bars and the live
// dot, sampled from their easing curves on one 50 ms grid. Every duration and delay of these
// animations is a whole number of steps, so together they change the picture at most 20 times
// a second instead of at every display frame.
'use strict';
const fs = require('fs');
const path = require('path');

const CSS = path.join(__dirname, '..', 'assets', 'css', 'player.css');
const BEGIN = '/* Stepped keyframes, written by tools/stepped-keyframes.js. */';
const END = '/* End of stepped keyframes. */';
const STEP = 50;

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

// Each bar: scale .25 -> 1 -> .25 of its height, ease-in-out both ways.
function bar(name, ms) {
  const steps = ms / STEP;
  const frames = [];
  for (let k = 0; k < steps; k++) {
    const p = k / steps;
    const y = p < 0.5 ? 0.25 + 0.75 * easeInOut(p * 2) : 1 - 0.75 * easeInOut(p * 2 - 1);
    frames.push(`${pct(p)} { transform: scaleY(${num(y)}); }`);
  }
  return `@keyframes ${name} { ${frames.join(' ')} }`;
}

// The live dot's ring: scale 1 -> 3 and opacity 1 -> 0, ease-out, by 70 % of the cycle.
function liveDot(ms) {
  const steps = ms / STEP;
  const grow = 0.7 * ms;
  const frames = [];
  for (let k = 0; k < steps; k++) {
    const t = k * STEP;
    const e = t >= grow ? 1 : easeOut(t / grow);
    frames.push(`${pct(k / steps)} { transform: scale(${num(1 + 2 * e)}); opacity: ${num(1 - e)}; }`);
    if (t >= grow) break;
  }
  return `@keyframes livedot { ${frames.join(' ')} }`;
}

const block = [BEGIN, bar('eq-a', 900), bar('eq-b', 700), bar('eq-c', 1100), bar('eq-d', 800), liveDot(1800), END].join('\n');
const css = fs.readFileSync(CSS, 'utf8');
const from = css.indexOf(BEGIN);
const to = css.indexOf(END);
if (from < 0 || to < 0) throw new Error('player.css has no stepped keyframes block');
fs.writeFileSync(CSS, css.slice(0, from) + block + css.slice(to + END.length));
