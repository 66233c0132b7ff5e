'use strict';
// Hostile texts from the directory, the podcast catalogue, the store and the user's typing on
// every screen that shows them: the station page, the players, the document title, the
// system media controls, result lists, the library, settings and toasts. Nothing runs,
// nothing leaves its box, and the texts show as they came.

const test = require('node:test');
const assert = require('node:assert/strict');
const { json } = require('../world/answers');
const { NL, entry, stored, open, until, texts, go } = require('./views-kit');

const PAYLOADS = [
  '<img src=x onerror="evil(1)"><svg onload=evil(2)>',
  '<script>evil(3)</script>',
  '" onmouseover="evil(4)" x="',
  '\' onfocus=\'evil(5)\' autofocus x=\'',
  'javascript:evil(6)',
  'data:text/html,<script>evil(7)</script>',
  '</style><style>*{display:none!important}</style>" style="position:fixed;inset:0;background:red',
  '\u202Eevil right-to-left \u202C',
  'lone \uD800 surrogate \uDC00 halves'
];
// Short enough to count as genres.
const TAGS = ['<b onclick=evil(8)>x</b>', '<script>evil(3)</script>', '" onmouseover="evil(4)" x="', '\'><i onclick=evil(9)>'];
const LONG = 'W'.repeat(600);
const NAME = PAYLOADS.join(' ') + ' ' + LONG;

const EVIL = entry('x1', {
  name: NAME,
  tags: TAGS.join(','),
  country: PAYLOADS[0],
  state: PAYLOADS[2],
  language: PAYLOADS[1] + ',' + PAYLOADS[3],
  codec: PAYLOADS[6],
  homepage: 'https://evil.example/' + encodeURIComponent(PAYLOADS[2])
});

// Runs before the page's scripts: any payload that runs lands here.
function trap() {
  window.__ran = [];
  window.evil = (n) => window.__ran.push(n);
}

// Nothing may widen the page, and the texts must stay inside the view.
function overflow(page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    const wide = root.scrollWidth > root.clientWidth;
    const hidden = getComputedStyle(document.querySelector('#view')).display === 'none';
    const drawn = [...document.querySelectorAll('#app *, #full *, #toast *')];
    const injected = drawn.filter((el) => ['SCRIPT', 'STYLE'].includes(el.tagName) || el.getAttribute('src') === 'x' ||
      [...el.attributes].some((a) => /^on/i.test(a.name))).length;
    return { wide, hidden, injected, ran: window.__ran };
  });
}

const clean = { wide: false, hidden: false, injected: 0, ran: [] };

// Every text element of sel in the page lies inside the box (its nearest `box` ancestor);
// answers the texts of those that do not.
function escapees(page, sel, box) {
  return page.$$eval(sel, (els, b) => els.filter((el) => {
    const outer = el.closest(b).getBoundingClientRect();
    const r = el.getBoundingClientRect();
    return r.left < outer.left - 1 || r.right > outer.right + 1 || r.top < outer.top - 1 || r.bottom > outer.bottom + 1;
  }).map((el) => el.textContent.slice(0, 40)), box);
}

