// The playback engine against a scripted media element: which addresses it tries, how
// it reacts to each way an attempt can fail, the reconnection count and the queue. The
// real element and real streams are exercised by the browser tests (tests/e2e/audio-*).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { boot } = require('./harness');
const items = require('../common/items');
const { createWorld } = require('../world/world');

const AUDIO = fs.readFileSync(path.join(__dirname, '../../assets/js/audio.js'), 'utf8');

// Stands in for the one audio element the engine creates: every play() is recorded
// with its address and settled by the test; a new source clears the element like the
// platform's load does.
function scriptMedia(win) {
  const media = { el: null, plays: [], clicks: [] };
  const doc = win.document;
  const create = doc.createElement.bind(doc);
  doc.createElement = function (name, opts) {
    const e = create(name, opts);
    if (!media.el && String(name).toLowerCase() === 'audio') media.el = dress(e);
    return e;
  };
  function field(e, name, value) {
    Object.defineProperty(e, name, { value, writable: true, configurable: true });
  }
  function reset(e) {
    Object.assign(e, { error: null, readyState: 0, paused: true, ended: false, duration: NaN, currentTime: 0, playbackRate: 1 });
  }
  function dress(e) {
    for (const k of ['error', 'readyState', 'paused', 'ended', 'duration', 'currentTime', 'playbackRate', 'volume']) field(e, k, null);
    reset(e);
    e.volume = 1;
    Object.defineProperty(e, 'src', {
      configurable: true,
      get() { return e.getAttribute('src') || ''; },
      set(v) { e.setAttribute('src', v); reset(e); }
    });
    e.load = () => reset(e);
    e.pause = () => { e.paused = true; };
    e.canPlayType = () => '';
    e.play = () => new win.Promise((resolve, reject) => {
      e.paused = false;
      media.plays.push({ src: e.getAttribute('src'), resolve, reject });
    });
    return e;
  }
  media.fire = (type) => media.el.dispatchEvent(new win.Event(type));
  media.fail = () => { media.el.error = { code: 4 }; media.fire('error'); };
  media.reject = (i, name) => media.plays[i].reject(new win.DOMException('refused', name));
  media.tried = () => media.plays.map((p) => p.src);
  return media;
}

// A recording stand-in for the platform's system media controls.
function recordSession(win) {
  const session = { calls: [], positions: [], handlers: {}, metadata: null, playbackState: 'none' };
  session.setActionHandler = (action, fn) => {
    session.calls.push([action, !!fn]);
    if (fn) session.handlers[action] = fn;
    else delete session.handlers[action];
  };
  session.setPositionState = (state) => session.positions.push(state || null);
  Object.defineProperty(win.navigator, 'mediaSession', { value: session, configurable: true });
  win.MediaMetadata = function (init) { Object.assign(this, init); };
  return session;
}

async function engine(opts = {}) {
  const env = await boot({ modules: ['brand', 'store', 'strings', ...(opts.modules || [])], storage: { local: {}, session: {} }, world: opts.world });
  const session = recordSession(env.window);
  const media = scriptMedia(env.window);
  env.window.T.api = { click: (id) => media.clicks.push(id) };
  env.window.eval(AUDIO);
  return { env, media, session, player: env.window.T.player, T: env.window.T };
}

// Lets promise reactions inside the document run; the fake clock does not hold them.
const settle = () => new Promise((r) => setImmediate(r));

// Lets the document's reads of the world run until the check holds.
async function until(check, what) {
  for (let i = 0; i < 500 && !check(); i++) await settle();
  assert.ok(check(), what);
}

// A station with its two addresses.
const station = (id, stream, url, extra) => items.station(id, { stream, url, ...extra });

