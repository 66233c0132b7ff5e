// Up Next and the played marks: the queue's rules (add, play next, move, remove, the limit),
// what starts when an episode ends, what previous and next step through and what the
// desktop is told about them, and the marks the user sets. The engine runs against a media
// element whose length and end the test decides.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { boot } = require('./harness');
const items = require('../common/items');

const source = (name) => fs.readFileSync(path.join(__dirname, '../../assets/js', name + '.js'), 'utf8');
const AUDIO = source('audio');
const UPNEXT = source('upnext');

const ep = (id) => items.episode(id, { url: items.MEDIA + '/short.mp3?ep=' + id, dur: 60 });
const ids = (list) => list.map((e) => e.id).join('');
const queueOf = (text) => [...text].map(ep);

// The engine and the queue, with storage as given; the element is the engine's own, its
// length and end set by the test, and the desktop's controls recorded.
async function queue(local = {}, mode) {
  const env = await boot({ modules: ['brand', 'store', 'strings'], storage: { local, session: {}, mode } });
  const win = env.window;
  const media = {};
  const create = win.document.createElement.bind(win.document);
  win.document.createElement = function (name, opts) {
    const el = create(name, opts);
    if (!media.el && String(name).toLowerCase() === 'audio') media.el = el;
    return el;
  };
  const controls = [];
  const session = { setActionHandler() {}, setPositionState() {}, setControls: (c) => controls.push(c.step) };
  win.KAVO.nativeSession = session;
  win.MediaMetadata = function (init) { Object.assign(this, init); };
  win.T.api = { click() {} };
  win.eval(AUDIO);
  win.eval(UPNEXT);
  const T = win.T;
  Object.defineProperty(media.el, 'duration', { value: 60, configurable: true });
  const fire = (type) => media.el.dispatchEvent(new win.Event(type));
  // The current episode plays to its end.
  const end = () => {
    fire('playing');
    Object.defineProperty(media.el, 'ended', { value: true, configurable: true });
    fire('ended');
    Object.defineProperty(media.el, 'ended', { value: false, configurable: true });
  };
  const stored = () => JSON.parse(env.local.dump()['kavo.upNext'] || '[]');
  return { env, T, up: T.upnext, player: T.player, end, fire, controls, stored };
}

const seeded = (text, extra) => ({ 'kavo.upNext': JSON.stringify(queueOf(text)), ...extra });

test('the queue rules: add, play next, move, remove and the limit', async (t) => {
  const cases = [
    { name: 'add to an empty queue', queue: '', run: (u) => u.add(ep('a')), want: 'a', result: 'added' },
    { name: 'add goes at the end', queue: 'ab', run: (u) => u.add(ep('c')), want: 'abc', result: 'added' },
    { name: 'add of a queued episode keeps its place', queue: 'abc', run: (u) => u.add(ep('a')), want: 'abc', result: 'kept' },
    { name: 'play next with nothing playing goes first', queue: 'ab', run: (u) => u.playNext(ep('c')), want: 'cab', result: 'added' },
    { name: 'play next goes after the queued episode that plays', queue: 'abc', playing: 'b', run: (u) => u.playNext(ep('x')), want: 'abxc', result: 'added' },
    { name: 'play next moves a queued episode', queue: 'abcd', playing: 'a', run: (u) => u.playNext(ep('d')), want: 'adbc', result: 'added' },
    { name: 'play next beside an episode not queued goes first', queue: 'ab', playing: 'x', run: (u) => u.playNext(ep('c')), want: 'cab', result: 'added' },
    { name: 'move up', queue: 'abc', run: (u) => u.move('c', -1), want: 'acb', result: true },
    { name: 'move down', queue: 'abc', run: (u) => u.move('a', 1), want: 'bac', result: true },
    { name: 'the first does not move up', queue: 'abc', run: (u) => u.move('a', -1), want: 'abc', result: false },
    { name: 'the last does not move down', queue: 'abc', run: (u) => u.move('c', 1), want: 'abc', result: false },
    { name: 'an unknown episode does not move', queue: 'abc', run: (u) => u.move('x', 1), want: 'abc', result: false },
    { name: 'drag to a place', queue: 'abcd', run: (u) => u.moveTo('d', 1), want: 'adbc', result: true },
    { name: 'remove one', queue: 'abc', run: (u) => u.remove('b'), want: 'ac', result: true },
    { name: 'remove what is not queued', queue: 'abc', run: (u) => u.remove('x'), want: 'abc', result: false },
    { name: 'clear all', queue: 'abc', run: (u) => u.clear(), want: '', result: undefined }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, up, player, stored } = await queue(seeded(c.queue));
      try {
        if (c.playing) player.play(ep(c.playing));
        assert.equal(c.run(up), c.result);
        assert.equal(ids(up.items()), c.want);
        assert.equal(ids(stored()), c.want, 'as stored');
      } finally { env.close(); }
    });
  }
});