test('station page, players and title show hostile directory texts as text', async () => {
  const env = await open({ lists: { similar: [entry('m1', { name: PAYLOADS[1] })] }, extra: [EVIL], hash: '#/station/x1', initScript: trap });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .det .dname'));
    await until(page, () => document.querySelector('#view [data-slot="sim"] .sec'));
    assert.equal(await page.textContent('#view .dname'), NAME);
    assert.equal(await page.title(), NAME + ' · Kavo');
    assert.deepEqual(await texts(page, '#view .dchips .chip'), TAGS.map((t) => t.charAt(0).toUpperCase() + t.slice(1)));
    assert.deepEqual(await overflow(page), clean);
    await page.click('#view [data-detail-play="x1"]');
    await until(page, () => document.querySelector('#mini:not([hidden]) b'));
    assert.deepEqual(await overflow(page), clean);
    await page.click('#mini button.open');
    await until(page, () => document.querySelector('#full .fmeta h2'));
    assert.equal(await page.textContent('#full .fmeta h2'), NAME);
    assert.equal(await page.textContent('#mini b'), NAME);
    assert.deepEqual(await overflow(page), clean);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a typed hostile query shows as text in the empty answer and is not kept among the recent searches', async () => {
  const query = PAYLOADS.slice(0, 3).join(' ');
  const env = await open({ hash: '#/search', initScript: trap });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#sq'));
    await page.fill('#sq', query);
    await until(page, () => document.querySelector('#view [data-slot="res"] .msg'));
    assert.equal(await page.textContent('#view [data-slot="res"] .msg p'), 'Nothing found for "' + query + '"');
    assert.deepEqual(await overflow(page), clean);
    await page.fill('#sq', '');
    await until(page, () => document.querySelector('#view [data-slot="res"] .chips'));
    assert.equal(await page.$('#view [data-q]'), null);
    assert.equal(await page.evaluate(() => localStorage.getItem('kavo.searches')), null);
    assert.deepEqual(await overflow(page), clean);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

const SHOW = { id: '1', name: NAME, artist: PAYLOADS[2], art: 'javascript:evil(10)', genre: PAYLOADS[0], feedUrl: 'data:text/xml,<rss/>' };
const REGION = PAYLOADS[0] + PAYLOADS[3];

// Each screen that shows stored or addressed texts: where it is, which texts show, in which box.
// The library keeps its screen when only its segment changes, so another screen comes between.
const STORED_SCREENS = [
  { hash: '#/library', sel: '#view .libbody .card .meta b', box: '.card', shown: [NAME] },
  { hash: '#/settings', sel: '#view .settings a[href="#/country"] .val', box: 'a', shown: ['\u{1F1E6}\u{1F1E6} ' + PAYLOADS[1]] },
  { hash: '#/library?seg=recent', sel: '#view .libbody .li .tx b', box: '.li', shown: [NAME] },
  { hash: '#/search', sel: '#view [data-q] .n', box: '[data-q]', shown: PAYLOADS.slice(0, 3) },
  { hash: '#/library?seg=podcasts', sel: '#view .libbody .podc .meta b', box: '.podc', shown: [NAME] },
  { hash: '#/browse/local/' + encodeURIComponent(REGION), sel: '#view header.top h1', box: 'header', shown: [REGION] }
];

test('library, recent searches, settings and a region screen show hostile stored texts as text', async () => {
  const evil = stored({ ...EVIL, favicon: 'javascript:evil(11)' });
  const env = await open({
    hash: '#/library',
    initScript: trap,
    extra: [EVIL],
    local: {
      'kavo.country': JSON.stringify({ cc: 'AA', name: PAYLOADS[1] }), 'kavo.lang': 'en',
      'kavo.favorites': JSON.stringify([evil]), 'kavo.recents': JSON.stringify([evil]),
      'kavo.follows': JSON.stringify([SHOW]), 'kavo.searches': JSON.stringify(PAYLOADS.slice(0, 3))
    }
  });
  const { page } = env;
  try {
    // Another region is the user's, so the region screen offers to make this one theirs.
    await page.evaluate(() => { T.store.region = 'Elsewhere'; });
    for (const c of STORED_SCREENS) {
      await go(page, c.hash);
      await until(page, (sel) => document.querySelector(sel), c.sel);
      assert.deepEqual(await texts(page, c.sel), c.shown, c.hash);
      assert.deepEqual(await escapees(page, c.sel, c.box), [], c.hash);
      assert.deepEqual(await overflow(page), clean, c.hash);
    }
    // The region screen's own button names the region in a toast.
    await page.click('#mk');
    await until(page, () => window.__toasts.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__toasts), [REGION + ' is now your region']);
    assert.deepEqual(await overflow(page), clean);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

// Screens whose header ends in a button of our own markup, and the name that button carries.
const HEADER_BUTTONS = [
  { hash: '#/podcasts', sel: 'a.ccbtn', label: 'Country: ' + PAYLOADS[0] },
  { hash: '#/library', sel: 'a.iconbtn.mob', label: 'Settings' },
  { hash: '#/browse', sel: 'a.ccbtn', label: 'Country: ' + PAYLOADS[0] }
];

// The elements inside sel that only a payload would have made.
function injectedIn(page, sel) {
  return page.$$eval(sel + ' *', (els) => els.filter((el) => ['SCRIPT', 'STYLE', 'IMG', 'B', 'I'].includes(el.tagName) ||
    [...el.attributes].some((a) => /^on/i.test(a.name))).map((el) => el.tagName));
}

test('a header\'s right end and a sheet take our markup, built or as text, and keep hostile texts in it as text', async () => {
  const env = await open({
    hash: '#/discover', initScript: trap,
    local: { 'kavo.country': JSON.stringify({ cc: 'AA', name: PAYLOADS[0] }), 'kavo.lang': 'en' }
  });
  const { page } = env;
  try {
    for (const c of HEADER_BUTTONS) {
      await go(page, c.hash);
      const sel = '#view header.top > ' + c.sel;
      assert.equal(await page.getAttribute(sel, 'aria-label'), c.label, c.hash);
      assert.deepEqual(await injectedIn(page, '#view header.top'), [], c.hash);
      assert.deepEqual(await overflow(page), clean, c.hash);
    }
    // Our own code hands the kit markup it built, or the text of it; the payloads went in escaped.
    for (const form of ['built', 'HTML text']) {
      for (const bad of PAYLOADS) {
        const own = await page.evaluate(([f, b]) => {
          const markup = f === 'built' ? T.html`<p class="own">${b}</p><button type="button" class="btn">${b}</button>` :
            '<p class="own">' + T.esc(b) + '</p><button type="button" class="btn">' + T.esc(b) + '</button>';
          const probe = document.createElement('div');
          probe.id = 'headprobe';
          probe.innerHTML = String(T.ui.head(b, { right: markup }));
          document.body.appendChild(probe);
          T.ui.sheet(markup);
          return [...document.querySelectorAll('#headprobe h1, #headprobe header > p.own, #sheet .box > p.own, #sheet .box > button.btn:focus')]
            .map((el) => el.textContent);
        }, [form, bad]);
        assert.deepEqual(own, [bad, bad, bad, bad], form + ': ' + bad);
        for (const box of ['#sheet', '#headprobe']) assert.deepEqual(await injectedIn(page, box), [], form + ': ' + bad);
        await page.evaluate(() => { T.ui.closeSheet(); document.getElementById('headprobe').remove(); });
      }
    }
    assert.deepEqual(await page.evaluate(() => window.__ran), []);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

// Logo addresses that must never reach the system media controls.
const BAD_LOGOS = ['javascript:evil(12)', 'data:image/svg+xml,<svg onload="evil(13)"/>', 'file:///etc/passwd', '/assets/img/icon-512.png', 'evil.example/logo.png'];

test('the system media controls carry hostile names as text and only http(s) artwork', async () => {
  const logos = BAD_LOGOS.map((favicon, i) => entry('m' + i, { name: NAME, tags: TAGS.join(','), favicon, homepage: '' }));
  const env = await open({ extra: logos, hash: '#/station/m0', initScript: trap });
  const { page } = env;
  try {
    for (const e of logos) {
      await go(page, '#/station/' + e.stationuuid);
      await page.click(`#view [data-detail-play="${e.stationuuid}"]`);
      await until(page, (id) => navigator.mediaSession.metadata && T.player.current && T.player.current.id === id, e.stationuuid);
      const meta = await page.evaluate(() => {
        const m = navigator.mediaSession.metadata;
        return { title: m.title, artist: m.artist, art: m.artwork.map((a) => a.src) };
      });
      assert.equal(meta.title, NAME, e.favicon);
      assert.ok(meta.artist.startsWith(TAGS[0].charAt(0).toUpperCase() + TAGS[0].slice(1)), meta.artist);
      assert.deepEqual(meta.art, [env.base + 'assets/img/icon-512.png'], e.favicon);
      assert.equal(await page.title(), NAME + ' · Kavo');
    }
    assert.deepEqual(await overflow(page), clean);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

const HOSTILE_SHOW = {
  wrapperType: 'track', kind: 'podcast', collectionId: 77, trackId: 77, collectionName: NAME, trackName: NAME,
  artistName: PAYLOADS[3], primaryGenreName: PAYLOADS[0], genres: [PAYLOADS[0]], feedUrl: 'javascript:evil(14)',
  artworkUrl100: 'javascript:evil(15)', artworkUrl600: 'data:image/png;base64,AAAA'
};

// Result lists of directory and catalogue answers; the search screen keeps itself when only
// its query changes, so another screen comes between.
const RESULT_SCREENS = [
  { hash: '#/top100', sel: '#view .li .tx b', box: '.li' },
  { hash: '#/search?q=evil', sel: '#view [data-slot="res"] .li .tx b', box: '.li' },
  { hash: '#/genre/rock', sel: '#view .card .meta b', box: '.card' },
  { hash: '#/search?q=evil&m=pod', sel: '#view [data-slot="res"] .pli .tx b', box: '.pli' }
];

test('result rows of lists, station searches and podcast searches show hostile texts as text', async () => {
  const world = require('../world/world').createWorld();
  world.route((url) => url.hostname === 'itunes.apple.com' && url.pathname === '/search', () => json({ resultCount: 1, results: [HOSTILE_SHOW] }));
  const env = await open({ world, lists: { top100: [EVIL], 'genre:rock': [EVIL], 'world:rock': [EVIL], 'search:evil': [EVIL] }, hash: '#/discover', initScript: trap });
  const { page } = env;
  try {
    for (const c of RESULT_SCREENS) {
      await go(page, c.hash);
      await until(page, (sel) => document.querySelector(sel), c.sel).catch((e) => { throw new Error(c.hash + ': ' + e.message); });
      assert.deepEqual(await texts(page, c.sel), [NAME], c.hash);
      assert.deepEqual(await escapees(page, c.sel, c.box), [], c.hash);
      assert.deepEqual(await overflow(page), clean, c.hash);
    }
    const arts = await page.$$eval('#view img', (imgs) => imgs.map((i) => i.getAttribute('src')).filter((s) => !/^https?:/.test(s)));
    assert.deepEqual(arts, []);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
