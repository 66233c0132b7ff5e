// Live stations in the real media element: candidates, click reports, reconnection,
// pause and resume, the queue and the system media controls.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { MEDIA, station, episode, live, quick, freezeClock, open, until, stateIs, statesOf, play, player, freshEachTest } = require('./audio-kit');
const { eventually } = require('./harness');

const shared = freshEachTest();

const requestsTo = (path) => shared.world.requests.filter((r) => new URL(r.url).host === MEDIA && new URL(r.url).pathname === path).map((r) => r.url);

test('a station plays, and the live class follows the state', async () => {
  const { page } = shared.env;
  await open(shared.env, { 'kavo.volume': '0.3' });
  assert.equal(await player(page, () => __media.volume), 0.3, 'the element starts at the stored volume');
  await play(page, live('live-1'));
  assert.equal(await player(page, () => T.player.state), 'loading');
  await stateIs(page, 'playing');
  assert.equal(await player(page, () => document.documentElement.classList.contains('is-live')), true);
  assert.deepEqual(await player(page, () => ({ preload: __media.preload, inline: __media.hasAttribute('playsinline') })), { preload: 'none', inline: true });
  await player(page, () => T.player.setVolume(0.6));
  assert.deepEqual(await player(page, () => [__media.volume, T.player.volume, localStorage.getItem('kavo.volume')]), [0.6, 0.6, '0.6']);
  await player(page, () => T.player.pause());
  assert.equal(await player(page, () => document.documentElement.classList.contains('is-live')), false);
  assert.deepEqual(await statesOf(page), ['loading', 'playing', 'paused']);
});

test('five plays of one station in one document make one click report', async () => {
  const { page } = shared.env;
  const reports = () => shared.world.requests.filter((r) => /\/json\/url\/click-1$/.test(r.url)).length;
  await open(shared.env);
  for (let i = 0; i < 5; i++) {
    await play(page, quick('click-1'));
    await stateIs(page, 'playing');
    await player(page, () => T.player.pause());
  }
  await eventually(() => reports() === 1, 'one failure report');
  assert.equal(reports(), 1);
  await open(shared.env);
  await play(page, quick('click-1'));
  await stateIs(page, 'playing');
  await eventually(() => reports() === 2, 'a second failure report');
});

test('candidates', async (t) => {
  const { page } = shared.env;
  await t.test('the same address twice is tried once', async () => {
    await open(shared.env);
    const before = requestsTo('/missing-same.mp3').length;
    await play(page, station('same', `https://${MEDIA}/missing-same.mp3`, `https://${MEDIA}/missing-same.mp3`));
    await stateIs(page, 'error');
    assert.equal(new Set(requestsTo('/missing-same.mp3').slice(before)).size, 1);
    assert.deepEqual(await player(page, () => __states), ['loading', 'error']);
  });
  await t.test('https is tried before http, and a failing https moves on to http once', async () => {
    await open(shared.env);
    shared.world.fault((u) => u.protocol === 'https:' && u.host === MEDIA && u.search === '?order', { status: 404 });
    const before = requestsTo('/episode.mp3').length;
    await play(page, station('order', `https://${MEDIA}/episode.mp3?order`, `http://${MEDIA}/episode.mp3?order`));
    await stateIs(page, 'playing');
    const tried = requestsTo('/episode.mp3').slice(before).map((u) => new URL(u).protocol);
    assert.equal(tried[0], 'https:');
    assert.equal(tried[tried.length - 1], 'http:');
    await player(page, () => T.player.pause());
  });
  await t.test('an unreachable first address moves on after 15 s', async () => {
    await open(shared.env);
    await freezeClock(page);
    shared.world.fault((u) => u.pathname === '/hang.mp3', { slowHead: 20000 });
    await play(page, station('slow', `https://${MEDIA}/hang.mp3`, `http://${MEDIA}/episode.mp3`));
    await until(page, () => __media.src.endsWith('/hang.mp3'));
    await page.clock.runFor(14000);
    assert.match(await player(page, () => __media.src), /hang\.mp3$/);
    await page.clock.runFor(1000);
    await stateIs(page, 'playing');
    assert.equal(await player(page, () => __media.src), `http://${MEDIA}/episode.mp3`);
    await player(page, () => T.player.pause());
  });
  await t.test('no http or https address is an error at once', async () => {
    await open(shared.env);
    await play(page, station('none', 'rtsp://example.test/a', 'javascript:alert(1)'));
    assert.deepEqual(await player(page, () => __states), ['loading', 'error']);
    assert.equal(await player(page, () => __media.hasAttribute('src')), false);
  });
  await t.test('every address failing is an error, and Recent does not offer the station', async () => {
    await open(shared.env);
    await play(page, station('bad', `https://${MEDIA}/missing-1.mp3`, `http://${MEDIA}/missing-2.mp3`));
    await stateIs(page, 'error');
    assert.ok(requestsTo('/missing-2.mp3').length > 0, 'the second address was tried');
    assert.equal(await player(page, () => T.store.recents().some((s) => s.id === 'bad')), false);
  });
});

