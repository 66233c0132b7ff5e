'use strict';
// Opens the served program in Debian's Chromium with all outside traffic going to the
// fake world through its proxy. One browser per test file; every launch gets a fresh
// context (storage, routes, clock) with a proxy of its own, and a `kavo --serve` of its own
// whose picture fetches go through that proxy and whose picture cache is its own (or one a
// test hands on to a later launch). See tests/world/README.md.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { after } = require('node:test');
const { chromium } = require('playwright-core');
const { createWorld, buildDir } = require('../world/world');
const { startProxy } = require('../world/proxy');

const ROOT = path.join(__dirname, '..', '..');
const CHROMIUM = process.env.KAVO_CHROMIUM || '/usr/bin/chromium';

const servers = new Map();

// Starts `<dir>/kavo --serve --port 0 [--proxy <proxy>]` with XDG_CACHE_HOME at cache;
// resolves with {child, base} (the base address with the trailing slash).
function startServer(dir, proxy, cache) {
  const program = path.join(dir, 'kavo');
  if (!fs.existsSync(program)) throw new Error('no program at ' + program + ' (build it with scripts/build, or set KAVO_BUILD_DIR)');
  const args = ['--serve', '--port', '0'].concat(proxy ? ['--proxy', proxy] : []);
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, XDG_CACHE_HOME: cache } });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /Kavo serves (http:\/\/127\.0\.0\.1:\d+\/)/.exec(out);
      if (!m) return;
      // The server lives as long as the test file; it must not keep the process alive.
      child.unref();
      child.stdout.unref();
      resolve({ child, base: m[1] });
    });
    child.on('exit', (code) => reject(new Error('kavo --serve ended with ' + code + ': ' + out)));
    child.on('error', reject);
  });
}

const children = new Set();
process.on('exit', () => {
  for (const child of children) child.kill();
});

// A folder of its own for a server's picture cache; removed when the process ends.
function cacheHome() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavo-e2e-cache-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// One `kavo --serve` without a proxy per build dir and process, for tests of the server
// itself: it fetches no picture.
function serve(dir = buildDir()) {
  if (servers.has(dir)) return servers.get(dir);
  const ready = startServer(dir, '', cacheHome()).then(({ child, base }) => {
    children.add(child);
    return base;
  });
  servers.set(dir, ready);
  return ready;
}

// Every new window of headless Chromium loads two WebUI omnibox popups, each in a renderer
// of its own, which costs more CPU than the page under test. A second --disable-features
// replaces the one Playwright passes, so its list is repeated here.
const PLAYWRIGHT_DISABLED = ['AvoidUnnecessaryBeforeUnloadCheckSync', 'DestroyProfileOnBrowserClose', 'HttpsUpgrades',
  'HttpsFirstBalancedModeAutoEnable', 'LensOverlay', 'MediaRouter', 'PaintHolding', 'SuppressFullscreenFromUnfocusedView',
  'ThirdPartyStoragePartitioning', 'AvoidCorsURLLoaderRestartOnRedirect', 'OptimizationHints', 'NetworkTimeServiceQuerying',
  'AimEnabled', 'PreconnectToSearch'];
const DISABLED = PLAYWRIGHT_DISABLED.concat(['WebUIOmniboxPopup', 'WebUIOmniboxAimPopup']);
const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required', '--ignore-certificate-errors',
  '--disable-features=' + DISABLED.join(',')];

let browser;
// The file's one browser; each context names its own proxy.
function sharedBrowser() {
  if (!browser) browser = chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS });
  return browser;
}

after(async () => {
  if (browser) await (await browser).close();
});

