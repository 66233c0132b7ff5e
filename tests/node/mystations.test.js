// Stations of one's own: what an answer's headers propose, the ids and the limit of the
// stored list, playlist files read in with what was skipped counted, and the extended M3U
// export that reads back the same.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');

const MODULES = ['brand', 'store', 'strings', 'api', 'playlist', 'mystations'];
const plain = (v) => JSON.parse(JSON.stringify(v));

test('the name, tags, bitrate, codec and homepage an answer proposes', async () => {
  const env = await boot({ modules: MODULES });
  const { T } = env;
  const cases = [
    ['all the ICY headers', { 'icy-name': ' Kavo  Jazz ', 'icy-genre': 'Jazz, Soul', 'icy-br': '128', 'icy-url': 'http://jazz.example/' },
      'audio/mpeg', '', { name: 'Kavo Jazz', tags: ['jazz', 'soul'], bitrate: 128, codec: 'MP3', homepage: 'http://jazz.example/' }],
    ['a homepage without its scheme, a bitrate pair, AAC+', { 'icy-name': 'A', 'icy-br': '64,64', 'icy-url': 'www.a.example' },
      'audio/aacp', '', { name: 'A', tags: [], bitrate: 64, codec: 'AAC+', homepage: 'http://www.a.example' }],
    ['genres split on semicolons and slashes, repeats and long ones left out', { 'icy-name': 'B', 'icy-genre': 'Rock;Pop / rock|' + 'x'.repeat(40) },
      'application/ogg', '', { name: 'B', tags: ['rock', 'pop'], bitrate: 0, codec: 'OGG', homepage: '' }],
    ['no name: the playlist title, then the description, then the host', {}, 'audio/mpeg; charset=x', 'From the list',
      { name: 'From the list', tags: [], bitrate: 0, codec: 'MP3', homepage: '' }],
    ['the description when the stream names nothing else', { 'icy-description': 'Smooth all day' }, '', '',
      { name: 'Smooth all day', tags: [], bitrate: 0, codec: '', homepage: '' }],
    ['nothing at all: the host without www', {}, 'audio/flac', '', { name: 'stream.example', tags: [], bitrate: 0, codec: 'FLAC', homepage: '' }],
    ['control characters, turn-around marks and a 10 kB name cut; other schemes refused',
      { 'icy-name': 'Evil\u0007\u202e\u2066 <b>FM</b>' + 'y'.repeat(10000), 'icy-genre': 'a\u0000b', 'icy-url': 'javascript:alert(1)' }, 'audio/mpeg', '',
      { name: ('Evil <b>FM</b>' + 'y'.repeat(10000)).slice(0, 200), tags: ['a b'], bitrate: 0, codec: 'MP3', homepage: '' }]
  ];
  for (const [what, headers, type, title, want] of cases) {
    assert.deepEqual(plain(T.mine.proposal(headers, type, 'http://www.stream.example/live', title)), want, what);
  }
  env.close();
});

test('addresses: only http and https, a bare host taken as http', async () => {
  const env = await boot({ modules: MODULES });
  const { T } = env;
  const cases = [
    ['https://a.example/live', 'https://a.example/live'], ['  HTTP://a.example:8000/;  ', 'HTTP://a.example:8000/;'],
    ['stream.example/live.mp3', 'http://stream.example/live.mp3'], ['file:///home/me/x.mp3', ''], ['javascript:alert(1)', ''],
    ['radio', ''], ['mms://a.example/x', ''], ['', '']
  ];
  for (const [given, want] of cases) assert.equal(T.mine.webAddress(given), want, given);
  const results = await Promise.all(['file:///x.pls', 'javascript:alert(1)', 'radio'].map((a) => T.mine.check(a)));
  assert.deepEqual(plain(results), [{ error: 'scheme' }, { error: 'scheme' }, { error: 'scheme' }]);
  env.close();
});

