'use strict';
// The mini player and the full player in the served program, driven by real playback of
// the fake world's media: every player state for a station and for an episode, opening
// and closing with the history entry, both window widths, the episode tick with the drag
// guard, the similar row and the playing marks in rendered lists.
const { test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { launch, until } = require('./harness');
const { createWorld } = require('../world/world');
const { json } = require('../world/answers');
const { entry } = require('./views-kit');
const { MEDIA, episode, station: anyStation } = require('../common/items');

const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });

let env;
let world;

// Every test starts in a fresh context of the file's one browser.
beforeEach(async () => {
  world = createWorld();
  env = await launch({
    world,
    storage: { local: { 'kavo.country': NL, 'kavo.lang': 'en' }, session: { 'kavo.splash': '1' } },
    initScript: iconNames
  });
  await env.page.setViewportSize({ width: 1280, height: 800 });
});
afterEach(async () => {
  const errors = env.errors.splice(0);
  await env.close();
  assert.deepEqual(errors, [], 'no page errors');
});

// Runs in the page: which icon an svg shows, compared as the document serialises both.
function iconNames() {
  window.__iconOf = (svg) => {
    if (!svg) return null;
    const box = document.createElement('div');
    return ['play', 'pause', 'spinner', 'heart', 'heartf', 'vol', 'vol0'].find((n) => {
      box.innerHTML = T.icon(n, svg.getAttribute('class'));
      return box.firstElementChild.outerHTML === svg.outerHTML;
    }) || '?';
  };
}

// Stations play the fake world's MP3 file unless a test needs the live stream, which takes
// a few seconds of buffering before it plays.
const station = (id, extra) => anyStation(id, { stream: MEDIA + '/episode.mp3', state: 'Utrecht', ...extra });

// A fresh document on a screen that loads nothing, with no item current.
async function open(hash) {
  const { page } = env;
  await page.goto(env.url(hash || '#/settings'));
  await page.waitForFunction(() => window.T && T.ui && T.player && document.querySelector('#tabs a'));
  await page.evaluate(() => { localStorage.removeItem('kavo.pos'); });
}

const run = (fn, arg) => env.page.evaluate(fn, arg);
// readPlayers as a function in the page, for a read in the same turn as a change; the
// page's policy forbids eval, so it comes in as a handle.
const reader = () => env.page.evaluateHandle('(' + readPlayers + ')');
const stateIs = (state) => until(env.page, (s) => T.player.state === s, state, 20000);

// What both players show now, read in one turn of the page's event loop.
function readPlayers() {
  const iconOf = window.__iconOf;
  const txt = (el) => (el ? el.textContent : null);
  const mini = document.getElementById('mini');
  const full = document.getElementById('full');
  const status = mini.querySelector('.open .tx small');
  const pp = mini.querySelector('.center [data-act="toggle"]');
  const fpp = full.querySelector('.ctl [data-act="toggle"]');
  return {
    mini: {
      hidden: mini.hidden,
      hasMini: document.body.classList.contains('has-mini'),
      on: mini.classList.contains('on'),
      epm: mini.classList.contains('epm'),
      title: txt(mini.querySelector('.open .tx b')),
      status: txt(status),
      err: !!status && status.classList.contains('err'),
      spinner: !!(status && status.querySelector('svg.ic.spin')),
      eq: !!(status && status.querySelector('.eq')),
      pp: pp && [pp.getAttribute('aria-label'), iconOf(pp.querySelector('svg'))],
      live: !!mini.querySelector('.livepill')
    },
    full: {
      open: T.ui.isFullOpen(),
      on: full.classList.contains('on'),
      epf: full.classList.contains('epf'),
      title: txt(full.querySelector('.fmeta h2')),
      status: txt(full.querySelector('.status')),
      statusSpinner: !!full.querySelector('.status svg.spin'),
      statusEq: !!full.querySelector('.status .eq'),
      err: txt(full.querySelector('.err[role="alert"] b')),
      retry: !!full.querySelector('.err [data-act="retry"]'),
      live: !!full.querySelector('.fart .livepill'),
      pp: fpp && [fpp.getAttribute('aria-label'), iconOf(fpp.querySelector('svg'))]
    }
  };
}