// Seeds storage on the app origin from a blank page, so the first load of the document
// already finds it and reloads keep what the page made of it.
async function seedOnce(page, base, storage) {
  const blank = base + '__seed';
  await page.route(blank, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><title>seed</title>' }));
  await page.goto(blank);
  await page.evaluate(seed, storage);
  await page.unroute(blank);
}

// Runs in the page.
function seed(storage) {
  for (const [k, v] of Object.entries(storage.local || {})) localStorage.setItem(k, v);
  for (const [k, v] of Object.entries(storage.session || {})) sessionStorage.setItem(k, v);
}

// clock: true (the real time), {time}, or {time, paused}: a paused clock moves only by
// runFor, so timelines can be stepped through. It pauses before any document loads, so
// no load can run it past the pause.
async function installClock(page, clock) {
  if (clock === true) return page.clock.install();
  await page.clock.install({ time: clock.time });
  if (clock.paused) await page.clock.pauseAt(clock.time + 1000);
}

// A browser's own report of a failed load is not the page's error: a picture probed for
// its pixels, or an answer read, from a host that sends no CORS headers, and a script or
// style sheet whose bytes do not match its integrity hash are such loads.
const LOAD_FAILURE = /^Failed to load resource|^Access to (image|fetch) at '[^']*' from origin '[^']*' has been blocked by CORS policy|^Failed to find a valid digest in the 'integrity' attribute for resource /;

// opts: world, storage {local, session, everyLoad}, initScript (function, text or list),
// clock (see installClock), blockApp (list of app paths), viewport, locale, buildDir (the
// program to serve; media and the certificate stay in KAVO_BUILD_DIR), cacheHome (the
// server's XDG_CACHE_HOME, for a later launch to start with the pictures kept; default a
// fresh one, env.cacheHome)
async function launch(opts = {}) {
  const world = opts.world || createWorld();
  const proxy = await startProxy(world);
  const home = opts.cacheHome || cacheHome();
  const { child, base } = await startServer(buildDir(opts.buildDir), proxy.address, home);
  children.add(child);
  const context = await (await sharedBrowser()).newContext({
    // The served program on the loopback address is reached directly, as before.
    proxy: { server: proxy.address, bypass: '<loopback>' },
    ignoreHTTPSErrors: true,
    viewport: opts.viewport || { width: 1280, height: 800 },
    locale: opts.locale || 'en-US'
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  page.on('console', (m) => {
    if (m.type() === 'error' && !LOAD_FAILURE.test(m.text())) errors.push(m.text());
  });
  if (opts.clock) await installClock(page, opts.clock);
  for (const p of opts.blockApp || []) await page.route(base + p.replace(/^\//, ''), (route) => route.abort());
  const scripts = [].concat(opts.initScript || []);
  if (opts.storage && opts.storage.everyLoad) scripts.unshift({ fn: seed, arg: opts.storage });
  for (const s of scripts) await (s.fn ? page.addInitScript(s.fn, s.arg) : page.addInitScript(s));
  if (opts.storage && !opts.storage.everyLoad) await seedOnce(page, base, opts.storage);
  return {
    page,
    context,
    world,
    errors,
    base,
    proxy,
    cacheHome: home,
    url: (hash = '') => base + 'index.html' + hash,
    async close() {
      await context.close().catch(() => {});
      children.delete(child);
      child.kill();
      await proxy.close();
      if (world.unanswered.length) {
        throw new Error('requests nobody answered:\n' + world.unanswered.map((r) => '  ' + r.method + ' ' + r.url).join('\n'));
      }
    }
  };
}

// Waits until fn(arg) is true in the page, looking every 50 ms.
const until = (page, fn, arg, timeout = 10000) => page.waitForFunction(fn, arg, { timeout, polling: 50 });

// Waits until check() (which may be async) is true on this side (the test's own records:
// requests the world saw, reports it collected, with the page's state where both count),
// looking every 50 ms; fails with `what` when the time is up.
async function eventually(check, what = 'the awaited state', timeout = 10000) {
  for (const end = Date.now() + timeout; !(await check()) && Date.now() < end;) await new Promise((r) => setTimeout(r, 50));
  if (!(await check())) throw new Error('timed out waiting for ' + what);
}

module.exports = { launch, serve, buildDir, until, eventually, cacheHome };
