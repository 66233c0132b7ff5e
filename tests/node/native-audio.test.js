// The desktop window's playback: the bridge's stand-ins for the media element and the
// media session, driven by the real playback engine against a scripted host that records
// every operation and answers with the events the native player sends.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { boot } = require('./harness');
const items = require('../common/items');
const { createWorld } = require('../world/world');

const AUDIO = fs.readFileSync(path.join(__dirname, '../../assets/js/audio.js'), 'utf8');

const SHELL = fs.readFileSync(path.join(__dirname, '../../host/shell_interface.js'), 'utf8')
  .replace('OUTSIDE_PREFIXES', "['https://', 'http://', 'mailto:']").replace('MEDIA_RECEIVER', 'fromHost');

// The window shell: its real script over scripted message handlers. Operations are
// recorded (a refused address rejects like the host does); events go in through the
// receiver as the host sends them.
function scriptHost(win) {
  const host = { calls: [] };
  const media = (message) => {
    const { op, arg } = message;
    host.calls.push([op, arg]);
    if (op === 'load' && !/^https?:/i.test(arg.url)) return win.Promise.reject(new win.Error('not a web address'));
    if (op === 'keep') return win.Promise.resolve({ file: 'S - T.mp3', fromStart: true });
    if (op === 'adopt') return win.Promise.resolve(host.adopt || null);
    return win.Promise.resolve(null);
  };
  win.webkit = { messageHandlers: { kavoOpener: { postMessage: () => win.Promise.resolve() }, kavoMedia: { postMessage: media } } };
  win.eval(SHELL);
  host.send = (type, detail) => win.fromHost({ type, detail });
  // Plain copies: the document's objects belong to another realm.
  host.ops = (name) => host.calls.filter((c) => c[0] === name).map((c) => JSON.parse(JSON.stringify(c[1])));
  host.serial = () => host.ops('load').slice(-1)[0].serial;
  return host;
}

async function desktop(modules = []) {
  let host;
  const env = await boot({ modules: ['brand', 'desktop', 'store', 'strings', ...modules], storage: { local: {}, session: {} },
    before: (w) => { host = scriptHost(w); w.MediaMetadata = function (init) { Object.assign(this, init); }; } });
  env.window.T.api = { click() {} };
  env.window.eval(AUDIO);
  return { env, host, player: env.window.T.player, KAVO: env.window.KAVO };
}

const settle = () => new Promise((r) => setImmediate(r));

test('a station plays through the host: load, play, the host\'s events, a pause that stops it', async () => {
  const { env, host, player } = await desktop();
  player.play(items.station('s1', { stream: 'https://media.kavo.test/live.mp3' }));
  await settle();
  assert.deepEqual(host.calls.map((c) => c[0]).filter((op) => op === 'load' || op === 'play'), ['load', 'play']);
  assert.equal(host.ops('load')[0].url, 'https://media.kavo.test/live.mp3');
  assert.equal(player.state, 'loading');
  host.send('playing', { serial: host.serial(), time: 0 });
  assert.equal(player.state, 'playing');
  assert.deepEqual(host.ops('status').slice(-1)[0], { value: 'playing' });
  player.pause();
  await settle();
  assert.equal(player.state, 'paused');
  assert.equal(host.ops('stop').length, 2, 'a paused station lets go of its stream');
  assert.deepEqual(host.ops('status').slice(-1)[0], { value: 'paused' });
  env.close();
});

test('events of an earlier source are dropped; a refused address or a host error moves on', async () => {
  const { env, host, player } = await desktop();
  player.play(items.station('s2', { url: 'https://a.example/one.mp3', stream: 'https://b.example/two.mp3' }));
  await settle();
  const first = host.serial();
  host.send('error', { serial: first, message: 'not audio' });
  await settle();
  assert.deepEqual(host.ops('load').map((l) => l.url), ['https://b.example/two.mp3', 'https://a.example/one.mp3']);
  host.send('error', { serial: first, message: 'late' });
  host.send('playing', { serial: first, time: 0 });
  assert.equal(player.state, 'loading', 'a late answer for the first address changes nothing');
  host.send('playing', { serial: host.serial(), time: 0 });
  assert.equal(player.state, 'playing');
  env.close();
});

