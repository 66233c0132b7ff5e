'use strict';
// The bench's hand inside the window: steps the driver asks for one at a time over the
// control address, each answered with what it saw. Runs in the document through the probe
// shell (kavo-shell-test --eval), so it only uses what the document itself offers.

// Serialised into the probe script; `config` comes from the driver.
async function benchPage(config) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  async function until(test, what, ms = 30000) {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) if (test()) return;
    throw new Error('timed out waiting for ' + what);
  }
  const $ = (sel) => document.querySelector(sel);

  // A Belgian station from Discover's popular row, playing the world's endless live stream
  // under its own id, so its card, hero slide and players all show it playing.
  async function setup() {
    await until(() => !$('#splash'), 'the splash to end');
    await until(() => $('[data-cc="' + config.country + '"]'), 'the country picker');
    $('[data-cc="' + config.country + '"]').click();
    await until(() => $('#view .hero') && !$('#view .sk, #view .skcard'), 'Discover to draw');
    const card = $('#view [data-slot="pop"] .card[data-sid]');
    const list = T.ui.list(card.closest('[data-list]').getAttribute('data-list'));
    const station = list.find((s) => s.id === card.getAttribute('data-sid'));
    T.player.play(Object.assign({}, station, { url: config.stream, stream: '', hls: false }), list);
    await until(() => T.player.state === 'playing', 'the station to play');
    return { cards: document.querySelectorAll('#view .card').length };
  }

  async function openFull() {
    T.ui.openFull();
    await sleep(1000);
    return { open: T.ui.isFullOpen() };
  }

  async function closeFull() {
    T.ui.closeFull();
    await sleep(600);
    return { open: T.ui.isFullOpen() };
  }

  // What the document's loaded pictures cost decoded (4 bytes a pixel) at the size they
  // arrived and at the size they are drawn, in MiB: whether scaling them first would pay.
  function pictures() {
    const loaded = Array.from(document.images).filter((img) => img.complete && img.naturalWidth);
    const mib = (px) => Math.round(px * 4 / 1048576 * 10) / 10;
    const scale = window.devicePixelRatio || 1;
    let natural = 0;
    let drawn = 0;
    for (const img of loaded) {
      const r = img.getBoundingClientRect();
      const w = Math.min(img.naturalWidth, Math.ceil(r.width * scale));
      const h = Math.min(img.naturalHeight, Math.ceil(r.height * scale));
      natural += img.naturalWidth * img.naturalHeight;
      drawn += w * h;
    }
    return { count: loaded.length, natural: mib(natural), drawn: mib(drawn) };
  }

  function state() {
    return { visibility: document.visibilityState, focus: document.hasFocus(), player: T.player.state, hash: location.hash };
  }

  // The map in world mode, settled; answers where its area lies in the window.
  async function worldMap() {
    if (typeof (T.views && T.views.map) !== 'function') return { map: false };
    location.hash = '#/map';
    await until(() => $('#mapwrap [data-m="world"]') && !$('#mapwrap .mapload:not([hidden])'), 'the map', 45000);
    $('#mapwrap [data-m="world"]').click();
    await until(() => !$('#mapwrap .mapload:not([hidden])') && /\d/.test(($('#mapwrap .cnt') || {}).textContent || ''), 'the world stations', 45000);
    await sleep(2000);
    const r = $('#map').getBoundingClientRect();
    return { map: true, count: $('#mapwrap .cnt').textContent, rect: { x: r.x, y: r.y, width: r.width, height: r.height } };
  }

  let frames = null;
  function framesStart() {
    frames = { last: performance.now(), longest: 0, count: 0, on: true };
    const tick = (now) => {
      if (!frames.on) return;
      frames.longest = Math.max(frames.longest, now - frames.last);
      frames.last = now;
      frames.count++;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return {};
  }
  function framesStop() {
    frames.on = false;
    return { longest: Math.round(frames.longest * 10) / 10, count: frames.count };
  }

  /* ---- Podcasts: two downloads, a refresh of many follows, a long feed ---- */

  // The moment of the first animation frame in which `test` holds: the frame that paints it.
  function frameWhen(test, what, ms = 60000) {
    const end = performance.now() + ms;
    return new Promise((resolve, reject) => {
      const look = (now) => {
        if (test()) return resolve(now);
        if (now > end) return reject(new Error('timed out waiting for ' + what));
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
  }

  const BENCH_POD = 'bench-pod';
  const benchDownloads = async () => (await KAVO.downloads.call('list', {})).filter((d) => d.podcast === BENCH_POD);

  // Back on Discover, as in the plain playing row, with two downloads running beside the
  // stream, as the user would start them.
  async function downloadsStart() {
    location.hash = '#/discover';
    await until(() => $('#view .hero') && !$('#view .sk, #view .skcard'), 'Discover to draw');
    await T.downloads.ready;
    for (const id of ['bench-1', 'bench-2'])
      await T.downloads.start({ kind: 'episode', id, pid: BENCH_POD, pname: 'Bench', title: id, url: config.big + '&for=' + id });
    for (const end = Date.now() + 30000; ; await sleep(200)) {
      const running = (await benchDownloads()).filter((d) => d.state === 'running' && d.have > 0);
      if (running.length === 2) return { running: 2 };
      if (Date.now() > end) throw new Error('the two downloads did not run');
    }
  }

  async function downloadsStop() {
    const all = await benchDownloads();
    for (const d of all) await KAVO.downloads.call('cancel', { podcast: d.podcast, episode: d.episode });
    return { running: all.filter((d) => d.state === 'running').length, mb: all.reduce((n, d) => n + d.have, 0) / 1048576 };
  }

  // Follows the world's crowd of podcasts, then times the round that reads them all for the
  // first time and the one after it, which the feeds answer "unchanged".
  async function refreshCrowd() {
    T.store.addFollows(config.crowd);
    const t0 = performance.now();
    await T.newEps.round();
    const first = performance.now() - t0;
    const t1 = performance.now();
    await T.newEps.round();
    return { follows: T.store.follows().length, read: T.store.keysWith(T.store.keys.epKnown).length, first, again: performance.now() - t1 };
  }

  const episodeRows = () => document.querySelectorAll('#view .eplist .ep').length;

  // The long show's page from its request: the first rows painted, then the count of all
  // 2,000 episodes; answers a point over the list for the wheel.
  async function longFeed() {
    const t0 = performance.now();
    location.hash = '#/podcast/' + config.longShow;
    const first = await frameWhen(() => episodeRows() > 0, 'the first rows');
    const all = await frameWhen(() => /2\D?000/.test(($('#view .sech small') || {}).textContent || ''), 'all 2,000 episodes');
    await sleep(1000);
    const r = $('#view .eplist').getBoundingClientRect();
    return { first: first - t0, all: all - t0, rows: episodeRows(), point: { x: r.x + r.width / 2, y: Math.min(innerHeight * 0.6, r.bottom - 20) } };
  }

  // The rows drawn and how far the list's scrolling box has moved.
  function rows() {
    let box = $('#view .eplist');
    while (box && !(box.scrollHeight > box.clientHeight && /auto|scroll/.test(getComputedStyle(box).overflowY))) box = box.parentElement;
    return { rows: episodeRows(), scrolled: Math.round((box || document.scrollingElement).scrollTop) };
  }

  // The setting that keeps the program playing once its window is closed.
  function keepPlaying() {
    T.store.playOn = true;
    return { on: T.store.playOn === true, player: T.player.state };
  }

  const STEPS = { setup, openFull, closeFull, pictures, state, worldMap, framesStart, framesStop, downloadsStart, downloadsStop, refreshCrowd, longFeed, rows, keepPlaying };
  let answer = { ready: true };
  for (;;) {
    const res = await fetch(config.control, { method: 'POST', body: JSON.stringify(answer) });
    const step = (await res.json()).step;
    if (step === 'quit') return 'quit';
    try {
      answer = { step, result: await STEPS[step]() };
    } catch (e) {
      answer = { step, error: String(e && e.message || e) };
    }
  }
}

module.exports = { benchPage };