test('nothing played yet: no mini player, and the full player does not open', async () => {
  await open();
  const r = await run(readPlayers);
  assert.equal(r.mini.hidden, true);
  assert.equal(r.mini.hasMini, false);
  const before = await run(() => location.hash);
  await run(() => T.ui.openFull());
  assert.equal(await run(() => T.ui.isFullOpen()), false);
  assert.equal(await run(() => location.hash), before);
  assert.equal(await run(() => document.getElementById('full').getAttribute('aria-hidden')), 'true');
});

test('a station through loading, playing, paused and error, in both players', async () => {
  const { page } = env;
  await open();
  const a = station('st-a', { stream: MEDIA + '/live.mp3' });
  const b = station('st-b');
  const broken = station('st-broken', { stream: MEDIA + '/missing.mp3' });

  // The player's events re-render both players at once, so loading can be read in the same turn.
  const loading = await run(([s, list, read]) => {
    T.player.play(s, list);
    return read();
  }, [a, [a, b], await reader()]);
  assert.deepEqual(loading.mini, {
    hidden: false, hasMini: true, on: false, epm: false, title: 'Station st-a', status: 'Connecting…', err: false, spinner: true, eq: false,
    pp: ['Play', 'spinner'], live: false
  });

  await stateIs('playing');
  let r = await run(readPlayers);
  assert.deepEqual(r.mini, {
    hidden: false, hasMini: true, on: true, epm: false, title: 'Station st-a', status: 'Jazz, News', err: false, spinner: false, eq: true,
    pp: ['Pause', 'pause'], live: true
  });

  // Open from the mini player through the dispatcher: a history entry and focus on play/pause.
  const hashBefore = await run(() => location.hash);
  await page.click('#mini button.open');
  await page.waitForFunction(() => document.activeElement && document.activeElement.matches('#full [data-act="toggle"]'));
  assert.equal(await run(() => location.hash), hashBefore + '?p=1');
  assert.deepEqual(await run(() => ({
    open: document.getElementById('full').classList.contains('open'),
    hidden: document.getElementById('full').getAttribute('aria-hidden'),
    overflow: document.documentElement.style.overflow,
    fullOpen: document.body.classList.contains('full-open')
  })), { open: true, hidden: 'false', overflow: 'hidden', fullOpen: true });
  r = await run(readPlayers);
  assert.deepEqual(r.full, {
    open: true, on: true, epf: false, title: 'Station st-a', status: 'Live now', statusSpinner: false, statusEq: true,
    err: null, retry: false, live: true, pp: ['Pause', 'pause']
  });
  assert.equal(await run(() => document.querySelector('#full .fmeta p').textContent), 'Jazz, News, Talk · Utrecht');
  assert.match(await run(() => document.querySelector('#full .fbar .ttl').textContent), /^Netherlands /);
  assert.equal(await run(() => document.querySelector('#full .fbar [data-act="closefull-nav"]').getAttribute('href')), '#/station/st-a');

  // Next station: loading shows Live and the spinner in the full player.
  const next = await run((read) => {
    T.player.next();
    return read();
  }, await reader());
  assert.equal(next.full.title, 'Station st-b');
  assert.equal(next.full.status, 'Connecting…');
  assert.equal(next.full.statusSpinner, true);
  assert.equal(next.full.live, true);
  assert.deepEqual(next.full.pp, ['Play', 'spinner']);
  await stateIs('playing');

  await run(() => T.player.pause());
  r = await run(readPlayers);
  assert.equal(r.mini.on, false);
  assert.equal(r.mini.status, 'Jazz, News');
  assert.deepEqual(r.mini.pp, ['Play', 'play']);
  assert.equal(r.mini.live, false);
  assert.equal(r.full.status, 'Paused');
  assert.equal(r.full.live, false);
  assert.equal(r.full.on, false);

  await run((s) => T.player.play(s), broken);
  await stateIs('error');
  r = await run(readPlayers);
  assert.equal(r.mini.status, "This station can't be reached right now");
  assert.equal(r.mini.err, true);
  assert.deepEqual(r.mini.pp, ['Play', 'play']);
  assert.equal(r.full.err, "This station can't be reached right now");
  assert.equal(r.full.retry, true);
  assert.equal(r.full.status, '');

  // The close button goes back to the entry before "?p=1" and hands focus to the mini player.
  await page.click('#full [data-act="closefull"]');
  await page.waitForFunction((h) => location.hash === h, hashBefore);
  assert.equal(await run(() => T.ui.isFullOpen()), false);
  assert.deepEqual(await run(() => ({
    hidden: document.getElementById('full').getAttribute('aria-hidden'),
    overflow: document.documentElement.style.overflow,
    fullOpen: document.body.classList.contains('full-open'),
    focus: document.activeElement && document.activeElement.matches('#mini button.open')
  })), { hidden: 'true', overflow: '', fullOpen: false, focus: true });
});

