'use strict';
// The usage ping: when it is due, what it sends and how, the install number, the Windows
// release from the platform, and one ping in flight however often the window comes back.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { createWorld } = require('../world/world');

const MODULES = ['brand', 'build-config', 'store', 'stats'];
const NOW = Date.UTC(2026, 0, 15, 12);
const HOUR = 60 * 60 * 1000;
const { ENDPOINT, KEY, giveStatsEndpoint } = require('../common/stats-endpoint');
const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });
const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// A platform whose version query answers with `version`, or never when version is null.
function platform(window, version) {
  const answer = version === null ? new window.Promise(() => {}) : window.Promise.resolve({ platform: 'Windows', platformVersion: version });
  Object.defineProperty(window.navigator, 'userAgentData', { configurable: true, value: { getHighEntropyValues: () => answer } });
}

// opts: local (added to a stored country and language), storage (replaces them), stats
// (null: no endpoint), version (platform version), lang, world, status (answer of the
// statistics function), before (more set-up of the window)
async function start(opts = {}) {
  const world = opts.world || createWorld();
  if (opts.status) world.route('*.supabase.co', (req) => (req.method === 'POST' ? { status: opts.status, headers: { 'access-control-allow-origin': '*' }, body: '' } : null));
  const calls = [];
  const env = await boot({
    modules: MODULES,
    now: NOW,
    lang: opts.lang,
    world,
    storage: opts.storage || { local: { 'kavo.country': NL, 'kavo.lang': 'en', ...opts.local } },
    before(window) {
      if (opts.stats !== null) giveStatsEndpoint(opts.stats || { url: ENDPOINT, key: KEY }, window);
      if (opts.version !== undefined) platform(window, opts.version);
      const real = window.fetch;
      window.fetch = function (input, init) {
        const promise = real(input, init);
        calls.push({ url: String(input), init, promise });
        return promise;
      };
      if (opts.before) opts.before(window);
    }
  });
  env.calls = calls;
  await settle(env);
  return env;
}

async function settle(env) {
  await env.clock.tickAsync(0);
  await Promise.allSettled(env.calls.map((c) => c.promise));
  await env.clock.tickAsync(0);
}

