'use strict';
// Boots the real module files in a jsdom window that looks like the web view: the
// document skeleton, guarded storage, fake timers, stubbed media and a network that is
// the fake world. See tests/world/README.md.

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { JSDOM, VirtualConsole } = require('jsdom');
const FakeTimers = require('@sinonjs/fake-timers');
const { createWorld, buildDir } = require('../world/world');
const { makeFetch, WorldLoader } = require('../world/node-transport');
const { ORDER } = require('../common/modules');

const ROOT = path.join(__dirname, '..', '..');
const ORIGIN = 'http://127.0.0.1';

function moduleFile(name) {
  if (name === 'build-config') return path.join(buildDir(), 'generated/assets/js/build-config.js');
  return path.join(ROOT, 'assets/js', name + '.js');
}

function documentHTML() {
  return fs.readFileSync(path.join(ROOT, 'assets/index.html'), 'utf8').replace(/<script\b[^>]*>[\s\S]*?<\/script>\s*/gi, '');
}

// The app origin's own files, as the host serves them (unknown paths get the document).
function appFile(url) {
  const p = decodeURIComponent(url.pathname);
  const candidates = p === '/assets/js/build-config.js' ? [moduleFile('build-config')] : [path.join(ROOT, p === '/index.html' ? 'assets/index.html' : p.slice(1))];
  for (const f of candidates) {
    if (f.startsWith(ROOT + path.sep) && fs.existsSync(f) && fs.statSync(f).isFile()) return fs.readFileSync(f);
  }
  return fs.readFileSync(path.join(ROOT, 'assets/index.html'));
}

// The world plus the app origin, which the host serves from the files themselves.
function withAppOrigin(world) {
  return {
    answer(req, sleep) {
      const url = new URL(req.url);
      if (url.origin !== ORIGIN) return world.answer(req, sleep);
      const type = /\.css$/.test(url.pathname) ? 'text/css' : /\.js$/.test(url.pathname) ? 'application/javascript' : 'application/octet-stream';
      return Promise.resolve({ status: 200, headers: { 'content-type': type }, body: appFile(url) });
    }
  };
}

// A Storage look-alike. mode 'blocked': every use throws SecurityError; 'full': every
// write throws QuotaExceededError; quota: a write that would make the keys and values hold
// more characters than that throws QuotaExceededError, as a browser's quota does.
function makeStorage(window, initial, mode, quota) {
  const data = new Map(Object.entries(initial || {}).map(([k, v]) => [k, String(v)]));
  const guard = () => {
    if (mode === 'blocked') throw new window.DOMException('The operation is insecure.', 'SecurityError');
  };
  const fullError = () => new window.DOMException("Failed to execute 'setItem' on 'Storage': the quota has been exceeded.", 'QuotaExceededError');
  let used = 0;
  for (const [k, v] of data) used += k.length + v.length;
  return {
    get length() { guard(); return data.size; },
    key(i) { guard(); return i >= 0 && i < data.size ? [...data.keys()][i] : null; },
    getItem(k) { guard(); k = String(k); return data.has(k) ? data.get(k) : null; },
    setItem(k, v) {
      guard();
      if (mode === 'full') throw fullError();
      k = String(k);
      v = String(v);
      const after = used - (data.has(k) ? k.length + data.get(k).length : 0) + k.length + v.length;
      if (quota && after > quota) throw fullError();
      data.set(k, v);
      used = after;
    },
    removeItem(k) {
      guard();
      k = String(k);
      if (data.has(k)) used -= k.length + data.get(k).length;
      data.delete(k);
    },
    clear() { guard(); data.clear(); used = 0; },
    // for tests: the contents without the guards, and the characters they hold
    dump() { return Object.fromEntries(data); },
    get used() { return used; }
  };
}

function storageOptions(storage) {
  if (storage === 'blocked' || storage === 'full') return { mode: storage };
  return { mode: (storage && storage.mode) || '', local: storage && storage.local, session: storage && storage.session, quota: storage && storage.quota };
}

