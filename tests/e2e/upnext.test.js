'use strict';
// Up Next as a user meets it: ordered by keyboard and by dragging, kept across a restart,
// played through by itself in that order with the fake world's short episodes and shown in
// the full player; filled from a podcast page's rows, whose played marks and "Hide played"
// work there too.

const test = require('node:test');
const assert = require('node:assert/strict');
const { NL, open, until, texts } = require('./views-kit');
const items = require('../common/items');

const SOP = '934552872';          // Switched on Pop: 20 recorded episodes
const EN = { 'kavo.country': NL, 'kavo.lang': 'en' };
const short = (id) => items.episode(id, { url: items.MEDIA + '/short.mp3?ep=' + id, title: 'Short ' + id });

const rows = (page, pane) => page.$$eval(pane + ' .qrow', (r) => r.map((x) => x.dataset.eid));
const rowsAre = (page, pane, want) => until(page, ([p, w]) => [...document.querySelectorAll(p + ' .qrow')].map((x) => x.dataset.eid).join() === w,
  [pane, want.join()]);
const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  const row = el && el.closest('.qrow');
  return row ? [row.dataset.eid, el === row ? 'row' : el.dataset.act] : null;
});

test('ordered by keyboard, kept across a restart, then three episodes play in a row by themselves', async () => {
  const local = { ...EN, 'kavo.upNext': JSON.stringify(['a', 'b', 'c'].map(short)) };
  const env = await open({ local, hash: '#/library?seg=upnext' });
  const { page } = env;
  try {
    await rowsAre(page, '#view', ['a', 'b', 'c']);
    assert.equal(await page.textContent('#libtab-upnext'), 'Up Next · 3');

    // The focused row moves, and keeps the focus; so does a control inside a row.
    await page.focus('#view .qrow[data-eid="c"]');
    const steps = [
      ['Alt+ArrowUp', ['a', 'c', 'b'], ['c', 'row']],
      ['Alt+ArrowUp', ['c', 'a', 'b'], ['c', 'row']],
      ['Alt+ArrowUp', ['c', 'a', 'b'], ['c', 'row']]
    ];
    for (const [key, order, focus] of steps) {
      await page.keyboard.press(key);
      await rowsAre(page, '#view', order);
      assert.deepEqual(await focused(page), focus, key + ' to ' + order.join());
    }
    await page.focus('#view .qrow[data-eid="b"] [data-act="unqueue"]');
    await page.keyboard.press('Alt+ArrowUp');
    await rowsAre(page, '#view', ['c', 'b', 'a']);
    assert.deepEqual(await focused(page), ['b', 'unqueue']);
    await page.focus('#view .qrow[data-eid="c"] [data-act="eplay"]');
    await page.keyboard.press('Alt+ArrowDown');
    await rowsAre(page, '#view', ['b', 'c', 'a']);
    assert.deepEqual(await focused(page), ['c', 'eplay']);
    await page.keyboard.press('Alt+ArrowUp');
    await rowsAre(page, '#view', ['c', 'b', 'a']);

    await page.reload();
    await rowsAre(page, '#view', ['c', 'b', 'a']);

    await page.evaluate(() => {
      window.__heard = [];
      T.player.on((s, it) => { if (s === 'playing' && window.__heard[window.__heard.length - 1] !== it.id) window.__heard.push(it.id); });
    });
    await page.click('#view .qrow[data-eid="c"] [data-act="eplay"]');
    await until(page, () => T.player.state === 'playing');
    await page.click('#mini button.open');
    await rowsAre(page, '#full', ['c', 'b', 'a']);
    await until(page, () => window.__heard.length === 3 && T.player.state === 'paused' && T.upnext.count() === 0, null, 60000);
    assert.deepEqual(await page.evaluate(() => window.__heard), ['c', 'b', 'a']);
    assert.deepEqual(await rows(page, '#full'), [], 'the full player shows the queue emptied');
    assert.ok(await page.$('#full .upn .msg'));
    assert.deepEqual(await page.evaluate(() => ['a', 'b', 'c'].map((id) => T.store.pos(id).done)), [true, true, true], 'all three played');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a podcast page fills Up Next from its rows, marks episodes played and hides them', async () => {
  const env = await open({ local: EN, hash: '#/podcast/' + SOP });
  const { page } = env;
  const rowIds = () => page.$$eval('#view .eplist .ep', (r) => r.map((x) => x.dataset.eid));
  const choose = async (id, act) => {
    await page.click(`#view .ep[data-eid="${id}"] [data-act="epmenu"]`);
    await page.click(`#sheet [data-act="${act}"]`);
    await until(page, () => !document.querySelector('#sheet'));
  };
  try {
    await until(page, () => document.querySelector('#view .eplist .ep'));
    const [first, second, third] = await rowIds();
    const all = (await rowIds()).length;

    await choose(first, 'upadd');
    await choose(second, 'upnext');
    await until(page, () => window.__toasts.length === 2);
    assert.match((await page.evaluate(() => window.__toasts))[1], /^Plays next: /);
    assert.deepEqual(await page.evaluate(() => T.upnext.items().map((e) => String(e.id))), [second, first], 'play next goes first');

    // The sheet tells what a queued episode's choice now does.
    await page.click(`#view .ep[data-eid="${first}"] [data-act="epmenu"]`);
    assert.equal((await texts(page, '#sheet [data-act="upadd"]'))[0], 'Remove from Up Next');
    await page.keyboard.press('Escape');

    await choose(third, 'played');
    await until(page, (id) => document.querySelector(`#view .ep[data-eid="${id}"] .epdone`), third);
    await page.click(`#view .ep[data-eid="${third}"] [data-act="epmenu"]`);
    assert.equal((await texts(page, '#sheet [data-act="played"]'))[0], 'Mark as unplayed');
    await page.keyboard.press('Escape');

    await page.click('#view [data-act="uphide"]');
    await until(page, (id) => !document.querySelector(`#view .ep[data-eid="${id}"]`), third);
    assert.equal((await rowIds()).length, all - 1);
    assert.equal(await page.getAttribute('#view [data-act="uphide"]', 'aria-pressed'), 'true');
    await page.click('#view [data-act="uphide"]');
    await until(page, (id) => document.querySelector(`#view .ep[data-eid="${id}"] .epdone`), third);

    // Dragged in the library: the first row dropped on the second.
    await page.evaluate(() => { location.hash = '#/library?seg=upnext'; });
    await rowsAre(page, '#view', [second, first]);
    await page.dragAndDrop(`#view .qrow[data-eid="${second}"]`, `#view .qrow[data-eid="${first}"]`);
    await rowsAre(page, '#view', [first, second]);
    await page.click(`#view .qrow[data-eid="${first}"] [data-act="unqueue"]`);
    await rowsAre(page, '#view', [second]);
    assert.deepEqual(await focused(page), [second, 'unqueue'], 'the focus goes to the row that took its place');
    await page.click('#view [data-act="upclear"]');
    await page.click('#sheet [data-ok]');
    await until(page, () => document.querySelector('#view .upn .msg'));
    assert.equal(await page.textContent('#libtab-upnext'), 'Up Next');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('Settings: "Continue with Up Next" is on until switched off, and the switch keeps the focus', async () => {
  const env = await open({ local: EN, hash: '#/settings' });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#upauto'));
    assert.deepEqual([await page.getAttribute('#upauto', 'role'), await page.getAttribute('#upauto', 'aria-checked')], ['switch', 'true']);
    await page.focus('#upauto');
    for (const [checked, stored] of [['false', 'false'], ['true', 'true']]) {
      await page.keyboard.press('Enter');
      await until(page, (c) => document.querySelector('#upauto').getAttribute('aria-checked') === c, checked);
      assert.equal(await page.evaluate(() => localStorage.getItem('kavo.upNextAuto')), stored);
      assert.equal(await page.evaluate(() => [document.activeElement.id, T.upnext.auto].join()), 'upauto,' + checked, 'the focus stays on the switch');
    }
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
