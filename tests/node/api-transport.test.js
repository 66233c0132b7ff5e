'use strict';
// Directory transport: the server list, fail-over, time limits and the two-level cache.

const test = require('node:test');
const assert = require('node:assert/strict');
const { bootApi, reload, directoryCalls, serverListCalls, json, settle, createWorld, NOW, MINUTE, HOUR, DAY, SERVICES, FALLBACKS } = require('./api-kit');

const ALL = SERVICES.directory;
const A = 'a.dir.test';
const B = 'b.dir.test';
const C = 'c.dir.test';

// Every host answers the directory like the default servers do, but the server list is ours.
function worldWithServers(answer) {
  const world = createWorld();
  world.route(ALL, (req, url) => (url.pathname === '/json/servers' ? answer : null));
  world.route((url) => url.hostname.endsWith('.dir.test'), () => json([]));
  return world;
}

// The order in which one request walks the list, seen by letting every server fail once.
async function walkOrder(env) {
  const remove = env.world.fault((url) => url.pathname !== '/json/servers', { down: true });
  const before = directoryCalls(env.world).length;
  await assert.rejects(settle(env, env.T.api.get('/json/stats')));
  remove();
  return directoryCalls(env.world).slice(before).map((c) => c.host);
}

test('the server list keeps plain host names only', async () => {
  const E = 'e.dir.test';
  const hostile = ['user@' + E, 'user:pw@' + E, E + ':8443', E + '/json', E + '?x=1', E + '#x', ' ' + E, E + ' ', 'e dir.test',
    E + '.', '.' + E, 'e..dir.test', '-e.dir.test', 'e-.dir.test', 'https://' + E, '//' + E, E + '\\@x', E + '%2F', 'ë.dir.test',
    '[::1]', 'localhost', 'x'.repeat(64) + '.dir.test', ('a.'.repeat(126)) + 'test', 42, ['e.dir.test'], null];
  const env = await bootApi({ world: worldWithServers(json(hostile.map((name) => ({ name })).concat([{ name: A }, { name: 'B.Dir.Test' }]))) });
  assert.deepEqual(await walkOrder(env), [A, B, ...FALLBACKS], 'the address lower-cases the host');
  env.close();
});

test('shuffle follows the random draws', async () => {
  const cases = [
    { random: 0.999, input: [1, 2, 3, 4], out: [1, 2, 3, 4] },
    { random: 0, input: [1, 2, 3, 4], out: [2, 3, 4, 1] },
    { random: 0.5, input: ['a', 'b', 'c'], out: ['a', 'c', 'b'] },
    { random: 0, input: [], out: [] }
  ];
  for (const c of cases) {
    const env = await bootApi({ random: c.random });
    const a = c.input.slice();
    assert.equal(env.T.api.shuffle(a), a, 'shuffles in place');
    assert.deepEqual(Array.from(a), c.out, 'random ' + c.random);
    env.close();
  }
});

test('the server list: names once, shuffled, fallbacks appended; failures give the fallbacks', async () => {
  const cases = [
    { name: 'repeats and empty names', answer: json([{ name: A }, { name: A }, { name: '' }, {}, { name: B }]), random: 0, order: [B, A, ...FALLBACKS] },
    { name: 'kept order', answer: json([{ name: A }, { name: B }, { name: C }]), random: 0.999, order: [A, B, C, ...FALLBACKS] },
    { name: 'a fallback among the names', answer: json([{ name: A }, { name: FALLBACKS[1] }]), random: 0.999, order: [A, FALLBACKS[1], FALLBACKS[0], FALLBACKS[2]] },
    { name: 'only empty names', answer: json([{ name: '' }, { name: null }]), random: 0.999, order: FALLBACKS },
    { name: 'not a list', answer: json({ name: A }), random: 0.999, order: FALLBACKS },
    { name: 'not JSON', answer: { status: 200, headers: { 'access-control-allow-origin': '*' }, body: '<html>' }, random: 0.999, order: FALLBACKS },
    { name: 'HTTP error', answer: json([{ name: A }], 503), random: 0.999, order: FALLBACKS },
    { name: 'fallbacks shuffled too', answer: json([]), random: 0, order: [FALLBACKS[1], FALLBACKS[2], FALLBACKS[0]] }
  ];
  for (const c of cases) {
    const env = await bootApi({ world: worldWithServers(c.answer), random: c.random });
    assert.equal(env.T.api.server(), null, c.name + ': no server before the first request');
    assert.deepEqual(await walkOrder(env), c.order, c.name);
    assert.equal(env.T.api.server(), c.order[0], c.name);
    assert.equal(env.session.getItem('kavo.server'), c.order[0], c.name + ': remembered for the run');
    env.close();
  }
});

