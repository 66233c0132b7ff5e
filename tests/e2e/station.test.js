'use strict';
// The station page: reached from a card or a share link, its facts and actions, the
// now-playing card that follows the player, similar stations and the offline fallback.

const test = require('node:test');
const assert = require('node:assert/strict');
const { NL, entry, stored, open, until, texts, recordCopies, fetchProbe, fetchesSettled } = require('./views-kit');

const MAIN = entry('s1', {
  name: 'Jazz <Lounge> & Co', tags: 'jazz,smooth jazz', homepage: 'HTTPS://jazz.example/', codec: 'AAC', bitrate: 96,
  language: 'dutch,english', votes: 12345, clickcount: 0, hls: 1
});
const BARE = entry('s2', { name: 'Bare', tags: '', homepage: 'bare.example', codec: '', bitrate: 0, language: '', votes: 0, clickcount: 7 });
const SIMILAR = [entry('m1', { name: 'Similar One', tags: 'jazz' }), entry('m2', { name: 'Similar Two', tags: 'jazz' })];
const LISTS = { popular: [MAIN, BARE], trending: [], similar: SIMILAR };

const pageReady = (page) => until(page, () => document.querySelector('#view .det .dname'));
const byuuid = (world) => world.requested((url) => url.pathname === '/json/stations/byuuid');

test('a card name opens the page without a lookup; facts, chips, website and similar row', async () => {
  const env = await open({ lists: LISTS, initScript: recordCopies });
  const { page, world } = env;
  try {
    await until(page, () => document.querySelector('#view [data-slot="pop"] .card'));
    await page.click('#view [data-slot="pop"] .card[data-sid="s1"] .meta');
    await pageReady(page);
    assert.equal(await page.evaluate(() => location.hash), '#/station/s1');
    assert.deepEqual(byuuid(world), [], 'a station seen in a list needs no request');
    assert.equal(await page.textContent('#view .dname'), 'Jazz <Lounge> & Co');
    assert.equal(await page.title(), 'Jazz <Lounge> & Co · Kavo');
    assert.deepEqual(await texts(page, '#view .fact dt'), ['Codec', 'Bitrate', 'Language', 'Votes', 'Listeners', 'HLS']);
    assert.deepEqual(await texts(page, '#view .fact dd'), ['AAC', '96 kbps', 'Dutch', '12,345', '0', 'yes']);
    assert.deepEqual(await texts(page, '#view .dchips .chip'), ['Jazz', 'Smooth jazz']);
    const web = await page.$eval('#view .dact a.rbtn', (a) => [a.getAttribute('href'), a.target, a.rel]);
    assert.deepEqual(web, ['HTTPS://jazz.example/', '_blank', 'noopener noreferrer']);
    await until(page, () => document.querySelector('#view [data-slot="sim"] .sec'));
    assert.deepEqual(await texts(page, '#view [data-slot="sim"] .card .meta b'), ['Similar One', 'Similar Two']);
    assert.equal(await page.$eval('#view [data-slot="sim"] .all', (a) => a.getAttribute('href')), '#/genre/jazz');
    assert.equal(await page.$('#view .npcard'), null);
    assert.equal(await page.$('#view [data-act="back"]') !== null, true);
  } finally {
    await env.close();
  }
});

test('a share link costs one lookup; a bare station shows dashes, no chips, no website, no see-all', async () => {
  const env = await open({ lists: { similar: [entry('m1', { name: 'Similar One' })] }, extra: [BARE], hash: '#/station/s2' });
  const { page, world } = env;
  try {
    await pageReady(page);
    assert.equal(byuuid(world).length, 1);
    assert.deepEqual(await texts(page, '#view .fact dd'), ['—', '—', '—', '0', '7', 'no']);
    assert.equal(await page.$('#view .dchips'), null);
    assert.equal(await page.$('#view .dact a'), null, 'a homepage without a scheme gives no website button');
    await until(page, () => document.querySelector('#view [data-slot="sim"] .sec'));
    assert.equal(await page.$('#view [data-slot="sim"] .all'), null);
    // Back on a deep link goes to Discover instead of leaving the document.
    await page.click('#view [data-act="back"]');
    await until(page, () => location.hash === '#/discover');
  } finally {
    await env.close();
  }
});