test('candidate addresses: trimmed, http or https only, repeats dropped, tried in order', async (t) => {
  const cases = [
    { name: 'same address twice is one candidate', s: station('a', 'https://m.test/a', 'https://m.test/a'), tried: ['https://m.test/a'] },
    { name: 'https stream before the http listing', s: station('b', 'https://m.test/b', 'http://m.test/b'), tried: ['https://m.test/b', 'http://m.test/b'] },
    { name: 'plain http is kept as it is', s: station('c', 'http://m.test/c', ''), tried: ['http://m.test/c'] },
    { name: 'spaces and letter case', s: station('d', '  HTTPS://m.test/d  ', 'ftp://m.test/d'), tried: ['HTTPS://m.test/d'] },
    { name: 'no usable address', s: station('e', 'rtsp://m.test/e', 'm.test/e'), tried: [] },
    { name: 'an episode has only its file', s: { kind: 'episode', id: 'ep', url: ' https://m.test/ep.mp3 ', stream: 'https://m.test/no' }, tried: ['https://m.test/ep.mp3'] }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, media, player } = await engine();
      try {
        const states = [];
        player.on((s) => states.push(s));
        player.play(c.s);
        for (let i = 0; i < c.tried.length; i++) {
          media.reject(i, 'NotSupportedError');
          await settle();
        }
        assert.deepEqual(media.tried(), c.tried);
        assert.deepEqual(states, ['loading', 'error']);
        assert.equal(player.state, 'error');
      } finally { env.close(); }
    });
  }
});

test('a failing address reported twice moves on once', async (t) => {
  const orders = {
    'element error, then play rejection': async (media) => { media.fail(); media.reject(0, 'NotSupportedError'); },
    'play rejection, then element error of the new load': async (media) => {
      media.reject(0, 'NotSupportedError');
      await settle();
      media.fire('error');
    }
  };
  for (const [name, failTwice] of Object.entries(orders)) {
    await t.test(name, async () => {
      const { env, media, player } = await engine();
      try {
        player.play(station('s', 'https://m.test/s', 'http://m.test/s'));
        await failTwice(media);
        await settle();
        assert.deepEqual(media.tried(), ['https://m.test/s', 'http://m.test/s']);
        assert.equal(player.state, 'loading');
        media.fire('playing');
        assert.equal(player.state, 'playing');
      } finally { env.close(); }
    });
  }
});

test('play rejections: not allowed pauses, aborted is ignored, others move on', async (t) => {
  const cases = [
    { reason: 'NotAllowedError', state: 'paused', tried: 1 },
    { reason: 'AbortError', state: 'loading', tried: 1 },
    { reason: 'NotSupportedError', state: 'loading', tried: 2 }
  ];
  for (const c of cases) {
    await t.test(c.reason, async () => {
      const { env, media, player } = await engine();
      try {
        player.play(station('s', 'https://m.test/s', 'http://m.test/s'));
        media.reject(0, c.reason);
        await settle();
        assert.equal(player.state, c.state);
        assert.equal(media.plays.length, c.tried);
        // A refused start is left to the user: no time limit runs on.
        if (c.state === 'paused') {
          env.clock.tick(20000);
          assert.equal(media.plays.length, 1);
        }
      } finally { env.close(); }
    });
  }
});

test('a rejection for an item the user already left does nothing', async (t) => {
  for (const reason of ['NotSupportedError', 'NotAllowedError']) {
    await t.test(reason, async () => {
      const { env, media, player } = await engine();
      try {
        player.play(station('a', 'https://m.test/a', 'http://m.test/a'));
        player.play(station('b', 'https://m.test/b', ''));
        media.reject(0, reason);
        await settle();
        assert.deepEqual(media.tried(), ['https://m.test/a', 'https://m.test/b']);
        assert.equal(player.current.id, 'b');
        assert.equal(player.state, 'loading');
      } finally { env.close(); }
    });
  }
});

test('the attempt limit moves on after 15 s without sound, and only then', async () => {
  const { env, media, player } = await engine();
  try {
    player.play(station('s', 'https://m.test/s', 'http://m.test/s'));
    env.clock.tick(14999);
    assert.equal(media.plays.length, 1);
    env.clock.tick(1);
    assert.deepEqual(media.tried(), ['https://m.test/s', 'http://m.test/s']);
    env.clock.tick(15000);
    assert.equal(player.state, 'error');
  } finally { env.close(); }
});