test('an episode through loading, playing, paused and error, in both players', async () => {
  const { page } = env;
  await open();
  const ep = episode('ep-1', { dur: 180 });
  const loading = await run(([e, read]) => {
    T.player.play(e);
    T.ui.openFull();
    return read();
  }, [ep, await reader()]);
  assert.deepEqual(loading.mini, {
    hidden: false, hasMini: true, on: false, epm: true, title: 'Episode ep-1', status: 'Connecting…', err: false, spinner: true, eq: false,
    pp: ['Play', 'spinner'], live: false
  });
  assert.equal(loading.full.epf, true);
  assert.equal(loading.full.status, null, 'no status line in the episode layout');
  assert.deepEqual(loading.full.pp, ['Play', 'spinner']);

  await stateIs('playing');
  await page.waitForFunction(() => T.player.duration > 170);
  const r = await run(readPlayers);
  assert.equal(r.mini.on, true);
  assert.equal(r.mini.status, 'The Show');
  assert.equal(r.mini.eq, true);
  assert.deepEqual(r.mini.pp, ['Pause', 'pause']);
  assert.deepEqual(r.full.pp, ['Pause', 'pause']);
  const layout = await run(() => {
    const q = (s) => document.querySelector(s);
    const acts = (sel) => [...document.querySelectorAll(sel + ' > [data-act]')].map((b) => b.getAttribute('data-act'));
    return {
      mini: [...q('#mini').children].map((c) => c.tagName.toLowerCase() + '.' + c.className),
      center: acts('#mini .center'),
      right: acts('#mini .right'),
      mtime: [...q('#mini .mtime').children].map((c) => c.getAttribute('data-act') || (c.hasAttribute('data-tm') ? 'tm' : 'tl')),
      rate: q('#mini .rate').textContent,
      fbar: q('#full .fbar .ttl').textContent,
      info: q('#full .fbar [data-act="closefull-nav"]').getAttribute('href'),
      podLink: q('#full .fmeta a[data-act="closefull-nav"]').getAttribute('href'),
      podfav: [q('#full [data-act="podfav"]').getAttribute('aria-pressed'), q('#full [data-act="podfav"]').getAttribute('aria-label')],
      ctl: [...document.querySelectorAll('#full .ctl.ep > button')].map((b) => b.getAttribute('data-act') + (b.className === 'sm' ? '.sm' : '')),
      more: [...document.querySelectorAll('#full .more.four > *')].map((b) => b.getAttribute('data-act') + ':' + b.querySelector('span').textContent),
      speedSmall: q('#full .more [data-act="speed"] small').textContent,
      seekMax: q('#full .seekw input.seek').max
    };
  });
  assert.deepEqual(layout.mini, ['span.mprog', 'button.open', 'div.center dsk', 'div.right dsk', 'button.mob-only', 'button.pp mob-only']);
  assert.deepEqual(layout.center, ['back15', 'toggle', 'fwd30']);
  assert.deepEqual(layout.right, ['speed', 'sleep', 'mute', 'vol']);
  assert.deepEqual(layout.mtime, ['tm', 'seek', 'tl']);
  assert.equal(layout.rate, '1×');
  assert.equal(layout.fbar, 'Podcasts');
  assert.equal(layout.info, '#/episode/p1/ep-1');
  assert.equal(layout.podLink, '#/podcast/p1');
  assert.deepEqual(layout.podfav, ['false', 'Add podcast to favourites']);
  assert.deepEqual(layout.ctl, ['prev.sm', 'back15', 'toggle', 'fwd30', 'next.sm']);
  assert.deepEqual(layout.more, ['speed:Speed', 'sleep:Sleep timer', 'share:Share', 'closefull-nav:Episode']);
  assert.equal(layout.speedSmall, '1×');
  assert.equal(layout.seekMax, '180');

  await run(() => T.player.pause());
  const paused = await run(readPlayers);
  assert.equal(paused.mini.status, 'The Show');
  assert.equal(paused.mini.eq, false);
  assert.deepEqual(paused.full.pp, ['Play', 'play']);

  await run((e) => T.player.play(e), episode('ep-broken', { url: MEDIA + '/missing.mp3' }));
  await stateIs('error');
  const failed = await run(readPlayers);
  assert.equal(failed.mini.status, "This episode can't be played right now");
  assert.equal(failed.mini.err, true);
  assert.equal(failed.full.err, "This episode can't be played right now");
  assert.equal(failed.full.retry, true);
  await run(() => T.ui.closeFull());
});

