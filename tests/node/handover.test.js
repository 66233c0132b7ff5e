// The page's side of playing on with the window closed: the copy of the queue the engine
// hands the host whenever what plays changes, and what the host kept meanwhile, merged into
// the store at start. The real engine, Up Next and shell interface against a scripted host.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { boot } = require('./harness');
const { scriptHost } = require('./shell-kit');
const items = require('../common/items');

const source = (name) => fs.readFileSync(path.join(__dirname, '../../assets/js/' + name + '.js'), 'utf8');
const AUDIO = source('audio');
const UPNEXT = source('upnext');

async function desktop({ answers = {}, local = {} } = {}) {
  let host;
  const env = await boot({ modules: ['brand', 'desktop', 'store', 'strings'], storage: { local: { 'kavo.lang': '"en"', ...local }, session: {} },
    before: (w) => { host = scriptHost(w, answers); w.MediaMetadata = function (init) { Object.assign(this, init); }; } });
  env.window.T.api = { click() {} };
  env.window.eval(AUDIO);
  env.window.eval(UPNEXT);
  // Plain copies: the document's objects belong to another realm.
  const copies = () => host.calls.filter((c) => c[0] === 'queue').map((c) => JSON.parse(JSON.stringify(c[1])));
  return { env, host, T: env.window.T, copies };
}

const settle = () => new Promise((r) => setImmediate(r));

test('the host gets a copy of the list that plays, with the engine\'s own rules and texts', async () => {
  const { env, T, copies } = await desktop();
  const list = ['a', 'b', 'c'].map((id) => items.station(id, { name: '<b>' + id + '</b>', stream: items.MEDIA + '/live.mp3?from=' + id }));
  T.player.play(list[1], list);
  await settle();
  const copy = copies().at(-1);
  assert.deepEqual(copy.items.map((i) => i.id), ['a', 'b', 'c']);
  assert.equal(copy.at, 1);
  assert.equal(copy.state, 'loading');
  assert.deepEqual(copy.items[1].candidates, [items.MEDIA + '/live.mp3?from=b']);
  assert.equal(copy.items[1].name, '<b>b</b>', 'the host gets the text itself');
  assert.equal(copy.items[1].kind, 'station');
  assert.equal(copy.items[1].page.name, '<b>b</b>');
  assert.deepEqual(copy.rules.waits, [1000, 2000, 4000, 8000, 15000, 30000]);
  assert.equal(copy.rules.recoverFor, 600000);
  assert.equal(copy.rules.fade, 10000);
  assert.equal(copy.texts.lost, T.t('host.lost'));
  assert.equal(copy.continue, true);
  env.close();
});

test('a copy goes only when something changed, at most once a turn', async () => {
  const { env, T, copies } = await desktop();
  const s = items.station('s1');
  T.player.play(s, [s]);
  T.player.setVolume(0.5);
  await settle();
  const sent = copies().length;
  T.player.followChanged();
  T.player.followChanged();
  await settle();
  assert.equal(copies().length, sent, 'nothing changed: nothing sent');
  T.player.setSleep(30);
  await settle();
  assert.equal(copies().length, sent + 1);
  assert.ok(copies().at(-1).sleepEnd > env.window.Date.now());
  env.close();
});

test('a long list goes as at most 500 items around the one playing; items with nothing to play stay out', async () => {
  const cases = [
    { size: 800, at: 700, first: 300 },
    { size: 800, at: 10, first: 0 },
    { size: 30, at: 5, first: 0 },
  ];
  for (const c of cases) {
    const { env, T, copies } = await desktop();
    const list = Array.from({ length: c.size }, (_, i) => items.station('s' + i, i === c.at + 1 ? { stream: 'javascript:alert(1)' } : {}));
    T.player.play(list[c.at], list);
    await settle();
    const copy = copies().at(-1);
    const kept = Math.min(500, c.size) - 1;
    assert.equal(copy.items.length, kept, `${c.size} at ${c.at}`);
    assert.equal(copy.items[0].id, 's' + c.first);
    assert.equal(copy.items[copy.at].id, 's' + c.at);
    assert.ok(!copy.items.some((i) => i.id === 's' + (c.at + 1)));
    env.close();
  }
});

