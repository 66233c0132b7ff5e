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

  const STEPS = { setup, openFull, closeFull, pictures, state, worldMap, framesStart, framesStop };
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