test('live stream ends: one reconnection per settled playing period', async (t) => {
  await t.test('a timer from before the reconnection cannot reset the count', async () => {
    const { env, media, player } = await engine();
    try {
      player.play(station('s', 'https://m.test/s', ''));
      media.fire('playing');
      env.clock.tick(3000);
      media.fire('ended');
      assert.equal(player.state, 'loading');
      assert.equal(media.plays.length, 2);
      media.fire('playing');
      env.clock.tick(2500); // the first period's check would have run here
      media.fire('ended');
      assert.equal(player.state, 'error');
      assert.equal(media.el.getAttribute('src'), null);
    } finally { env.close(); }
  });
  await t.test('five seconds of playing earn another reconnection', async () => {
    const { env, media, player } = await engine();
    try {
      player.play(station('s', 'https://m.test/s', ''));
      media.fire('playing');
      media.fire('ended');
      media.fire('playing');
      env.clock.tick(5000);
      media.fire('ended');
      assert.equal(player.state, 'loading');
      assert.equal(media.plays.length, 3);
    } finally { env.close(); }
  });
  await t.test('the end does not show as a pause first', async () => {
    const { env, media, player } = await engine();
    try {
      const states = [];
      player.play(station('s', 'https://m.test/s', ''));
      media.fire('playing');
      player.on((s) => states.push(s));
      media.el.ended = true;
      media.fire('pause');
      media.fire('ended');
      assert.deepEqual(states, ['loading']);
    } finally { env.close(); }
  });
});

test('one click report per station per document', async () => {
  const { env, media, player } = await engine();
  try {
    const a = station('a', 'https://m.test/a', '');
    for (let i = 0; i < 5; i++) {
      player.play(a);
      media.fire('playing');
      player.pause();
    }
    player.play(station('b', 'https://m.test/b', ''));
    media.fire('playing');
    assert.deepEqual(media.clicks, ['a', 'b']);
  } finally { env.close(); }
});

test('queue: lists, plays without a list, and wrapping', async (t) => {
  const [a, b, c, x] = ['a', 'b', 'c', 'x'].map((id) => station(id, 'https://m.test/' + id, ''));
  const ids = (q) => q.map((s) => s.id).join('');
  const cases = [
    { name: 'a list becomes the queue', run: (p) => p.play(b, [a, b, c]), queue: 'abc', current: 'b' },
    { name: 'an item missing from its list goes in front', run: (p) => p.play(x, [a, b]), queue: 'xab', current: 'x' },
    { name: 'no list keeps a queue that holds the item', run: (p) => { p.play(a, [a, b, c]); p.play(c); }, queue: 'abc', current: 'c' },
    { name: 'an empty list counts as none', run: (p) => { p.play(a, [a, b, c]); p.play(b, []); }, queue: 'abc', current: 'b' },
    { name: 'no list and an unknown item make a queue of one', run: (p) => { p.play(a, [a, b, c]); p.play(x); }, queue: 'x', current: 'x' },
    { name: 'next on the last wraps to the first', run: (p) => { p.play(c, [a, b, c]); p.next(); }, queue: 'abc', current: 'a' },
    { name: 'prev on the first wraps to the last', run: (p) => { p.play(a, [a, b, c]); p.prev(); }, queue: 'abc', current: 'c' },
    { name: 'next steps from the position of a play without list', run: (p) => { p.play(a, [a, b, c]); p.play(b); p.next(); }, queue: 'abc', current: 'c' }
  ];
  for (const cs of cases) {
    await t.test(cs.name, async () => {
      const { env, player } = await engine();
      try {
        cs.run(player);
        assert.equal(ids(player.queue), cs.queue);
        assert.equal(player.current.id, cs.current);
      } finally { env.close(); }
    });
  }
  await t.test('with nothing queued, prev and next do nothing', async () => {
    const { env, media, player } = await engine();
    try {
      player.next();
      player.prev();
      assert.equal(player.state, 'idle');
      assert.equal(media.plays.length, 0);
    } finally { env.close(); }
  });
});