test('an episode\'s copy carries Up Next, "Continue with Up Next", positions and the sleep timer\'s end of episode', async () => {
  const e1 = items.episode('e1', { dur: 180 });
  const e2 = items.episode('e2', { dur: 200, url: items.MEDIA + '/episode.mp3?e=2' });
  const { env, T, copies } = await desktop({ local: {
    'kavo.upNext': JSON.stringify([e1, e2]), 'kavo.upNextAuto': 'false',
    'kavo.pos': JSON.stringify({ e2: { t: 42, d: 200, done: false, u: 1, ep: e2 } }) } });
  T.player.play(e1);
  T.player.setSleep('eoe');
  await settle();
  const copy = copies().at(-1);
  assert.deepEqual(copy.upNext.map((e) => e.id), ['e1', 'e2']);
  assert.equal(copy.upNext[1].position, 42);
  assert.equal(copy.upNext[1].duration, 200);
  assert.equal(copy.upNext[0].page.url, e1.url);
  assert.equal(copy.continue, false);
  assert.equal(copy.sleepEoe, true);
  assert.equal(copy.items[copy.at].kind, 'episode');
  T.upnext.remove('e2');
  await settle();
  assert.deepEqual(copies().at(-1).upNext.map((e) => e.id), ['e1'], 'a change of Up Next is sent');
  env.close();
});

test('what the host kept while the window was closed goes into the store at start', async () => {
  const e1 = items.episode('e1', { dur: 180 });
  const e2 = items.episode('e2', { dur: 200 });
  const e3 = items.episode('e3', { dur: 300 });
  const s1 = items.station('s1', { name: 'Radio <i>One</i>' });
  const kept = {
    positions: [
      { id: 'e1', t: 180, d: 180, done: true, item: e1 },
      { id: 'e2', t: 61, d: 200, done: false, item: e2 },
      // refused: an id that is not its item's, no length, no item, not a table
      { id: 'e9', t: 10, d: 300, done: false, item: e3 },
      { id: 'e3', t: 10, d: 0, done: false, item: e3 },
      { id: 'e3', t: 10, d: 300, done: false },
      'e3',
    ],
    upNextRemoved: ['e1', 7],
    heard: [{ sid: 's1', sname: 'Radio <i>One</i>', title: '<img src=x onerror=alert(1)>', at: 1 }, { sid: 5, title: 'x' }, null],
    playing: { id: 's1', kind: 'station', item: s1, state: 'playing', serial: 1000000003, time: 0 },
  };
  const { env, T, host } = await desktop({ answers: { handover: kept }, local: { 'kavo.upNext': JSON.stringify([e1, e2, e3]) } });
  const playing = await T.upnext.handedOver;
  assert.equal(host.calls.filter((c) => c[0] === 'handover').length, 1);
  assert.equal(playing.id, 's1');
  assert.equal(T.store.pos('e1').done, true);
  assert.equal(T.store.pos('e2').t, 61);
  assert.equal(T.store.pos('e3'), null);
  assert.equal(T.store.pos('e9'), null);
  assert.deepEqual([...T.upnext.items().map((e) => e.id)], ['e2', 'e3']);
  assert.deepEqual(JSON.parse(JSON.stringify(T.store.heard().map((h) => [h.sid, h.title]))), [['s1', '<img src=x onerror=alert(1)>']]);
  assert.equal(T.store.last.id, 's1');
  env.close();
});

test('nothing kept, or a broken answer, changes nothing', async () => {
  for (const answer of [null, 'text', { positions: 'x', upNextRemoved: {}, heard: 3, playing: { item: 'x' } }]) {
    const e1 = items.episode('e1');
    const { env, T } = await desktop({ answers: { handover: answer }, local: { 'kavo.upNext': JSON.stringify([e1]) } });
    assert.equal(await T.upnext.handedOver, null);
    assert.deepEqual([...T.upnext.items().map((e) => e.id)], ['e1']);
    assert.equal(T.store.last, null);
    env.close();
  }
});