test('at most 500: a full queue takes no more, and a longer stored one reads as its first 500', async (t) => {
  const many = (n) => Array.from({ length: n }, (_, i) => ep('e' + i));
  const cases = [
    { name: 'add to a full queue', stored: 500, run: (u) => u.add(ep('x')), result: 'full', length: 500 },
    { name: 'play next on a full queue', stored: 500, run: (u) => u.playNext(ep('x')), result: 'full', length: 500 },
    { name: 'play next of a queued one in a full queue moves it', stored: 500, run: (u) => u.playNext(ep('e499')), result: 'added', length: 500 },
    { name: 'add to 499', stored: 499, run: (u) => u.add(ep('x')), result: 'added', length: 500 },
    { name: 'a stored queue of 600', stored: 600, run: () => undefined, result: undefined, length: 500 }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, up } = await queue({ 'kavo.upNext': JSON.stringify(many(c.stored)) });
      try {
        assert.equal(c.run(up), c.result);
        assert.equal(up.count(), c.length);
      } finally { env.close(); }
    });
  }
});

test('full storage: the queue stays as it was and the user is told', async (t) => {
  const cases = [
    { name: 'add', run: (u) => u.act('add', ep('c')) },
    { name: 'play next', run: (u) => u.act('next', ep('c')) }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, up, T } = await queue(seeded('ab'), 'full');
      try {
        const toasts = [];
        T.ui = { toast: (m) => toasts.push(m) };
        c.run(up);
        assert.equal(ids(up.items()), 'ab');
        assert.deepEqual(toasts, ['Up Next could not be saved']);
      } finally { env.close(); }
    });
  }
});

test('an episode that ends leaves Up Next and the next one starts', async (t) => {
  const cases = [
    { name: 'the first ends, the second starts', queue: 'abc', playing: 'a', now: 'b', left: 'bc' },
    { name: 'one in the middle ends, the one after it starts', queue: 'abc', playing: 'b', now: 'c', left: 'ac' },
    { name: 'the last ends, the top starts', queue: 'abc', playing: 'c', now: 'a', left: 'ab' },
    { name: 'an episode not queued ends, the first starts', queue: 'ab', playing: 'x', now: 'a', left: 'ab' },
    { name: 'the only one ends, nothing follows', queue: 'a', playing: 'a', now: 'a', state: 'paused', left: '' },
    { name: 'with continuing off the ended one still leaves', queue: 'ab', playing: 'a', local: { 'kavo.upNextAuto': 'false' }, now: 'a', state: 'paused', left: 'b' },
    { name: 'a sleep timer at the end of the episode stops there', queue: 'ab', playing: 'a', sleep: 'eoe', now: 'a', state: 'paused', left: 'b' }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, up, player, end, T } = await queue(seeded(c.queue, c.local));
      try {
        player.play(ep(c.playing));
        if (c.sleep) player.setSleep(c.sleep);
        end();
        assert.equal(player.current.id, c.now);
        assert.equal(player.state, c.state || 'loading');
        assert.equal(ids(up.items()), c.left);
        assert.equal(T.store.pos(c.playing).done, true, 'the ended one is played');
      } finally { env.close(); }
    });
  }
});

test('three queued episodes play in a row by themselves', async () => {
  const { env, up, player, end } = await queue(seeded('abc'));
  try {
    const heard = [];
    player.play(up.items()[0]);
    for (let i = 0; i < 3; i++) {
      heard.push(player.current.id);
      end();
    }
    assert.deepEqual(heard, ['a', 'b', 'c']);
    assert.equal(up.count(), 0);
    assert.equal(player.state, 'paused');
  } finally { env.close(); }
});