test('a station joins Recent once it plays, never when it only was asked for', async (t) => {
  const cases = [
    { name: 'no usable address', run: async (e) => { e.player.play(station('a', 'rtsp://nowhere', '')); }, recent: [] },
    { name: 'asked, no answer yet', run: async (e) => { e.player.play(station('a', 'https://m.test/a', '')); }, recent: [] },
    { name: 'every address fails', run: async (e) => {
      e.player.play(station('a', 'https://m.test/a', 'https://m.test/a2'));
      e.media.fail();
      await settle();
      e.media.fail();
      await settle();
    }, recent: [] },
    { name: 'plays', run: async (e) => { e.player.play(station('a', 'https://m.test/a', '')); e.media.fire('playing'); }, recent: ['a'] },
    { name: 'plays on after a wait: once', run: async (e) => {
      e.player.play(station('a', 'https://m.test/a', ''));
      e.media.fire('playing');
      e.media.fire('waiting');
      e.media.fire('playing');
    }, recent: ['a'] },
    { name: 'the next station that plays comes first', run: async (e) => {
      e.player.play(station('a', 'https://m.test/a', ''));
      e.media.fire('playing');
      e.player.play(station('b', 'https://m.test/b', ''));
      e.media.fire('playing');
      e.player.play(station('c', 'https://m.test/c', ''));
    }, recent: ['b', 'a'] },
    { name: 'an episode is no station', run: async (e) => {
      e.player.play({ kind: 'episode', id: 'ep', url: 'https://m.test/ep.mp3' });
      e.media.fire('playing');
    }, recent: [] }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const e = await engine();
      try {
        await c.run(e);
        assert.deepEqual(Array.from(e.T.store.recents(), (s) => s.id), c.recent);
      } finally { e.env.close(); }
    });
  }
});

test('system media controls: handlers set once, seek handlers only on a change of mode', async () => {
  const { env, media, session, player } = await engine();
  try {
    const base = ['play', 'pause', 'stop', 'previoustrack', 'nexttrack'];
    assert.deepEqual(session.calls.map((c) => c[0]), base);
    const seekCalls = () => session.calls.filter((c) => c[0].startsWith('seek'));
    const ep = items.episode('e1', { url: 'https://m.test/e1.mp3', dur: 600 });
    player.play(ep);
    media.fire('playing');
    player.pause();
    player.resume();
    assert.deepEqual(seekCalls(), [['seekbackward', true], ['seekforward', true], ['seekto', true]]);
    player.play(station('s', 'https://m.test/s', ''));
    media.fire('playing');
    player.play(station('t', 'https://m.test/t', ''));
    assert.deepEqual(seekCalls().slice(3), [['seekbackward', false], ['seekforward', false], ['seekto', false]]);
    assert.equal(session.positions[session.positions.length - 1], null, 'the position state is cleared');
    assert.deepEqual(session.calls.filter((c) => base.includes(c[0])).length, base.length, 'base handlers once');
  } finally { env.close(); }
});

test('system media controls: the position is pushed at most once a second from playback', async () => {
  const { env, media, session, player } = await engine();
  try {
    player.play(items.episode('e1', { url: 'https://m.test/e1.mp3', dur: 600 }));
    Object.assign(media.el, { readyState: 4, duration: 600, currentTime: 10 });
    media.fire('playing');
    const before = session.positions.length;
    for (let i = 0; i < 12; i++) {
      env.clock.tick(250);
      media.el.currentTime += 0.25;
      media.fire('timeupdate');
    }
    // Progress every 250 ms for 3 s: a push once more than a second has passed since the last.
    const pushed = session.positions.slice(before).map((p) => ({ ...p }));
    assert.deepEqual(pushed, [{ duration: 600, playbackRate: 1, position: 11.25 }, { duration: 600, playbackRate: 1, position: 12.5 }]);
  } finally { env.close(); }
});