// What the host plays, as its adopt operation answers for the item kept.
const adoptAnswer = (item) => ({ serial: 1000000004, url: item.kind === 'episode' ? item.url : item.stream, state: 'playing', time: 0, duration: 0, song: '' });

test('a window that comes back takes on the list the host played from, at the place it moved to: next and previous step through it', async (t) => {
  const [s1, s2, s3] = ['s1', 's2', 's3'].map((id) => items.station(id, { stream: items.MEDIA + '/live.mp3?back=' + id }));
  const [e1, e2, e3] = ['e1', 'e2', 'e3'].map((id) => items.episode(id, { url: items.MEDIA + '/episode.mp3?back=' + id, dur: 100 }));
  const damaged = [s1, 'x', null, { id: 'nameless', stream: s1.stream }, { id: 'odd', name: { b: 1 }, stream: s1.stream },
    { id: 'mute', name: 'Mute FM' }, { id: 'long', name: 'x'.repeat(9000), stream: s1.stream }, { ...s2, tags: 'jazz', bitrate: '128' }, s3];
  const cases = [
    { what: 'stations, moved on by the host', list: [s1, s2, s3], at: 1, item: s2, queue: ['s1', 's2', 's3'], next: s3, prev: s1 },
    { what: 'round the end', list: [s1, s2, s3], at: 2, item: s3, queue: ['s1', 's2', 's3'], next: s1, prev: s2 },
    { what: 'episodes, moved on at an episode\'s end', list: [e1, e2, e3], at: 1, item: e2, queue: ['e1', 'e2', 'e3'], next: e3, prev: e1 },
    { what: 'a damaged list: what cannot be named or played is left out', list: damaged, at: 7, item: s2, queue: ['s1', 's2', 's3'], next: s3, prev: s1 },
    { what: 'a place that is not the item\'s: found by its id', list: [s1, s2, s3], at: 0, item: s2, queue: ['s1', 's2', 's3'], next: s3, prev: s1 },
    { what: 'a place that is no number', list: [s1, s2, s3], at: '1', item: s2, queue: ['s1', 's2', 's3'], next: s3, prev: s1 },
    { what: 'no list: the item alone', list: 'x', at: 0, item: s2, queue: ['s2'], next: null, prev: null },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const playing = { id: c.item.id, kind: c.item.kind || 'station', item: c.item, list: c.list, at: c.at, state: 'playing', serial: 1000000004 };
      const { env, T, host } = await desktop({ answers: { handover: { playing }, adopt: adoptAnswer(c.item) } });
      try {
        assert.equal(await T.upnext.handedOver.then(T.player.adopt), true);
        assert.equal(T.player.current.id, c.item.id);
        assert.deepEqual([...T.player.queue.map((x) => x.id)], c.queue);
        assert.equal(T.player.queue.indexOf(T.player.current), c.queue.indexOf(c.item.id));
        assert.ok(T.player.queue.every((x) => typeof (x.kind === 'episode' ? x.title : x.name) === 'string'));
        assert.ok(T.player.queue.every((x) => x.tags === undefined || Array.isArray(x.tags)), 'a field of the wrong kind is left out');
        const controls = host.calls.filter((x) => x[0] === 'controls').at(-1);
        assert.equal(controls[1].step, !!c.next, 'the desktop can step exactly when the list has more');
        assert.equal(host.calls.filter((x) => x[0] === 'load').length, 0, 'the stream is taken on, not asked for');
        const loads = () => host.calls.filter((x) => x[0] === 'load').map((x) => x[1].url);
        const url = (it) => it.kind === 'episode' ? it.url : it.stream;
        if (!c.next) return;
        env.window.fromHost({ type: 'action', detail: { action: 'next' } });
        await settle();
        assert.equal(T.player.current.id, c.next.id, 'the desktop\'s next');
        assert.equal(loads().at(-1), url(c.next));
        T.player.prev();
        T.player.prev();
        await settle();
        assert.equal(T.player.current.id, c.prev.id, 'the players\' previous');
        assert.equal(loads().at(-1), url(c.prev));
      } finally { env.close(); }
    });
  }
});