const pings = (env) => env.world.requested(/\.supabase\.co\//).filter((r) => r.method === 'POST');
const bodies = (env) => pings(env).map((r) => JSON.parse(r.body));
const stored = (env, key) => env.window.localStorage.getItem(key);

async function comeBack(env) {
  env.document.dispatchEvent(new env.window.Event('visibilitychange'));
  await settle(env);
}

async function ask(env) {
  env.T.stats.pingIfDue();
  await settle(env);
}

function finish(env) {
  assert.deepEqual(env.errors, []);
  env.close();
}

test('the start sends a ping only when it is due, configured, switched on and possible', async (t) => {
  const cases = [
    ['never sent', {}, {}, 1],
    ['the last one 11 hours ago', { local: { 'kavo.statsLastPing': String(NOW - 11 * HOUR) } }, {}, 0],
    ['the last one exactly 12 hours ago', { local: { 'kavo.statsLastPing': String(NOW - 12 * HOUR) } }, {}, 1],
    ['the last one 13 hours ago', { local: { 'kavo.statsLastPing': String(NOW - 13 * HOUR) } }, {}, 1],
    ['a last time one hour in the future', { local: { 'kavo.statsLastPing': String(NOW + HOUR) } }, {}, 1],
    ['a last time that is not a number', { local: { 'kavo.statsLastPing': 'soon' } }, {}, 1],
    ['an empty endpoint', {}, { stats: { url: '', key: KEY } }, 0],
    ['a blank endpoint', {}, { stats: { url: '  /  ', key: KEY } }, 0],
    ['the build default: no endpoint', {}, { stats: null }, 0],
    ['statistics switched off', { local: { 'kavo.shareStats': 'false' } }, {}, 0],
    ['a platform without fetch', {}, { before: (w) => { w.fetch = undefined; } }, 0]
  ];
  for (const [name, store, opts, want] of cases) {
    await t.test(name, async () => {
      const env = await start({ ...opts, local: store.local });
      assert.equal(pings(env).length, want);
      finish(env);
    });
  }
});

test('the request: POST to the function with the key, JSON, no credentials, kept alive', async () => {
  const env = await start({ stats: { url: ' ' + ENDPOINT + '/// ', key: KEY }, local: { 'kavo.lang': 'nl' } });
  const [req] = pings(env);
  assert.equal(req.url, ENDPOINT + '/functions/v1/ping');
  assert.equal(req.headers.apikey, KEY);
  assert.equal(req.headers['content-type'], 'application/json');
  const { init } = env.calls[0];
  assert.deepEqual([init.method, init.mode, init.credentials, init.keepalive], ['POST', 'cors', 'omit', true]);
  const body = JSON.parse(req.body);
  assert.deepEqual(Object.keys(body), ['id', 'platform', 'device', 'model', 'os', 'version', 'build', 'country', 'lang', 'carplay']);
  assert.deepEqual({ ...body, id: '' }, { id: '', platform: 'windows', device: 'PC', model: 'Windows', os: '', version: '1.0.0', build: 0, country: 'NL', lang: 'nl', carplay: false });
  assert.match(body.id, V4);
  assert.equal(body.id, stored(env, 'kavo.installId'));
  finish(env);
});

test('the platform fields name the system the program runs on, as the settings text does', async () => {
  // Each row: what the web view reports (user-agent data platform, navigator platform), then
  // the ping's platform, device and model.
  for (const [uad, nav, platform, device, model] of [
    ['Linux', 'Linux x86_64', 'linux', 'PC', 'Linux'],
    [undefined, 'Linux x86_64', 'linux', 'PC', 'Linux'],
    [undefined, 'X11', 'linux', 'PC', 'Linux'],
    ['macOS', 'MacIntel', 'macos', 'Mac', 'macOS'],
    ['Windows', 'Win32', 'windows', 'PC', 'Windows'],
    [undefined, '', 'windows', 'PC', 'Windows']
  ]) {
    const env = await start({
      before(window) {
        Object.defineProperty(window.navigator, 'platform', { configurable: true, get: () => nav });
        if (uad) Object.defineProperty(window.navigator, 'userAgentData', { configurable: true, value: { platform: uad } });
      }
    });
    const [body] = bodies(env);
    assert.deepEqual([body.platform, body.device, body.model], [platform, device, model], uad + ' / ' + nav);
    assert.equal(env.window.T.systemName(), model, 'the settings text names the same system');
    finish(env);
  }
});

test('a missing key is sent as an empty apikey', async () => {
  const env = await start({ stats: { url: ENDPOINT } });
  assert.equal(pings(env)[0].headers.apikey, '');
  finish(env);
});

test('only status 200 counts the ping; a failed ping is tried again at the next return', async (t) => {
  const before = String(NOW - 13 * HOUR);
  const cases = [
    ['200', { status: 200 }, String(NOW), 1],
    ['204', { status: 204 }, before, 2],
    ['500', { status: 500 }, before, 2],
    ['network down', { down: true }, before, 2]
  ];
  for (const [name, answer, last, afterReturn] of cases) {
    await t.test(name, async () => {
      const world = createWorld();
      if (answer.down) world.fault('*.supabase.co', { down: true });
      const env = await start({ world, status: answer.status, local: { 'kavo.statsLastPing': before } });
      assert.equal(env.calls.length, 1);
      assert.equal(stored(env, 'kavo.statsLastPing'), last);
      await comeBack(env);
      assert.equal(env.calls.length, afterReturn);
      finish(env);
    });
  }
});

test('two quick returns to the window send one ping; a counted ping blocks the next return', async () => {
  const world = createWorld();
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  world.route('*.supabase.co', async (req) => {
    if (req.method !== 'POST') return null;
    await held;
    return { status: 200, headers: { 'access-control-allow-origin': '*' }, body: '' };
  });
  const env = await start({ world, stats: null });
  env.KAVO.stats = { url: ENDPOINT, key: KEY };
  env.T.stats.pingIfDue();
  env.document.dispatchEvent(new env.window.Event('visibilitychange'));
  env.document.dispatchEvent(new env.window.Event('visibilitychange'));
  await env.clock.tickAsync(0);
  assert.equal(env.calls.length, 1);
  release();
  await settle(env);
  assert.equal(stored(env, 'kavo.statsLastPing'), String(NOW));
  await comeBack(env);
  assert.equal(env.calls.length, 1);
  finish(env);
});

test('the message: country, language, version and build', async (t) => {
  const cases = [
    ['a stored country in lower case', { local: { 'kavo.country': JSON.stringify({ cc: 'be', name: 'Belgium' }) } }, {}, { country: 'BE' }],
    ['a stored country of three letters', { local: { 'kavo.country': JSON.stringify({ cc: 'NLD', name: 'x' }) } }, {}, { country: '' }],
    ['no stored country', { storage: { local: { 'kavo.lang': 'en' } } }, {}, { country: '' }],
    ['English chosen', { local: { 'kavo.lang': 'en' } }, {}, { lang: 'en' }],
    ['the system language nl-BE', { storage: { local: {} }, lang: 'nl-BE' }, {}, { lang: 'nl', country: '' }],
    ['the system language de-DE', { storage: { local: {} }, lang: 'de-DE' }, {}, { lang: 'en', country: '' }],
    ['build 52', {}, { build: 52 }, { build: 52 }],
    ['build 123456', {}, { build: 123456 }, { build: 99999 }],
    ['a negative build', {}, { build: -3 }, { build: 0 }],
    ['a fractional build', {}, { build: 52.9 }, { build: 52 }],
    ['a build that is not a number', {}, { build: 'x' }, { build: 0 }],
    ['no build', {}, { build: undefined }, { build: 0 }],
    ['no version', {}, { version: '' }, { version: '1.0.0' }],
    ['version 2.1.0', {}, { version: '2.1.0' }, { version: '2.1.0' }]
  ];
  for (const [name, opts, record, want] of cases) {
    await t.test(name, async () => {
      const env = await start({ ...opts, stats: null });
      Object.assign(env.KAVO, record, { stats: { url: ENDPOINT, key: KEY } });
      await ask(env);
      const [body] = bodies(env);
      for (const [k, v] of Object.entries(want)) assert.deepEqual(body[k], v, k);
      finish(env);
    });
  }
});

test('os: the Windows release from the platform version, empty otherwise or until it is known', async (t) => {
  const cases = [['15.0.0', '11'], ['13.0.0', '11'], ['12.0.0', '10'], ['10.0.0', '10'], ['1.0', '10'], ['0.0.0', ''], ['', ''], ['x.1', '']];
  for (const [version, os] of cases) {
    await t.test(version || 'empty', async () => {
      const env = await start({ version });
      assert.deepEqual(bodies(env).map((b) => b.os), [os]);
      finish(env);
    });
  }
  await t.test('a platform without the query', async () => {
    const env = await start({});
    assert.deepEqual(bodies(env).map((b) => b.os), ['']);
    finish(env);
  });
  await t.test('a query that is refused', async () => {
    const env = await start({
      before: (w) => Object.defineProperty(w.navigator, 'userAgentData', {
        configurable: true, value: { getHighEntropyValues: () => w.Promise.reject(new w.Error('no')) }
      })
    });
    assert.deepEqual(bodies(env).map((b) => b.os), ['']);
    finish(env);
  });
  // The start's ping waits for the answer; a return to the window before it does not.
  await t.test('no answer yet', async () => {
    const env = await start({ version: null });
    assert.equal(pings(env).length, 0);
    await comeBack(env);
    assert.deepEqual(bodies(env).map((b) => b.os), ['']);
    finish(env);
  });
});

test('the install number: a valid stored one in lower case, anything else replaced by a new v4', async (t) => {
  const valid = '0f8fad5b-d9cb-469f-a165-70867728950e';
  const cases = [
    ['a valid one', valid, valid, true],
    ['a valid one in upper case', valid.toUpperCase(), valid, true],
    ['none', null, null, false],
    ['the empty text', '', null, false],
    ['version digit 0', '0f8fad5b-d9cb-069f-a165-70867728950e', null, false],
    ['variant digit c', '0f8fad5b-d9cb-469f-c165-70867728950e', null, false],
    ['braces around it', '{' + valid + '}', null, false]
  ];
  for (const [name, have, sent, kept] of cases) {
    await t.test(name, async () => {
      const local = have === null ? {} : { 'kavo.installId': have };
      const env = await start({ local });
      const [body] = bodies(env);
      if (sent) assert.equal(body.id, sent);
      else assert.match(body.id, V4);
      assert.equal(stored(env, 'kavo.installId'), kept ? have : body.id);
      finish(env);
    });
  }
});

test('a new install number from whichever random source the platform has', async (t) => {
  const cases = [
    ['the UUID generator, lower-cased', (w) => { w.crypto.randomUUID = () => 'AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE'; }, 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee'],
    ['random bytes', (w) => {
      Object.defineProperty(w, 'crypto', { configurable: true, value: { getRandomValues: (a) => a.fill(0xff) } });
    }, 'ffffffff-ffff-4fff-bfff-ffffffffffff'],
    ['the ordinary random numbers', (w) => {
      Object.defineProperty(w, 'crypto', { configurable: true, value: undefined });
      w.Math.random = () => 0;
    }, '00000000-0000-4000-8000-000000000000']
  ];
  for (const [name, before, id] of cases) {
    await t.test(name, async () => {
      const env = await start({ before });
      assert.deepEqual(bodies(env).map((b) => b.id), [id]);
      assert.equal(stored(env, 'kavo.installId'), id);
      finish(env);
    });
  }
});

test('blocked storage: a new install number on every ping, which is due at every return', async () => {
  const env = await start({ storage: 'blocked', status: 200 });
  await comeBack(env);
  await comeBack(env);
  const ids = bodies(env).map((b) => b.id);
  assert.equal(ids.length, 3);
  assert.equal(new Set(ids).size, 3);
  ids.forEach((id) => assert.match(id, V4));
  assert.deepEqual(bodies(env).map((b) => [b.country, b.lang]), [['', 'en'], ['', 'en'], ['', 'en']]);
  finish(env);
});
