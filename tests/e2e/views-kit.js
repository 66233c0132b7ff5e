'use strict';
// Shared pieces of the screen tests: directory entries made from a recorded answer, a
// directory whose station lists the test decides (with failures and held answers), and a
// document opened fresh from the served program.

const { createWorld } = require('../world/world');
const { json, CORS } = require('../world/answers');
const { launch, until } = require('./harness');

const MEDIA = 'media.kavo.test';
const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });

let recorded;
// A directory entry in the recorded shape, playing from the fake media host.
function entry(id, over) {
  if (!recorded) recorded = createWorld().fixtureJSON('radiobrowser-stations/pyradios_search_countrycode-be.json')[0];
  return {
    ...recorded,
    stationuuid: id, name: 'Station ' + id, url: `https://${MEDIA}/episode.mp3`, url_resolved: `https://${MEDIA}/episode.mp3`,
    homepage: '', favicon: '', tags: '', country: 'The Netherlands', countrycode: 'NL', state: '', language: 'dutch',
    codec: 'MP3', bitrate: 128, hls: 0, votes: 12, clickcount: 100, clicktrend: 1, geo_lat: null, geo_long: null, lastcheckok: 1,
    ...over
  };
}

// The Station record the page makes of an entry, for storage seeds.
function stored(e) {
  return {
    id: e.stationuuid, name: e.name, url: e.url, stream: e.url_resolved || e.url, homepage: e.homepage, favicon: e.favicon,
    tags: e.tags ? e.tags.split(',') : [], country: e.country, cc: e.countrycode, state: e.state, language: e.language,
    codec: e.codec, bitrate: e.bitrate, hls: false, votes: e.votes, clicks: e.clickcount, lat: null, lon: null
  };
}

function gate() {
  let open;
  const promise = new Promise((resolve) => { open = resolve; });
  return { promise, open };
}

// Which list a station search asks for.
function listKind(q) {
  if (q.has('name')) return 'search:' + q.get('name');
  if (q.get('tagExact') === 'true') return (q.get('countrycode') ? 'genre:' : 'world:') + q.get('tag');
  if (q.get('stateExact') === 'true') return 'region';
  if (q.get('languageExact') === 'true') return 'language';
  if (q.get('order') === 'clicktrend') return 'trending';
  if (q.get('limit') === '30') return 'similar';
  if (q.get('countrycode') && q.get('limit') === '60') return 'popular';
  if (q.get('limit') === '100') return 'top100';
  return null;
}

// A held list sends its head at once and its body when the gate opens. The client's time
// limit covers only the head, so it never ends a held answer, however long a loaded
// machine makes the test hold it. A held failure waits for its gate before it answers.
function held({ gate: g, list }) {
  const ready = json(list || []);
  return { ...ready, body: async function* () { await g.promise; yield Buffer.from(ready.body); } };
}

async function answer(v) {
  if (v && v.gate) {
    if (v.list !== 'fail') return held(v);
    await v.gate.promise;
    v = v.list;
  }
  if (v === 'fail') return { status: 503, headers: CORS, body: 'down' };
  return json(v || []);
}

// lists: {popular, trending, region, similar, language, top100, 'genre:<tag>' (in the
// country), 'world:<tag>', 'search:<name>': entries | 'fail' | {gate, list}}; unlisted lists
// answer []. states and languages (directory answers) replace the world's own when given.
// byuuid answers from every entry of every station list plus `extra`.
function directory(world, lists, extra) {
  const hosts = [world.KAVO.services.directory].concat(world.KAVO.services.directoryFallbacks);
  const own = ['states', 'languages'];
  const all = () => Object.entries(lists).filter(([k]) => !own.includes(k))
    .flatMap(([, v]) => (Array.isArray(v) ? v : v && v.list) || []).concat(extra || []);
  world.route((url) => hosts.includes(url.hostname) && url.pathname === '/json/stations/search', (req, url) => {
    const kind = listKind(url.searchParams);
    return kind ? answer(lists[kind]) : null;
  });
  world.route((url) => hosts.includes(url.hostname) && /^\/json\/(states|languages)\b/.test(url.pathname), (req, url) => {
    const v = lists[url.pathname.split('/')[2]];
    return v === undefined ? null : answer(v);
  });
  world.route((url) => hosts.includes(url.hostname) && url.pathname === '/json/stations/byuuid', (req, url) => {
    if (lists.byuuid === 'fail') return { status: 503, headers: CORS, body: 'down' };
    const ids = String(url.searchParams.get('uuids') || '').split(',');
    return json(all().filter((e) => ids.includes(e.stationuuid)));
  });
}