test('previous and next follow Up Next while an episode plays, and the desktop is told whether they can', async (t) => {
  const cases = [
    { name: 'next in the queue', queue: 'abc', playing: 'b', step: 'next', now: 'c', can: true },
    { name: 'previous in the queue', queue: 'abc', playing: 'b', step: 'prev', now: 'a', can: true },
    { name: 'next wraps round', queue: 'abc', playing: 'c', step: 'next', now: 'a', can: true },
    { name: 'an episode not queued steps into the queue', queue: 'ab', playing: 'x', step: 'next', now: 'a', can: true },
    { name: 'the only queued one playing cannot step', queue: 'a', playing: 'a', step: 'next', now: 'a', can: false },
    { name: 'an empty queue leaves the list played from', queue: '', playing: 'b', list: 'abc', step: 'next', now: 'c', can: true },
    { name: 'an episode alone with an empty queue cannot step', queue: '', playing: 'b', step: 'next', now: 'b', can: false }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, player, controls } = await queue(seeded(c.queue));
      try {
        player.play(ep(c.playing), c.list ? queueOf(c.list) : undefined);
        assert.equal(controls[controls.length - 1], c.can, 'the step the desktop shows');
        player[c.step]();
        assert.equal(player.current.id, c.now);
      } finally { env.close(); }
    });
  }
  await t.test('a station keeps its own list', async () => {
    const { env, player, controls } = await queue(seeded('ab'));
    try {
      player.play(items.station('s'));
      assert.equal(controls[controls.length - 1], false);
    } finally { env.close(); }
  });
  await t.test('a change of the queue tells the desktop at once', async () => {
    const { env, up, player, controls } = await queue(seeded(''));
    try {
      player.play(ep('a'));
      assert.equal(controls[controls.length - 1], false);
      up.add(ep('b'));
      assert.equal(controls[controls.length - 1], true);
      up.remove('b');
      assert.equal(controls[controls.length - 1], false);
    } finally { env.close(); }
  });
});

test('played marks: set by the user both ways, kept with the episode, and hidden on request', async (t) => {
  const NOW = Date.UTC(2026, 0, 15);
  const started = { t: 30, d: 600, done: false, u: NOW, ep: ep('s') };
  const cases = [
    { name: 'an unheard episode marked played', pos: {}, id: 'n', want: { done: true, t: 0, d: 60 } },
    { name: 'a started one marked played keeps its length', pos: { s: started }, id: 's', want: { done: true, t: 0, d: 600 } },
    { name: 'a played one marked unplayed starts from the top', pos: { p: { ...started, t: 0, done: true } }, id: 'p', want: { done: false, t: 0, d: 600 } }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, T, up } = await queue({ 'kavo.pos': JSON.stringify(c.pos) });
      try {
        const seen = [];
        T.store.on((n) => seen.push(n));
        up.act('played', ep(c.id));
        const p = T.store.pos(c.id);
        assert.deepEqual({ done: p.done, t: p.t, d: p.d }, c.want);
        assert.equal(p.ep.title, 'Episode ' + c.id, 'the copy for the episode page');
        assert.equal(up.isPlayed(ep(c.id)), c.want.done);
        assert.deepEqual(seen, ['played']);
        assert.equal(T.store.continueEps().length, 0, 'nothing to resume');
      } finally { env.close(); }
    });
  }
  await t.test('hide played leaves the played ones out, and is remembered', async () => {
    const pos = { b: { t: 0, d: 60, done: true, u: NOW, ep: ep('b') }, c: { t: 20, d: 60, done: false, u: NOW, ep: ep('c') } };
    const { env, up } = await queue({ 'kavo.pos': JSON.stringify(pos) });
    try {
      const eps = queueOf('abc');
      assert.equal(ids(up.visible(eps)), 'abc');
      up.act('hide');
      assert.equal(ids(up.visible(eps)), 'ac');
      assert.equal(env.local.dump()['kavo.hidePlayed'], 'true');
    } finally { env.close(); }
  });
});
