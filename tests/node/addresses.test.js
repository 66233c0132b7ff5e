'use strict';
// Outside addresses on their way to an image, the media element, the system media controls,
// a link that opens outside and a share link: only http and https get through, whatever
// the directory or a feed hands over. Every hostile address below carries the word "evil",
// so a leak shows up wherever it lands.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { station: anyStation, episode: anyEpisode } = require('../common/items');
const { viaApp } = require('../common/pictures');

// Without the router nothing is drawn behind the test's back.
const MODULES = ['brand', 'build-config', 'store', 'strings', 'api', 'audio', 'ui', 'upnext', 'views'];
const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });

const HOSTILE = [
  'javascript:evil()',
  '  JavaScript:evil()  ',
  'java\nscript:evil()',
  'vbscript:evil',
  'data:image/svg+xml,<svg onload="evil()">',
  'data:text/html;base64,PHNjcmlwdD5ldmlsKCk8L3NjcmlwdD4=#evil',
  'file:///etc/evil',
  'blob:https://a.test/evil',
  'ftp://evil.test/x.png',
  '/evil.png',
  '//evil.test/x.png',
  'evil.test/x.png',
  'http:\\\\evil.test\\x.png',
  'https://#evil',
  'https://good.test/a.png javascript:evil()',
  'https://good.test/a.png\njavascript:evil()',
  'https://good.test/a.png\u0000evil'
];

const ADDRESS_ATTRS = ['src', 'href', 'srcset', 'poster', 'data-cur', 'data-alt', 'data-tiny', 'style'];

// Every address-bearing attribute of the document that mentions the marker.
function leaks(doc) {
  const found = [];
  for (const el of doc.querySelectorAll('*')) {
    for (const name of ADDRESS_ATTRS) {
      const v = el.getAttribute(name);
      if (v && /evil/i.test(v)) found.push(el.tagName.toLowerCase() + '[' + name + ']=' + v);
    }
  }
  return found;
}

// What the page hands to the media element and the system media controls.
function spies(window) {
  const media = [];
  const proto = window.HTMLMediaElement.prototype;
  const own = Object.getOwnPropertyDescriptor(proto, 'src');
  Object.defineProperty(proto, 'src', { configurable: true, get: own.get, set(v) { media.push(String(v)); own.set.call(this, v); } });
  const setAttribute = window.Element.prototype.setAttribute;
  window.Element.prototype.setAttribute = function (name, v) {
    if (this instanceof window.HTMLMediaElement && String(name).toLowerCase() === 'src') media.push(String(v));
    return setAttribute.call(this, name, v);
  };
  const session = { metadata: null, playbackState: 'none', setActionHandler() {}, setPositionState() {} };
  Object.defineProperty(window.navigator, 'mediaSession', { value: session, configurable: true });
  window.MediaMetadata = function (init) { Object.assign(this, init); };
  return { media, session };
}

async function start() {
  let spy = null;
  const env = await boot({
    modules: MODULES,
    storage: { local: { 'kavo.country': NL, 'kavo.lang': 'en' }, session: { 'kavo.splash': '1' } },
    before: (w) => { spy = spies(w); }
  });
  env.spy = spy;
  return env;
}

async function withPage(fn) {
  const env = await start();
  try {
    await fn(env, env.T);
    assert.deepEqual(env.errors, [], 'no uncaught errors');
  } finally {
    await env.clock.tickAsync(2000);
    env.close();
  }
}

// Items whose addresses the test fills in itself.
const station = (id, extra) => anyStation(id, { stream: '', ...extra });
const episode = (id, extra) => anyEpisode(id, { url: '', ...extra });

function artworkSources(session) {
  return session.metadata ? session.metadata.artwork.map((a) => a.src) : [];
}

test('the address gate lets http and https through unchanged and refuses everything else', async () => {
  await withPage((env, T) => {
    const good = [[' https://a.test/x.png ', 'https://a.test/x.png'], ['HTTP://A.test/x', 'HTTP://A.test/x'],
      ['http://a.test:8000/live?x=1#y', 'http://a.test:8000/live?x=1#y']];
    for (const [u, want] of good) assert.equal(T.safeUrl(u), want, u);
    for (const u of HOSTILE.concat([null, undefined, 42, {}, ['https://a.test/'], 'https://'])) {
      assert.equal(T.safeUrl(u), '', JSON.stringify(u));
    }
  });
});