test('a station address that answers with a playlist plays its entries in order', async (t) => {
  const { page } = shared.env;
  const seen = (url) => shared.world.requests.findIndex((r) => r.url === url);
  for (const name of ['live.pls', 'live.m3u', 'live-ext.m3u', 'live.asx?as=text', 'live.xspf?as=bytes']) {
    await t.test(name, async () => {
      await open(shared.env);
      const from = name.split('?')[0].replace(/\W/g, '-');
      await play(page, station('list-' + from, `https://${MEDIA}/playlists/${name}`));
      await stateIs(page, 'playing');
      const live = `https://${MEDIA}/live.mp3?from=${from}`;
      assert.equal(await player(page, () => __media.src), live);
      assert.ok(seen(`https://${MEDIA}/gone.mp3?from=${from}`) >= 0, 'the first entry was tried');
      assert.ok(seen(`https://${MEDIA}/gone.mp3?from=${from}`) < seen(live), 'before the second');
      await player(page, () => T.player.pause());
    });
  }
  await t.test('a playlist naming itself ends in the error state', async () => {
    await open(shared.env);
    await play(page, station('list-self', `https://${MEDIA}/playlists/self.pls`));
    await stateIs(page, 'error');
    assert.deepEqual(await player(page, () => __states), ['loading', 'error']);
  });
});

test('a live stream that ends reconnects once per settled playing period', async () => {
  const { page } = shared.env;
  const statesAre = (n, last) => until(page, ([k, l]) => __states.length === k && __states[k - 1] === l, [n, last], 15000);
  await open(shared.env);
  await freezeClock(page);
  await play(page, station('ends', `https://${MEDIA}/live.mp3?end=1.5`));
  await statesAre(2, 'playing');
  await statesAre(4, 'playing');
  // Five seconds of playing settle the stream again: its next end reconnects too.
  await page.clock.runFor(5000);
  await statesAre(6, 'playing');
  // This time it ends before it settled.
  await statesAre(7, 'error');
  assert.deepEqual(await player(page, () => __states), ['loading', 'playing', 'loading', 'playing', 'loading', 'playing', 'error']);
  assert.equal(await player(page, () => __media.hasAttribute('src')), false);
});

test('pause disconnects a station and resume connects again', async () => {
  const { page } = shared.env;
  await open(shared.env);
  await play(page, live('pause-1'));
  await stateIs(page, 'playing');
  await player(page, () => T.player.pause());
  assert.deepEqual(await player(page, () => ({ state: T.player.state, src: __media.hasAttribute('src'), net: __media.networkState })),
    { state: 'paused', src: false, net: 0 });
  const before = requestsTo('/live.mp3').length;
  await player(page, () => T.player.resume());
  await stateIs(page, 'playing');
  assert.ok(requestsTo('/live.mp3').length > before, 'the stream is fetched again');
  await player(page, () => T.player.toggle());
  assert.equal(await player(page, () => T.player.state), 'paused');
});

test('the queue wraps at both ends', async () => {
  const { page } = shared.env;
  await open(shared.env);
  const list = ['q1', 'q2', 'q3'].map(quick);
  await play(page, list[2], list);
  await stateIs(page, 'playing');
  await player(page, () => T.player.next());
  assert.equal(await player(page, () => T.player.current.id), 'q1');
  await stateIs(page, 'playing');
  await player(page, () => T.player.prev());
  assert.equal(await player(page, () => T.player.current.id), 'q3');
  await play(page, quick('q2'));
  assert.deepEqual(await player(page, () => T.player.queue.map((s) => s.id)), ['q1', 'q2', 'q3']);
  await player(page, () => T.player.pause());
});

test('system media controls for a station, and seek actions only for episodes', async () => {
  const { page } = shared.env;
  await open(shared.env, { 'kavo.lang': 'en' });
  const s = quick('ms-1');
  s.favicon = `https://${MEDIA}/logo-200.png`;
  await play(page, s);
  await stateIs(page, 'playing');
  const seen = await page.evaluate((st) => {
    const m = navigator.mediaSession.metadata;
    return {
      title: m.title, artist: m.artist, album: m.album,
      artwork: m.artwork.map((a) => [a.src, a.sizes, a.type]),
      state: navigator.mediaSession.playbackState,
      expectArtist: [T.tagsLine(st, 2), T.countryName(st.cc, st.country)].filter(Boolean).join(' · '),
      logo: T.logoBest(st),
      actions: Object.keys(__actions).sort()
    };
  }, s);
  assert.equal(seen.title, 'Station ms-1');
  assert.equal(seen.artist, seen.expectArtist);
  assert.match(seen.artist, / · /);
  assert.equal(seen.album, 'Kavo · Live');
  const icon = [new URL('/assets/img/icon-512.png', shared.env.url()).href, '512x512', 'image/png'];
  const logo = seen.logo && new URL(seen.logo, shared.env.url()).href;
  assert.deepEqual(seen.artwork, logo ? [[logo, '512x512', ''], icon] : [icon]);
  assert.equal(seen.state, 'playing');
  assert.deepEqual(seen.actions, ['nexttrack', 'pause', 'play', 'previoustrack', 'stop']);

  await play(page, episode('ms-ep'));
  await stateIs(page, 'playing');
  assert.deepEqual(await player(page, () => Object.keys(__actions).sort()),
    ['nexttrack', 'pause', 'play', 'previoustrack', 'seekbackward', 'seekforward', 'seekto', 'stop']);
  await play(page, quick('ms-2'));
  assert.deepEqual(await player(page, () => Object.keys(__actions).sort()), ['nexttrack', 'pause', 'play', 'previoustrack', 'stop']);
  // The system's pause button disconnects the station like the player's own.
  await stateIs(page, 'playing');
  await player(page, () => __actions.pause({ action: 'pause' }));
  assert.equal(await player(page, () => navigator.mediaSession.playbackState), 'paused');
  assert.equal(await player(page, () => __media.hasAttribute('src')), false);
});
