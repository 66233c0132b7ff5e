'use strict';
// Hostile texts from the directory and from the user's typing on the screens that show them
// at length: the station page, the mini and full players, the document title and the search
// screen. Nothing runs, nothing leaves its box, and the texts show as they came.

const test = require('node:test');
const assert = require('node:assert/strict');
const { entry, open, until, texts } = require('./views-kit');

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

test('a typed hostile query shows as text in the empty answer and the recent searches', async () => {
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
    await until(page, () => document.querySelector('#view [data-q]'));
    assert.deepEqual(await texts(page, '#view [data-q] .n'), [query]);
    assert.equal(await page.getAttribute('#view [data-q]', 'data-q'), query);
    assert.deepEqual(await overflow(page), clean);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
