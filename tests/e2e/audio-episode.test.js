// Episodes in the real media element: saved positions, seeking, speed, position saving,
// pause in place and the system media controls. The test file is a 3-minute MP3.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { MEDIA, episode, quick, freezeClock, open, until, stateIs, play, player, freshEachTest } = require('./audio-kit');
const { viaApp } = require('../common/pictures');

const shared = freshEachTest();

const savedPos = (page, id) => page.evaluate((i) => (JSON.parse(localStorage.getItem('kavo.pos') || '{}')[i] || null), id);
const mediaTime = (page) => player(page, () => __media.currentTime);

test('a saved position is picked up when the episode starts', async (t) => {
  const { page } = shared.env;
  await open(shared.env);
  const cases = [
    { name: 'saved at 2:00 of 45:00 resumes at 2:00', saved: { t: 120, d: 2700, done: false }, at: 120 },
    { name: 'saved at 3 s starts from 0', saved: { t: 3, d: 2700, done: false }, at: 0 },
    { name: 'marked done starts from 0', saved: { t: 100, d: 180, done: true }, at: 0 },
    { name: 'beyond the real file is clamped to 2 s before its end', saved: { t: 900, d: 2700, done: false }, at: 'end-2' },
    { name: 'nothing saved starts from 0', saved: null, at: 0 }
  ];
  for (const [i, c] of cases.entries()) {
    await t.test(c.name, async () => {
      const ep = episode('resume-' + i);
      await page.evaluate(([id, entry]) => {
        const all = {};
        if (entry) all[id] = { ...entry, u: 1, ep: { kind: 'episode', id } };
        localStorage.setItem('kavo.pos', JSON.stringify(all));
      }, [ep.id, c.saved]);
      await play(page, ep);
      await until(page, () => __media.readyState >= 1 && T.player.state === 'playing');
      const { time, duration } = await player(page, () => ({ time: T.player.time, duration: T.player.duration }));
      const at = c.at === 'end-2' ? duration - 2 : c.at;
      assert.ok(time >= at && time < at + 1.5, `started at ${time}, expected ${at}`);
      await player(page, () => T.player.pause());
    });
  }
});

test('seek and skip stay inside the episode', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await play(page, episode('seek-1'));
  await stateIs(page, 'playing');
  await player(page, () => T.player.pause());
  const duration = await player(page, () => T.player.duration);
  assert.ok(duration > 170 && duration < 190, `duration ${duration}`);
  const cases = [
    { act: () => T.player.seek(10000), at: duration - 0.5 },
    { act: () => T.player.seek(-20), at: 0 },
    { act: () => T.player.seek('42'), at: 42 },
    { act: () => { T.player.seek(5); T.player.skip(-15); }, at: 0 },
    { act: () => { T.player.seek(60); T.player.skip(30); }, at: 90 }
  ];
  for (const c of cases) {
    await page.evaluate(c.act);
    assert.equal(Math.round(await mediaTime(page) * 10) / 10, Math.round(c.at * 10) / 10, String(c.act));
  }
});

test('the speed is stored, carries to the next episode and never to a station', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await play(page, episode('rate-1'));
  await stateIs(page, 'playing');
  await player(page, () => T.player.setRate(1.5));
  assert.equal(await player(page, () => __media.playbackRate), 1.5);
  assert.equal(await player(page, () => localStorage.getItem('kavo.podRate')), '1.5');

  await play(page, quick('rate-station'));
  await stateIs(page, 'playing');
  assert.equal(await player(page, () => __media.playbackRate), 1);
  assert.equal(await player(page, () => T.player.rate), 1.5);

  await play(page, episode('rate-2', { url: `https://${MEDIA}/clip.m4a` }));
  await stateIs(page, 'playing');
  assert.equal(await player(page, () => __media.playbackRate), 1.5);
  await player(page, () => T.player.pause());
});