test('an unreachable or slow server list gives the three fallbacks', async () => {
  for (const fault of [{ down: true }, { slowHead: 7000 }]) {
    const world = createWorld();
    world.fault((url) => url.hostname === ALL && url.pathname === '/json/servers', fault);
    const env = await bootApi({ world });
    const answer = await settle(env, env.T.api.get('/json/countries?limit=2'));
    assert.equal(answer.length, 2);
    assert.ok(FALLBACKS.includes(env.T.api.server()), JSON.stringify(fault));
    assert.deepEqual(directoryCalls(world).map((c) => c.host), [FALLBACKS[0]]);
    env.close();
  }
});

test('the remembered server comes first when listed and is ignored otherwise', async () => {
  const cases = [
    { remembered: C, order: [C, A, B, ...FALLBACKS] },
    { remembered: FALLBACKS[2], order: [FALLBACKS[2], A, B, C, FALLBACKS[0], FALLBACKS[1]] },
    { remembered: 'gone.dir.test', order: [A, B, C, ...FALLBACKS] }
  ];
  for (const c of cases) {
    const world = worldWithServers(json([{ name: A }, { name: B }, { name: C }]));
    const env = await bootApi({ world, storage: { session: { 'kavo.server': c.remembered } } });
    assert.deepEqual(await walkOrder(env), c.order, c.remembered);
    env.close();
  }
});

test('concurrent first requests share one server list request', async () => {
  const world = createWorld();
  world.fault((url) => url.pathname === '/json/servers', { slowHead: 500 });
  const env = await bootApi({ world });
  const answers = await settle(env, Promise.all([1, 2, 3].map((n) => env.T.api.get('/json/countries?limit=' + n))));
  assert.deepEqual(answers.map((a) => a.length), [1, 2, 3]);
  assert.equal(serverListCalls(world).length, 1);
  await settle(env, env.T.api.get('/json/countries?limit=1'));
  assert.equal(serverListCalls(world).length, 1, 'made once per document');
  env.close();
});

test('fail-over: the server that answered becomes current; a failing first server is not demoted by itself', async () => {
  const env = await bootApi();
  const [first, second, third] = FALLBACKS;
  const down = env.world.fault(first, { down: true });
  await settle(env, env.T.api.get('/json/countries?limit=1'));
  assert.deepEqual(directoryCalls(env.world).map((c) => c.host), [first, second]);
  assert.equal(env.T.api.server(), second);
  assert.equal(env.session.getItem('kavo.server'), second);

  await settle(env, env.T.api.get('/json/countries?limit=1'));
  assert.equal(directoryCalls(env.world)[2].host, second, 'the next request goes straight to the one that answered');
  down();

  const secondDown = env.world.fault(second, { down: true });
  await settle(env, env.T.api.get('/json/countries?limit=1'));
  assert.deepEqual(directoryCalls(env.world).slice(3).map((c) => c.host), [second, first], 'the old first server now stands second');
  secondDown();
  assert.deepEqual(await walkOrder(env), [first, second, third]);
  env.close();
});

test('every server down: one attempt each, the last error, and the next request tries them all again', async () => {
  const env = await bootApi();
  env.world.fault((url) => url.pathname !== '/json/servers', { down: true });
  for (let round = 1; round <= 2; round++) {
    const err = await settle(env, env.T.api.get('/json/countries')).catch((e) => e);
    assert.equal(err.name, 'TypeError');
    assert.equal(directoryCalls(env.world).length, 3 * round);
  }
  assert.deepEqual(directoryCalls(env.world).map((c) => c.host), FALLBACKS.concat(FALLBACKS));
  assert.equal(serverListCalls(env.world).length, 1);
  env.close();
});

test('errors name the HTTP status, and a body that is not JSON moves on to the next server', async () => {
  const env = await bootApi();
  env.world.fault(FALLBACKS[0], { status: 503 });
  env.world.fault(FALLBACKS[1], { badBody: '<html>busy</html>' });
  env.world.fault(FALLBACKS[2], { status: 404 });
  const err = await settle(env, env.T.api.get('/json/countries')).catch((e) => e);
  assert.equal(err.message, 'HTTP 404');
  assert.equal(directoryCalls(env.world).length, 3);
  const direct = await settle(env, env.T.api.fetchJSON('https://' + FALLBACKS[0] + '/json/countries')).catch((e) => e);
  assert.equal(direct.message, 'HTTP 503');
  env.close();
});

