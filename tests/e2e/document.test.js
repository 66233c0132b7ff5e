// The served document in the browser: its modules run in the fixed order, the record is
// complete before anything after build-config runs, and the build settings arrive.
const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { launch, buildDir } = require('./harness');

const ROOT = path.join(__dirname, '..', '..');
const ORDER = ['brand', 'build-config', 'desktop', 'store', 'strings', 'api', 'audio', 'ui', 'views', 'map', 'player', 'stats'];
const BUILD52 = path.join(ROOT, 'build-e2e52');

before(() => {
  execFileSync(path.join(ROOT, 'scripts/build'), {
    env: { ...process.env, KAVO_BUILD_NUMBER: '52', KAVO_CARTO_KEY: 'abc_123', BUILD_DIR: BUILD52 },
    stdio: 'ignore'
  });
});

// Runs before the page: after each script element has run, note which script it was
// and what the record and the namespace held at that moment.
function recordScripts() {
  window.__runs = [];
  document.addEventListener('load', (ev) => {
    const el = ev.target;
    if (!el || el.tagName !== 'SCRIPT') return;
    const K = window.KAVO;
    window.__runs.push({
      src: el.getAttribute('src'),
      kavo: !!K,
      build: K ? K.build : null,
      cartoKey: K ? K.cartoKey : null,
      desktop: K ? typeof K.desktop : 'undefined',
      T: Object.keys(window.T || {}).sort()
    });
  }, true);
}

// Modules whose source exists; build-config always exists in a build.
function presentModules() {
  return ORDER.filter((m) => m === 'build-config' || fs.existsSync(path.join(ROOT, 'assets/js', m + '.js')));
}

function configOf(dir) {
  const text = fs.readFileSync(path.join(dir, 'generated/assets/js/build-config.js'), 'utf8');
  return { build: Number(/KAVO\.build\s*=\s*(\d+)/.exec(text)[1]), cartoKey: /KAVO\.cartoKey\s*=\s*"([^"]*)"/.exec(text)[1] };
}

async function runsOf(opts) {
  const env = await launch({ initScript: recordScripts, ...opts });
  try {
    await env.page.goto(env.url());
    await env.page.waitForFunction(() => document.readyState === 'complete');
    const runs = await env.page.evaluate(() => window.__runs);
    const state = await env.page.evaluate(() => ({ build: KAVO.build, cartoKey: KAVO.cartoKey, T: typeof window.T }));
    return { runs, state, errors: env.errors.map(String) };
  } finally {
    await env.close();
  }
}

test('the document lists the modules in the fixed order and they run in that order', async () => {
  const html = fs.readFileSync(path.join(ROOT, 'assets/index.html'), 'utf8');
  const listed = [...html.matchAll(/<script\b[^>]*\bsrc="assets\/js\/([a-z-]+)\.js"/g)].map((m) => m[1]);
  assert.deepEqual(listed, ORDER);

  const { runs, state, errors } = await runsOf({});
  const present = presentModules();
  const ran = runs.map((r) => /assets\/js\/([a-z-]+)\.js$/.exec(r.src)[1]).filter((m) => present.includes(m));
  assert.deepEqual(ran, present, 'modules run in the document order');
  // Only a module that is not written yet (served the document instead) may fail.
  const missing = ORDER.length - present.length;
  assert.ok(errors.filter((e) => !/Unexpected token '<'/.test(e)).length === 0, 'page errors: ' + errors.join('\n'));
  assert.ok(errors.length <= missing, 'page errors: ' + errors.join('\n'));

  // The record exists from the first module on and is final once build-config has run.
  const expected = configOf(buildDir());
  assert.ok(runs.every((r) => r.kavo), 'KAVO exists when every module has run');
  const afterConfig = runs.slice(runs.findIndex((r) => r.src.endsWith('build-config.js')));
  for (const r of afterConfig) assert.deepEqual([r.build, r.cartoKey], [expected.build, expected.cartoKey], r.src);
  // The namespace only grows.
  for (let i = 1; i < runs.length; i++) {
    for (const k of runs[i - 1].T) assert.ok(runs[i].T.includes(k), `T.${k} vanished after ${runs[i].src}`);
  }
  assert.deepEqual([state.build, state.cartoKey], [expected.build, expected.cartoKey]);
  assert.equal(state.T, 'object');
});

test('build settings come from the build; a document without build-config starts with the defaults', async () => {
  const cases = [
    { name: 'build 52', opts: { buildDir: BUILD52 }, build: 52, cartoKey: 'abc_123' },
    { name: 'blocked build-config', opts: { buildDir: BUILD52, blockApp: ['/assets/js/build-config.js'] }, build: 0, cartoKey: '' }
  ];
  for (const c of cases) {
    const { runs, state } = await runsOf(c.opts);
    assert.deepEqual([state.build, state.cartoKey], [c.build, c.cartoKey], c.name);
    assert.equal(state.T, 'object', c.name + ': the modules after build-config still ran');
    const srcs = runs.map((r) => r.src);
    assert.equal(srcs.includes('assets/js/build-config.js'), !c.opts.blockApp, c.name);
    assert.ok(srcs.includes('assets/js/store.js'), c.name);
  }
});