test('the position is saved during playback, on pause, after a seek, on page hide and at the end', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await freezeClock(page);
  const ep = episode('save-1');
  await play(page, ep);
  await stateIs(page, 'playing');
  // The first save comes once playback passed 1 s; the next one waits 10 s.
  await until(page, () => __media.currentTime > 1.5);
  const first = await savedPos(page, ep.id);
  assert.ok(first && first.t >= 1 && first.t <= 2, JSON.stringify(first));
  await until(page, () => __media.currentTime > 3.6);
  assert.equal((await savedPos(page, ep.id)).t, first.t, 'no save within 10 s');
  await page.clock.runFor(10001);
  await until(page, (id) => JSON.parse(localStorage.getItem('kavo.pos'))[id].t >= 4, ep.id);

  await player(page, () => T.player.pause());
  assert.equal((await savedPos(page, ep.id)).t, Math.round(await mediaTime(page)), 'saved on pause');

  await player(page, () => T.player.seek(60));
  await until(page, (id) => JSON.parse(localStorage.getItem('kavo.pos'))[id].t === 60, ep.id);

  await player(page, () => T.player.resume());
  await stateIs(page, 'playing');
  await until(page, () => __media.currentTime > 61.6);
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false })));
  assert.equal((await savedPos(page, ep.id)).t, 62, 'saved on page hide');

  await player(page, () => T.player.seek(T.player.duration - 1));
  await until(page, () => __media.ended, undefined, 10000);
  await stateIs(page, 'paused');
  const last = await savedPos(page, ep.id);
  assert.equal(last.done, true);
  assert.equal(last.t, 0);
  assert.equal(last.ep.title, ep.title);
});

test('an episode pauses and resumes in place, and starts over after its end', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await play(page, episode('inplace-1'));
  await stateIs(page, 'playing');
  await until(page, () => __media.currentTime > 1);
  await player(page, () => T.player.pause());
  const paused = await player(page, () => ({ src: __media.src, time: __media.currentTime, state: T.player.state }));
  assert.equal(paused.state, 'paused');
  assert.equal(paused.src, `https://${MEDIA}/episode.mp3`);
  await player(page, () => T.player.toggle());
  await stateIs(page, 'playing');
  const resumed = await player(page, () => ({ src: __media.src, time: __media.currentTime, ready: __media.readyState }));
  assert.equal(resumed.src, paused.src);
  assert.ok(resumed.time >= paused.time && resumed.time < paused.time + 1, JSON.stringify({ paused, resumed }));
  assert.deepEqual(await player(page, () => __states), ['loading', 'playing', 'paused', 'loading', 'playing']);

  await player(page, () => T.player.seek(T.player.duration - 1));
  await stateIs(page, 'paused');
  await player(page, () => T.player.resume());
  await stateIs(page, 'playing');
  assert.ok(await mediaTime(page) < 2, 'starts over');
  await player(page, () => T.player.pause());
});

test('an episode file that sends nothing in 30 s is an error', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await freezeClock(page);
  shared.world.fault((u) => u.pathname === '/silent.mp3', { slowHead: 20000 });
  await play(page, episode('silent', { url: `https://${MEDIA}/silent.mp3` }));
  await page.clock.runFor(29000);
  assert.equal(await player(page, () => T.player.state), 'loading');
  await page.clock.runFor(1000);
  assert.equal(await player(page, () => T.player.state), 'error');
});

test('system media controls for an episode', async () => {
  const { page } = shared.env;
  await open(shared.env, { 'kavo.lang': 'en' });
  const ep = episode('ms-ep', { art: `https://${MEDIA}/logo-200.png` });
  await play(page, ep);
  await stateIs(page, 'playing');
  await until(page, () => __positions.some((p) => p && p.duration > 100));
  const seen = await player(page, () => {
    const m = navigator.mediaSession.metadata;
    return { title: m.title, artist: m.artist, album: m.album, artwork: m.artwork.map((a) => [a.src, a.sizes]), state: navigator.mediaSession.playbackState };
  });
  assert.deepEqual(seen, {
    title: 'Episode ms-ep', artist: 'The Show', album: 'Kavo · Podcasts', state: 'playing',
    artwork: [[new URL(viaApp(`https://${MEDIA}/logo-200.png`), shared.env.url()).href, '1400x1400'], [new URL('/assets/img/icon-512.png', shared.env.url()).href, '512x512']]
  });
  await player(page, () => __actions.seekto({ action: 'seekto', seekTime: 50 }));
  assert.equal(Math.round(await mediaTime(page)), 50);
  await player(page, () => __actions.seekbackward({ action: 'seekbackward' }));
  assert.equal(Math.round(await mediaTime(page)), 35);
  await player(page, () => __actions.seekforward({ action: 'seekforward', seekOffset: 10 }));
  assert.equal(Math.round(await mediaTime(page)), 45);
  await player(page, () => T.player.pause());
  assert.equal(await player(page, () => navigator.mediaSession.playbackState), 'paused');
  const pushed = await player(page, () => __positions.filter(Boolean).pop());
  assert.equal(Math.round(pushed.position), 45);
  assert.equal(pushed.playbackRate, 1);
});