test('a subscriber that throws is reported and the others still hear the change', async () => {
  const { env, player } = await engine();
  try {
    const heard = [];
    player.on(() => { throw new Error('broken view'); });
    player.on((state, item) => heard.push([state, item && item.id]));
    player.play(station('a', 'https://m.test/a', ''));
    assert.deepEqual(heard, [['loading', 'a']]);
    assert.equal(env.warnings.length, 1);
    assert.equal(env.document.documentElement.classList.contains('is-live'), false);
  } finally { env.close(); }
});

// Back on air: an item that played and lost its stream is tried again after growing waits.
async function onAirThenLost(item) {
  const e = await engine();
  const states = [];
  e.player.on((s) => states.push(s));
  e.player.play(item);
  e.media.fire('playing');
  e.media.fail();
  await settle();
  return { ...e, states };
}

// Fails every try that starts within ms, and gives the times (since the loss) of the tries.
async function failTries(e, ms) {
  const at = [];
  for (let t = 0; t < ms; t += 500) {
    e.env.clock.tick(500);
    while (e.media.plays.length - 1 > at.length) {
      at.push(t + 500);
      e.media.fail();
      await settle();
    }
  }
  return at;
}

test('a station that loses its stream reconnects after growing waits and gives up after 10 minutes', async () => {
  const e = await onAirThenLost(station('s', 'https://m.test/s', ''));
  try {
    assert.equal(e.player.state, 'loading');
    assert.equal(e.player.reconnecting, true);
    assert.equal(e.player.current.id, 's');
    assert.equal(e.media.el.getAttribute('src'), null, 'no stream is held between tries');
    const at = await failTries(e, 620000);
    const waits = at.map((t, i) => t - (at[i - 1] || 0));
    assert.deepEqual(waits.slice(0, 8), [1000, 2000, 4000, 8000, 15000, 30000, 30000, 30000]);
    assert.ok(at[at.length - 1] <= 600000, 'no try after 10 minutes');
    assert.ok(at.length > 20);
    assert.deepEqual(e.states.slice(2).filter((s) => s !== 'loading'), ['error'], 'one error, at the end');
    assert.equal(e.player.reconnecting, false);
    assert.deepEqual(Array.from(e.T.store.recents(), (s) => s.id), ['s'], 'the tries leave Recent alone');
    e.env.clock.tick(600000);
    assert.equal(e.media.plays.length, at.length + 1, 'nothing runs on after giving up');
  } finally { e.env.close(); }
});

test('a try that plays ends the reconnecting, and a later loss starts from the shortest wait', async () => {
  const e = await onAirThenLost(station('s', 'https://m.test/s', ''));
  try {
    await failTries(e, 6000); // tries at 1 s and 3 s fail, the next comes at 7 s
    e.env.clock.tick(1000);
    e.media.fire('playing');
    assert.equal(e.player.state, 'playing');
    assert.equal(e.player.reconnecting, false);
    e.env.clock.tick(5000);
    e.media.fail();
    await settle();
    const plays = e.media.plays.length;
    e.env.clock.tick(999);
    assert.equal(e.media.plays.length, plays);
    e.env.clock.tick(1);
    assert.equal(e.media.plays.length, plays + 1);
  } finally { e.env.close(); }
});

test('the user ends the tries at once', async (t) => {
  const cases = {
    pause: (p) => p.pause(),
    'another station': (p) => p.play(station('b', 'https://m.test/b', '')),
    'toggle while reconnecting': (p) => p.toggle()
  };
  for (const [name, act] of Object.entries(cases)) {
    await t.test(name, async () => {
      const e = await onAirThenLost(station('s', 'https://m.test/s', ''));
      try {
        act(e.player);
        const plays = e.media.plays.length;
        e.env.clock.tick(700000);
        assert.equal(e.media.plays.length, plays);
        assert.equal(e.player.reconnecting, false);
      } finally { e.env.close(); }
    });
  }
});