// Station homepages of the test entries live under .example and have no icons.
function homepages(world) {
  world.route((url) => /(^|\.)example$/.test(url.hostname), () => ({ status: 404, headers: CORS, body: '' }));
}

// opts: lists, extra, local (localStorage), splash (true: let it play), hash, reduce,
// viewport, locale, clock (true, or {time, paused}), initScript, world (prepared further by the test)
async function open(opts = {}) {
  const world = opts.world || createWorld();
  homepages(world);
  directory(world, opts.lists || {}, opts.extra);
  const local = opts.local === undefined ? { 'kavo.country': NL, 'kavo.lang': 'en' } : opts.local;
  const env = await launch({
    world,
    storage: { local, session: opts.splash ? {} : { 'kavo.splash': '1' } },
    viewport: opts.viewport || { width: 1280, height: 820 },
    locale: opts.locale,
    clock: opts.clock,
    initScript: [toastProbe].concat(opts.initScript || [])
  });
  if (opts.reduce) await env.page.emulateMedia({ reducedMotion: 'reduce' });
  await env.page.goto(env.url(opts.hash || ''));
  await env.page.waitForFunction(() => window.T && T.route && T.route.current && true);
  return env;
}

// Runs before the page's scripts: records every toast the page shows.
function toastProbe() {
  window.__toasts = [];
  document.addEventListener('DOMContentLoaded', () => {
    const box = document.getElementById('toast');
    if (!box) return;
    new MutationObserver(() => {
      if (box.classList.contains('show')) window.__toasts.push(box.textContent);
    }).observe(box, { attributes: true, childList: true, characterData: true, subtree: true });
  });
}

// Runs before the page's scripts: Web Share is absent on this desktop, so sharing copies;
// the copy is recorded.
function recordCopies() {
  window.__copied = [];
  Object.defineProperty(navigator, 'share', { value: undefined, configurable: true });
  Object.defineProperty(navigator, 'clipboard', { value: { writeText: (t) => { window.__copied.push(t); return Promise.resolve(); } }, configurable: true });
}

// Runs before the page's scripts: the desktop window's song feed, as the shell hands it on,
// without its own playback; KAVO.songs.take(title) tells a new title.
function songFeed() {
  const listeners = [];
  let title = '';
  const songs = {
    on: (fn) => listeners.push(fn),
    get title() { return title; },
    take(t) { title = String(t || ''); listeners.forEach((fn) => fn(title)); },
    keep: () => Promise.resolve({ file: 'kept.mp3', fromStart: true })
  };
  Object.defineProperty(window, '__KAVO_SHELL__', { value: Object.freeze({ media: Object.freeze({ songs }) }) });
}

// Runs before the page's scripts: notes every request the page starts and when its
// promise settles. The note is made before the page's own handlers run, so once a later
// look finds every matching request settled, the page has handled their answers too.
function fetchProbe() {
  window.__fetches = [];
  const original = window.fetch;
  window.fetch = function (input, init) {
    const note = { url: String(input && input.url || input), settled: false };
    window.__fetches.push(note);
    const p = original.call(this, input, init);
    p.then(() => { note.settled = true; }, () => { note.settled = true; });
    return p;
  };
}

// Waits until the page started a request whose address matches `re` and every such
// request has settled and been handled.
const fetchesSettled = (page, re) => until(page, (src) => {
  const mine = window.__fetches.filter((f) => new RegExp(src).test(f.url));
  return mine.length > 0 && mine.every((f) => f.settled);
}, re.source);

const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent.trim()));
const headings = (page) => texts(page, '#view .sec h2');

// The router draws on hashchange, a turn after the address changes: wait for the screen.
const routed = (page, hash) => until(page, (h) => (T.route.current() || {}).hash === h.split('?')[0], hash);
async function go(page, hash) {
  await page.evaluate((h) => { location.hash = h; }, hash);
  await routed(page, hash);
}

// Pretends another window took the focus, or gave it back.
async function setFocused(page, focused) {
  await page.evaluate((f) => {
    if (f) delete document.hasFocus;
    else document.hasFocus = () => false;
    window.dispatchEvent(new Event(f ? 'focus' : 'blur'));
  }, focused);
}

module.exports = { NL, entry, stored, gate, answer, directory, open, recordCopies, songFeed, fetchProbe, fetchesSettled, until, texts, headings, routed, go, setFocused };
