// Shared fixtures of the playback browser tests: test items on the fake media host, a
// document opened fresh from the served program, and probes of the page's media element,
// system media controls and toasts.
const { beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { launch, until } = require('./harness');
const { createWorld } = require('../world/world');
const items = require('../common/items');
const { modulesAfter, appPath } = require('../common/modules');

const MEDIA = new URL(items.MEDIA).host;
const { episode } = items;

// A station with its two addresses; the listing address is the stream's unless given.
const station = (id, stream, url, extra) => items.station(id, { stream, url: url === undefined ? stream : url, ...extra });

// The engine is tested on its own: the screens and the start sequence stay out, so that
// their timers and requests neither slow nor disturb the fake clock.
const blockApp = modulesAfter('audio').map(appPath);

// A live stream has no length and never ends; where liveness does not matter the tests
// use a station on the 3-minute file.
const live = (id) => station(id, `https://${MEDIA}/live.mp3`);
const quick = (id) => station(id, `https://${MEDIA}/episode.mp3?station=${id}`);

// Runs before the page's own scripts: keeps a handle on the player's media element (the
// first one created) and records what the page tells the system media controls.
function probes() {
  const create = Document.prototype.createElement;
  Document.prototype.createElement = function (name, opts) {
    const el = create.call(this, name, opts);
    if (!window.__media && String(name).toLowerCase() === 'audio') window.__media = el;
    return el;
  };
  window.__actions = {};
  window.__positions = [];
  const session = navigator.mediaSession;
  if (session) {
    const setHandler = session.setActionHandler.bind(session);
    session.setActionHandler = (action, fn) => {
      if (fn) window.__actions[action] = fn;
      else delete window.__actions[action];
      return setHandler(action, fn);
    };
    const setPosition = session.setPositionState.bind(session);
    session.setPositionState = (s) => { window.__positions.push(s || null); return setPosition(s); };
  }
}

// Makes the page deny native HLS so that HLS candidates go through the library.
function denyNativeHls() {
  const can = HTMLMediaElement.prototype.canPlayType;
  HTMLMediaElement.prototype.canPlayType = function (type) {
    return /mpegurl/i.test(type) ? '' : can.call(this, type);
  };
}

// Opens a new document with the given localStorage and collects toasts.
async function open(env, local) {
  const { page } = env;
  await page.goto(env.url());
  await page.evaluate((kv) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(kv || {})) localStorage.setItem(k, v);
  }, local);
  await page.reload();
  await page.waitForFunction(() => window.T && window.T.player);
  await page.evaluate(() => {
    window.__toasts = [];
    T.ui = T.ui || {};
    T.ui.toast = (msg) => window.__toasts.push(msg);
    window.__states = [];
    T.player.on((s) => window.__states.push(s));
  });
}

// The states the engine announced. On a loaded machine the element may starve for a
// moment while a station plays: it then waits and plays on, an honest loading and playing
// that the tests of other behaviour leave out.
async function statesOf(page) {
  const states = await player(page, () => __states);
  return states.join(' ').replace(/playing( loading playing)+/g, 'playing').split(' ');
}

// Stops the page's timers (the clock must be installed); media keeps playing in real
// time. The short jump covers the time the call takes.
async function freezeClock(page) {
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1000);
}

// A fresh world and context for every test of a file, with the probes, the clock and the
// engine alone; after each test the context closes and the test fails on any page error.
// The hooks also run around subtests, which share their test's context.
function freshEachTest() {
  const shared = { world: null, env: null };
  let depth = 0;
  beforeEach(async () => {
    if (depth++) return;
    shared.world = createWorld();
    shared.env = await launch({ world: shared.world, initScript: probes, clock: true, blockApp });
  });
  afterEach(async () => {
    if (--depth) return;
    const errors = shared.env.errors.splice(0);
    await shared.env.close();
    assert.deepEqual(errors, [], 'no page errors');
  });
  return shared;
}

const stateIs = (page, state, timeout) => until(page, (s) => T.player.state === s, state, timeout);
const play = (page, item, list) => page.evaluate(([i, l]) => T.player.play(i, l), [item, list]);
const player = (page, expr) => page.evaluate(expr);

module.exports = { MEDIA, blockApp, station, episode, live, quick, probes, denyNativeHls, freezeClock, freshEachTest, open, until, stateIs, statesOf, play, player };