test('a playlist the host read: its entries load in order, a bare error reads nothing, the page fetches nothing', async () => {
  const { env, host, player } = await desktop(['playlist']);
  const loads = () => host.ops('load').map((l) => l.url);
  const next = async (n) => { for (let i = 0; i < 50 && loads().length < n; i++) await settle(); };
  player.play(items.station('pl', { stream: 'https://media.kavo.test/playlists/live.pls', url: 'https://media.kavo.test/short.mp3' }));
  await settle();
  const bytes = (text) => Buffer.from(text, 'latin1').toString('base64');
  host.send('waiting', { serial: host.serial() });
  host.send('playlist', { serial: -1, bytes: bytes('[playlist]\nFile1=https://x.example/stale\n'), type: 'audio/x-scpls' });
  host.send('playlist', { serial: host.serial(), bytes: bytes('#EXTM3U\n#EXTINF:-1,Caf\u00e9\nhttps://a.example/one\nhttps://a.example/two\n'), type: 'text/plain' });
  await next(2);
  assert.deepEqual(loads(), ['https://media.kavo.test/playlists/live.pls', 'https://a.example/one']);
  host.send('error', { serial: host.serial(), message: 'Not Found' });
  await next(3);
  assert.equal(loads()[2], 'https://a.example/two');
  host.send('playing', { serial: host.serial(), time: 0 });
  assert.equal(player.state, 'playing');
  assert.deepEqual(env.world.requests, [], 'the host reads; the page fetches nothing');
  env.close();
});

test('an episode: position from the host, seeks and rate to it, the end', async () => {
  const { env, host, player } = await desktop();
  player.play(items.episode('e1'));
  await settle();
  const serial = host.serial();
  host.send('loadedmetadata', { serial, duration: 180 });
  host.send('playing', { serial, time: 0 });
  host.send('time', { serial, time: 12 });
  assert.equal(Math.round(player.time), 12);
  assert.equal(player.duration, 180);
  player.seek(60);
  await settle();
  assert.deepEqual(host.ops('seek').slice(-1)[0], { value: 60 });
  host.send('seeked', { serial, time: 60 });
  assert.equal(Math.round(player.time), 60);
  player.setRate(1.5);
  await settle();
  assert.deepEqual(host.ops('rate').slice(-1)[0], { value: 1.5 });
  await settle();
  assert.deepEqual(host.ops('length').slice(-1)[0], { value: 180 });
  host.send('ended', { serial });
  assert.equal(player.state, 'paused');
  env.close();
});

test('the media controls: only changes travel; their commands reach the engine', async () => {
  const { env, host, player } = await desktop();
  const list = [items.station('a'), items.station('b'), items.station('c')];
  player.play(list[1], list);
  await settle();
  host.send('playing', { serial: host.serial(), time: 0 });
  const tracks = host.ops('track');
  assert.equal(tracks.length, 1, 'the same metadata is sent once');
  assert.equal(tracks[0].title, 'Station b');
  host.send('action', { action: 'next', value: 0 });
  await settle();
  assert.equal(player.current.id, 'c');
  host.send('playing', { serial: host.serial(), time: 0 });
  host.send('action', { action: 'playpause', value: 0 });
  assert.equal(player.state, 'paused');
  host.send('action', { action: 'volume', value: 0.25 });
  assert.equal(player.volume, 0.25);
  host.send('action', { action: 'unknown', value: 0 });
  env.close();
});

