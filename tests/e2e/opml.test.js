'use strict';
// OPML in Settings as a user meets it: follows and favourites downloaded as two files and
// brought back into an empty library through the file chooser, with the summary; a file
// with hostile names and a file too big to read.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { NL, entry, stored, open, until, texts } = require('./views-kit');

const UYD = { id: '124043755', name: 'Uhh Yeah Dude', artist: '', art: '', genre: '', feedUrl: 'http://feeds.feedburner.com/uhhyeahdude/podcast' };
const MU = { id: '329937558', name: 'Mysterious Universe', artist: '', art: '', genre: '', feedUrl: 'https://mysteriousuniverse.org/feed/podcast/' };
const A = entry('opml-a', { name: 'Alpha FM', url: 'https://media.kavo.test/live.mp3?a', url_resolved: 'https://media.kavo.test/live.mp3?a' });
const B = entry('opml-b', { name: 'Beta FM', url: 'https://media.kavo.test/live.mp3?b', url_resolved: 'https://media.kavo.test/live.mp3?b' });

const summary = (page) => texts(page, '#sheet .opmlsum > *');
const finished = (page) => until(page, () => { const h = document.querySelector('#sheet h3'); return h && /finished/.test(h.textContent); });
const closeSheet = (page) => page.click('#sheet [data-x]');

async function exported(page, kind) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(`#view [data-export="${kind}"]`)]);
  return { name: download.suggestedFilename(), text: fs.readFileSync(await download.path(), 'utf8') };
}

async function importFile(page, name, buffer) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#im')]);
  await chooser.setFiles({ name, mimeType: 'text/x-opml', buffer });
  await finished(page);
}

test('follows and favourites go out as two files and come back into an empty library', async () => {
  const local = { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.follows': JSON.stringify([UYD, MU]), 'kavo.favorites': JSON.stringify([A, B].map(stored)) };
  const env = await open({ hash: '#/settings', local, extra: [A, B] });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view [data-export]'));
    const pods = await exported(page, 'pod');
    const stations = await exported(page, 'st');
    assert.equal(pods.name, 'kavo-podcasts.opml');
    assert.equal(stations.name, 'kavo-stations.opml');
    assert.match(pods.text, /<outline type="rss" text="Uhh Yeah Dude" title="Uhh Yeah Dude" xmlUrl="http:\/\/feeds\.feedburner\.com\/uhhyeahdude\/podcast"\/>/);
    assert.match(stations.text, /<outline type="audio" text="Alpha FM" title="Alpha FM" url="https:\/\/media\.kavo\.test\/live\.mp3\?a" stationuuid="opml-a"\/>/);

    await page.evaluate(() => { localStorage.removeItem('kavo.follows'); localStorage.removeItem('kavo.favorites'); });
    await importFile(page, pods.name, Buffer.from(pods.text));
    assert.deepEqual(await summary(page), ['Added: 2', 'Already there: 0']);
    await closeSheet(page);
    await importFile(page, stations.name, Buffer.from(stations.text));
    assert.deepEqual(await summary(page), ['Added: 2', 'Already there: 0']);
    await closeSheet(page);
    const ids = await page.evaluate(() => [T.store.follows().map((f) => f.id).sort(), T.store.favorites().map((s) => s.id).sort()]);
    assert.deepEqual(ids, [[UYD.id, MU.id].sort(), ['opml-a', 'opml-b']]);
    assert.deepEqual(await texts(page, '#view .settings .cnt'), ['0', '2'], 'the favourites count is drawn again');

    await importFile(page, pods.name, Buffer.from(pods.text));
    assert.deepEqual(await summary(page), ['Added: 0', 'Already there: 2']);
    await closeSheet(page);
    assert.deepEqual(env.errors, []);
  } finally { await env.close(); }
});

test('an export says where it went; with nothing to export it says so and saves nothing', async (t) => {
  for (const [lang, favs, kind, toast] of [
    ['en', [A], 'st', 'kavo-stations.opml is in your downloads'],
    ['nl', [A], 'st', 'kavo-stations.opml staat in je downloads'],
    ['en', [], 'st', 'There are no favourite stations to export'],
    ['nl', [], 'pod', 'Er zijn geen favoriete podcasts om te exporteren']
  ]) {
    await t.test(`${lang}, ${kind}, ${favs.length} favourites`, async () => {
      const local = { 'kavo.country': NL, 'kavo.lang': lang, 'kavo.favorites': JSON.stringify(favs.map(stored)) };
      const env = await open({ hash: '#/settings', local, extra: favs });
      const { page } = env;
      try {
        await until(page, () => document.querySelector('#view [data-export]'));
        const downloads = [];
        page.on('download', (d) => downloads.push(d.suggestedFilename()));
        const download = favs.length ? page.waitForEvent('download') : null;
        await page.click(`#view [data-export="${kind}"]`);
        await until(page, (want) => window.__toasts.includes(want), toast);
        if (download) assert.equal((await download).suggestedFilename(), 'kavo-stations.opml');
        else assert.deepEqual(downloads, [], 'no empty file');
        assert.deepEqual(env.errors, []);
      } finally { await env.close(); }
    });
  }
});

test('hostile names are shown as text, and a file over 5 MB is refused before it is read', async () => {
  const env = await open({ hash: '#/settings' });
  const { page, world } = env;
  world.route('hostile.example', () => ({ status: 404, headers: { 'access-control-allow-origin': '*' }, body: '' }));
  try {
    await until(page, () => document.querySelector('#im'));
    const name = '<img src=x onerror="window.__hit=1">';
    const attr = name.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
    await importFile(page, 'hostile.opml', Buffer.from(`<?xml version="1.0"?><opml version="2.0"><body>` +
      `<outline type="rss" text="${attr}" xmlUrl="https://hostile.example/feed"/><outline type="audio" text="Local" url="file:///etc/passwd"/></body></opml>`));
    assert.deepEqual(await summary(page), ['Added: 0', 'Already there: 0', 'Not found: 2', `Local${name}`]);
    assert.deepEqual(await texts(page, '#sheet .opmlmiss li'), ['Local', name]);
    assert.equal(await page.evaluate(() => !!document.querySelector('#sheet img') || !!window.__hit), false);
    await closeSheet(page);

    await importFile(page, 'huge.opml', Buffer.alloc(5 * 1024 * 1024 + 1, 32));
    assert.deepEqual(await summary(page), ['This file is too big: up to 5 MB and 5,000 entries']);
    assert.deepEqual(env.errors, []);
  } finally { await env.close(); }
});
