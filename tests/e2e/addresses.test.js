'use strict';
// Hostile addresses from the directory in the real engine: a station whose homepage, logo
// and streams are script, data, file and relative addresses opens, draws and fails to play
// without any of them being loaded, linked or run.

const test = require('node:test');
const assert = require('node:assert/strict');
const { entry, open, until } = require('./views-kit');

const EVIL = entry('x1', {
  name: 'Evil FM',
  homepage: 'javascript:evil("homepage")',
  favicon: 'https://favicon.example/a.png javascript:evil("favicon")',
  url: 'file:///evil/stream.mp3',
  url_resolved: 'data:audio/mpeg;base64,evil'
});
const NEIGHBOUR = entry('x2', { name: 'Neighbour', favicon: '/evil/relative.png', homepage: 'data:text/html,<script>evil()</script>' });

// Runs before the page's scripts: a trap for any payload that runs, and a record of every
// address handed to a media element.
function traps() {
  window.__ran = [];
  window.evil = (what) => window.__ran.push(what || 'evil');
  window.__media = [];
  const proto = HTMLMediaElement.prototype;
  const own = Object.getOwnPropertyDescriptor(proto, 'src');
  Object.defineProperty(proto, 'src', { configurable: true, get: own.get, set(v) { window.__media.push(String(v)); own.set.call(this, v); } });
}

test('a station with hostile addresses draws, refuses to play and loads, links and runs none of them', async () => {
  const env = await open({ lists: { similar: [NEIGHBOUR] }, extra: [EVIL], hash: '#/station/x1', initScript: traps });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .det .dname'));
    await until(page, () => document.querySelector('#view [data-slot="sim"] .sec'));
    assert.equal(await page.$('#view .dact a'), null, 'no website button');
    await page.click('#view [data-detail-play="x1"]');
    await until(page, () => T.player.state === 'error');
    await page.click('#mini button.open');
    await until(page, () => document.querySelector('#full .fin'));
    const seen = await page.evaluate(() => ({
      ran: window.__ran,
      media: window.__media,
      addresses: [...document.querySelectorAll('[src], [href], [data-cur], [data-alt]')]
        .flatMap((el) => ['src', 'href', 'data-cur', 'data-alt'].map((a) => el.getAttribute(a) || ''))
        .filter((v) => /evil/i.test(v)),
      loaded: performance.getEntriesByType('resource').map((r) => r.name).filter((n) => /evil/i.test(n))
    }));
    assert.deepEqual(seen, { ran: [], media: [], addresses: [], loaded: [] });
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
