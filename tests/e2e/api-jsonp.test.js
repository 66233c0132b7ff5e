'use strict';
// The catalogue clients in the real browser: a search service without CORS headers is
// reached by JSONP, a late JSONP answer is harmless, and the directory fails over.

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./harness');
const { createWorld } = require('../world/world');
const { modulesAfter, appPath } = require('../common/modules');

// Only the modules the catalogue clients need; the screens stay out of the way.
const BLOCKED = modulesAfter('api').map(appPath);

async function open(world, opts = {}) {
  const env = await launch({ world, blockApp: BLOCKED, ...opts });
  await env.page.goto(env.url());
  await env.page.waitForFunction(() => window.T && window.T.pod && window.T.api);
  return env;
}

function searchCalls(world) {
  const host = new URL(world.KAVO.services.podcastSearch).hostname;
  return world.requests.map((r) => new URL(r.url)).filter((u) => u.hostname === host && u.pathname === '/search');
}

test('a search answer the browser may not read comes by JSONP, the run remembers it; the directory fails over', async () => {
  const world = createWorld();
  const [deadServer, nextServer] = world.KAVO.services.directoryFallbacks;
  world.fault(new URL(world.KAVO.services.podcastSearch).hostname, { noCors: true });
  world.fault(deadServer, { down: true });
  const env = await open(world, { initScript: () => { Math.random = () => 0.999; } });
  try {
    const stations = await env.page.evaluate(() => T.api.popular('BE').then((l) => ({ n: l.length, server: T.api.server() })));
    assert.ok(stations.n > 10);
    assert.equal(stations.server, nextServer);

    const first = await env.page.evaluate(() => T.pod.search('fingan', 'us').then((l) => ({
      n: l.length, name: l[0].name, flag: sessionStorage.getItem('kavo.itunesJsonp'),
      scripts: document.querySelectorAll('script[src*="callback="]').length
    })));
    assert.equal(first.n, 17);
    assert.equal(first.flag, '1');
    assert.equal(first.scripts, 0, 'the script element is gone');
    const [plain, script] = searchCalls(world);
    assert.equal(plain.searchParams.get('callback'), null);
    assert.match(script.searchParams.get('callback'), /^__kavo_cb\d+_[0-9a-z]+$/);

    await env.page.reload();
    await env.page.waitForFunction(() => window.T && window.T.pod);
    const n = await env.page.evaluate(() => T.pod.search('mysterious universe', 'us').then((l) => l.length));
    assert.equal(n, 1);
    const after = searchCalls(world).slice(2);
    assert.equal(after.length, 1, 'straight to JSONP after a reload in the same run');
    assert.ok(after[0].searchParams.get('callback'));
    assert.deepEqual(env.errors.map(String), []);
  } finally {
    await env.close();
  }
});

test('a JSONP answer after the time limit raises no error', async () => {
  const world = createWorld();
  world.fault(new URL(world.KAVO.services.podcastSearch).hostname, { slowHead: 1500 });
  const env = await open(world, { clock: true, storage: { session: { 'kavo.itunesJsonp': '1' } } });
  try {
    const outcome = env.page.evaluate(() => T.pod.search('fingan', 'us').then(() => 'answered', (e) => e.message));
    await env.page.waitForFunction(() => document.querySelector('script[src*="callback="]'));
    // The element stays in hand after the page lets it go: its load comes after the late
    // answer has run.
    await env.page.evaluate(() => {
      document.querySelector('script[src*="callback="]').addEventListener('load', () => { window.__lateAnswerRan = true; });
    });
    await env.page.clock.runFor(12001);
    assert.equal(await outcome, 'timeout');
    // The real answer still arrives a moment later and finds a function that does nothing.
    await env.page.waitForFunction(() => window.__lateAnswerRan);
    assert.equal(searchCalls(world).length, 1);
    assert.deepEqual(env.errors.map(String), []);
  } finally {
    await env.close();
  }
});