test('a station that never played is an error at once, without tries', async () => {
  const { env, media, player } = await engine();
  try {
    player.play(station('s', 'https://m.test/s', ''));
    media.fail();
    await settle();
    assert.equal(player.state, 'error');
    env.clock.tick(60000);
    assert.equal(media.plays.length, 1);
  } finally { env.close(); }
});

test('the network coming back or the machine waking makes the next try at once', async (t) => {
  const cases = {
    online: (win) => win.dispatchEvent(new win.Event('online')),
    'host reports online': (win) => win.dispatchEvent(new win.CustomEvent('kavo-system', { detail: 'online' })),
    'host reports resume': (win) => win.dispatchEvent(new win.CustomEvent('kavo-system', { detail: 'resume' }))
  };
  for (const [name, signal] of Object.entries(cases)) {
    await t.test(name, async () => {
      const e = await onAirThenLost(station('s', 'https://m.test/s', ''));
      try {
        await failTries(e, 20000); // now waiting 15 s
        const plays = e.media.plays.length;
        signal(e.env.window);
        assert.equal(e.media.plays.length, plays + 1);
        e.media.fire('playing');
        assert.equal(e.player.state, 'playing');
      } finally { e.env.close(); }
    });
  }
  await t.test('signals while playing or after a pause do nothing', async () => {
    const { env, media, player } = await engine();
    try {
      player.play(station('s', 'https://m.test/s', ''));
      media.fire('playing');
      env.window.dispatchEvent(new env.window.Event('online'));
      player.pause();
      env.window.dispatchEvent(new env.window.CustomEvent('kavo-system', { detail: 'resume' }));
      assert.equal(media.plays.length, 1);
    } finally { env.close(); }
  });
});

test('a page shown again after a long gap tries at once; a short look away does not', async () => {
  const e = await onAirThenLost(station('s', 'https://m.test/s', ''));
  const doc = e.env.document;
  let hidden = false;
  Object.defineProperty(doc, 'hidden', { get: () => hidden, configurable: true });
  const show = (h) => { hidden = h; doc.dispatchEvent(new e.env.window.Event('visibilitychange')); };
  try {
    await failTries(e, 40000); // now waiting 30 s
    const plays = e.media.plays.length;
    show(true);
    e.env.clock.tick(5000);
    show(false);
    assert.equal(e.media.plays.length, plays);
    show(true);
    e.env.clock.tick(90000); // the waits run on while hidden
    e.media.fail();
    await settle();
    const later = e.media.plays.length;
    show(false);
    assert.equal(e.media.plays.length, later + 1);
  } finally { e.env.close(); }
});

test('a stall: no sound for 10 s while waiting or stalled is a lost stream', async (t) => {
  for (const type of ['waiting', 'stalled']) {
    await t.test(type, async () => {
      const { env, media, player } = await engine();
      try {
        player.play(station('s', 'https://m.test/s', ''));
        media.fire('playing');
        media.fire(type);
        env.clock.tick(9999);
        assert.equal(media.el.getAttribute('src'), 'https://m.test/s');
        env.clock.tick(1);
        assert.equal(player.reconnecting, true);
        assert.equal(media.el.getAttribute('src'), null);
        env.clock.tick(1000);
        assert.equal(media.plays.length, 2);
      } finally { env.close(); }
    });
  }
  await t.test('sound that moves on, or playing again, ends the watch', async () => {
    const { env, media, player } = await engine();
    try {
      player.play(station('s', 'https://m.test/s', ''));
      media.fire('playing');
      media.fire('stalled');
      env.clock.tick(3000);
      media.el.currentTime = 3;
      media.fire('timeupdate');
      media.fire('waiting');
      env.clock.tick(5000);
      media.fire('playing');
      env.clock.tick(20000);
      assert.equal(player.state, 'playing');
      assert.equal(media.plays.length, 1);
    } finally { env.close(); }
  });
});

