// The sleep timer on the page's fake clock: the timed fade-out and stop, end of episode,
// and what other plays do to either.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { episode, quick, freezeClock, open, until, stateIs, play, player, freshEachTest } = require('./audio-kit');

const shared = freshEachTest();

test('a 15-minute sleep fades out over its last 10 s and stops the station', async () => {
  const { page } = shared.env;
  await open(shared.env, { 'kavo.lang': 'en', 'kavo.volume': '0.8' });
  await play(page, quick('sleep-1'));
  await stateIs(page, 'playing');
  await freezeClock(page);
  const set = await player(page, () => { T.player.setSleep(15); return { now: Date.now(), end: T.player.sleepEnd }; });
  assert.equal(set.end, set.now + 15 * 60000);
  // The sleep runs on when the item changes.
  await play(page, quick('sleep-2'));
  await stateIs(page, 'playing');
  assert.equal(await player(page, () => T.player.sleepEnd), set.end);

  const volumeAt = async (ms) => {
    await page.clock.runFor(ms);
    return player(page, () => __media.volume);
  };
  assert.equal(await volumeAt(14 * 60000 + 50000), 0.8, 'untouched until 14:50');
  const half = await volumeAt(5000);
  assert.ok(Math.abs(half - 0.4) < 0.02, `halfway volume ${half}`);
  const late = await volumeAt(4800);
  assert.ok(late > 0 && late < 0.02, `volume near the end ${late}`);
  assert.equal(await player(page, () => T.player.state), 'playing');
  await page.clock.runFor(200);
  assert.deepEqual(await player(page, () => ({
    state: T.player.state, volume: __media.volume, end: T.player.sleepEnd, toasts: __toasts, src: __media.hasAttribute('src')
  })), { state: 'paused', volume: 0.8, end: 0, toasts: ['Sleep timer: radio stopped'], src: false });
});

test('choosing again restarts the sleep, and off clears it', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await play(page, quick('sleep-3'));
  await stateIs(page, 'playing');
  await freezeClock(page);
  await player(page, () => T.player.setSleep(15));
  await page.clock.runFor(14 * 60000 + 55000);
  assert.ok(await player(page, () => __media.volume) < 1, 'fading');
  const again = await player(page, () => { T.player.setSleep(15); return { now: Date.now(), end: T.player.sleepEnd, volume: __media.volume }; });
  assert.deepEqual(again, { now: again.now, end: again.now + 15 * 60000, volume: 1 });
  await page.clock.runFor(60000);
  await player(page, () => T.player.setSleep(0));
  await page.clock.runFor(20 * 60000);
  assert.deepEqual(await player(page, () => ({ state: T.player.state, end: T.player.sleepEnd, eoe: T.player.sleepEoe, toasts: __toasts })),
    { state: 'playing', end: 0, eoe: false, toasts: [] });
  await player(page, () => T.player.pause());
});

test('end of episode', async (t) => {
  const { page } = shared.env;
  await t.test('the end of the episode toasts once and clears the flag', async () => {
    await open(shared.env, { 'kavo.lang': 'en' });
    await play(page, episode('eoe-1'));
    await stateIs(page, 'playing');
    await player(page, () => T.player.setSleep('eoe'));
    assert.deepEqual(await player(page, () => [T.player.sleepEoe, T.player.sleepEnd]), [true, 0]);
    // Pausing and resuming in place keeps the choice.
    await player(page, () => T.player.pause());
    await player(page, () => T.player.resume());
    await stateIs(page, 'playing');
    assert.equal(await player(page, () => T.player.sleepEoe), true);
    await player(page, () => T.player.seek(T.player.duration - 1));
    await until(page, () => __toasts.length > 0);
    assert.deepEqual(await player(page, () => ({ state: T.player.state, eoe: T.player.sleepEoe, toasts: __toasts })),
      { state: 'paused', eoe: false, toasts: ['Sleep timer: episode finished'] });
    await player(page, () => T.player.resume());
    await player(page, () => T.player.seek(T.player.duration - 1));
    await until(page, () => __media.ended);
    await stateIs(page, 'paused');
    assert.equal(await player(page, () => __toasts.length), 1);
  });
  await t.test('another play clears the flag without a toast', async () => {
    await open(shared.env, { 'kavo.lang': 'en' });
    await play(page, episode('eoe-2'));
    await stateIs(page, 'playing');
    await player(page, () => T.player.setSleep('eoe'));
    await play(page, episode('eoe-3'));
    assert.equal(await player(page, () => T.player.sleepEoe), false);
    await stateIs(page, 'playing');
    await player(page, () => T.player.seek(T.player.duration - 1));
    await until(page, () => __media.ended);
    assert.deepEqual(await player(page, () => __toasts), []);
  });
});
