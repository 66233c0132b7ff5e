// The program's --serve mode over plain http: the embedded table byte for byte, the
// document for everything else, and nothing outside the table whatever the path says.
const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { serve, buildDir } = require('./harness');

const ROOT = path.join(__dirname, '..', '..');
const ASSETS = path.join(ROOT, 'assets');
let base;

before(async () => {
  base = new URL(await serve());
});

function request(target, opts = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: base.hostname, port: base.port, path: target, method: opts.method || 'GET', headers: opts.headers || {} }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on('error', reject);
    req.end();
  });
}

function walk(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]));
}

const TYPES = {
  '.html': /^text\/html\b/,
  '.css': /^text\/css\b/,
  '.js': /^(text|application)\/javascript\b/,
  '.png': /^image\/png$/,
  '.svg': /^image\/svg\+xml\b/,
  '.m4a': /^audio\/mp4$/,
  '.mp3': /^audio\/mpeg$/,
  '.woff2': /^font\/woff2$/,
  '.md': /^text\/(markdown|plain)\b/
};

// The served path of each source file, and the bytes the build must have put there.
function table() {
  const rows = walk(ASSETS).filter((f) => path.relative(ASSETS, f) !== path.join('js', 'build-config.js')).map((f) => {
    const rel = path.relative(ASSETS, f).split(path.sep).join('/');
    return { target: rel === 'index.html' ? '/index.html' : '/assets/' + rel, file: f };
  });
  rows.push({ target: '/assets/js/build-config.js', file: path.join(buildDir(), 'generated/assets/js/build-config.js') });
  return rows;
}

test('every asset is served with its exact bytes, a content type of its kind and the origin policy', async () => {
  for (const row of table()) {
    const res = await request(row.target);
    assert.equal(res.status, 200, row.target);
    assert.ok(res.body.equals(fs.readFileSync(row.file)), row.target + ' bytes differ from ' + path.relative(ROOT, row.file));
    const kind = TYPES[path.extname(row.target)];
    assert.ok(kind, 'no expected type for ' + row.target);
    assert.match(res.headers['content-type'], kind, row.target);
    assert.equal(res.headers['x-content-type-options'], 'nosniff', row.target);
    assert.match(res.headers['content-security-policy'], /^default-src 'none'; script-src 'self' /, row.target);
  }
});

test('the root, unknown paths and hostile paths get the document; an encoded table path gets its file', async () => {
  const documentBytes = fs.readFileSync(path.join(ASSETS, 'index.html'));
  const brand = fs.readFileSync(path.join(ASSETS, 'js/brand.js'));
  const cases = [
    ...['/', '/index', '/nope', '/assets', '/assets/js/', '/?q=1', '/..%2f..%2fetc%2fpasswd', '/%00', '/%zz',
      '/assets/%2e%2e/%2e%2e/CMakeLists.txt', '/assets/../../CMakeLists.txt', '/assets/js/..%2f..%2f..%2fhost%2fmain.cpp', '//etc/passwd']
      .map((target) => [target, documentBytes]),
    ['/assets/js/%62rand.js', brand],
    ['/assets/js/brand.js/', brand]
  ];
  for (const [target, bytes] of cases) {
    const res = await request(target);
    assert.equal(res.status, 200, target);
    assert.ok(res.body.equals(bytes), target + ' answered other bytes');
  }
});

test('HEAD answers the headers alone; other methods, foreign hosts and overlong paths are refused', async () => {
  const head = await request('/assets/css/player.css', { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.equal(Number(head.headers['content-length']), fs.statSync(path.join(ASSETS, 'css/player.css')).size);
  assert.match(head.headers['content-type'], /^text\/css\b/);

  const refused = [
    { method: 'POST', headers: {}, status: 405 },
    { method: 'PUT', headers: {}, status: 405 },
    { method: 'DELETE', headers: {}, status: 405 },
    { method: 'PATCH', headers: {}, status: 405 },
    { method: 'OPTIONS', headers: {}, status: 405 },
    { method: 'GET', headers: { host: 'evil.example' }, status: 400 },
    { method: 'GET', headers: { host: 'kavo.dovrale.nl' }, status: 400 },
    { method: 'GET', headers: { host: '127.0.0.1.evil.example:' + base.port }, status: 400 },
    { method: 'GET', headers: { host: 'localhost.:' + base.port }, status: 400 }
  ];
  for (const r of refused) {
    const res = await request('/index.html', r);
    assert.equal(res.status, r.status, `${r.method} ${JSON.stringify(r.headers)}`);
    assert.ok(!res.body.includes('<html'), 'a refused request must not get the document');
  }
  const long = await request('/' + 'a'.repeat(9000));
  assert.equal(long.status, 414);
  assert.ok(!long.body.includes('<html'), 'an overlong path must not get the document');
  const ok = await request('/index.html', { headers: { host: '127.0.0.1:' + base.port } });
  assert.equal(ok.status, 200);
});