test('an episode that loses its file comes back at its position', async () => {
  const ep = items.episode('e1', { url: 'https://m.test/e1.mp3', dur: 600 });
  const { env, media, player, T } = await engine();
  try {
    player.play(ep);
    Object.assign(media.el, { readyState: 4, duration: 600, currentTime: 200 });
    media.fire('playing');
    media.fail();
    await settle();
    assert.equal(player.reconnecting, true);
    assert.equal(T.store.pos('e1').t, 200, 'the position is kept');
    env.clock.tick(1000);
    media.fail(); // the first try fails before it knows the file
    await settle();
    env.clock.tick(2000);
    assert.equal(media.plays.length, 3);
    assert.equal(player.time, 200);
    Object.assign(media.el, { readyState: 1, duration: 600 });
    media.fire('loadedmetadata');
    assert.equal(media.el.currentTime, 200);
    media.fire('playing');
    assert.equal(player.state, 'playing');
    assert.equal(player.reconnecting, false);
  } finally { env.close(); }
});

test('stop lets go of the stream; play then starts the item again, a station live, an episode at its place', async (t) => {
  const cases = [
    { name: 'station', item: station('s', 'https://m.test/s', ''), at: 0 },
    { name: 'episode', item: items.episode('e1', { url: 'https://m.test/e1.mp3', dur: 600 }), at: 200 }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, media, session, player, T } = await engine();
      try {
        player.play(c.item);
        Object.assign(media.el, { readyState: 4, duration: 600, currentTime: c.at });
        media.fire('playing');
        session.handlers.stop();
        assert.equal(player.state, 'stopped');
        assert.equal(media.el.getAttribute('src'), null, 'the stream is let go');
        assert.equal(session.playbackState, 'none');
        if (c.at) assert.equal(T.store.pos(c.item.id).t, c.at, 'the place is saved');
        session.handlers.pause();
        assert.equal(player.state, 'stopped', 'a pause leaves it stopped');
        session.handlers.play();
        assert.deepEqual(media.tried(), [c.item.url || c.item.stream, c.item.url || c.item.stream], 'connected again');
        assert.equal(player.state, 'loading');
        Object.assign(media.el, { readyState: 1, duration: 600 });
        media.fire('loadedmetadata');
        assert.equal(media.el.currentTime, c.at);
      } finally { env.close(); }
    });
  }
});

test('a speed asked for becomes the nearest offered one', async (t) => {
  const cases = [[1.4, 1.5], [0.1, 0.8], [9, 2], [1.1, 1], [1.75, 1.75], ['x', 1]];
  for (const [asked, taken] of cases) {
    await t.test(String(asked), async () => {
      const { env, media, player } = await engine();
      try {
        player.play(items.episode('e1', { url: 'https://m.test/e1.mp3' }));
        player.setRate(asked);
        assert.equal(player.rate, taken);
        assert.equal(media.el.playbackRate, taken);
      } finally { env.close(); }
    });
  }
});

// ---- playlists

const PL = items.MEDIA + '/playlists/';
const AFTER = items.MEDIA + '/short.mp3';
const withPlaylists = () => ({ modules: ['playlist'], world: createWorld() });

// Fails the address now tried and waits for the next one.
async function failNow(media) {
  const n = media.plays.length;
  media.fail();
  await until(() => media.plays.length > n, 'a next address after ' + media.tried()[n - 1]);
}

test('a station address that answers with a playlist plays its entries in order, then its own next address', async (t) => {
  const names = ['live.pls', 'live.m3u', 'live-ext.m3u', 'live.asx', 'live.xspf',
    'live.pls?as=text', 'live.m3u?as=text', 'live-ext.m3u?as=bytes', 'live.asx?as=bytes', 'live.xspf?as=text'];
  for (const name of names) {
    await t.test(name, async () => {
      const { env, media, player } = await engine(withPlaylists());
      try {
        const from = name.split('?')[0].replace(/\W/g, '-');
        player.play(station('p', PL + name, AFTER));
        await failNow(media);
        await failNow(media);
        assert.deepEqual(media.tried(), [PL + name, `${items.MEDIA}/gone.mp3?from=${from}`, `${items.MEDIA}/live.mp3?from=${from}`]);
        assert.equal(player.state, 'loading');
        Object.assign(media.el, { readyState: 4 });
        media.fire('playing');
        assert.equal(player.state, 'playing');
        await failNow(media);
        assert.equal(media.tried()[3], AFTER, 'the station\'s own next address follows the entries');
        assert.equal(env.world.requested(PL + name).length, 1, 'the playlist is read once');
      } finally { env.close(); }
    });
  }
});

