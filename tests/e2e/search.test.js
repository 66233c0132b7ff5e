'use strict';
// The search screen as a user meets it: the pause after typing, late answers, recent
// searches, mode and scope kept across a reload, the screen's own address, and podcasts.

const test = require('node:test');
const assert = require('node:assert/strict');
const { NL, entry, gate, open, until, texts, go } = require('./views-kit');

const DUTCH = { 'kavo.country': NL, 'kavo.lang': 'nl' };
const EVIL = '<img src=x onerror="window.__pwned=1">';

function stations(prefix, n) {
  return Array.from({ length: n }, (_, i) => entry(prefix + i, { name: prefix.toUpperCase() + ' ' + i }));
}

// Station searches the directory was asked for, by name and country code.
const asked = (world) => world.requested(/\/json\/stations\/search\?name=/).map((r) => {
  const q = new URL(r.url).searchParams;
  return q.get('name') + (q.has('countrycode') ? '@' + q.get('countrycode') : '');
});
const podcastTerms = (world) => world.requested(/itunes\.apple\.com\/search/).map((r) => new URL(r.url).searchParams.get('term'));
const pressed = (page, attr) => page.$$eval(`#view [${attr}][aria-pressed="true"]`, (bs, a) => bs.map((b) => b.getAttribute(a)), attr);
const idle = (page) => until(page, () => document.querySelector('#view [data-slot="res"] .chips, #view [data-slot="res"] .ptiles'));
const recentRows = (page) => texts(page, '#view [data-q]');
const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('kavo.searches') || '[]'));

async function searchNow(page, q) {
  await page.fill('#sq', q);
  await page.press('#sq', 'Enter');
}

