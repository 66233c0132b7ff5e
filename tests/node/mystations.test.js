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

// The window: each address is checked by the host, whose answers are scripted here by
// address; the page's reader unpacks what it hands back as a playlist.
const SHELL = require('node:fs').readFileSync(require('node:path').join(__dirname, '../../host/shell_interface.js'), 'utf8')
  .replace('OUTSIDE_PREFIXES', "['https://', 'http://']").replace('MEDIA_RECEIVER', 'fromHost');

test('in the window the host checks each address and the page reads the playlists it hands back', async () => {
  const b64 = (text) => Buffer.from(text, 'latin1').toString('base64');
  const JAZZ = { sound: true, type: 'audio/mpeg', headers: { 'icy-name': 'Kavo Jazz', 'icy-genre': 'Jazz, Soul', 'icy-br': '128', 'content-type': 'audio/mpeg' } };
  const answers = {
    'http://a.example/jazz.mp3': JAZZ,
    'http://a.example/list.pls': { playlist: b64('[playlist]\nFile1=http://a.example/dead.mp3\nTitle1=Dead\nFile2=http://a.example/bare.mp3\nTitle2=From the list\n'), type: 'audio/x-scpls' },
    'http://a.example/dead.mp3': { error: 'status', type: '' },
    'http://a.example/bare.mp3': { sound: true, type: 'audio/aacp', headers: {} },
    'http://a.example/self.m3u': { playlist: b64('#EXTM3U\n#EXTINF:-1,Me\nhttp://a.example/self.m3u\n'), type: 'audio/x-mpegurl' },
    'http://a.example/page': { playlist: b64('<!doctype html><title>Radio</title>'), type: 'text/html' },
    'http://a.example/data': { error: 'nosound', type: 'application/json' },
    'http://a.example/far': { error: 'redirects', type: '' },
    'http://a.example/quiet.mp3': { error: 'silent', type: 'audio/mpeg' },
    'http://a.example/hls.m3u8': { sound: true, type: 'application/vnd.apple.mpegurl', headers: {} }
  };
  const asked = [];
  const env = await boot({ modules: MODULES, before: (w) => {
    const media = ({ op, arg }) => {
      if (op !== 'check') return w.Promise.resolve(null);
      asked.push(arg.url);
      return answers[arg.url] ? w.Promise.resolve(JSON.parse(JSON.stringify(answers[arg.url]))) : w.Promise.reject(new w.Error('refused'));
    };
    w.webkit = { messageHandlers: { kavoOpener: { postMessage: () => w.Promise.resolve() }, kavoMedia: { postMessage: media } } };
    w.eval(SHELL);
  } });
  const { T } = env;
  T.api.byUrl = () => Promise.resolve([]);
  const found = (r) => r.found && [r.found.name, r.found.stream, r.found.tags.join(','), r.found.codec, r.found.bitrate, r.found.hls];
  const cases = [
    ['a station that sounds, named by its headers', 'http://a.example/jazz.mp3', ['Kavo Jazz', 'http://a.example/jazz.mp3', 'jazz,soul', 'MP3', 128, false],
      ['http://a.example/jazz.mp3']],
    ['a playlist: its first entry fails, the next plays under the list\'s name', 'http://a.example/list.pls',
      ['From the list', 'http://a.example/bare.mp3', '', 'AAC+', 0, false], ['http://a.example/list.pls', 'http://a.example/dead.mp3', 'http://a.example/bare.mp3']],
    ['HLS is a stream', 'http://a.example/hls.m3u8', ['a.example', 'http://a.example/hls.m3u8', '', 'HLS', 0, true], ['http://a.example/hls.m3u8']],
    ['a playlist naming itself', 'http://a.example/self.m3u', 'loop', ['http://a.example/self.m3u']],
    ['a web page', 'http://a.example/page', 'page', ['http://a.example/page']],
    ['data', 'http://a.example/data', 'json', ['http://a.example/data']],
    ['too many redirects', 'http://a.example/far', 'redirects', ['http://a.example/far']],
    ['no sound in time', 'http://a.example/quiet.mp3', 'silent', ['http://a.example/quiet.mp3']],
    ['an address the host refuses', 'http://a.example/unknown', 'scheme', ['http://a.example/unknown']]
  ];
  for (const [what, address, want, calls] of cases) {
    asked.length = 0;
    const r = await T.mine.check(address);
    assert.deepEqual(typeof want === 'string' ? r.error : found(r), want, what);
    assert.deepEqual(asked, calls, what);
  }
  env.close();
});