test('station and podcast tiles never load a hostile logo, through every fallback', async () => {
  await withPage((env, T) => {
    const view = env.document.querySelector('#view');
    for (const h of HOSTILE) {
      view.innerHTML = T.art(station('t', { favicon: h, homepage: 'https://radio.test/' })) + T.podArt({ name: 'Show', art: h });
      // Walk the tile through every candidate, as failed loads would.
      for (let img = view.querySelector('img.logo'); img; img = view.querySelector('img.logo[data-lk]')) {
        assert.deepEqual(leaks(env.document), [], JSON.stringify(h));
        img.dispatchEvent(new env.window.Event('error'));
      }
      assert.deepEqual(leaks(env.document), [], JSON.stringify(h));
    }
    view.innerHTML = T.podArt({ name: 'Show', art: 'https://good.test/cover.jpg' });
    assert.equal(view.querySelector('img.logo').getAttribute('src'), viaApp('https://good.test/cover.jpg'), 'a sound address still shows');
  });
});

test('the players, the media element and the media controls never receive a hostile address', async () => {
  await withPage(async (env, T) => {
    for (const h of HOSTILE) {
      const items = [station('s', { stream: h, url: h, favicon: h }), episode('e', { url: h, art: h })];
      for (const item of items) {
        T.player.play(item);
        await env.clock.tickAsync(10);
        T.ui.openFull();
        assert.equal(T.player.state, 'error', JSON.stringify(h));
        assert.deepEqual(env.spy.media.filter((u) => /evil/i.test(u)), [], JSON.stringify(h));
        assert.deepEqual([...artworkSources(env.spy.session)].filter((u) => /evil/i.test(u)), [], JSON.stringify(h));
        assert.deepEqual(leaks(env.document), [], JSON.stringify(h));
        T.ui.closeFull();
      }
    }
    T.player.play(episode('ok', { url: 'https://media.kavo.test/episode.mp3', art: 'https://good.test/cover.jpg' }));
    await env.clock.tickAsync(10);
    assert.equal(env.spy.media[env.spy.media.length - 1], 'https://media.kavo.test/episode.mp3', 'a sound address still plays');
    assert.equal(artworkSources(env.spy.session)[0], viaApp('https://good.test/cover.jpg'));
  });
});

test('the station page links outside only to an http or https homepage', async () => {
  await withPage(async (env, T) => {
    const view = env.document.body.appendChild(env.document.createElement('div'));
    const outside = () => [...view.querySelectorAll('a[target="_blank"]')].map((a) => a.getAttribute('href'));
    for (const h of HOSTILE) {
      T.api.known.h = station('h', { homepage: h });
      T.views.station(view, ['h']);
      await env.clock.tickAsync(10);
      assert.ok(view.querySelector('[data-detail-play]'), 'the page is drawn');
      assert.deepEqual(outside(), [], JSON.stringify(h));
      assert.deepEqual([...view.querySelectorAll('a')].filter((a) => /evil/i.test(a.getAttribute('href'))), [], JSON.stringify(h));
    }
    T.api.known.g = station('g', { homepage: ' https://good.test/home ' });
    T.views.station(view, ['g']);
    await env.clock.tickAsync(10);
    assert.deepEqual(outside(), ['https://good.test/home']);
  });
});

test('share links always point into the product website', async () => {
  await withPage(async (env, T) => {
    const shared = [];
    env.window.navigator.share = (data) => { shared.push(data); return env.window.Promise.resolve(); };
    const base = new URL(env.KAVO.shareBase);
    for (const h of HOSTILE) {
      await T.ui.share(station(h));
      await T.ui.share(episode(h, { pid: h }));
      await T.ui.share({ kind: 'podcast', id: h, name: 'Show', href: '#/podcast/' + encodeURIComponent(h) });
    }
    assert.equal(shared.length, HOSTILE.length * 3);
    for (const d of shared) {
      const u = new URL(d.url);
      assert.equal(u.origin + u.pathname, base.origin + base.pathname, d.url);
      assert.match(u.hash, /^#\/(station|episode|podcast)\//, d.url);
    }
  });
});
