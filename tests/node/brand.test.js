// The product record: the wordmark markup and the build module that overrides it.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { boot } = require('./harness');

const ROOT = path.join(__dirname, '..', '..');

test('the wordmark carries class "logo" plus the extra class, the label and the word', async () => {
  const env = await boot({ modules: ['brand'] });
  const doc = env.document;
  const cases = [
    { args: [], classes: ['logo'] },
    { args: [''], classes: ['logo'] },
    { args: ['big'], classes: ['logo', 'big'] }
  ];
  for (const c of cases) {
    doc.body.innerHTML = env.KAVO.logoHTML(...c.args);
    const span = doc.body.firstElementChild;
    assert.deepEqual([...span.classList], c.classes, 'classes for ' + JSON.stringify(c.args));
    assert.equal(span.getAttribute('aria-label'), 'Kavo');
    assert.equal(span.querySelector('b').textContent, 'KAVO');
    const svg = span.querySelector('svg');
    assert.equal(svg.getAttribute('viewBox'), '0 0 100 14');
    assert.equal(svg.getAttribute('aria-hidden'), 'true');
  }
  env.close();
});

// Every copy must define the gradient its band uses, so each still renders when any
// other copy is gone.
test('several wordmarks in one document each carry the gradient their band uses', async () => {
  const env = await boot({ modules: ['brand'] });
  const doc = env.document;
  doc.body.innerHTML = '<div id="a">' + env.KAVO.logoHTML('') + '</div><div id="b">' + env.KAVO.logoHTML('small') + '</div><div id="c">' + env.KAVO.logoHTML('') + '</div>';
  for (const gone of ['a', 'b', 'c']) {
    const copy = doc.body.cloneNode(true);
    copy.querySelector('#' + gone).remove();
    for (const logo of copy.querySelectorAll('.logo')) {
      const band = logo.querySelector('rect');
      const id = /^url\(#(.+)\)$/.exec(band.getAttribute('fill'))[1];
      const grad = logo.querySelector('linearGradient');
      assert.equal(grad.getAttribute('id'), id);
      const stops = [...grad.querySelectorAll('stop')].map((s) => s.getAttribute('stop-color').toUpperCase());
      assert.deepEqual(stops, ['#FF5A1F', '#FFB020']);
    }
  }
  env.close();
});

// The build writes build-config.js at configure time; a configure of its own (no compile)
// proves the settings arrive in the record and override the record's defaults.
test('the generated build module sets build and cartoKey after the record', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavo-config-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync('cmake', ['-S', ROOT, '-B', dir, '-DKAVO_BUILD_NUMBER=52', '-DKAVO_CARTO_KEY=abc_123'], { stdio: 'ignore' });
  const before = process.env.KAVO_BUILD_DIR;
  t.after(() => { if (before === undefined) delete process.env.KAVO_BUILD_DIR; else process.env.KAVO_BUILD_DIR = before; });
  const cases = [
    { buildDir: dir, build: 52, cartoKey: 'abc_123' },
    { buildDir: path.join(dir, 'missing'), build: 0, cartoKey: '' }
  ];
  for (const c of cases) {
    process.env.KAVO_BUILD_DIR = c.buildDir;
    const env = await boot({ modules: ['brand', 'build-config'] });
    assert.equal(env.KAVO.build, c.build);
    assert.equal(env.KAVO.cartoKey, c.cartoKey);
    assert.equal(env.KAVO.version, '1.0.0');
    assert.deepEqual(env.errors, []);
    env.close();
  }
});