test('the speakers beside the full player\'s volume mute, unmute and set full volume, by mouse and by keyboard', async () => {
  const { page } = env;
  // What the volume row shows: each speaker's label and icon, the range, and the volume.
  const row = () => run(() => {
    const ends = [...document.querySelectorAll('#full .vol > button')];
    return {
      ends: ends.map((b) => [b.getAttribute('data-act'), b.getAttribute('aria-label'), window.__iconOf(b.querySelector('svg'))]),
      range: Number(document.querySelector('#full .vol input').value),
      volume: Math.round(T.player.volume * 100) / 100
    };
  });
  for (const [lang, mute, unmute, full] of [['nl', 'Geluid uit', 'Geluid aan', 'Volle sterkte'], ['en', 'Mute', 'Unmute', 'Full volume']]) {
    await open();
    await run((l) => { T.store.lang = l; T.player.setVolume(1); }, lang);
    await run((s) => T.player.play(s, [s]), station('st-v'));
    await stateIs('playing');
    await page.click('#mini button.open');
    await page.waitForFunction(() => document.activeElement && document.activeElement.matches('#full [data-act="toggle"]'));
    // The look stays: 18 px speakers at both ends of the range, in line with it.
    const boxes = await run(() => [...document.querySelectorAll('#full .vol > *')].map((el) => {
      const r = (el.querySelector('svg') || el).getBoundingClientRect();
      return { w: Math.round(r.width), mid: Math.round(r.top + r.height / 2) };
    }));
    assert.deepEqual([boxes[0].w, boxes[2].w], [18, 18], lang);
    assert.ok(boxes.every((b) => Math.abs(b.mid - boxes[1].mid) <= 1), lang + ': in line with the range');

    await page.fill('#full .vol input', '0.4');
    assert.deepEqual(await row(), { ends: [['mute', mute, 'vol0'], ['volmax', full, 'vol']], range: 0.4, volume: 0.4 }, lang);
    await page.click('#full .vol [data-act="mute"]');
    assert.deepEqual(await row(), { ends: [['mute', unmute, 'vol0'], ['volmax', full, 'vol']], range: 0, volume: 0 }, lang + ': muted');
    await page.click('#full .vol [data-act="mute"]');
    assert.deepEqual((await row()).volume, 0.4, lang + ': unmuted to the volume before');
    // Keyboard: Tab reaches the loud speaker from the range; Enter sets full volume.
    await page.focus('#full .vol input');
    await page.keyboard.press('Tab');
    assert.equal(await run(() => document.activeElement.getAttribute('data-act')), 'volmax', lang);
    await page.keyboard.press('Enter');
    assert.deepEqual(await row(), { ends: [['mute', mute, 'vol0'], ['volmax', full, 'vol']], range: 1, volume: 1 }, lang + ': full');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await run(() => document.activeElement.getAttribute('data-act')), 'mute', lang);
    await page.keyboard.press('Enter');
    assert.deepEqual((await row()).volume, 0, lang + ': muted by keyboard');
    assert.equal(await run(() => T.store.volume), 0, lang + ': kept for the next run');
  }
});

