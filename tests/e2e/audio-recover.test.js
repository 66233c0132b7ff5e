// Back on air in the real media element: a station whose stream stalls, whose server
// refuses for a while or whose network goes away comes back by itself, stops trying when
// the user pauses or after 10 minutes, and an episode comes back at its place.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { MEDIA, station, episode, freezeClock, open, until, stateIs, play, player, freshEachTest } = require('./audio-kit');
const media = require('../world/media');

const shared = freshEachTest();
const LIVE = `https://${MEDIA}/live.mp3`;

// A stream address of its own whose first connection is answered by `first` (a live.mp3
// query) and every later one by the endless live stream; gives the connection count.
function flaky(path, first) {
  const seen = { n: 0 };
  shared.world.route((u) => u.host === MEDIA && u.pathname === path, (req) => {
    seen.n++;
    return media.answer(req, new URL(seen.n === 1 ? LIVE + first : LIVE));
  });
  return seen;
}

// The element has played all that arrived and waits for more; gives where it stopped.
const soundStops = (page) => player(page, () => new Promise((resolve) => {
  const starved = () => !__media.paused && __media.readyState < HTMLMediaElement.HAVE_FUTURE_DATA;
  if (starved()) return resolve(__media.currentTime);
  __media.addEventListener('waiting', function stopped() {
    if (!starved()) return;
    __media.removeEventListener('waiting', stopped);
    resolve(__media.currentTime);
  });
}));

// Plays what arrived four times as fast, so that it runs out sooner.
const fastForward = (page) => player(page, () => { __media.playbackRate = 4; });

const reconnecting = (page) => until(page, () => T.player.reconnecting && !__media.hasAttribute('src'));
const errors = (page) => player(page, () => __states.filter((s) => s === 'error').length);

test('a stream that stalls without closing is connected again', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await freezeClock(page);
  const seen = flaky('/stalls.mp3', '?stall=20');
  await play(page, station('stall', `https://${MEDIA}/stalls.mp3`));
  await stateIs(page, 'playing');
  await fastForward(page);
  // The twenty seconds run out; the element waits for sound that does not come.
  await stateIs(page, 'loading', 20000);
  await page.clock.runFor(9000);
  assert.equal(await player(page, () => T.player.reconnecting), false, 'not before 10 s without sound');
  await page.clock.runFor(1000);
  await reconnecting(page);
  await page.clock.runFor(1000);
  await stateIs(page, 'playing');
  assert.equal(seen.n, 2);
  assert.equal(await errors(page), 0);
  await player(page, () => T.player.pause());
});

test('a server that refuses for a while, then accepts', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await freezeClock(page);
  const seen = flaky('/refuses.mp3', '?end=2');
  await play(page, station('refuse', `https://${MEDIA}/refuses.mp3`));
  await stateIs(page, 'playing');
  const refuse = shared.world.fault((u) => u.pathname === '/refuses.mp3', { down: true });
  // The stream drops, the reconnection at once is refused, and the tries begin.
  await reconnecting(page);
  for (const wait of [1000, 2000, 4000]) {
    const before = seen.n;
    await page.clock.runFor(wait);
    await reconnecting(page);
    assert.ok(shared.world.requested((u) => u.pathname === '/refuses.mp3').length > before, 'a try after ' + wait);
  }
  refuse();
  await page.clock.runFor(8000);
  await stateIs(page, 'playing');
  assert.equal(await errors(page), 0);
  await player(page, () => T.player.pause());
});

test('the network going away and coming back: the next try comes at once', async () => {
  const { page, context } = shared.env;
  await open(shared.env);
  await freezeClock(page);
  flaky('/offline.mp3', '?end=2');
  await play(page, station('off', `https://${MEDIA}/offline.mp3`));
  await stateIs(page, 'playing');
  await context.setOffline(true);
  await reconnecting(page);
  // Two minutes without a network: the waits have grown to 30 s.
  for (let s = 0; s < 120; s += 5) await page.clock.runFor(5000);
  await reconnecting(page);
  await context.setOffline(false);
  // No clock moves: the system's online event alone starts the try.
  await stateIs(page, 'playing');
  assert.equal(await errors(page), 0);
  await player(page, () => T.player.pause());
});

test('the tries end after a pause, and after 10 minutes with one error', async (t) => {
  const { page } = shared.env;
  await t.test('pause', async () => {
    await open(shared.env);
    await freezeClock(page);
    flaky('/paused.mp3', '?end=2');
    await play(page, station('p', `https://${MEDIA}/paused.mp3`));
    await stateIs(page, 'playing');
    shared.world.fault((u) => u.pathname === '/paused.mp3', { down: true });
    await reconnecting(page);
    await player(page, () => T.player.pause());
    const tries = shared.world.requested((u) => u.pathname === '/paused.mp3').length;
    await page.clock.runFor(120000);
    assert.equal(shared.world.requested((u) => u.pathname === '/paused.mp3').length, tries);
    assert.deepEqual(await player(page, () => [T.player.state, T.player.reconnecting]), ['paused', false]);
  });
  await t.test('10 minutes', async () => {
    await open(shared.env);
    await freezeClock(page);
    flaky('/gone.mp3', '?end=2');
    await play(page, station('g', `https://${MEDIA}/gone.mp3`));
    await stateIs(page, 'playing');
    shared.world.fault((u) => u.pathname === '/gone.mp3', { down: true });
    await reconnecting(page);
    for (let s = 0; s < 590; s += 10) {
      await page.clock.runFor(10000);
      assert.notEqual(await player(page, () => T.player.state), 'error', 'still trying at ' + s + ' s');
    }
    await page.clock.runFor(15000);
    await stateIs(page, 'error');
    assert.equal(await errors(page), 1);
    const tries = shared.world.requested((u) => u.pathname === '/gone.mp3').length;
    await page.clock.runFor(120000);
    assert.equal(shared.world.requested((u) => u.pathname === '/gone.mp3').length, tries);
  });
});

test('an episode whose download stalls comes back at its place', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await freezeClock(page);
  const bytes = require('fs').readFileSync(media.file('episode.mp3'));
  const ranges = [];
  shared.world.route((u) => u.host === MEDIA && u.pathname === '/stalling-episode.mp3', (req) => {
    ranges.push(req.headers.range || '');
    if (ranges.length > 1) return media.answer(req, new URL(`https://${MEDIA}/episode.mp3`));
    // 24 seconds of sound, then nothing on an open connection.
    return {
      status: 200,
      headers: { 'content-type': 'audio/mpeg', 'content-length': String(bytes.length), 'accept-ranges': 'bytes', 'access-control-allow-origin': '*' },
      body: async function* (signal, sleep) { yield bytes.subarray(0, 96000); await sleep(24 * 3600 * 1000, signal); }
    };
  });
  await play(page, episode('stall-ep', { url: `https://${MEDIA}/stalling-episode.mp3`, dur: 180 }));
  await stateIs(page, 'playing');
  await fastForward(page);
  // No sound moves for 10 s: the element is reloaded where it stopped.
  const at = await soundStops(page);
  await page.clock.runFor(10000);
  await reconnecting(page);
  await page.clock.runFor(1000);
  await stateIs(page, 'playing');
  await until(page, () => __media.readyState >= 1);
  const back = await player(page, () => __media.currentTime);
  assert.ok(back >= at - 1, `back at ${back}, lost at ${at}`);
  assert.ok(at > 10, 'sound stopped at ' + at);
  assert.ok(ranges.length >= 2, 'the file is asked for again');
  await player(page, () => T.player.pause());
});