test('playlists in playlists: five deep, never itself, HLS left as a stream', async (t) => {
  const hls = 'https://hls.example/live';
  const cases = [
    { name: 'five deep plays the stream', stream: PL + 'nest.m3u?depth=5', fails: 5, reads: 5, last: items.MEDIA + '/live.mp3?from=nest', state: 'loading' },
    { name: 'six deep ends in the error state', stream: PL + 'nest.m3u?depth=6', fails: 6, reads: 5, last: PL + 'nest.m3u?depth=1', state: 'error' },
    { name: 'a playlist naming itself stops', stream: PL + 'self.pls', fails: 1, reads: 1, last: PL + 'self.pls', state: 'error' },
    { name: 'an HLS answer is a stream, not unpacked', stream: hls, url: AFTER, fails: 1, reads: 0, last: AFTER, state: 'loading' }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, media, player } = await engine(withPlaylists());
      env.world.route(hls, () => ({ status: 200, headers: { 'content-type': 'application/vnd.apple.mpegurl', 'access-control-allow-origin': '*' },
        body: '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nhttps://hls.example/low.m3u8\n' }));
      try {
        player.play(station('n', c.stream, c.url || ''));
        for (let i = 1; i < c.fails; i++) await failNow(media);
        media.fail();
        await until(() => player.state === c.state && media.tried().length === c.fails + (c.state === 'error' ? 0 : 1), c.state);
        assert.equal(media.tried().slice(-1)[0], c.last);
        assert.equal(env.world.requested((u) => u.pathname.startsWith('/playlists/')).length, c.reads);
        assert.equal(env.world.requested(hls).length, c.stream === hls ? 1 : 0);
      } finally { env.close(); }
    });
  }
});

test('reading an answer: only one that gave no sound, once for two reports, within the attempt\'s limit', async (t) => {
  await t.test('a stream that played and fails is not read', async () => {
    const { env, media, player } = await engine(withPlaylists());
    try {
      player.play(station('s', PL + 'live.pls', AFTER));
      Object.assign(media.el, { readyState: 4 });
      media.fire('playing');
      media.fail();
      await settle();
      assert.deepEqual(media.tried(), [PL + 'live.pls', AFTER]);
      assert.equal(env.world.requested(PL + 'live.pls').length, 0);
    } finally { env.close(); }
  });
  await t.test('an element error and a play rejection read once', async () => {
    const { env, media, player } = await engine(withPlaylists());
    try {
      player.play(station('s', PL + 'live.pls', AFTER));
      media.fail();
      media.reject(0, 'NotSupportedError');
      await until(() => media.plays.length === 2);
      await settle();
      assert.deepEqual(media.tried(), [PL + 'live.pls', items.MEDIA + '/gone.mp3?from=live-pls']);
      assert.equal(env.world.requested(PL + 'live.pls').length, 1);
    } finally { env.close(); }
  });
  await t.test('a read that takes longer than the attempt\'s 15 s is dropped', async () => {
    const { env, media, player } = await engine(withPlaylists());
    try {
      env.world.fault(PL + 'live.pls', { slowBody: 20000 });
      player.play(station('s', PL + 'live.pls', AFTER));
      media.fail();
      await until(() => env.world.requested(PL + 'live.pls').length === 1);
      await env.clock.tickAsync(15000);
      assert.deepEqual(media.tried(), [PL + 'live.pls', AFTER]);
      await env.clock.tickAsync(6000);
      await settle();
      assert.deepEqual(media.tried(), [PL + 'live.pls', AFTER], 'the late playlist adds nothing');
    } finally { env.close(); }
  });
});