test('tick moves the time displays in place and leaves a dragged range alone', async () => {
  const { page } = env;
  await open();
  await run((e) => T.player.play(e), episode('ep-tick', { dur: 180 }));
  await stateIs('playing');
  await page.waitForFunction(() => T.player.duration > 170);
  await run(() => { T.player.pause(); T.player.seek(90); T.ui.openFull(); });
  await page.waitForFunction(() => Math.round(T.player.time) === 90);
  // The full player focuses its play button just after it opens; the drag below must come later.
  await page.waitForFunction(() => document.activeElement === document.querySelector('#full [data-act="toggle"]'));
  const read = () => run(() => {
    const seek = [...document.querySelectorAll('#mini [data-act="seek"], #full [data-act="seek"]')];
    return {
      values: seek.map((s) => s.value),
      p: seek.map((s) => parseFloat(s.style.getPropertyValue('--p')).toFixed(2)),
      tm: [...document.querySelectorAll('#mini [data-tm], #full [data-tm]')].map((s) => s.textContent),
      tl: [...document.querySelectorAll('#mini [data-tl], #full [data-tl]')].map((s) => s.textContent),
      bar: parseFloat(document.querySelector('#mini .mprog i').style.width).toFixed(2)
    };
  });
  // Put the displays out of date, then let tick bring them back without a re-render.
  const same = await run(() => {
    document.querySelectorAll('[data-tm], [data-tl]').forEach((s) => { s.textContent = 'x'; });
    document.querySelectorAll('[data-act="seek"]').forEach((s) => { s.value = '3'; s.max = '7'; });
    window.__full = document.querySelector('#full .fin');
    T.ui.tick();
    return window.__full === document.querySelector('#full .fin');
  });
  assert.equal(same, true, 'no re-render');
  const dur = await run(() => T.player.duration);
  const pct = (90 / dur * 100).toFixed(2);
  let r = await read();
  assert.deepEqual(r.values, ['90', '90']);
  assert.deepEqual(r.p, [pct, pct]);
  assert.deepEqual(r.tm, ['1:30', '1:30']);
  assert.deepEqual(r.tl, ['-1:30', '-1:30']);
  assert.equal(r.bar, pct);
  assert.deepEqual(await run(() => [...document.querySelectorAll('[data-act="seek"]')].map((s) => s.max)), ['180', '180']);

  // A drag in the full player: focused and marked by the input handler.
  await page.focus('#full [data-act="seek"]');
  await run(() => {
    const s = document.querySelector('#full [data-act="seek"]');
    s.value = '30';
    s.dispatchEvent(new Event('input', { bubbles: true }));
    T.player.seek(120);
  });
  await page.waitForFunction(() => Math.round(T.player.time) === 120);
  await run(() => T.ui.tick());
  r = await read();
  assert.equal(await run(() => document.querySelector('#full [data-act="seek"]').getAttribute('data-drag')), '1');
  assert.deepEqual(r.values, ['120', '30'], 'the dragged thumb stays put');

  // A range marked as dragged but without focus is not being dragged any more.
  await run(() => { document.activeElement.blur(); T.ui.tick(); });
  r = await read();
  assert.deepEqual(r.values, ['120', '120']);
  await run(() => T.ui.closeFull());
});

