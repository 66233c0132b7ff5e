'use strict';
// Stations of one's own as a new user meets them in a browser: an address checked and saved,
// then found in Library, Search, the favourites and the players; edited and removed with Undo;
// bad addresses with a clear message and nothing stored; hostile headers shown as text; a
// playlist file in through Settings and My stations out as extended M3U.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { NL, entry, open, until, texts } = require('./views-kit');

const MEDIA = 'https://media.kavo.test';
const mine = (page) => page.evaluate(() => T.mine.all().map((s) => [s.name, s.url, s.tags.join(',')]));
const message = (page) => page.textContent('#sheet .mmsg');

async function checkAddress(page, address) {
  await page.click('#view [data-mine-add]');
  await page.fill('#maddr', address);
  await page.press('#maddr', 'Enter');
  await until(page, () => { const m = document.querySelector('#sheet .mmsg'); return m && m.textContent && !/Checking/.test(m.textContent); }, null, 20000);
}

test('an address alone becomes a station that plays and shows everywhere; edit, remove and Undo', async () => {
  const env = await open({ hash: '#/library?seg=mine' });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view [data-mine-add]'));
    // Three redirects before the stream, which names itself in its headers.
    await checkAddress(page, `${MEDIA}/redirect/3?to=/icy/kavo-jazz.mp3`);
    assert.equal(await message(page), 'Sound received · MP3 · 128 kbps');
    assert.deepEqual(await page.evaluate(() => ['#mname', '#mtags', '#mcc'].map((s) => document.querySelector(s).value)), ['Kavo Jazz', 'jazz, soul', '']);
    await page.fill('#mcc', 'nl');
    await page.click('#sheet [data-save]');
    await until(page, () => !document.querySelector('#sheet') && document.querySelector('#view .minerow'));
    assert.deepEqual(await mine(page), [['Kavo Jazz', `${MEDIA}/redirect/3?to=/icy/kavo-jazz.mp3`, 'jazz,soul']]);
    assert.deepEqual(await texts(page, '#view .minerow .tx b'), ['Kavo Jazz']);
    assert.match(await page.textContent('#libtab-mine'), /My stations · 1/);
    // No picture of its own: the art comes from the homepage its headers named.
    assert.deepEqual(await page.evaluate(() => { const s = T.mine.all()[0]; return [s.favicon, s.homepage, T.logoHost(s.homepage)]; }),
      ['', 'http://www.kavo-jazz.example', 'www.kavo-jazz.example']);

    // It plays, in the mini player, and joins the recents.
    await page.click('#view .minerow [data-act="play"]');
    await until(page, () => T.player.state === 'playing' && /Kavo Jazz/.test(document.querySelector('#mini').textContent), null, 15000);
    assert.equal(await page.evaluate(() => T.store.recents()[0].name), 'Kavo Jazz');

    // Search finds it first.
    await page.evaluate(() => { location.hash = '#/search?q=kavo%20jazz'; });
    await until(page, () => document.querySelector('#view [data-slot="res"] .li'));
    assert.deepEqual(await texts(page, '#view [data-slot="res"] .li .tx b'), ['Kavo Jazz']);

    // Its page: no votes, listeners or share; a favourite; edited; removed and taken back.
    const id = await page.evaluate(() => T.mine.all()[0].id);
    await page.evaluate((i) => { location.hash = '#/station/' + encodeURIComponent(i); }, id);
    await until(page, () => document.querySelector('#view .dname'));
    assert.deepEqual(await texts(page, '#view .facts dt'), ['Codec', 'Bitrate', 'Language', 'HLS']);
    assert.equal(await page.$('#view [data-act="share"]'), null);
    await page.click('#view [data-act="fav"]');
    await until(page, () => T.store.favorites().length === 1);
    await page.click('#view [data-mine-edit]');
    await page.fill('#mname', 'Kavo Jazz Too');
    await page.click('#sheet [data-save]');
    await until(page, () => document.querySelector('#view .dname') && document.querySelector('#view .dname').textContent === 'Kavo Jazz Too');
    assert.equal(await page.evaluate(() => T.store.favorites()[0].name), 'Kavo Jazz Too');
    await page.evaluate(() => { location.hash = '#/library?seg=mine'; });
    await until(page, () => document.querySelector('#view .minerow [data-mine-remove]'));
    await page.click('#view .minerow [data-mine-remove]');
    await until(page, () => !document.querySelector('#view .minerow') && document.querySelector('#toast.show button'));
    assert.match(await page.textContent('#toast'), /Station removed/);
    await page.click('#toast button');
    await until(page, () => document.querySelector('#view .minerow'));
    assert.deepEqual(await texts(page, '#view .minerow .tx b'), ['Kavo Jazz Too']);
    assert.deepEqual(env.errors, []);
  } finally { await env.close(); }
});

