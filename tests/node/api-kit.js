'use strict';
// Shared set-up for the catalogue client tests: boots the real modules up to `api` in the
// harness window against a fake world, plus small readers of what went over the wire.

const { boot } = require('./harness');
const { createWorld } = require('../world/world');

const NOW = Date.UTC(2026, 0, 15, 12);
const MINUTE = 60000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const { KAVO } = createWorld();
const SERVICES = KAVO.services;
const FALLBACKS = [...SERVICES.directoryFallbacks];

// `strings` brings the icon wait and the name key; the api works without it too.
function modules(withStrings) {
  return ['brand', 'store'].concat(withStrings ? ['strings'] : []).concat(['api']);
}

// opts: world, storage, strings (load the strings module), random (Math.random for the
// server shuffle: 0.999 keeps every order as it is).
async function bootApi(opts = {}) {
  const world = opts.world || createWorld();
  const env = await boot({ modules: modules(opts.strings), world, storage: opts.storage, now: opts.now === undefined ? NOW : opts.now });
  const random = opts.random === undefined ? 0.999 : opts.random;
  if (random !== null) env.window.Math.random = typeof random === 'function' ? random : () => random;
  return env;
}

// A reload of the document within the same run: storage (both kinds) carries over.
async function reload(env, opts = {}) {
  const storage = { local: env.local.dump(), session: env.session.dump() };
  env.close();
  return bootApi({ world: env.world, storage, now: env.clock.now, ...opts });
}

function isDirectoryHost(host) {
  return host === SERVICES.directory || FALLBACKS.includes(host) || /\.api\.radio-browser\.info$|\.dir\.test$/.test(host);
}

// Directory requests other than the server list, as host and path with query.
function directoryCalls(world) {
  return world.requests.map((r) => new URL(r.url)).filter((u) => isDirectoryHost(u.hostname) && u.pathname !== '/json/servers')
    .map((u) => ({ host: u.hostname, path: u.pathname + u.search }));
}

function serverListCalls(world) {
  return world.requests.filter((r) => new URL(r.url).pathname === '/json/servers');
}

function json(body, status = 200) {
  return { status, headers: { 'content-type': 'application/json; charset=utf-8', 'access-control-allow-origin': '*' }, body: typeof body === 'string' ? body : JSON.stringify(body) };
}

// Runs a promise to its end while the fake clock moves on in steps.
async function settle(env, promise, ms = 30000) {
  let outcome;
  const done = promise.then((v) => { outcome = { v }; }, (e) => { outcome = { e }; });
  await env.clock.tickAsync(0);
  for (let t = 0; t < ms && !outcome; t += 100) await env.clock.tickAsync(100);
  await done;
  if (!outcome) throw new Error('still pending after ' + ms + ' ms');
  if (outcome.e) throw outcome.e;
  return outcome.v;
}

// A directory station entry as the directory sends it, with the given fields changed.
function entry(fields = {}) {
  return {
    changeuuid: 'c-' + (fields.stationuuid || 'x'), stationuuid: 'id-1', name: 'Radio One', url: 'http://s.test/one', url_resolved: 'http://s.test/one.mp3',
    homepage: 'https://one.test/', favicon: 'https://one.test/icon.png', tags: 'pop,rock', country: 'The Netherlands', countrycode: 'NL',
    state: 'Utrecht', language: 'dutch', languagecodes: 'nl', votes: 10, codec: 'MP3', bitrate: 128, hls: 0, lastcheckok: 1,
    clickcount: 5, clicktrend: 1, geo_lat: 52.09, geo_long: 5.12, ...fields
  };
}

module.exports = { bootApi, reload, directoryCalls, serverListCalls, json, settle, entry, NOW, MINUTE, HOUR, DAY, SERVICES, FALLBACKS, createWorld };