test('the playing marks follow the current item in every rendered list', async () => {
  await open();
  const list = [station('m1'), station('m2'), station('m3')];
  const eps = [episode('me1', { dur: 180 }), episode('me2', { dur: 180 })];
  await run(([l, e]) => {
    document.getElementById('view').innerHTML = T.ui.row('Row', l) + T.ui.listOf(l) + T.ui.epList(e) + T.ui.epRow('Eps', e) +
      '<button data-act="play" data-detail-play="m2">' + T.icon('play') + '<span>Play</span></button>' +
      '<button data-detail-play="m1">' + T.icon('play') + '<span>Play</span></button>' +
      '<button data-act="eplay" data-ep-play="me2" data-label="Play latest">' + T.icon('play') + '<span>Play latest</span></button>';
  }, [list, eps]);
  const marks = () => run(() => {
    const icon = (b) => window.__iconOf(b.querySelector('svg'));
    return {
      sid: [...document.querySelectorAll('#view [data-sid].is-playing')].map((e) => e.className.split(' ')[0] + ':' + e.getAttribute('data-sid')),
      cardLabels: [...document.querySelectorAll('#view .card[data-sid] .pbtn')].map((b) => b.getAttribute('aria-label')),
      eid: [...document.querySelectorAll('#view [data-eid]')].filter((e) => e.classList.contains('is-playing'))
        .map((e) => e.getAttribute('data-eid') + (e.classList.contains('is-active') ? '+' : '')),
      detail: [...document.querySelectorAll('[data-detail-play]')].map((b) => icon(b) + ':' + b.querySelector('span').textContent),
      ep: [...document.querySelectorAll('[data-ep-play]')].map((b) => icon(b) + ':' + b.querySelector('span').textContent)
    };
  });

  // A click on the second card plays it with the row as its queue (the dispatcher), and the marks follow.
  await env.page.click('#view .scroller [data-sid="m2"] .pbtn');
  await stateIs('playing');
  assert.deepEqual(await marks(), {
    sid: ['card:m2', 'li:m2'],
    cardLabels: ['Play: Station m1', 'Pause: Station m2', 'Play: Station m3'],
    eid: [],
    detail: ['pause:Pause', 'play:Play'],
    ep: ['play:Play latest']
  });
  assert.deepEqual(await run(() => T.player.queue.map((s) => s.id)), ['m1', 'm2', 'm3']);

  await run(() => T.player.pause());
  const paused = await marks();
  assert.deepEqual(paused.sid, ['card:m2', 'li:m2'], 'a paused item stays marked');
  assert.equal(paused.cardLabels[1], 'Play: Station m2');
  assert.deepEqual(paused.detail, ['play:Play', 'play:Play']);

  const loading = await run((e) => { T.player.play(e); return null; }, eps[1]);
  assert.equal(loading, null);
  await stateIs('playing');
  assert.deepEqual(await marks(), {
    sid: [],
    cardLabels: ['Play: Station m1', 'Play: Station m2', 'Play: Station m3'],
    eid: ['me2+', 'me2+'],
    detail: ['play:Play', 'play:Play'],
    ep: ['pause:Pause']
  });
  await run(() => T.player.pause());
  assert.deepEqual((await marks()).eid, ['me2', 'me2'], 'paused: playing mark without the active one');
});

