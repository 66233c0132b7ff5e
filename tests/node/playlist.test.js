// The playlist reader: every format by its content type and by its content alone, HLS left
// as a stream, the safe form of entries, the limits; and the capped read of an answer.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { createWorld } = require('../world/world');

const MODULES = ['brand', 'store', 'strings', 'playlist'];
const plain = (v) => JSON.parse(JSON.stringify(v));
const e = (url, title = '') => ({ url, title });

const PLS = '[playlist]\r\nnumberofentries=3\r\nFile2=http://b.example/two\r\nTitle2=Two\r\nfile1=https://a.example/one\r\n' +
  'title1=  One \t and  a half \r\nFile10=http://c.example/ten\r\nVersion=2\r\n';
const PLS_ENTRIES = [e('https://a.example/one', 'One and a half'), e('http://b.example/two', 'Two'), e('http://c.example/ten')];
const ASX = '<?xml version="1.0"?>\n<!-- made by hand -->\n<ASX VERSION="3.0"><TITLE>All</TITLE>\n' +
  '<ENTRY><TITLE>Rock &amp; Roll</TITLE><REF HREF="mms://a.example/one"/><REF HREF="http://a.example/one?x=1&amp;y=2"/>' +
  '<ref href=\'https://a.example/backup\' /></ENTRY>\n<EntryRef href="http://b.example/more.asx"/>\n</ASX>';
const XSPF = '\uFEFF<?xml version="1.0" encoding="UTF-8"?>\n<playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList>\n' +
  '<track><title><![CDATA[Caf\u00e9 <live> & more]]></title><location>http://a.example/one?x=1&amp;y=2</location>' +
  '<location>https://a.example/alt</location></track>\n<track><location>file:///home/me/song.mp3</location></track>\n' +
  '<track><title>Three &#x263A; &#233;</title><location> https://c.example/three </location></track>\n</trackList></playlist>';

test('playlists of every format, by content type and by content alone', async (t) => {
  const env = await boot({ modules: MODULES });
  const { T } = env;
  const cases = [
    { name: 'PLS: numbered in any order and letter case, titles cleaned', text: PLS, type: 'audio/x-scpls', entries: PLS_ENTRIES },
    { name: 'PLS served as plain text', text: PLS, type: 'text/plain; charset=utf-8', entries: PLS_ENTRIES },
    { name: 'PLS served as bytes, after a mark and white space', text: '\uFEFF\n  ' + PLS, type: 'application/octet-stream', entries: PLS_ENTRIES },
    { name: 'plain M3U: comments, blank lines, paths and other schemes left out', type: 'audio/x-mpegurl',
      text: '# my list\n\nhttp://a.example/one\r\nsong.mp3\n/music/two.mp3\nC:\\music\\three.mp3\nrtsp://b.example/x\n  https://b.example/two  \n',
      entries: [e('http://a.example/one'), e('https://b.example/two')] },
    { name: 'a bare list of addresses as plain text', text: 'http://a.example/one\nhttps://b.example/two\n', type: 'text/plain',
      entries: [e('http://a.example/one'), e('https://b.example/two')] },
    { name: 'extended M3U: titles after the first comma outside quotes', type: 'audio/mpegurl',
      text: '#EXTM3U\n#EXTINF:-1 tvg-name="News, Talk" tvg-logo="http://l.example/x.png",Radio One, the first\nhttp://a.example/one\n' +
        '#EXTINF:123,\nhttp://b.example/two\nhttp://c.example/three\n',
      entries: [e('http://a.example/one', 'Radio One, the first'), e('http://b.example/two'), e('http://c.example/three')] },
    { name: 'extended M3U as bytes', text: '#EXTM3U\n#EXTINF:-1,One\nhttp://a.example/one\n', type: 'application/octet-stream',
      entries: [e('http://a.example/one', 'One')] },
    { name: 'an .m3u8 that is a plain list, not HLS', text: '#EXTM3U\n#EXTINF:-1,One\nhttp://a.example/one.aac\n', type: 'application/vnd.apple.mpegurl',
      entries: [e('http://a.example/one.aac', 'One')] },
    { name: 'ASX: any letter case, every reference of an entry in order, a further playlist, entities', text: ASX, type: 'video/x-ms-asf',
      entries: [e('http://a.example/one?x=1&y=2', 'Rock & Roll'), e('https://a.example/backup', 'Rock & Roll'), e('http://b.example/more.asx')] },
    { name: 'ASX as plain text', text: ASX, type: 'text/plain', entries: [e('http://a.example/one?x=1&y=2', 'Rock & Roll'), e('https://a.example/backup', 'Rock & Roll'), e('http://b.example/more.asx')] },
    { name: 'XSPF: CDATA, references, every location, no files', text: XSPF, type: 'application/xspf+xml',
      entries: [e('http://a.example/one?x=1&y=2', 'Caf\u00e9 <live> & more'), e('https://a.example/alt', 'Caf\u00e9 <live> & more'), e('https://c.example/three', 'Three \u263a \u00e9')] },
    { name: 'XSPF as bytes', text: XSPF, type: 'application/octet-stream',
      entries: [e('http://a.example/one?x=1&y=2', 'Caf\u00e9 <live> & more'), e('https://a.example/alt', 'Caf\u00e9 <live> & more'), e('https://c.example/three', 'Three \u263a \u00e9')] },
    { name: 'an element left open ends the reading', text: '<asx><entry><ref href="http://a.example/one"/></entry><entry><ref href="http://a.example/two"/>' + '<title>'.repeat(5000),
      type: 'video/x-ms-asf', entries: [e('http://a.example/one')] },
    { name: 'a playlist without a usable entry', text: '[playlist]\nFile1=javascript:alert(1)\nFile2=data:text/html,x\nFile3=/etc/passwd\n', type: 'audio/x-scpls', entries: [] }
  ];
  for (const c of cases) {
    await t.test(c.name, () => assert.deepEqual(plain(T.playlist.read(c.text, c.type)), c.entries));
  }
  env.close();
});

