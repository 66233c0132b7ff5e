'use strict';
// A night of listening, sped up: a station whose stream drops every few seconds of sound is
// reconnected again and again while the page's timers run hours ahead; and a night of
// network outages, each met with tries that end when the station is back. Memory, DOM nodes,
// event listeners and live timers measured after the first reconnections and again at the
// end must not have grown.

const test = require('node:test');
const assert = require('node:assert/strict');
const { entry, open, until } = require('./views-kit');
const { eventually } = require('./harness');

const NIGHT = 8 * 3600 * 1000;
const DROPS = 20;
// Seconds of sound before the stream drops.
const STREAM = 'https://media.kavo.test/live.mp3?end=2';
const STATION = entry('n1', { name: 'Night FM', url: STREAM, url_resolved: STREAM, tags: 'ambient,night' });

// Runs before the page's scripts (after the fake clock): keeps count of the timeouts and
// intervals that are set and neither fired nor cleared. The night passes in a window nobody
// looks at, as a radio's nights do: another window has the focus, so nothing on screen moves
// (the equalisers, stepping several times a second, would make hundreds of thousands of
// calls per night).
function countTimers() {
  document.hasFocus = () => false;
  const live = { timeout: new Set(), interval: new Set() };
  const { setTimeout: st, setInterval: si, clearTimeout: ct, clearInterval: ci } = window;
  window.setTimeout = function (fn, ms, ...args) {
    const id = st.call(window, function () {
      live.timeout.delete(id);
      return typeof fn === 'function' ? fn.apply(this, arguments) : undefined;
    }, ms, ...args);
    live.timeout.add(id);
    return id;
  };
  window.setInterval = function (...args) {
    const id = si.apply(window, args);
    live.interval.add(id);
    return id;
  };
  window.clearTimeout = function (id) { live.timeout.delete(id); return ct.call(window, id); };
  window.clearInterval = function (id) { live.interval.delete(id); return ci.call(window, id); };
  window.__timers = () => ({ timeouts: live.timeout.size, intervals: live.interval.size });
}

async function sample(page, cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
  return { heap: m.JSHeapUsedSize, nodes: m.Nodes, listeners: m.JSEventListeners, ...(await page.evaluate(() => window.__timers())) };
}

test('an accelerated night of a dropping stream: reconnections leak no memory, nodes, listeners or timers', { timeout: 180000 }, async (t) => {
  const env = await open({ extra: [STATION], hash: '#/station/n1', clock: { time: Date.UTC(2026, 0, 15, 22) }, initScript: countTimers });
  const { page, world } = env;
  const cdp = await env.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const connections = () => world.requested(STREAM).length;
  try {
    await until(page, () => document.querySelector('#view [data-detail-play="n1"]'));
    await page.click('#view [data-detail-play="n1"]');
    // The n-th connection plays: n - 1 drops have each been met with a reconnection.
    const playingOn = (n) => eventually(async () => connections() >= n && await page.evaluate(() => T.player.state) === 'playing',
      `connection ${n} to play`, 30000);
    let early;
    for (let n = 1; n <= DROPS + 1; n++) {
      await playingOn(n);
      // The night moves on while the stream plays, so each drop comes to a stream that has
      // settled and is met with a reconnection, never the error.
      await page.clock.runFor(NIGHT / DROPS);
      if (n === 4) early = await sample(page, cdp);
    }
    const late = await sample(page, cdp);
    t.diagnostic(JSON.stringify({ connections: connections(), early, late }));
    assert.ok(late.heap < early.heap * 1.1, `heap ${early.heap} → ${late.heap}`);
    assert.deepEqual(
      { nodes: late.nodes <= early.nodes, listeners: late.listeners <= early.listeners, timeouts: late.timeouts <= early.timeouts, intervals: late.intervals <= early.intervals },
      { nodes: true, listeners: true, timeouts: true, intervals: true },
      JSON.stringify({ early, late }));
    assert.equal(await page.evaluate(() => T.player.current && T.player.current.id), 'n1');
    assert.deepEqual(env.errors, []);
  } finally {
    await cdp.detach().catch(() => {});
    await env.close();
  }
});

test('a night of network outages: each is met with tries that end when the station is back, and nothing grows', { timeout: 240000 }, async (t) => {
  const OUTAGES = 6;
  const stream = 'https://media.kavo.test/live.mp3?end=2&outages';
  const station = entry('n2', { name: 'Outage FM', url: stream, url_resolved: stream, tags: 'news' });
  const env = await open({ extra: [station], hash: '#/station/n2', clock: { time: Date.UTC(2026, 0, 15, 22) }, initScript: countTimers });
  const { page, world } = env;
  const cdp = await env.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const state = () => page.evaluate(() => [T.player.state, T.player.reconnecting]);
  try {
    await until(page, () => document.querySelector('#view [data-detail-play="n2"]'));
    await page.click('#view [data-detail-play="n2"]');
    let early;
    for (let n = 1; n <= OUTAGES; n++) {
      await eventually(async () => (await state())[0] === 'playing', `playing before outage ${n}`, 30000);
      // The network goes: the stream ends and the reconnection is refused.
      const down = world.fault(stream, { down: true });
      await eventually(async () => (await state())[1], `reconnecting in outage ${n}`, 30000);
      for (let s = 0; s < 120; s += 15) await page.clock.runFor(15000);
      assert.deepEqual(await state(), ['loading', true]);
      down();
      // The next try is at most one wait away, but a try still out while the clock moved sets
      // its wait later: the clock goes on moving, a little at a time, until the station is back.
      const back = async () => (await state())[0] === 'playing' || (await page.clock.runFor(250), false);
      await eventually(back, `back after outage ${n}`, 60000);
      await page.clock.runFor(NIGHT / OUTAGES);
      if (n === 2) early = await sample(page, cdp);
    }
    const late = await sample(page, cdp);
    t.diagnostic(JSON.stringify({ early, late }));
    assert.ok(late.heap < early.heap * 1.1, `heap ${early.heap} → ${late.heap}`);
    assert.deepEqual(
      { nodes: late.nodes <= early.nodes, listeners: late.listeners <= early.listeners, timeouts: late.timeouts <= early.timeouts, intervals: late.intervals <= early.intervals },
      { nodes: true, listeners: true, timeouts: true, intervals: true },
      JSON.stringify({ early, late }));
    assert.deepEqual(await page.evaluate(() => window.__toasts), [], 'no error toast');
    assert.deepEqual(env.errors, []);
  } finally {
    await cdp.detach().catch(() => {});
    await env.close();
  }
});
