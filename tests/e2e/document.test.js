// The served document in the browser: its modules run in the fixed order without a page
// error, the record is complete before anything after build-config runs, and a document
// whose build module fails to load starts with the defaults. That the build's settings
// reach the generated module is tested at configure time (tests/node/brand.test.js), and
// that the program serves that very file byte for byte in serve.test.js.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, buildDir } = require('./harness');
const { ORDER } = require('../common/modules');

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
      T: Object.keys(window.T || {}).sort()
    });
  }, true);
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

const moduleOf = (run) => /assets\/js\/([a-z-]+)\.js$/.exec(run.src)[1];

test('the modules run in the fixed order without a page error, and the record is final after build-config', async () => {
  const { runs, state, errors } = await runsOf({});
  assert.deepEqual(errors, []);
  assert.deepEqual(runs.map(moduleOf), ORDER);

  const expected = configOf(buildDir());
  assert.ok(runs.every((r) => r.kavo), 'KAVO exists when every module has run');
  for (const r of runs.slice(1)) assert.deepEqual([r.build, r.cartoKey], [expected.build, expected.cartoKey], r.src);
  // The namespace only grows.
  for (let i = 1; i < runs.length; i++) {
    for (const k of runs[i - 1].T) assert.ok(runs[i].T.includes(k), `T.${k} vanished after ${runs[i].src}`);
  }
  assert.deepEqual(state, { build: expected.build, cartoKey: expected.cartoKey, T: 'object' });
});

test('a document whose build module fails to load starts with the defaults and runs every other module', async () => {
  const { runs, state, errors } = await runsOf({ blockApp: ['/assets/js/build-config.js'] });
  assert.deepEqual(errors, []);
  assert.deepEqual(state, { build: 0, cartoKey: '', T: 'object' });
  assert.deepEqual(runs.map(moduleOf), ORDER.filter((m) => m !== 'build-config'));
});