function installStorage(window, storage) {
  const o = storageOptions(storage);
  const local = makeStorage(window, o.local, o.mode, o.quota);
  const session = makeStorage(window, o.session, o.mode);
  for (const [name, store] of [['localStorage', local], ['sessionStorage', session]]) {
    Object.defineProperty(window, name, {
      configurable: true,
      get() {
        if (o.mode === 'blocked') throw new window.DOMException('The operation is insecure.', 'SecurityError');
        return store;
      }
    });
  }
  return { local, session };
}

function installMedia(window) {
  const proto = window.HTMLMediaElement.prototype;
  proto.play = function () { return window.Promise.resolve(); };
  proto.pause = function () {};
  proto.load = function () {};
  proto.canPlayType = function () { return ''; };
}

// matchMedia answers false unless the test lists the query: media: {'(query)': true}
function installMatchMedia(window, media) {
  window.matchMedia = (query) => ({
    matches: !!(media && media[query]),
    media: query,
    onchange: null,
    addListener() {},
    removeListener() {},
    addEventListener() {},
    removeEventListener() {},
    dispatchEvent() { return false; }
  });
}

function installLanguage(window, lang) {
  Object.defineProperty(window.navigator, 'language', { configurable: true, get: () => lang });
  Object.defineProperty(window.navigator, 'languages', { configurable: true, get: () => [lang] });
}

const TO_FAKE = ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'];

function runModule(env, name) {
  const file = moduleFile(name);
  if (!fs.existsSync(file)) {
    if (name === 'build-config') return;
    throw new Error('boot: no module file ' + path.relative(ROOT, file));
  }
  try {
    vm.runInContext(fs.readFileSync(file, 'utf8'), env.dom.getInternalVMContext(), { filename: file });
  } catch (e) {
    env.errors.push(e);
  }
}

// opts: modules (all by default), storage, lang, now, world, media (matchMedia answers),
// html (document)
async function boot(opts = {}) {
  const world = opts.world || createWorld();
  const warnings = [];
  const errors = [];
  const logs = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('warn', (...args) => warnings.push(args));
  virtualConsole.on('error', (...args) => logs.push(['error', ...args]));
  virtualConsole.on('log', (...args) => logs.push(['log', ...args]));
  virtualConsole.on('info', (...args) => logs.push(['info', ...args]));
  // Uncaught errors are the faults; failed loads and missing features are the page's business.
  virtualConsole.on('jsdomError', (e) => (e.type === 'unhandled exception' ? errors.push(e.detail || e) : logs.push(['jsdom', e.message])));
  let window = null;
  const dom = new JSDOM(opts.html || documentHTML(), {
    url: ORIGIN + '/index.html',
    pretendToBeVisual: true,
    runScripts: 'dangerously',
    resources: new WorldLoader(withAppOrigin(world), () => window),
    virtualConsole
  });
  window = dom.window;
  const { local, session } = installStorage(window, opts.storage);
  installMedia(window);
  installMatchMedia(window, opts.media);
  installLanguage(window, opts.lang || 'en');
  window.TextDecoder = TextDecoder;
  window.TextEncoder = TextEncoder;
  window.fetch = makeFetch(window, withAppOrigin(world));
  window.Headers = Headers;
  const clock = FakeTimers.withGlobal(window).install({ now: opts.now === undefined ? Date.UTC(2026, 0, 15, 12) : opts.now, toFake: TO_FAKE });
  const env = { dom, window, document: window.document, world, clock, local, session, warnings, errors, logs };
  // Lets a test set up what the window shell would inject before the document's scripts.
  if (opts.before) opts.before(window);
  const wanted = opts.modules || ORDER;
  for (const name of ORDER.filter((n) => wanted.includes(n))) runModule(env, name);
  for (const name of wanted) if (!ORDER.includes(name)) throw new Error('boot: unknown module ' + name);
  env.T = window.T;
  env.KAVO = window.KAVO;
  env.close = () => {
    clock.uninstall();
    window.close();
    if (world.unanswered.length) {
      throw new Error('requests nobody answered:\n' + world.unanswered.map((r) => '  ' + r.method + ' ' + r.url).join('\n'));
    }
  };
  return env;
}

module.exports = { boot };