test('another window\'s change of My stations redraws the library and the station page; a removed favourite still plays', async () => {
  const own = { id: 'own:abc123', name: 'Kavo Jazz', url: `${MEDIA}/icy/kavo-jazz.mp3`, stream: `${MEDIA}/icy/kavo-jazz.mp3`, custom: true, tags: [] };
  const env = await open({ hash: '#/library?seg=mine', local: { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.mine': JSON.stringify([own]), 'kavo.favorites': JSON.stringify([own]) } });
  const { page, context, base } = env;
  const other = await context.newPage();
  try {
    await until(page, () => document.querySelector('#view .minerow'));
    const blank = base + '__other';
    await other.route(blank, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><title>other</title>' }));
    await other.goto(blank);
    const write = (list) => other.evaluate((l) => { localStorage.setItem('kavo.mine', JSON.stringify(l)); }, list);
    await write([{ ...own, name: 'Kavo Jazz Two' }]);
    await until(page, () => document.querySelector('#view .minerow .tx b').textContent === 'Kavo Jazz Two');
    assert.match(await page.textContent('#libtab-mine'), /My stations · 1/);

    await page.evaluate((i) => { location.hash = '#/station/' + encodeURIComponent(i); }, own.id);
    await until(page, () => document.querySelector('#view .dname') && document.querySelector('#view [data-mine-edit]'));
    await write([{ ...own, name: 'Kavo Jazz Three' }]);
    await until(page, () => document.querySelector('#view .dname') && document.querySelector('#view .dname').textContent === 'Kavo Jazz Three');

    // Removed there: the favourite still holds it, so its page opens from that copy, without
    // the edit and remove buttons, and it plays.
    await write([]);
    await until(page, () => document.querySelector('#view .dname') && !document.querySelector('#view [data-mine-edit]'));
    assert.equal(await page.textContent('#view .dname'), 'Kavo Jazz');
    assert.equal(await page.$('#view [data-mine-remove]'), null);
    await page.click('#view .dhead [data-act="play"], #view [data-act="play"]');
    await until(page, () => T.player.state === 'playing', null, 15000);
    assert.deepEqual(env.errors, []);
  } finally {
    await other.close();
    await env.close();
  }
});

test('bad addresses say why in the sheet and store nothing', async () => {
  const env = await open({ hash: '#/library?seg=mine' });
  const { page } = env;
  const cases = [
    ['javascript:alert(1)', 'This is not a web address: only http and https'],
    ['file:///home/me/radio.pls', 'This is not a web address: only http and https'],
    ['radio', 'This is not a web address: only http and https'],
    [`${MEDIA}/page.html`, 'This address gives a web page, not a stream'],
    [`${MEDIA}/logo-200.png`, 'This address gives a picture, not a stream'],
    [`${MEDIA}/data.json`, 'This address gives data (JSON), not a stream'],
    [`${MEDIA}/playlists/self.pls`, 'This playlist points to itself'],
    [`${MEDIA}/playlists/nest.m3u?depth=7`, 'This playlist is nested more than 5 deep'],
    [`${MEDIA}/gone.mp3`, 'The server refuses this address'],
    [`${MEDIA}/silent.mp3`, 'No sound arrived within 10 seconds']
  ];
  try {
    await until(page, () => document.querySelector('#view [data-mine-add]'));
    for (const [address, said] of cases) {
      await checkAddress(page, address);
      assert.deepEqual([address, await message(page)], [address, said]);
      assert.equal(await page.isHidden('#sheet [data-save]'), true, address);
      await page.click('#sheet [data-x]');
    }
    assert.deepEqual(await mine(page), []);
    assert.deepEqual(env.errors, []);
  } finally { await env.close(); }
});

test('a playlist address plays its first playable entry; hostile headers stay text; a directory twin is offered', async () => {
  const known = entry('dir-twin', { name: 'Directory Live', url: `${MEDIA}/live.mp3?twin`, url_resolved: `${MEDIA}/live.mp3?twin` });
  const env = await open({ hash: '#/library?seg=mine' });
  const { page, world } = env;
  const hosts = [world.KAVO.services.directory].concat(world.KAVO.services.directoryFallbacks);
  world.route((url) => hosts.includes(url.hostname) && url.pathname === '/json/stations/byurl', (req, url) => ({
    status: 200, headers: { 'content-type': 'application/json', 'access-control-allow-origin': '*' },
    body: JSON.stringify(url.searchParams.get('url') === known.url ? [known] : [])
  }));
  try {
    await until(page, () => document.querySelector('#view [data-mine-add]'));
    // The first entry is gone; the second plays and lends its title.
    await checkAddress(page, `${MEDIA}/playlists/live-ext.m3u`);
    assert.equal(await message(page), 'Sound received · MP3');
    assert.equal(await page.inputValue('#mname'), 'Kavo Live');
    await page.click('#sheet [data-save]');
    await until(page, () => T.mine.all().length === 1);
    assert.equal(await page.evaluate(() => T.mine.all()[0].stream), `${MEDIA}/live.mp3?from=live-ext-m3u`);

    await checkAddress(page, `${MEDIA}/icy/hostile.mp3`);
    const name = await page.inputValue('#mname');
    assert.equal(name.length, 200);
    assert.match(name, /^<img src=x onerror="document.title='pwned'">Kavo Evil x+$/);
    await page.click('#sheet [data-save]');
    await until(page, () => document.querySelectorAll('#view .minerow').length === 2);
    assert.equal(await page.evaluate(() => document.querySelector('#view img[src="x"]') === null && document.title !== 'pwned'), true);
    assert.equal(await page.evaluate(() => T.mine.all()[1].homepage), '');

    await checkAddress(page, known.url);
    assert.equal(await page.textContent('#sheet .mknown b'), 'This station is already in the directory');
    await page.click('#sheet [data-known]');
    await until(page, () => !document.querySelector('#sheet'));
    assert.deepEqual(await page.evaluate(() => [T.store.favorites().map((s) => s.id), T.mine.all().length]), [['dir-twin'], 2]);
    assert.deepEqual(env.errors, []);
  } finally { await env.close(); }
});

test('a playlist file comes in through Settings with its summary, and My stations goes out as extended M3U', async () => {
  const env = await open({ hash: '#/settings' });
  const { page } = env;
  const file = '#EXTM3U\n#EXTINF:-1,One <b>FM</b>\nhttp://one.example/live\n#EXTINF:-1,Broken\nnot an address\n' +
    '#EXTINF:-1,Twice\nhttp://one.example/live\n#EXTINF:-1,Two\nhttps://two.example/x.pls\n';
  try {
    await until(page, () => document.querySelector('#iml'));
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#iml')]);
    await chooser.setFiles({ name: 'mine.m3u', mimeType: 'audio/x-mpegurl', buffer: Buffer.from(file) });
    await until(page, () => { const h = document.querySelector('#sheet h3'); return h && /finished/.test(h.textContent); });
    assert.deepEqual(await texts(page, '#sheet .opmlsum p, #sheet .opmlsum li'),
      ['Added: 2', 'Already there: 0', 'Skipped: 2', '1 without a web address', '1 twice']);
    await page.click('#sheet [data-x]');
    assert.deepEqual(await mine(page), [['One <b>FM</b>', 'http://one.example/live', ''], ['Two', 'https://two.example/x.pls', '']]);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#view [data-export="mine"]')]);
    assert.equal(download.suggestedFilename(), 'kavo-my-stations.m3u');
    assert.equal(fs.readFileSync(await download.path(), 'utf8'),
      '#EXTM3U\n#EXTINF:-1,One <b>FM</b>\nhttp://one.example/live\n#EXTINF:-1,Two\nhttps://two.example/x.pls\n');
    assert.deepEqual(env.errors, []);
  } finally { await env.close(); }
});