test('song titles reach the feed, are cleared by a new source, and a song can be kept', async () => {
  const { env, host, player, KAVO } = await desktop();
  const seen = [];
  KAVO.songs.on((t) => seen.push(t));
  player.play(items.station('t1'));
  await settle();
  host.send('title', { serial: host.serial(), title: 'Artist - Song' });
  host.send('title', { serial: host.serial(), title: 'Artist - Song' });
  host.send('title', { serial: -1, title: 'Elsewhere' });
  assert.equal(KAVO.songs.title, 'Artist - Song');
  assert.deepEqual(JSON.parse(JSON.stringify(await KAVO.songs.keep('Station t1'))), { file: 'S - T.mp3', fromStart: true });
  assert.deepEqual(host.ops('keep'), [{ station: 'Station t1' }]);
  player.play(items.station('t2'));
  await settle();
  assert.deepEqual(seen, ['Artist - Song', '']);
  env.close();
});

// The whole document in the window: the song under the station's name and the played list.
async function window_(local = {}) {
  let host;
  const env = await boot({ storage: { local: { 'kavo.lang': '"en"', ...local }, session: { 'kavo.splash': '1' } }, lang: 'en', world: createWorld(),
    before: (w) => { host = scriptHost(w); w.MediaMetadata = function (init) { Object.assign(this, init); }; } });
  return { env, host, T: env.window.T, $: (sel) => env.document.querySelector(sel) };
}

test('the song on air: shown in both players, the station\'s own name and repeats left out, 20 titles kept', async () => {
  const { env, host, T, $ } = await window_();
  T.player.play(items.station('w1', { name: 'Radio One' }));
  await settle();
  const title = (t) => host.send('title', { serial: host.serial(), title: t });
  host.send('playing', { serial: host.serial(), time: 0 });
  title('Radio One');
  await settle();
  assert.equal($('#mini .song'), null, 'the station naming itself is no song');
  title('<b>Band</b> - "Song"');
  await settle();
  assert.equal($('#mini .song').textContent, '<b>Band</b> - "Song"');
  assert.equal($('#mini .song b'), null, 'a title is text, never markup');
  T.ui.openFull();
  await settle();
  assert.equal($('#full .fmeta .song').textContent, '<b>Band</b> - "Song"', 'in the place of the station\'s line');
  for (let i = 1; i <= 25; i++) { title('Song ' + i); title('Song ' + i); }
  await settle();
  const rows = [...env.document.querySelectorAll('#full .played li span')].map((x) => x.textContent);
  assert.equal(rows.length, 20);
  assert.deepEqual([rows[0], rows[19]], ['Song 25', 'Song 6']);
  assert.ok($('#full [data-act="songkeep"]'));
  env.close();
});

test('the controls the desktop shows: a step only with another item to go to, the speed and the speeds offered', async (t) => {
  const alone = { step: false, rate: 1, minRate: 1, maxRate: 1 };
  const cases = [
    { name: 'a station played alone', go: (p) => p.play(items.station('s1')), want: alone },
    { name: 'a station of a list', go: (p) => { const l = [items.station('a'), items.station('b')]; p.play(l[0], l); }, want: { ...alone, step: true } },
    { name: 'an episode at its speed', go: (p) => { p.play(items.episode('e1')); p.setRate(1.5); }, want: { step: false, rate: 1.5, minRate: 0.8, maxRate: 2 } },
    { name: 'a station after an episode', go: (p) => { p.play(items.episode('e1')); p.setRate(1.5); p.play(items.station('s1')); }, want: alone }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, host, player } = await desktop();
      try {
        c.go(player);
        await settle();
        assert.deepEqual(host.ops('controls').slice(-1)[0], c.want);
      } finally { env.close(); }
    });
  }
});