test('the time limit covers the response head only', async () => {
  const env = await bootApi();
  const slowBody = env.world.fault(FALLBACKS[0], { slowBody: 20000 });
  const list = await settle(env, env.T.api.get('/json/countries?limit=3'), 25000);
  assert.equal(list.length, 3, 'a slow body after a prompt head is read to the end');
  assert.equal(directoryCalls(env.world).length, 1);
  slowBody();

  env.world.fault(FALLBACKS[0], { slowHead: 13000 });
  const started = env.clock.now;
  await settle(env, env.T.api.get('/json/countries?limit=3'), 25000);
  assert.deepEqual(directoryCalls(env.world).slice(1).map((c) => c.host), [FALLBACKS[0], FALLBACKS[1]]);
  assert.ok(env.clock.now - started >= 12000 && env.clock.now - started < 13000, 'gave up on the head after 12 s');

  const quick = env.T.api.fetchJSON('https://' + FALLBACKS[0] + '/json/countries', 1000).catch((e) => e);
  await env.clock.tickAsync(1001);
  assert.equal((await quick).name, 'AbortError', 'a given limit replaces the default');
  env.close();
});

test('requests carry no headers of their own', async () => {
  const env = await bootApi();
  await settle(env, env.T.api.get('/json/countries?limit=1'));
  for (const r of env.world.requests) assert.deepEqual(r.headers, {}, r.url);
  env.close();
});

test('cache: memory first, then storage; expired entries are removed when read', async () => {
  const env = await bootApi();
  const { api } = env.T;
  api.cacheSet('k', { list: [1, 2] }, 10 * MINUTE);
  const stored = JSON.parse(env.local.getItem('kavo.c:k'));
  assert.deepEqual(stored, { e: NOW + 10 * MINUTE, v: { list: [1, 2] } });

  env.local.removeItem('kavo.c:k');
  assert.deepEqual(api.cacheGet('k'), { list: [1, 2] }, 'memory serves without storage');

  api.cacheSet('gone', 'x', MINUTE);
  await env.clock.tickAsync(MINUTE);
  assert.equal(api.cacheGet('gone'), null, 'expiry equal to now is no longer live');
  assert.equal(env.local.getItem('kavo.c:gone'), null, 'removed from storage when read after expiry');
  assert.equal(api.cacheGet('never'), null);
  env.close();
});

test('cache across a reload: live entries come from storage, expired ones are removed, large ones stay in memory', async () => {
  let env = await bootApi();
  const bound = 400000 - JSON.stringify({ e: NOW + HOUR, v: '' }).length;
  env.T.api.cacheSet('fits', 'x'.repeat(bound), HOUR);
  env.T.api.cacheSet('big', 'x'.repeat(bound + 1), HOUR);
  env.T.api.cacheSet('short', [], 20 * MINUTE);
  assert.equal(env.T.api.cacheGet('big').length, bound + 1, 'served from memory within the document');
  assert.equal(env.local.getItem('kavo.c:big'), null);
  assert.ok(env.local.getItem('kavo.c:fits'));

  await env.clock.tickAsync(15 * MINUTE);
  env = await reload(env);
  assert.equal(env.T.api.cacheGet('fits').length, bound, 'a value of exactly the bound is stored');
  assert.equal(env.T.api.cacheGet('big'), null, 'gone after a reload');
  assert.equal(env.local.getItem('kavo.c:short'), null, 'pruned at load: it expires within ten minutes');
  env.local.removeItem('kavo.c:fits');
  assert.equal(env.T.api.cacheGet('fits').length, bound, 'a stored hit is kept in memory');
  env.close();
});

test('a value grown past the bound does not leave its older stored copy behind', async () => {
  let env = await bootApi();
  env.T.api.cacheSet('s:geo:world', ['small'], HOUR);
  env.T.api.cacheSet('s:geo:world', 'x'.repeat(400001), HOUR);
  env = await reload(env);
  assert.equal(env.T.api.cacheGet('s:geo:world'), null);
  env.close();
});

test('pruning at load removes only dead, damaged and soon-expiring cache entries', async () => {
  const entry = (e) => JSON.stringify({ e, v: [1] });
  const local = {
    'kavo.c:expired': entry(NOW - 1),
    'kavo.c:soon': entry(NOW + 9 * MINUTE),
    'kavo.c:damaged': '{"e":',
    'kavo.c:empty': '',
    'kavo.c:noExpiry': JSON.stringify({ v: 1 }),
    'kavo.c:live': entry(NOW + 11 * MINUTE),
    'kavo.icons2:NL': entry(NOW - 1),
    'kavo.favorites': '[]',
    'other.c:x': entry(NOW - 1)
  };
  const env = await bootApi({ storage: { local } });
  assert.deepEqual(Object.keys(env.local.dump()).sort(), ['kavo.c:live', 'kavo.favorites', 'kavo.icons2:NL', 'other.c:x']);
  env.close();
});