test('typing "ro", then "rock" within the pause sends one search; the field has the focus', async () => {
  const env = await open({ hash: '#/search', lists: { 'search:rock': stations('r', 3) }, clock: { time: Date.UTC(2026, 0, 15, 12), paused: true } });
  const { page, world } = env;
  try {
    await until(page, () => document.querySelector('#sq'));
    await page.clock.runFor(60);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sq');
    const length = await page.evaluate(() => history.length);
    await page.fill('#sq', 'ro');
    await page.clock.runFor(200);
    await page.fill('#sq', 'rock');
    await page.clock.runFor(349);
    assert.deepEqual(asked(world), [], 'nothing before the pause is over');
    await page.clock.runFor(1);
    await until(page, () => document.querySelectorAll('#view .list .li').length === 3);
    assert.deepEqual(asked(world), ['rock@NL']);
    assert.equal(await page.evaluate(() => location.hash), '#/search?q=rock');
    assert.equal(await page.evaluate(() => history.length), length, 'the address is replaced');
    assert.deepEqual(await texts(page, '#view .sech h2'), ['Results 3 stations']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a narrow window opened with a query leaves the focus alone', async () => {
  const env = await open({ hash: '#/search?q=rock', viewport: { width: 600, height: 800 }, lists: { 'search:rock': stations('r', 1) },
    clock: { time: Date.UTC(2026, 0, 15, 12), paused: true } });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .list .li'));
    await page.clock.runFor(60);
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'sq');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a late answer never replaces the idle state and is not recorded', async () => {
  const held = gate();
  const env = await open({ hash: '#/search', lists: { 'search:rock': { gate: held, list: stations('r', 2) } } });
  const { page } = env;
  try {
    await idle(page);
    // Counts settled searches; the screen's own handler runs in the same turn, after it.
    await page.evaluate(() => {
      const ask = T.api.search;
      window.__settled = 0;
      T.api.search = function () {
        const answer = ask.apply(this, arguments);
        answer.then(() => { window.__settled += 1; }, () => { window.__settled += 1; });
        return answer;
      };
    });
    await searchNow(page, 'rock');
    await until(page, () => document.querySelector('#view .sk.skli'));
    await page.fill('#sq', 'r');
    await idle(page);
    held.open();
    await until(page, () => window.__settled === 1);
    assert.ok(await page.$('#view [data-slot="res"] .chips'));
    assert.equal(await page.$('#view .list, #view .sk'), null);
    assert.deepEqual(await stored(page), []);
    assert.equal(await page.evaluate(() => location.hash), '#/search?q=r');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('recent searches: found nothing is kept, a failure is not, case-blind duplicates go; both modes; clearing', async () => {
  const nothing = 'zzz qq & co';
  const hostile = '<b>zzz</b>';
  const lists = { 'search:rock': stations('r', 2), [`search:${nothing}`]: [], [`search:${hostile}`]: [], 'search:kapot': 'fail', 'search:Rock': stations('r', 2) };
  const env = await open({ local: DUTCH, hash: '#/search', lists });
  const { page, world } = env;
  try {
    await idle(page);
    assert.deepEqual(await texts(page, '#view .sech h2'), ['Populaire genres']);
    await searchNow(page, 'rock');
    await until(page, () => document.querySelector('#view .list'));
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'sq', 'Enter takes the focus away');
    assert.deepEqual(await texts(page, '#view .sech h2'), ['Resultaten 2 zenders']);
    await searchNow(page, nothing);
    await until(page, () => document.querySelector('#view .msg'));
    assert.deepEqual(await texts(page, '#view .msg p'), [`Niets gevonden voor "${nothing}"`]);
    await searchNow(page, hostile);
    await until(page, (h) => document.querySelector('#view .msg p')?.textContent === `Niets gevonden voor "${h}"`, hostile);
    await searchNow(page, 'kapot');
    await until(page, () => document.querySelector('#view .msg[role="alert"]'));
    assert.deepEqual(await stored(page), [nothing, 'rock']);
    lists['search:kapot'] = stations('k', 1);
    await page.click('#view .msg .btn');
    await until(page, () => document.querySelector('#view .list'));
    assert.deepEqual(await texts(page, '#view .sech h2'), ['Resultaten 1 zender']);
    await searchNow(page, 'Rock');
    await until(page, () => document.querySelector('#view .list'));
    assert.deepEqual(await stored(page), ['Rock', 'kapot', nothing]);

    await page.click('#sclr');
    await idle(page);
    assert.deepEqual(await texts(page, '#view .sech h2'), ['Populaire genres', 'Recent gezocht']);
    assert.deepEqual(await recentRows(page), ['Rock', 'kapot', nothing]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sq', 'the clear button gives the focus back');
    await page.click('#view [data-m="pod"]');
    await idle(page);
    assert.deepEqual(await recentRows(page), [], 'podcast mode keeps a list of its own');
    await searchNow(page, nothing);
    await until(page, () => document.querySelector('#view .msg'));
    assert.deepEqual(await texts(page, '#view .msg p'), [`Geen podcasts gevonden voor "${nothing}"`]);
    await page.click('#sclr');
    await idle(page);
    assert.deepEqual(await recentRows(page), [nothing]);
    // A recent search goes at once, in the mode on screen.
    await page.click(`#view [data-q="${nothing}"]`);
    await until(page, () => document.querySelector('#view .msg'));
    assert.equal(await page.inputValue('#sq'), nothing);
    assert.deepEqual(await texts(page, '#view .msg p'), [`Geen podcasts gevonden voor "${nothing}"`]);
    assert.deepEqual(podcastTerms(world), [nothing], 'answered from the cache');
    assert.equal(await page.evaluate(() => location.hash), '#/search?q=' + encodeURIComponent(nothing) + '&m=pod');

    // Clearing one mode's list leaves the other's.
    await page.click('#sclr');
    await idle(page);
    await page.click('#rclr');
    assert.deepEqual(await texts(page, '#view .sech h2'), ['Genres']);
    assert.deepEqual(await stored(page), ['Rock', 'kapot', nothing]);
    await page.click('#view [data-m="st"]');
    await idle(page);
    assert.deepEqual(await recentRows(page), ['Rock', 'kapot', nothing]);
    await page.click('#rclr');
    assert.deepEqual(await stored(page), []);
    assert.equal(await page.$$('img[src="x"]').then((x) => x.length), 0);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('recent searches: each has a remove button the keyboard reaches; the field takes 200 characters and reads right to left', async () => {
  const local = { ...DUTCH, 'kavo.searches': JSON.stringify(['jazz', 'rock', 'blues']) };
  const env = await open({ local, hash: '#/search?q=' + encodeURIComponent('y'.repeat(250)), lists: { ['search:' + 'y'.repeat(200)]: [] } });
  const { page } = env;
  const focused = () => page.evaluate(() => document.activeElement.getAttribute('data-rm') || document.activeElement.id);
  try {
    await until(page, () => document.querySelector('#view .msg'));
    assert.equal((await page.inputValue('#sq')).length, 200, 'an address cuts to 200 characters');
    assert.deepEqual(await page.$eval('#sq', (f) => [f.maxLength, f.dir]), [200, 'auto']);
    await page.fill('#sq', '');
    await page.keyboard.insertText('z'.repeat(230));
    assert.equal((await page.inputValue('#sq')).length, 200, 'typing stops at 200 characters');
    await page.fill('#sq', 'راديو');
    assert.equal(await page.$eval('#sq', (f) => f.matches(':dir(rtl)')), true);
    await page.fill('#sq', '');
    await idle(page);
    const long = 'y'.repeat(200);
    assert.deepEqual(await recentRows(page), [long, 'jazz', 'rock', 'blues'], 'found nothing, plain text: kept');
    assert.equal(await page.getAttribute('#view [data-rm="rock"]', 'aria-label'), 'rock uit Recent gezocht verwijderen');
    await page.focus('#view [data-q="rock"]');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'rock');
    await page.keyboard.press('Enter');
    await until(page, () => !document.querySelector('#view [data-q="rock"]'));
    assert.equal(await focused(), 'blues', 'the focus goes on to the next one');
    await page.keyboard.press('Space');
    await until(page, () => !document.querySelector('#view [data-q="blues"]'));
    assert.equal(await focused(), 'jazz', 'after the last one, the one before');
    assert.deepEqual(await stored(page), [long, 'jazz']);
    assert.deepEqual(await recentRows(page), [long, 'jazz']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('recent searches keep what ran, not a word left half-way while typing', async () => {
  const lists = { 'search:stu': stations('s', 1), 'search:studio': stations('s', 2), 'search:studio b': stations('s', 1), 'search:jazz': [] };
  const env = await open({ local: DUTCH, hash: '#/search', lists, clock: { time: Date.UTC(2026, 0, 15, 12), paused: true } });
  const { page } = env;
  const typeAndPause = async (q) => {
    await page.fill('#sq', q);
    await page.clock.runFor(400);
    await until(page, () => !document.querySelector('#view .sk'));
  };
  try {
    await idle(page);
    // Each row: what happens, then the recent searches stored.
    for (const [step, want] of [
      [() => typeAndPause('jazz'), ['jazz']],
      [async () => { await page.fill('#sq', 'st'); await page.clock.runFor(100); await page.fill('#sq', 'stu'); }, ['jazz']],
      [() => typeAndPause('stu'), ['stu', 'jazz']],
      [() => typeAndPause('studio'), ['studio', 'jazz']],
      [async () => { await searchNow(page, 'studio b'); await until(page, () => !document.querySelector('#view .sk')); }, ['studio b', 'jazz']],
      [() => typeAndPause('studio'), ['studio', 'studio b', 'jazz']]
    ]) {
      await step();
      assert.deepEqual(await stored(page), want, String(step));
    }
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('mode and scope are kept across a reload; switching searches the field at once', async () => {
  const lists = { 'search:rock': stations('r', 2) };
  const env = await open({ hash: '#/search', lists });
  const { page, world } = env;
  try {
    await idle(page);
    assert.deepEqual(await pressed(page, 'data-m'), ['st']);
    assert.deepEqual(await pressed(page, 'data-w'), ['0']);
    assert.equal(await page.textContent('#view [data-w="0"]'), '\u{1F1F3}\u{1F1F1}Netherlands');
    await page.click('#view [data-w="1"]');
    assert.deepEqual(await pressed(page, 'data-w'), ['1']);
    await searchNow(page, 'rock');
    await until(page, () => document.querySelector('#view .list'));
    assert.deepEqual(asked(world), ['rock']);
    await page.click('#view [data-w="0"]');
    await until(page, () => document.querySelector('#view .list'));
    assert.deepEqual(asked(world), ['rock', 'rock@NL']);
    await page.click('#view [data-w="1"]');
    await until(page, () => document.querySelector('#view .list'));
    assert.deepEqual(asked(world), ['rock', 'rock@NL', 'rock']);

    await page.click('#view [data-m="pod"]');
    await until(page, () => document.querySelector('#view .msg, #view .plist'));
    assert.deepEqual(podcastTerms(world), ['rock']);
    assert.ok(await page.$eval('#view .scope', (s) => s.hidden));
    assert.equal(await page.getAttribute('#sq', 'placeholder'), 'Podcasts, creators, topics…');
    assert.equal(await page.evaluate(() => location.hash), '#/search?q=rock', 'the switch leaves the address');

    await page.reload();
    await until(page, () => document.querySelector('#view .msg, #view .plist'));
    assert.deepEqual(await pressed(page, 'data-m'), ['pod']);
    assert.ok(await page.$eval('#view .scope', (s) => s.hidden));
    await page.fill('#sq', 'x');
    await idle(page);
    await page.click('#view [data-m="st"]');
    await idle(page);
    assert.equal(await page.$eval('#view .scope', (s) => s.hidden), false);
    assert.deepEqual(await pressed(page, 'data-w'), ['1'], 'the worldwide scope is still chosen');
    assert.equal(await page.getAttribute('#sq', 'placeholder'), 'Stations, genres, cities…');
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('kavo.searchMode'), localStorage.getItem('kavo.searchWorld')]), ['"st"', 'true']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('the screen writes its own address with a replace and is not drawn again', async () => {
  const env = await open({ hash: '#/search' });
  const { page } = env;
  try {
    await idle(page);
    await page.$eval('#view .sform', (f) => { f.dataset.mark = '1'; });
    const length = await page.evaluate(() => history.length);
    assert.ok(await page.$eval('#sclr', (b) => b.hidden), 'no clear button on an empty field');
    const steps = [
      [() => page.fill('#sq', 'a b '), '#/search?q=a%20b'],
      [() => page.fill('#sq', '  '), '#/search'],
      [() => page.click('#view [data-m="pod"]'), '#/search'],
      [() => page.fill('#sq', 'x'), '#/search?q=x&m=pod'],
      [() => page.fill('#sq', ''), '#/search?m=pod'],
      [() => page.click('#view [data-m="st"]'), '#/search?m=pod'],
      [() => page.fill('#sq', 'y'), '#/search?q=y'],
      [() => page.click('#sclr'), '#/search']
    ];
    for (const [step, want] of steps) {
      await step();
      assert.equal(await page.evaluate(() => location.hash), want);
    }
    assert.equal(await page.evaluate(() => history.length), length);
    assert.ok(await page.$('#view .sform[data-mark]'), 'the router left the screen alone');
    await page.fill('#sq', '  ');
    assert.equal(await page.$eval('#sclr', (b) => b.hidden), false, 'spaces still show the clear button');
    await page.press('#sq', 'Enter');
    assert.equal(await page.$('#view .sk'), null, 'Enter with less than two characters searches nothing');
    assert.ok(await page.$('#view [data-slot="res"] .chips'));
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('#/search?q=jazz&m=pod stores the podcast mode; podcasts found and their genre tiles', async () => {
  const env = await open({ local: DUTCH, hash: '#/search?q=jazz&m=pod' });
  const { page, world } = env;
  try {
    await until(page, () => document.querySelector('#view .msg'));
    assert.deepEqual(await texts(page, '#view .msg p'), ['Geen podcasts gevonden voor "jazz"']);
    assert.equal(await page.inputValue('#sq'), 'jazz');
    assert.equal(await page.$eval('#sclr', (b) => b.hidden), false);
    assert.deepEqual(await pressed(page, 'data-m'), ['pod']);
    assert.deepEqual(podcastTerms(world), ['jazz']);
    assert.equal(await page.evaluate(() => localStorage.getItem('kavo.searchMode')), '"pod"');

    await go(page, '#/discover');
    await until(page, () => document.querySelector('#view .greet'));
    await go(page, '#/search');
    await idle(page);
    assert.deepEqual(await pressed(page, 'data-m'), ['pod']);
    assert.equal(await page.getAttribute('#sq', 'placeholder'), 'Podcasts, makers, onderwerpen…');
    assert.deepEqual(await texts(page, '#view .sech h2'), ['Genres', 'Recent gezocht']);
    const tiles = await page.$$eval('#view .ptiles .tile.sm', (ts) => ts.map((t) => [t.getAttribute('href'), t.textContent]));
    assert.equal(tiles.length, 12);
    assert.deepEqual(tiles[0], ['#/podcasts/genre/1489', 'Nieuws']);
    assert.deepEqual(tiles[11], ['#/podcasts/genre/1310', 'Muziek']);

    await page.fill('#sq', 'fingan');
    await until(page, () => document.querySelector('#view .plist'));
    assert.deepEqual(await texts(page, '#view .sech h2'), ['Resultaten 17 podcasts']);
    const rows = await page.$$eval('#view .plist a.pli', (as) => as.map((a) => a.getAttribute('href')));
    assert.equal(rows.length, 17);
    assert.ok(rows.every((h) => /^#\/podcast\/\d+$/.test(h)));
    assert.equal(await page.$('#view .plist .rk'), null, 'no rank numbers');
    assert.equal(await page.evaluate(() => location.hash), '#/search?q=fingan&m=pod');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a station the directory lists three times shows as one row, the rest of the list unchanged', async () => {
  const { createWorld } = require('../world/world');
  const recorded = createWorld().fixtureJSON('radiobrowser-stations/pyradios_search_countrycode-be.json')
    .filter((e) => /studio/i.test(e.name));
  const env = await open({ hash: '#/search?q=studio', lists: { 'search:studio': recorded } });
  const { page } = env;
  try {
    await until(page, () => document.querySelectorAll('#view .list .li').length);
    const names = await texts(page, '#view .list .li b');
    assert.equal(recorded.filter((e) => e.name === 'Studio Brussel').length, 3);
    assert.deepEqual(names.filter((n) => n === 'Studio Brussel'), ['Studio Brussel']);
    assert.deepEqual(names.filter((n, i) => names.indexOf(n) !== i), [], 'no name twice: ' + names.join(', '));
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