test('the desktop\'s stop lets go of the stream and play starts the item again; its speed goes to the engine', async () => {
  const { env, host, player } = await desktop();
  player.play(items.station('s1', { stream: 'https://media.kavo.test/live.mp3' }));
  await settle();
  host.send('playing', { serial: host.serial(), time: 0 });
  host.send('action', { action: 'stop', value: 0 });
  await settle();
  assert.equal(player.state, 'stopped');
  // The copy of the queue for the host rides along; it plays nothing.
  assert.deepEqual(host.calls.filter((c) => c[0] !== 'queue').slice(-3).map((c) => c[0]), ['pause', 'stop', 'status'], 'the host plays nothing, then says so');
  assert.deepEqual(host.ops('status').slice(-1)[0], { value: 'none' });
  host.send('action', { action: 'play', value: 0 });
  await settle();
  assert.equal(host.ops('load').length, 2, 'the station is connected again');
  assert.equal(player.state, 'loading');
  player.play(items.episode('e1'));
  host.send('action', { action: 'rate', value: 1.4 });
  await settle();
  assert.equal(player.rate, 1.5);
  assert.deepEqual(host.ops('rate').slice(-1)[0], { value: 1.5 });
  env.close();
});

test('a station switch never shows the song before with the next station\'s name: not in the players, not to the host', async () => {
  const { env, host, T, $ } = await window_();
  const list = [items.station('w1', { name: 'Radio One' }), items.station('w2', { name: 'Radio Two' })];
  T.player.play(list[0], list);
  await settle();
  host.send('playing', { serial: host.serial(), time: 0 });
  host.send('title', { serial: host.serial(), title: 'Old Band - Old Song' });
  await settle();
  assert.equal($('#mini .song').textContent, 'Old Band - Old Song');
  const shown = [];
  const watch = new env.window.MutationObserver(() => shown.push([$('#mini .tx b').textContent, $('#mini .song') && $('#mini .song').textContent]));
  watch.observe($('#mini'), { childList: true, subtree: true, characterData: true });
  const from = host.calls.length;
  T.player.next();
  await settle();
  watch.disconnect();
  assert.deepEqual(shown.filter((s) => s[0] === 'Radio Two' && s[1]), [], 'the players');
  // The host names the next station only once the stream with the old song is let go.
  const after = host.calls.slice(from).map((c) => (c[0] === 'track' ? 'track ' + c[1].title : c[0]));
  assert.ok(after.indexOf('stop') >= 0 && after.indexOf('stop') < after.indexOf('track Radio Two'), after.join(', '));
  env.close();
});

test('a volume from the desktop moves every slider and the mute icon at once', async (t) => {
  for (const [value, iconName] of [[0.3, 'vol'], [0, 'vol0']]) {
    await t.test(String(value), async () => {
      const { env, host, T, $ } = await window_();
      try {
        T.player.play(items.station('v1'));
        await settle();
        T.ui.openFull();
        host.send('action', { action: 'volume', value });
        const ranges = [...env.document.querySelectorAll('[data-act="vol"]')];
        assert.equal(ranges.length, 2);
        assert.deepEqual(ranges.map((r) => Number(r.value)), [value, value]);
        const drawn = env.document.createElement('template');
        drawn.innerHTML = String(T.icon(iconName));
        assert.equal($('#mini [data-act="mute"] svg').outerHTML, drawn.innerHTML);
        await settle();
      } finally { env.close(); }
    });
  }
});

test('a station stopped from the desktop says so in both players', async () => {
  const { env, host, T, $ } = await window_();
  T.player.play(items.station('x1', { tags: [] }));
  await settle();
  host.send('playing', { serial: host.serial(), time: 0 });
  T.ui.openFull();
  host.send('action', { action: 'stop', value: 0 });
  assert.deepEqual([$('#mini .tx small').textContent, $('#full .status').textContent], ['Stopped', 'Stopped']);
  assert.equal($('#mini [data-act="toggle"]').getAttribute('aria-label'), 'Play');
  await settle();
  env.close();
});