test('a stored entry that does not parse reads as absent and is left to the next pruning', async () => {
  const env = await bootApi();
  env.local.setItem('kavo.c:bad', '{"e":');
  assert.equal(env.T.api.cacheGet('bad'), null);
  assert.equal(env.local.getItem('kavo.c:bad'), '{"e":');
  assert.equal(env.errors.length, 0);
  env.close();
});

test('a full store is pruned once and the write tried again', async () => {
  const local = { 'kavo.favorites': '[{"id":"fav"}]', 'kavo.c:old': JSON.stringify({ e: NOW + HOUR, v: 'x'.repeat(300) }) };
  const env = await bootApi({ storage: { local } });
  // A store of 500 characters that refuses writes beyond that, as a browser's quota does.
  const setItem = env.local.setItem.bind(env.local);
  let refused = 0;
  env.local.setItem = (k, v) => {
    const used = Object.entries(env.local.dump()).reduce((n, [key, val]) => n + (key === k ? 0 : key.length + val.length), 0);
    if (used + k.length + String(v).length > 500) {
      refused++;
      throw new env.window.DOMException('quota', 'QuotaExceededError');
    }
    setItem(k, v);
  };
  await env.clock.tickAsync(55 * MINUTE);
  env.T.api.cacheSet('new', 'y'.repeat(200), HOUR);
  assert.equal(refused, 1);
  assert.deepEqual(Object.keys(env.local.dump()).sort(), ['kavo.c:new', 'kavo.favorites'], 'the entry about to expire made room');

  env.T.api.cacheSet('huge', 'z'.repeat(600), HOUR);
  assert.equal(refused, 3, 'one retry after pruning, then given up');
  assert.equal(env.T.api.cacheGet('huge').length, 600, 'still served from memory');
  env.close();
});

test('blocked or full storage: the cache and the directory work from memory', async () => {
  for (const storage of ['blocked', 'full']) {
    const env = await bootApi({ storage });
    const first = await settle(env, env.T.api.countries());
    assert.ok(first.length > 100, storage);
    await settle(env, env.T.api.countries());
    assert.equal(directoryCalls(env.world).length, 1, storage + ': second answer from memory');
    assert.equal(env.errors.length, 0);
    env.close();
  }
});

test('cached: failures are not cached, answers (an empty list too) are', async () => {
  const env = await bootApi();
  const { api } = env.T;
  const down = env.world.fault((url) => url.pathname !== '/json/servers', { down: true });
  await assert.rejects(settle(env, api.cached('c1', HOUR, '/json/countries?limit=2')));
  down();
  assert.equal((await settle(env, api.cached('c1', HOUR, '/json/countries?limit=2'))).length, 2);
  assert.equal((await settle(env, api.cached('c1', HOUR, '/json/countries?limit=2'))).length, 2);
  assert.equal(directoryCalls(env.world).length, 4, 'three failed attempts, one answer, then the cache');

  const mapped = await settle(env, api.cached('c2', HOUR, '/json/countries?limit=0', (a) => a.concat(['mapped'])));
  assert.deepEqual(Array.from(mapped), ['mapped']);
  assert.deepEqual(Array.from(api.cacheGet('c2')), ['mapped'], 'the mapped value is what is cached');

  await settle(env, api.cached('c3', HOUR, '/json/countries?limit=0'));
  await settle(env, api.cached('c3', HOUR, '/json/countries?limit=0'));
  assert.equal(directoryCalls(env.world).length, 6, 'an empty list is cached');
  env.close();
});

test('a stored cache value of the wrong shape counts as absent: the services are asked again', async () => {
  const ask = (T) => Promise.all([
    T.api.countries(), T.api.popular('NL'), T.pod.top('us'), T.pod.search('fingan', 'us'), T.pod.lookup('934552872', 'us')
  ]).then((all) => JSON.parse(JSON.stringify(all)));
  const first = await bootApi();
  const fresh = await settle(first, ask(first.T));
  const stored = first.local.dump();
  const cacheKeys = Object.keys(stored).filter((k) => k.startsWith(first.T.store.keys.cache));
  assert.ok(cacheKeys.length >= 5, cacheKeys.join());
  first.close();
  for (const bad of [42, 'text', {}, [null, 5], { p: null, eps: 'x' }]) {
    const local = { ...stored };
    for (const k of cacheKeys) local[k] = JSON.stringify({ e: NOW + 30 * DAY, v: bad });
    const env = await bootApi({ storage: { local } });
    assert.deepEqual(await settle(env, ask(env.T)), fresh, JSON.stringify(bad));
    assert.deepEqual(env.errors, []);
    env.close();
  }
});