test('HLS and answers that are no playlist are not read as one', async (t) => {
  const env = await boot({ modules: MODULES });
  const { T } = env;
  const cases = [
    { name: 'an HLS media playlist', type: 'application/vnd.apple.mpegurl', text: '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\nhttp://a.example/seg0.ts\n#EXT-X-ENDLIST\n' },
    { name: 'an HLS master as plain text', type: 'text/plain', text: '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nhttp://a.example/low.m3u8\n' },
    { name: 'HLS sent as an M3U', type: 'audio/x-mpegurl', text: '#EXTM3U\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n' },
    { name: 'a web page', type: 'text/html', text: '<!doctype html><title>Radio</title><a href="http://a.example/one">listen</a>' },
    { name: 'text sent as sound', type: 'audio/mpeg', text: 'This is not a sound. '.repeat(50) },
    { name: 'plain text with one address among words', type: 'text/plain', text: 'Listen at\nhttp://a.example/one\ntoday' },
    { name: 'nothing', type: '', text: '' }
  ];
  for (const c of cases) {
    await t.test(c.name, () => assert.equal(T.playlist.read(c.text, c.type), null));
  }
  env.close();
});

test('entries are addresses and plain text only, each once, at most 1,000 from the first megabyte', async () => {
  const env = await boot({ modules: MODULES });
  const { T } = env;
  const hostile = T.playlist.read('#EXTM3U\n#EXTINF:-1,<img src=x onerror=alert(1)>\u0007\u202e' + 'x'.repeat(300) + '\n' +
    'http://a.example/one\nhttp://a.example/one\nhttp://a.example/two"><script>\nhttp://a.example/ three\n', 'audio/x-mpegurl');
  assert.deepEqual(plain(hostile.map((x) => x.url)), ['http://a.example/one', 'http://a.example/two"><script>']);
  assert.equal(hostile[0].title.length, 200, 'titles are cut');
  assert.match(hostile[0].title, /^<img src=x onerror=alert\(1\)> \u202ex/, 'a title is text as sent, control characters blanked; callers escape it');

  const many = '[playlist]\n' + Array.from({ length: 1500 }, (_, i) => `File${i + 1}=http://m.example/${i + 1}\n`).join('');
  const read = T.playlist.read(many, 'audio/x-scpls');
  assert.equal(read.length, 1000);
  assert.equal(read[999].url, 'http://m.example/1000');

  const pad = '#' + 'x'.repeat(T.playlist.MAX_BYTES) + '\n';
  assert.deepEqual(plain(T.playlist.read('http://a.example/one\n' + pad + 'http://a.example/late\n', 'audio/x-mpegurl')), [e('http://a.example/one')]);
  env.close();
});

test('reading an answer: a playlist whole, a stream left at once, the first megabyte of an endless text', async (t) => {
  const world = createWorld();
  const env = await boot({ modules: MODULES, world });
  const { T } = env;
  let endlessParts = 0;
  world.route('https://text.example/endless', () => ({
    status: 200, headers: { 'content-type': 'text/plain', 'access-control-allow-origin': '*' },
    body: async function* () { for (;;) { endlessParts++; yield Buffer.from('http://a.example/x\n'.repeat(3000)); } }
  }));
  world.route('https://text.example/latin1.pls', () => ({
    status: 200, headers: { 'content-type': 'audio/x-scpls', 'access-control-allow-origin': '*' },
    body: Buffer.from('[playlist]\nFile1=http://a.example/one\nTitle1=Caf\u00e9 Radio\n', 'latin1')
  }));
  const read = (url) => T.playlist.fetch(url);
  await t.test('a playlist with its content type', async () => {
    const got = await read('https://media.kavo.test/playlists/live.pls');
    assert.equal(got.type, 'audio/x-scpls');
    assert.deepEqual(plain(T.playlist.read(got.bytes, got.type)).map((x) => x.title), ['Kavo Gone', 'Kavo Live']);
  });
  await t.test('a playlist in the Windows code page', async () => {
    const got = await read('https://text.example/latin1.pls');
    assert.equal(plain(T.playlist.read(got.bytes, got.type))[0].title, 'Caf\u00e9 Radio');
  });
  await t.test('a live stream is left after its first bytes, on a clock that never moves', async () => {
    assert.equal(await read('https://media.kavo.test/live.mp3'), null);
  });
  await t.test('an endless text: its first megabyte', async () => {
    const got = await read('https://text.example/endless');
    assert.equal(got.bytes.length, T.playlist.MAX_BYTES);
    assert.equal(T.playlist.read(got.bytes, got.type)[0].url, 'http://a.example/x');
    assert.ok(endlessParts < 30, `read ${endlessParts} parts`);
  });
  await t.test('a missing answer and an unreachable host', async () => {
    world.fault('https://down.example/', { down: true });
    assert.equal(await read('https://media.kavo.test/playlists/none.pls'), null);
    assert.equal(await read('https://down.example/x.pls'), null);
  });
  env.close();
});