test('an empty title takes the song off both players; each station\'s played titles are its own', async () => {
  const { env, host, T, $ } = await window_();
  const rows = () => [...env.document.querySelectorAll('#full .played li span')].map((x) => x.textContent);
  const tune = async (id, titles) => {
    T.player.play(items.station(id, { name: 'Radio ' + id }));
    await settle();
    host.send('playing', { serial: host.serial(), time: 0 });
    for (const t of titles) host.send('title', { serial: host.serial(), title: t });
    await settle();
  };
  await tune('a', ['A one', 'A two']);
  T.ui.openFull();
  await settle();
  assert.deepEqual(rows(), ['A two', 'A one']);
  host.send('title', { serial: host.serial(), title: '' });
  await settle();
  assert.deepEqual([$('#mini .song'), $('#full .fmeta > p.song')], [null, null], 'no song on air: the station alone');
  assert.equal($('#full [data-act="songkeep"]').disabled, true, 'nothing to keep');
  await tune('b', ['B one']);
  assert.deepEqual(rows(), ['B one'], 'another station\'s titles stay out');
  await tune('a', ['A three']);
  assert.deepEqual(rows(), ['A three', 'A two', 'A one'], 'back on the first station, its own list');
  env.close();
});

test('the live regions say what starts playing and each new song, in the player in view, never the position', async () => {
  const { env, host, T } = await window_();
  const heard = [];
  for (const id of ['mini-live', 'full-live']) {
    const box = env.document.getElementById(id);
    new env.window.MutationObserver(() => heard.push([id, box.textContent])).observe(box, { childList: true, characterData: true, subtree: true });
  }
  const serial = () => host.serial();
  const steps = [
    ['a station loads', () => T.player.play(items.station('w1', { name: 'Radio One' })), []],
    ['it plays', () => host.send('playing', { serial: serial(), time: 0 }), [['mini-live', 'Now playing: Radio One']]],
    ['the position moves', () => { for (let t = 1; t <= 5; t++) host.send('time', { serial: serial(), time: t }); }, []],
    ['the station names itself', () => host.send('title', { serial: serial(), title: 'Radio One' }), []],
    ['a song', () => host.send('title', { serial: serial(), title: 'Band - Song' }), [['mini-live', 'On air now: Band - Song']]],
    ['the same song again', () => host.send('title', { serial: serial(), title: 'Band - Song' }), []],
    ['paused', () => T.player.pause(), []],
    ['resumed', async () => { T.player.toggle(); await settle(); host.send('playing', { serial: serial(), time: 0 }); }, []],
    ['the full player opens; the next song', () => { T.ui.openFull(); host.send('title', { serial: serial(), title: 'Other - Tune' }); },
      [['full-live', 'On air now: Other - Tune']]],
    ['an episode loads', () => T.player.play(items.episode('e9', { title: 'Pilot', pname: 'The Show' })), []],
    ['it plays and its position moves', () => {
      host.send('loadedmetadata', { serial: serial(), duration: 180 });
      host.send('playing', { serial: serial(), time: 0 });
      for (let t = 1; t <= 5; t++) host.send('time', { serial: serial(), time: t });
    }, [['full-live', 'Now playing: Pilot, The Show']]],
    ['the full player closes; the station again', async () => {
      T.ui.closeFull();
      T.player.play(items.station('w1', { name: 'Radio One' }));
      await settle();
      host.send('playing', { serial: serial(), time: 0 });
    }, [['mini-live', 'Now playing: Radio One']]]
  ];
  for (const [what, act, want] of steps) {
    heard.length = 0;
    await act();
    await settle();
    assert.deepEqual(heard, want, what);
  }
  assert.equal(env.document.querySelector('#full-live').closest('#full').id, 'full', 'the full player\'s redraws keep its region');
  env.close();
});

/* ---------- What Kavo remembers: the item played last and the titles heard ---------- */

const json = (v) => JSON.stringify(v);

