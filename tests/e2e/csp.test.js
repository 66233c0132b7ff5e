'use strict';
// The served program's content policy in the browser: the app boots and draws its map
// with nothing refused, the pinned libraries and the podcast search's JSONP load, and
// injected script, inline handlers and scripts from anywhere else never run.

const test = require('node:test');
const assert = require('node:assert/strict');
const { open, until, go } = require('./views-kit');
const { mapProbe, settled } = require('./map-kit');

// Runs before the page's scripts: every refusal the policy reports.
function recordRefusals() {
  window.__refused = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__refused.push({ directive: e.effectiveDirective, blocked: e.blockedURI });
  }, true);
}

const refusals = (page) => page.evaluate(() => window.__refused);

// The browser reports each refusal on the console as well; anything else is a fault.
function splitErrors(errors) {
  const policy = errors.map(String).filter((e) => /Content Security Policy/.test(e));
  return { policy, other: errors.map(String).filter((e) => !policy.includes(e)) };
}

// Adds a script element for address and answers how it ended: 'load' or 'error'.
function addScript(page, address) {
  return page.evaluate((src) => new Promise((resolve) => {
    const s = document.createElement('script');
    s.src = src;
    s.onload = () => resolve('load');
    s.onerror = () => resolve('error');
    document.head.appendChild(s);
  }), address);
}

test('the app boots, draws Discover and its map with nothing refused', async () => {
  const env = await open({ initScript: [recordRefusals, mapProbe] });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .sec'));
    await go(page, '#/map');
    await settled(page);
    await until(page, () => document.querySelector('#map .leaflet-tile-loaded'));
    assert.deepEqual(await refusals(page), []);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('the pinned libraries and the podcast search JSONP load; other addresses are refused', async () => {
  const env = await open({ initScript: recordRefusals });
  const { page } = env;
  try {
    // One after another: the cluster plug-in needs the engine in place when it runs.
    const loaded = await page.evaluate(async () => {
      const ends = [];
      for (const lib of Object.values(KAVO.libs)) {
        ends.push(await new Promise((resolve) => {
          const css = /\.css$/.test(lib.src);
          const el = document.createElement(css ? 'link' : 'script');
          if (css) el.rel = 'stylesheet';
          el.crossOrigin = 'anonymous';
          el.integrity = lib.integrity;
          el[css ? 'href' : 'src'] = lib.src;
          el.onload = () => resolve(lib.src + ' load');
          el.onerror = () => resolve(lib.src + ' error');
          document.head.appendChild(el);
        }));
      }
      return ends;
    });
    const libs = await page.evaluate(() => Object.values(KAVO.libs).map((lib) => lib.src));
    assert.deepEqual(loaded, libs.map((src) => src + ' load'));
    assert.ok(await page.evaluate(() => !!(window.Hls && window.L && window.L.markerClusterGroup)));

    const answered = await page.evaluate(() => Promise.all(['/search?term=fingan', '/lookup?id=1096830182'].map((p, i) => new Promise((resolve) => {
      const name = '__policyJsonp' + i;
      window[name] = (answer) => resolve(p + ' ' + answer.resultCount);
      const s = document.createElement('script');
      s.src = KAVO.services.podcastSearch + p + '&callback=' + name;
      s.onerror = () => resolve(p + ' error');
      document.head.appendChild(s);
    }))));
    assert.deepEqual(answered.map((a) => a.replace(/ \d+$/, ' answered')), ['/search?term=fingan answered', '/lookup?id=1096830182 answered']);
    assert.deepEqual(await refusals(page), []);

    const search = new URL(await page.evaluate(() => KAVO.services.podcastSearch));
    const refused = [
      'https://cdn.jsdelivr.net/npm/hls.js@1.5.12/dist/hls.min.js',
      'https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet-src.js',
      'https://cdn.jsdelivr.net/npm/evil@1.0.0/x.js',
      'https://evil.example/x.js',
      search.origin + '/other?callback=x',
      'http://' + search.host + '/search?callback=x',
      env.base.replace('127.0.0.1', 'localhost') + 'assets/js/brand.js'
    ];
    for (const src of refused) assert.equal(await addScript(page, src), 'error', src);
    const data = await addScript(page, 'data:text/javascript,window.__ran=1');
    const blob = await page.evaluate(() => URL.createObjectURL(new Blob(['window.__ran=1'], { type: 'text/javascript' })));
    assert.equal(data, 'error');
    assert.equal(await addScript(page, blob), 'error');
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    // Refused before they leave: a request that reached the world would show there.
    assert.deepEqual((await refusals(page)).map((r) => r.directive + ' ' + r.blocked),
      refused.map((src) => 'script-src-elem ' + src).concat(['script-src-elem data', 'script-src-elem blob']));
    const { policy, other } = splitErrors(env.errors);
    assert.equal(policy.length, refused.length + 2);
    assert.deepEqual(other, []);
  } finally {
    await env.close();
  }
});

test('injected inline script, handlers, javascript: links, string code and style elements do nothing', async () => {
  const env = await open({ initScript: recordRefusals });
  const { page } = env;
  try {
    await page.evaluate(() => {
      const s = document.createElement('script');
      s.textContent = 'window.__ran = "script"';
      document.body.appendChild(s);
      const box = document.createElement('div');
      box.innerHTML = '<img src="data:," onerror="window.__ran = \'handler\'"><a href="javascript:window.__ran=\'link\'">x</a>';
      document.body.appendChild(box);
      box.querySelector('a').click();
      setTimeout('window.__ran = "string"', 0);
      document.head.insertAdjacentHTML('beforeend', '<style>#app { display: none !important }</style>');
    });
    await until(page, () => window.__refused.length === 5);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    assert.notEqual(await page.evaluate(() => getComputedStyle(document.getElementById('app')).display), 'none');
    assert.deepEqual((await refusals(page)).map((r) => r.directive + ' ' + r.blocked).sort(), [
      'script-src-attr inline', 'script-src-elem inline', 'script-src-elem inline', 'script-src eval', 'style-src-elem inline'
    ].sort());
    const { policy, other } = splitErrors(env.errors);
    assert.equal(policy.length, 5);
    assert.deepEqual(other, []);
  } finally {
    await env.close();
  }
});