test('wide and narrow windows show their own controls', async () => {
  const { page } = env;
  await open();
  await run((s) => T.player.play(s), station('w1'));
  await stateIs('playing');
  const shown = () => run(() => {
    const vis = (sel) => [...document.querySelectorAll(sel)].map((el) => getComputedStyle(el).display !== 'none' && el.getClientRects().length > 0);
    return {
      dsk: vis('#mini .dsk'),
      mob: vis('#mini .mob-only, #mini .mobnext')
    };
  });
  assert.deepEqual(await shown(), { dsk: [true, true], mob: [false, false] });
  await page.setViewportSize({ width: 600, height: 800 });
  try {
    assert.deepEqual(await shown(), { dsk: [false, false], mob: [true, true] });
    await run(() => T.ui.openFull());
    const narrow = await run(() => {
      const pp = document.querySelector('#full .ctl .pp').getBoundingClientRect();
      return { column: document.querySelector('#full .fmeta').getBoundingClientRect().width, center: Math.round(pp.left + pp.width / 2) };
    });
    assert.ok(narrow.column <= 600 - 44, 'the column keeps its side padding: ' + narrow.column);
    assert.equal(narrow.center, 300);
    await run(() => T.ui.closeFull());
  } finally {
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  await run(() => T.ui.openFull());
  const wide = await run(() => {
    const meta = document.querySelector('#full .fmeta').getBoundingClientRect();
    const pp = document.querySelector('#full .ctl .pp').getBoundingClientRect();
    return { column: meta.width, center: Math.round(pp.left + pp.width / 2) };
  });
  assert.ok(wide.column <= 460, 'one column at most 460 px wide: ' + wide.column);
  assert.equal(wide.center, 640, 'the controls sit in the middle of the window');
  await run(() => { T.player.pause(); T.ui.closeFull(); });
});

test('similar stations: a fresh answer fills the row; scroll positions survive a re-render; a name link leaves the player', async () => {
  const { page } = env;
  // The directory knows fourteen pop stations in the country besides this one; the row shows twelve.
  const pop = Array.from({ length: 14 }, (_, i) => entry('pop' + i, { name: 'Pop ' + i, tags: 'pop' }));
  const unroute = world.route((url) => url.pathname === '/json/stations/search' && url.searchParams.get('tag') === 'pop', () => json(pop));
  await page.setViewportSize({ width: 1280, height: 500 });
  try {
    await open();
    const s = station('sim-a', { tags: ['pop'] });
    await run(() => {
      const similar = T.api.similar;
      window.__asked = [];
      T.api.similar = (x) => { window.__asked.push(x.id); return similar(x); };
    });
    await run((x) => { T.player.play(x); T.ui.openFull(); }, s);
    await page.waitForFunction(() => document.querySelectorAll('#fsim .card').length > 0, null, { timeout: 20000 });
    const row = await run(() => ({
      title: document.querySelector('#fsim h2').textContent,
      cards: document.querySelectorAll('#fsim .card').length,
      list: T.ui.list(document.querySelector('#fsim [data-list]').getAttribute('data-list')).length
    }));
    assert.deepEqual(row, { title: 'Similar stations', cards: 12, list: 12 });
    await stateIs('playing');

    // Scroll the body and the row, then re-render as a player event would.
    const kept = await run(() => {
      const fin = document.querySelector('#full .fin');
      fin.scrollTop = 120;
      const sc = document.querySelector('#fsim .scroller');
      sc.scrollLeft = 60;
      const want = [fin.scrollTop, sc.scrollLeft];
      T.ui.renderFull();
      const sc2 = document.querySelector('#fsim .scroller');
      return { want, got: [document.querySelector('#full .fin').scrollTop, sc2 && sc2.scrollLeft], fresh: sc2 !== sc };
    });
    assert.equal(kept.fresh, true);
    assert.ok(kept.want[0] > 0, 'the body could scroll');
    assert.deepEqual(kept.got, kept.want);
    assert.equal(await run(() => window.__asked.length), 1, 'the cached answer serves later renders');

    // A similar station's name closes the player without a step back and opens its page.
    const href = await run(() => document.querySelector('#fsim .card a.meta').getAttribute('href'));
    await page.click('#fsim .card a.meta');
    await page.waitForFunction((h) => location.hash === h, href);
    assert.equal(await run(() => T.ui.isFullOpen()), false);
    await page.goBack();
    await page.waitForFunction(() => /\?p=1$/.test(location.hash) && T.ui.isFullOpen());
    await run(() => { T.player.pause(); T.ui.closeFull(); });
  } finally {
    unroute();
    await page.setViewportSize({ width: 1280, height: 800 });
  }
});