test('after a restart the item played last waits paused in the mini player; one press plays it; the setting plays a station at once', async (t) => {
  const station = items.station('r1', { name: 'Radio Back' });
  const episode = items.episode('re1', { title: 'Back episode', dur: 180 });
  const cases = [
    { name: 'a station', local: { 'kavo.last': json(station) }, title: 'Radio Back', loads: 0 },
    { name: 'an episode at its place', local: { 'kavo.last': json(episode), 'kavo.pos': json({ re1: { t: 95, d: 180, done: false, u: 1, ep: episode } }) },
      title: 'Back episode', loads: 0, time: '1:35' },
    { name: 'a station with the setting on', local: { 'kavo.last': json(station), 'kavo.playLast': 'true' }, title: 'Radio Back', loads: 1 },
    { name: 'an episode with the setting on', local: { 'kavo.last': json(episode), 'kavo.playLast': 'true' }, title: 'Back episode', loads: 0 }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, host, $ } = await window_(c.local);
      try {
        await settle();
        assert.equal($('#mini .tx b').textContent, c.title);
        assert.equal(host.ops('load').length, c.loads);
        if (!c.loads) {
          assert.equal($('#mini [data-act="toggle"]').getAttribute('aria-label'), 'Play');
          assert.deepEqual([host.ops('track'), host.ops('status')], [[], []], 'the desktop\'s controls hear of it only once it plays');
          if (c.time) assert.equal($('#mini [data-tm]').textContent, c.time);
          $('#mini [data-act="toggle"]').click();
          await settle();
          assert.equal(host.ops('load').length, 1, 'one press plays it');
        }
        assert.equal(host.ops('load')[0].url, (c.title === 'Radio Back' ? station.stream : episode.url));
      } finally { env.close(); }
    });
  }
});

test('titles heard outlive a restart: the full player lists the station\'s own from the store', async () => {
  const first = await window_();
  const a = items.station('h1', { name: 'Radio H' });
  first.T.player.play(a);
  await settle();
  first.host.send('playing', { serial: first.host.serial(), time: 0 });
  for (const title of ['H one', 'H two']) first.host.send('title', { serial: first.host.serial(), title });
  await settle();
  const kept = first.env.local.dump();
  first.env.close();
  const { env, T, $ } = await window_(kept);
  try {
    await settle();
    assert.equal(T.player.current.id, 'h1');
    T.ui.openFull();
    await settle();
    assert.deepEqual([...env.document.querySelectorAll('#full .played li span')].map((x) => x.textContent), ['H two', 'H one']);
    assert.equal(json(T.store.heard().map((h) => [h.title, h.sname])), json([['H two', 'Radio H'], ['H one', 'Radio H']]));
  } finally { env.close(); }
});

test('a notice of each new song on the playing station, only when asked for; never the first title after tuning in', async (t) => {
  const station = items.station('n1', { name: 'Notice FM', favicon: 'https://media.kavo.test/logo-200.png' });
  const cases = [
    // [name, stored settings, titles sent, notices wanted]
    ['off by default', {}, ['A', 'B'], []],
    ['on', { 'kavo.songNotice': 'true' }, ['A', 'A', 'Notice FM', 'B', '<b>C</b>'], ['B', '<b>C</b>']]
  ];
  for (const [name, local, titles, want] of cases) {
    await t.test(name, async () => {
      const { env, host, T } = await window_(local);
      try {
        T.player.play(station);
        await settle();
        host.send('playing', { serial: host.serial(), time: 0 });
        for (const title of titles) host.send('title', { serial: host.serial(), title });
        await settle();
        const notices = host.ops('notice');
        assert.deepEqual(notices.map((n) => n.title), want);
        for (const n of notices) assert.deepEqual([n.kind, n.body], ['song', 'Notice FM']);
      } finally { env.close(); }
    });
  }
});

