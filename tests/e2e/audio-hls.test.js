// HLS stations: natively where the browser plays HLS, otherwise through the library the
// page downloads once, checked by its integrity hash.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launch } = require('./harness');
const { createWorld } = require('../world/world');
const { MEDIA, blockApp, station, probes, denyNativeHls, open, stateIs, statesOf, play, player } = require('./audio-kit');

const HLS = `https://${MEDIA}/hls/live.m3u8`;
const MP3 = `http://${MEDIA}/episode.mp3`;
const LIB_HOST = 'cdn.jsdelivr.net';

test('HLS plays natively where the browser can, without the library', async () => {
  const world = createWorld();
  const env = await launch({ world, initScript: probes, blockApp });
  try {
    await open(env);
    const { page } = env;
    assert.equal(await player(page, () => __media.canPlayType('application/vnd.apple.mpegurl')), 'maybe', 'the test browser plays HLS itself');
    await play(page, station('native', HLS, ''));
    await stateIs(page, 'playing');
    assert.equal(await player(page, () => __media.src), HLS);
    assert.equal(world.requests.filter((r) => new URL(r.url).host === LIB_HOST).length, 0);
  } finally {
    await env.close();
  }
  assert.deepEqual(env.errors, []);
});

test('HLS through the library', async (t) => {
  const world = createWorld();
  let lib = 'ok';
  // Switches how the library download is answered: served, failing, or altered.
  world.fault((u) => u.host === LIB_HOST && lib === 'down', { status: 503 });
  world.route((u) => u.host === LIB_HOST && lib === 'altered', () => ({
    status: 200, headers: { 'content-type': 'application/javascript', 'access-control-allow-origin': '*' }, body: 'window.Hls = null;'
  }));
  // The address test is by name only: capitals and a query still make a stream HLS.
  world.route((u) => u.host === MEDIA && u.pathname === '/hls/LIVE.M3U8', () => ({
    status: 200, headers: { 'content-type': 'application/vnd.apple.mpegurl', 'access-control-allow-origin': '*' },
    body: fs.readFileSync(world.media('hls/live.m3u8'))
  }));
  const env = await launch({ world, initScript: `(${probes})();(${denyNativeHls})();`, blockApp });
  const { page } = env;
  const fetches = () => world.requests.filter((r) => new URL(r.url).host === LIB_HOST).length;
  after(async () => {
    await env.close();
    assert.deepEqual(env.errors, []);
  });

  await t.test('plays, with one pinned download shared by later streams', async () => {
    lib = 'ok';
    await open(env);
    const before = fetches();
    await play(page, station('lib-1', `https://${MEDIA}/hls/LIVE.M3U8?token=1`, ''));
    await stateIs(page, 'playing', 20000);
    const script = await player(page, () => {
      const s = document.querySelector('script[src*="hls"]');
      return { src: s.src, integrity: s.integrity, cors: s.crossOrigin, async: s.async, blob: __media.src.startsWith('blob:') };
    });
    const pinned = await player(page, () => KAVO.libs.hls);
    assert.deepEqual(script, { src: pinned.src, integrity: pinned.integrity, cors: 'anonymous', async: true, blob: true });
    await play(page, station('lib-2', HLS, '', { hls: true }));
    await stateIs(page, 'playing', 20000);
    assert.equal(fetches() - before, 1);
    await player(page, () => T.player.pause());
  });

  await t.test('a failed download fails that address, and a later stream downloads again', async () => {
    lib = 'down';
    await open(env);
    const before = fetches();
    await play(page, station('lib-down', HLS, MP3));
    await stateIs(page, 'playing', 20000);
    assert.equal(await player(page, () => __media.src), MP3);
    assert.equal(fetches() - before, 1);
    lib = 'ok';
    await play(page, station('lib-back', HLS, ''));
    await stateIs(page, 'playing', 20000);
    assert.equal(fetches() - before, 2);
    await player(page, () => T.player.pause());
  });

  await t.test('altered library code is refused, and the next stream downloads again', async () => {
    lib = 'altered';
    await open(env);
    const before = fetches();
    await play(page, station('lib-altered', HLS, MP3));
    await stateIs(page, 'playing', 20000);
    assert.equal(await player(page, () => __media.src), MP3);
    lib = 'ok';
    await play(page, station('lib-whole', HLS, ''));
    await stateIs(page, 'playing', 20000);
    assert.equal(fetches() - before, 2);
    await player(page, () => T.player.pause());
  });

  await t.test('a library that loads without its global stays a failure for the document', async () => {
    lib = 'ok';
    await open(env);
    // An AMD loader on the page takes the library's export instead of the global.
    await page.evaluate(() => { window.define = Object.assign(() => {}, { amd: true }); });
    const before = fetches();
    await play(page, station('lib-amd', HLS, ''));
    await stateIs(page, 'error', 20000);
    await play(page, station('lib-amd-2', HLS, MP3));
    await stateIs(page, 'playing', 20000);
    assert.equal(await player(page, () => __media.src), MP3);
    assert.equal(fetches() - before, 1);
    await player(page, () => T.player.pause());
  });

  await t.test('a fatal stream error of the library moves on', async () => {
    lib = 'ok';
    await open(env);
    await play(page, station('lib-fatal', `https://${MEDIA}/hls/missing.m3u8`, MP3));
    await stateIs(page, 'playing', 20000);
    assert.equal(await player(page, () => __media.src), MP3);
    assert.deepEqual(await statesOf(page), ['loading', 'playing']);
  });
});