test('stored stations: ids no directory id can equal, edits, removal with undo, at most 1,000', async () => {
  const env = await boot({ modules: MODULES });
  const { T } = env;
  const a = T.mine.add({ name: 'Alpha', url: 'http://a.example/live', tags: 'Jazz, soul', cc: 'nl' }).station;
  assert.match(a.id, /^own:[0-9a-z]{9}$/);
  assert.equal(T.mine.isOwnId('960e57c5-0601-11e8-ae97-52543be04c81'), false);
  assert.deepEqual(plain([a.custom, a.stream, a.tags, a.cc, a.country, a.votes, a.lat]), [true, 'http://a.example/live', ['jazz', 'soul'], 'NL', 'Netherlands', 0, null]);
  assert.deepEqual(plain(T.mine.add({ name: 'Again', url: 'http://a.example/live' })), { error: 'had' });
  assert.deepEqual(plain(T.mine.add({ name: '  ', url: 'http://b.example/' })), { error: 'bad' });
  const b = T.mine.add({ name: 'Beta', url: 'http://b.example/' }).station;
  assert.equal((await T.api.station(b.id)).name, 'Beta');

  // An edit reaches the favourite's copy; a removal puts it back in its place on undo.
  T.store.toggleFav(a);
  T.mine.update(a.id, { name: 'Alpha Two' });
  assert.equal(T.store.favorites()[0].name, 'Alpha Two');
  assert.equal(T.store.favorites()[0].custom, true);
  const undo = T.mine.remove(a.id);
  assert.deepEqual(plain(T.mine.all().map((s) => s.name)), ['Beta']);
  undo();
  assert.deepEqual(plain(T.mine.all().map((s) => s.name)), ['Alpha Two', 'Beta']);
  assert.deepEqual(plain(T.mine.find("two alp").map((s) => s.name)), ['Alpha Two']);

  // The limit holds for a file as for the sheet.
  const many = Array.from({ length: 1000 }, (_, i) => `#EXTINF:-1,S${i}\nhttp://s${i}.example/\n`).join('');
  const sum = T.mine.importFile('#EXTM3U\n' + many);
  assert.deepEqual(plain(sum), { added: 998, had: 0, skipped: { full: 2 } });
  assert.deepEqual(plain(T.mine.add({ name: 'One more', url: 'http://more.example/' })), { error: 'full' });
  assert.equal(new Set(T.mine.all().map((s) => s.id)).size, 1000);
  env.close();
});

const FILES = [
  ['extended M3U with a broken line, a repeat and another scheme', '#EXTM3U\n#EXTINF:-1,One\nhttp://one.example/live\n#EXTINF:-1,Broken\nnot an address\n' +
    '#EXTINF:-1,One again\nhttp://one.example/live\nrtsp://x.example/\n#EXTINF:-1,Two\nhttps://two.example/a?b=1\n',
    { added: 2, had: 0, skipped: { bad: 2, twice: 1 } }, [['One', 'http://one.example/live'], ['Two', 'https://two.example/a?b=1']]],
  ['plain M3U: names from the host', 'http://one.example/live\n\nhttps://www.two.example/\n',
    { added: 2, had: 0, skipped: {} }, [['one.example', 'http://one.example/live'], ['two.example', 'https://www.two.example/']]],
  ['PLS with a file left empty', '[playlist]\nFile1=http://one.example/live\nTitle1=One\nFile2=\nTitle2=Nothing\nFile3=http://two.example/\nTitle3=Two\n',
    { added: 2, had: 0, skipped: { bad: 1 } }, [['One', 'http://one.example/live'], ['Two', 'http://two.example/']]],
  ['XSPF with a local path', '<?xml version="1.0"?><playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList>' +
    '<track><title>One &amp; Co</title><location>http://one.example/live</location></track>' +
    '<track><title>Local</title><location>file:///music/x.mp3</location></track></trackList></playlist>',
    { added: 1, had: 0, skipped: { bad: 1 } }, [['One & Co', 'http://one.example/live']]],
  ['ASX', '<asx version="3.0"><entry><title>One</title><ref href="http://one.example/live"/></entry></asx>',
    { added: 1, had: 0, skipped: {} }, [['One', 'http://one.example/live']]]
];

test('playlist files of each format: good entries in, the rest counted', async () => {
  for (const [what, text, summary, stations] of FILES) {
    const env = await boot({ modules: MODULES });
    const { T } = env;
    assert.deepEqual(plain(T.mine.importFile(text)), summary, what);
    assert.deepEqual(plain(T.mine.all().map((s) => [s.name, s.url])), stations, what);
    // Read again: all of it is there already, nothing new is stored.
    assert.equal(T.mine.importFile(text).had, stations.length, what);
    assert.equal(T.mine.all().length, stations.length, what);
    env.close();
  }
  const env = await boot({ modules: MODULES });
  assert.deepEqual(plain(['<html><body>x</body></html>', '{"a":1}', ''].map(env.T.mine.importFile)), [{ error: 'bad' }, { error: 'bad' }, { error: 'bad' }]);
  env.close();
});

test('My stations as extended M3U reads back the same', async () => {
  const env = await boot({ modules: MODULES });
  const { T } = env;
  const given = [['Kavo, the one', 'http://one.example/live?a=1&b=2'], ['Two\n#EXTINF:-1,Injected', 'https://two.example/'], ['Drie ★', 'http://three.example/x.pls']];
  given.forEach(([name, url]) => T.mine.add({ name, url }));
  const out = T.mine.exportM3u();
  assert.match(out, /^#EXTM3U\n#EXTINF:-1,Kavo, the one\nhttp:\/\/one\.example\/live\?a=1&b=2\n/);
  const before = plain(T.mine.all().map((s) => [s.name, s.url]));
  env.close();

  const fresh = await boot({ modules: MODULES });
  assert.deepEqual(plain(fresh.T.mine.importFile(out)), { added: 3, had: 0, skipped: {} });
  assert.deepEqual(plain(fresh.T.mine.all().map((s) => [s.name, s.url])), before);
  assert.equal(before[1][0], 'Two #EXTINF:-1,Injected');
  fresh.close();
});