test('Library, Heard: title, station and time as text; copy, a web search, keep for the song on air; Clear asks first', async () => {
  const hostile = '<img src=x onerror=alert(1)> & "Söng"';
  const heard = [
    { n: 2, title: 'On Air - Now', at: Date.now(), sid: 'k1', sname: 'Keep FM' },
    { n: 1, title: hostile, at: Date.now(), sid: 'k2', sname: '<i>Other</i>' }
  ];
  const { env, host, T, $ } = await window_({ 'kavo.heard': json(heard), 'kavo.country': json({ cc: 'NL', name: 'The Netherlands' }) });
  try {
    T.player.play(items.station('k1', { name: 'Keep FM' }));
    await settle();
    host.send('playing', { serial: host.serial(), time: 0 });
    host.send('title', { serial: host.serial(), title: 'On Air - Now' });
    env.window.history.replaceState(null, '', '#/library?seg=heard');
    T.route();
    const rows = [...env.document.querySelectorAll('.heard li')];
    assert.deepEqual(rows.map((li) => li.querySelector('b').textContent), ['On Air - Now', hostile]);
    assert.equal(rows[1].querySelector('small a').textContent, '<i>Other</i>');
    assert.equal(env.document.querySelector('.heard img, .heard i'), null, 'names are text, never markup');
    const search = rows[1].querySelector('a[target="_blank"]');
    assert.equal(search.getAttribute('href'), env.window.KAVO.services.songSearch + encodeURIComponent(hostile));
    assert.deepEqual(rows.map((li) => !!li.querySelector('[data-act="songkeep"]')), [true, false], 'keep only while it plays');
    rows[0].querySelector('[data-act="songkeep"]').click();
    await settle();
    assert.equal(host.ops('keep').length, 1);
    $('#clrH').click();
    $('#sheet [data-x]').click();
    assert.equal(T.store.heard().length, 2, 'closing the question keeps them');
    $('#clrH').click();
    $('#sheet [data-ok]').click();
    await settle();
    assert.equal(T.store.heard().length, 0);
    assert.equal(env.document.querySelector('.heard'), null);
  } finally { env.close(); }
});

test('a window after one closed while playing adopts what the host plays: no load, its events count, a pause reaches it', async () => {
  const station = items.station('s1', { stream: 'https://media.kavo.test/live.mp3' });
  const episode = items.episode('e1', 'p1', { url: 'https://media.kavo.test/episode.mp3', dur: 180 });
  const cases = [
    { kept: { item: station }, adopt: { serial: 1000007, url: 'https://media.kavo.test/live.mp3', state: 'playing', time: 0, duration: 0, song: 'Band - Song' },
      want: ['playing', 's1', 'Band - Song'] },
    { kept: { item: episode }, adopt: { serial: 1000003, url: 'https://media.kavo.test/episode.mp3', state: 'paused', time: 61, duration: 180, song: '' },
      want: ['paused', 'e1', ''] },
    // What the host plays is not what the page knows: nothing is adopted.
    { kept: null, adopt: { serial: 4, url: 'https://media.kavo.test/other.mp3', state: 'playing', time: 0, duration: 0, song: '' },
      want: [false] },
    { kept: { item: station }, adopt: null, want: [false] },
  ];
  for (const c of cases) {
    const { host, player, KAVO } = await desktop();
    host.adopt = c.adopt;
    const adopted = await player.adopt(c.kept);
    const label = JSON.stringify(c.want);
    if (!c.want[0]) {
      assert.equal(adopted, false, label);
      assert.equal(player.current, null, label);
      continue;
    }
    assert.equal(adopted, true, label);
    assert.deepEqual([player.state, player.current.id, KAVO.songs.title], c.want, label);
    assert.deepEqual(host.ops('load'), [], label);
    if (c.kept.item === episode) assert.equal(Math.round(player.time), 61, label);
    host.send('time', { serial: c.adopt.serial, time: 75 });
    if (c.kept.item === episode) assert.equal(Math.round(player.time), 75, label);
    host.send('playing', { serial: c.adopt.serial, time: 75 });
    player.toggle();
    await settle();
    const ops = host.calls.map((x) => x[0]).filter((op) => op === 'load' || op === 'play' || op === 'pause' || op === 'stop');
    // A playing station lets go of its stream on pause; a paused episode goes on where it is.
    assert.deepEqual(ops, c.want[0] === 'playing' ? ['pause', 'stop'] : ['play'], label);
  }
});