test('play, favourite and share; the now-playing card follows the player', async () => {
  const env = await open({ lists: LISTS, extra: [MAIN], hash: '#/station/s1', initScript: recordCopies });
  const { page } = env;
  try {
    await pageReady(page);
    const play = '#view [data-detail-play="s1"]';
    assert.equal(await page.textContent(play), 'Play');
    await page.click(play);
    await until(page, () => T.player.state === 'loading' || T.player.state === 'playing');
    if (await page.evaluate(() => T.player.state === 'loading')) {
      assert.equal(await page.$('#view .npcard'), null, 'no card while connecting');
    }
    await until(page, () => T.player.state === 'playing', null, 30000);
    await until(page, () => document.querySelector('#view .npcard.is-playing'));
    assert.equal(await page.textContent('#view .npcard .tx'), 'Now playingJazz <Lounge> & Co');
    assert.equal(await page.textContent(play), 'Pause');
    assert.ok(await page.$('#view .dart.is-playing'));
    assert.deepEqual(await page.evaluate(() => T.player.queue.map((s) => s.id)), ['s1'], 'the page plays its one-station list');
    await page.click(play);
    await until(page, () => T.player.state === 'paused');
    await until(page, () => !document.querySelector('#view .npcard'));
    assert.equal(await page.textContent(play), 'Play');
    // Playback started elsewhere is followed too.
    await page.click('#mini [data-act="toggle"]');
    await until(page, () => document.querySelector('#view .npcard'), null, 30000);

    const fav = '#view [data-detail-fav="s1"]';
    assert.equal(await page.getAttribute(fav, 'aria-pressed'), 'false');
    await page.click(fav);
    assert.equal(await page.getAttribute(fav, 'aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('kavo.favorites'))[0].id), 's1');
    await page.click(fav);
    assert.equal(await page.getAttribute(fav, 'aria-pressed'), 'false');
    await page.click('#view .dact [data-act="share"]');
    await until(page, () => window.__copied.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__copied), ['https://kavo.dovrale.nl/web/#/station/s1']);
    assert.deepEqual(await page.evaluate(() => window.__toasts), ['Saved to your favourites', 'Removed from your favourites', 'Link copied']);
  } finally {
    await env.close();
  }
});

test('unknown id, offline with a stored copy, offline without one', async (t) => {
  await t.test('unknown', async () => {
    const env = await open({ hash: '#/station/nope' });
    try {
      await until(env.page, () => document.querySelector('#view .msg'));
      assert.deepEqual(await texts(env.page, '#view .msg'), ['This station could not be found.']);
    } finally {
      await env.close();
    }
  });
  await t.test('offline, from favourites', async () => {
    const local = { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.favorites': JSON.stringify([stored(MAIN)]) };
    const env = await open({ local, lists: { byuuid: 'fail', similar: 'fail' }, hash: '#/station/s1', initScript: fetchProbe });
    try {
      await pageReady(env.page);
      assert.equal(await env.page.textContent('#view .dname'), 'Jazz <Lounge> & Co');
      // Every server refused the similar list and the page has taken the last refusal.
      await fetchesSettled(env.page, /[?&]limit=30\b/);
      assert.equal(await env.page.$('#view [data-slot="sim"] .sec, #view [data-slot="sim"] .msg'), null, 'a failed similar row stays silent');
    } finally {
      await env.close();
    }
  });
  await t.test('offline, nothing stored', async () => {
    const lists = { byuuid: 'fail' };
    const env = await open({ lists, extra: [BARE], hash: '#/station/s2' });
    const { page } = env;
    try {
      await until(page, () => document.querySelector('#view .msg[role="alert"]'), null, 30000);
      lists.byuuid = undefined;
      await page.click('#view .msg .btn');
      await pageReady(page);
      assert.equal(await page.textContent('#view .dname'), 'Bare');
    } finally {
      await env.close();
    }
  });
});
