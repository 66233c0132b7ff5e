'use strict';
// The shell around the screens: the splash and its tune, routing with the full player in
// history, keys, mute, the error toast, the players following the state, and a change of
// language.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');
const { entry, open, until, texts, routed, go } = require('./views-kit');
const { episode } = require('../common/items');

const POP = [entry('p1', { name: 'Alpha FM', tags: 'rock' }), entry('p2', { name: 'Bravo', tags: 'pop' })];
const LISTS = { popular: POP, trending: [], 'genre:rock': [], 'genre:pop': [] };
const T0 = Date.UTC(2026, 0, 15, 12);
const EPISODE = episode('e1', { pid: '934552872', title: 'Half way', pname: 'Switched on Pop', dur: 180 });

// Records what the splash asks of its tune, before the page's scripts run: the file it
// fetches, and the length and volume of what it starts.
function tuneProbe() {
  window.__tune = [];
  const fetch = window.fetch;
  window.fetch = function (address) {
    if (/kavo_tune/.test(address)) window.__tuneSrc = new URL(address, location.href).href;
    return fetch.apply(this, arguments);
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (to) {
    this.__to = to;
    return connect.apply(this, arguments);
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function () {
    window.__tuneContext = this.context;
    window.__tune.push({ src: window.__tuneSrc, seconds: Math.round(this.buffer.duration * 10) / 10, volume: Math.round(this.__to.gain.value * 100) / 100 });
    return start.apply(this, arguments);
  };
}

const ready = (page) => until(page, () => document.querySelector('#view .greet'));
const playCard = (page, sid) => page.click(`#view [data-slot="pop"] .card[data-sid="${sid}"] .pbtn`);
const splashGone = (page) => page.evaluate(() => !document.getElementById('splash'));

test('splash: timeline, tune, ends by timer, click or key, once per session', async (t) => {
  await t.test('runs its timeline and boots under the fade', async () => {
    const env = await open({ lists: LISTS, splash: true, clock: { time: T0, paused: true }, initScript: tuneProbe });
    const { page } = env;
    try {
      assert.equal(await page.evaluate(() => document.getElementById('splash').hidden), false);
      assert.equal(await page.evaluate(() => document.activeElement.className), 'skip');
      assert.equal(await page.evaluate(() => sessionStorage.getItem('kavo.splash')), '1');
      await until(page, () => window.__tune.length);
      const aac = await page.evaluate(() => document.createElement('audio').canPlayType('audio/mp4; codecs="mp4a.40.2"') !== '');
      const origin = new URL(page.url()).origin;
      assert.deepEqual(await page.evaluate(() => window.__tune),
        [{ src: origin + '/assets/audio/kavo_tune.' + (aac ? 'm4a' : 'mp3'), seconds: 3.4, volume: 0.85 }]);
      assert.equal(await page.evaluate(() => document.querySelector('#view').innerHTML), '', 'nothing boots under the splash');
      await page.clock.runFor(2000);
      assert.equal(await page.evaluate(() => document.getElementById('splash').classList.contains('shine')), false);
      await page.clock.runFor(200);
      assert.equal(await page.evaluate(() => document.getElementById('splash').classList.contains('shine')), true);
      await page.clock.runFor(1000);
      assert.equal(await page.evaluate(() => document.getElementById('splash').classList.contains('out')), true);
      await ready(page);
      await page.clock.runFor(400);
      assert.ok(await splashGone(page));
      // Faded out, the tune lets go of the audio output.
      await until(page, () => window.__tuneContext.state === 'closed');
      // A reload in the same session goes straight to the screen.
      await page.reload();
      await ready(page);
      assert.equal(await page.evaluate(() => document.getElementById('splash').hidden), true, 'the splash stays hidden');
      assert.equal((await page.evaluate(() => window.__tune)).length, 0);
    } finally {
      await env.close();
    }
  });
  for (const key of ['Enter', 'Space', 'Escape']) {
    await t.test('skipped by ' + key, async () => {
      const env = await open({ lists: LISTS, splash: true, clock: { time: T0, paused: true } });
      const { page } = env;
      try {
        await page.keyboard.press(key);
        assert.equal(await page.evaluate(() => document.getElementById('splash').classList.contains('out')), true);
        await page.clock.runFor(400);
        assert.ok(await splashGone(page));
        await ready(page);
      } finally {
        await env.close();
      }
    });
  }
  await t.test('moves only transform and opacity, keeps the rings round, ends with the word over the bar', async () => {
    const env = await open({ lists: LISTS, splash: true, clock: { time: T0, paused: true } });
    const { page } = env;
    try {
      // Start, lock-on and the shrink into the bar; the element animations run in real time,
      // so each look sees at least those that hold their end state.
      const seen = [];
      for (const step of [0, 1460, 340]) {
        await page.clock.runFor(step);
        seen.push(...await page.evaluate(() => {
          const sp = document.getElementById('splash');
          return document.getAnimations().filter((a) => a.effect && a.effect.target && sp.contains(a.effect.target)).map((a) => ({
            on: (a.effect.target.className || a.effect.target.tagName.toLowerCase()) + (a.effect.pseudoElement || ''),
            props: [...new Set(a.effect.getKeyframes().flatMap(Object.keys))]
          }));
        }));
      }
      const BOOKKEEPING = ['offset', 'computedOffset', 'easing', 'composite'];
      for (const a of seen) {
        const moved = a.props.filter((p) => !BOOKKEEPING.includes(p));
        assert.ok(moved.length > 0, a.on);
        for (const p of moved) assert.ok(['transform', 'opacity'].includes(p), a.on + ' animates ' + p);
      }
      for (const on of ['scale', 'needle', 'waves', 'i', 'span']) assert.ok(seen.some((a) => a.on === on), 'animations on ' + on);

      const end = await page.evaluate(() => {
        document.getAnimations().forEach((a) => a.finish());
        const box = (sel) => { const r = document.querySelector('#splash ' + sel).getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; };
        return {
          bar: box('.bar'), needle: box('.needle'),
          rings: [...document.querySelectorAll('#splash .waves i')].map((i) => { const r = i.getBoundingClientRect(); return { cx: r.left + r.width / 2, cy: r.top + r.height / 2, w: r.width, h: r.height }; }),
          letters: [...document.querySelectorAll('#splash .word span')].map((s) => getComputedStyle(s).opacity + (new DOMMatrix(getComputedStyle(s).transform).isIdentity ? ' at rest' : ' moved'))
        };
      });
      const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1, `${what}: ${a} vs ${b}`);
      near(end.bar.w, 0.62 * 560, 'the dial narrows into the bar');
      near(end.needle.h, 30, 'needle height');
      near(end.needle.y, end.bar.y - 12, 'needle top');
      near(end.needle.x, end.bar.x + 0.58 * end.bar.w, 'needle position');
      for (const r of end.rings) {
        near(r.w, r.h, 'round ring');
        near(r.cx, end.needle.x, 'ring centred on the needle');
        near(r.cy, end.bar.y - 26, 'ring height');
      }
      assert.deepEqual(end.letters, Array(4).fill('1 at rest'));
    } finally {
      await env.close();
    }
  });
  await t.test('without element animations only the timers run', async () => {
    const env = await open({ lists: LISTS, splash: true, clock: { time: T0, paused: true }, initScript: () => { delete Element.prototype.animate; } });
    const { page } = env;
    try {
      await page.clock.runFor(2200);
      assert.equal(await page.evaluate(() => document.getElementById('splash').classList.contains('shine')), true);
      await page.clock.runFor(1000);
      assert.equal(await page.evaluate(() => document.getElementById('splash').classList.contains('out')), true);
      await ready(page);
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
  await t.test('reduced motion: all at once, done after 900 ms', async () => {
    const env = await open({ lists: LISTS, splash: true, reduce: true, clock: { time: T0, paused: true } });
    const { page } = env;
    try {
      assert.deepEqual(await page.$$eval('#splash .word span, #splash .scale', (els) => els.map((e) => getComputedStyle(e).opacity)), ['1', '1', '1', '1', '1']);
      await page.clock.runFor(850);
      assert.equal(await page.evaluate(() => document.getElementById('splash').classList.contains('out')), false);
      await page.clock.runFor(100);
      assert.equal(await page.evaluate(() => document.getElementById('splash').classList.contains('out')), true);
    } finally {
      await env.close();
    }
  });
});

test('full player and history: ?p=1 with nothing current, Back, closing by a link', async () => {
  const env = await open({ lists: LISTS, hash: '#/discover?p=1' });
  const { page } = env;
  try {
    await ready(page);
    assert.equal(await page.evaluate(() => T.ui.isFullOpen()), false);
    assert.equal(await page.evaluate(() => location.hash), '#/discover', 'the marker goes when nothing can open');
    await playCard(page, 'p1');
    await until(page, () => !document.getElementById('mini').hidden);
    await page.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', '<p id="marker"></p>'));
    await page.click('#mini [data-act="openfull"]');
    assert.equal(await page.evaluate(() => location.hash), '#/discover?p=1');
    assert.equal(await page.evaluate(() => T.ui.isFullOpen()), true);
    await page.goBack();
    await until(page, () => !T.ui.isFullOpen());
    assert.ok(await page.$('#marker'), 'Back closes the player without drawing the view again');
    assert.equal(await page.evaluate(() => location.hash), '#/discover');
    // Leaving by the station link keeps the ?p=1 entry; Back there reopens the player.
    await page.click('#mini [data-act="openfull"]');
    await page.click('#full .fbar [data-act="closefull-nav"]');
    await until(page, () => location.hash === '#/station/p1' && document.querySelector('#view .dname'));
    assert.equal(await page.evaluate(() => T.ui.isFullOpen()), false);
    await page.goBack();
    await until(page, () => T.ui.isFullOpen());
    assert.ok(await page.$('#view .dname'), 'the station page stays under the player');
    await page.click('#full [data-act="closefull"]');
    await until(page, () => !T.ui.isFullOpen() && location.hash === '#/discover');
  } finally {
    await env.close();
  }
});

test('keys: Space, Escape order, arrows in episode mode, Space in a text field', async () => {
  const env = await open({ lists: LISTS });
  const { page } = env;
  try {
    await ready(page);
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => T.player.state), 'idle', 'Space with nothing current does nothing');
    await playCard(page, 'p1');
    await until(page, () => T.player.state === 'playing', null, 30000);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Space');
    await until(page, () => T.player.state === 'paused');
    const skips = await page.evaluate(() => {
      window.__skips = [];
      const skip = T.player.skip;
      T.player.skip = (d) => { window.__skips.push(d); return skip(d); };
    });
    assert.equal(skips, undefined);
    await page.keyboard.press('ArrowLeft');
    assert.deepEqual(await page.evaluate(() => window.__skips), [], 'arrows skip only in episode mode');

    await page.click('#mini [data-act="openfull"]');
    await page.click('#full [data-act="sleep"]');
    assert.ok(await page.$('#sheet'));
    await page.keyboard.press('Escape');
    assert.equal(await page.$('#sheet'), null);
    assert.equal(await page.evaluate(() => T.ui.isFullOpen()), true, 'the sheet goes first');
    await page.keyboard.press('Escape');
    await until(page, () => !T.ui.isFullOpen());

    await page.evaluate((ep) => T.player.play(ep), EPISODE);
    await until(page, () => T.player.state === 'playing', null, 30000);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Control+ArrowLeft');
    assert.deepEqual(await page.evaluate(() => window.__skips), [30, -15]);

    await page.evaluate(() => { location.hash = '#/country'; });
    await until(page, () => document.querySelector('#cq'));
    await page.click('#cq');
    await page.keyboard.type('a b');
    assert.equal(await page.inputValue('#cq'), 'a b');
    assert.equal(await page.evaluate(() => T.player.state), 'playing', 'Space in a field types a space');
  } finally {
    await env.close();
  }
});

// Presses the mouse's back or forward button over the middle of an element, as the
// browser's input layer does.
async function historyButton(page, button, sel) {
  const box = await page.locator(sel).boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const cdp = await page.context().newCDPSession(page);
  for (const type of ['mousePressed', 'mouseReleased']) await cdp.send('Input.dispatchMouseEvent', { type, button, clickCount: 1, ...at });
  await cdp.detach();
}

test('history: Alt+← and Alt+→, and the mouse\'s back and forward buttons over a link step back and forward', async () => {
  const env = await open({ lists: LISTS });
  const { page } = env;
  try {
    await ready(page);
    await go(page, '#/browse');
    await go(page, '#/settings');
    for (const [press, to] of [['Alt+ArrowLeft', '#/browse'], ['Alt+ArrowRight', '#/settings']]) {
      await page.keyboard.press(press);
      await routed(page, to);
    }
    // Over the country row of Settings, a link to the country picker.
    for (const [button, over, to] of [['back', '#view a[href="#/country"]', '#/browse'], ['forward', '#view .tile[href="#/top100"]', '#/settings']]) {
      await until(page, (sel) => document.querySelector(sel), over);
      await historyButton(page, button, over);
      await routed(page, to);
    }
    await page.keyboard.press('Alt+ArrowLeft');
    await routed(page, '#/browse');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a double click on a card plays it once; Ctrl+A selects nothing outside a text field', async () => {
  const env = await open({ lists: LISTS });
  const { page } = env;
  try {
    await ready(page);
    await page.evaluate(() => {
      window.__calls = [];
      for (const name of ['play', 'pause', 'resume', 'toggle']) {
        const real = T.player[name];
        T.player[name] = function () { window.__calls.push(name); return real.apply(this, arguments); };
      }
    });
    await page.dblclick('#view [data-slot="pop"] .card[data-sid="p1"] .pbtn');
    assert.deepEqual(await page.evaluate(() => window.__calls), ['play']);
    await until(page, () => T.player.state === 'playing', null, 30000);

    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Control+A');
    assert.equal(await page.evaluate(() => String(getSelection())), '', 'nothing selected on the page');
    await go(page, '#/country');
    await until(page, () => document.querySelector('#cq'));
    await page.click('#cq');
    await page.keyboard.type('abc');
    await page.keyboard.press('Control+A');
    assert.deepEqual(await page.$eval('#cq', (f) => [f.selectionStart, f.selectionEnd]), [0, 3], 'a text field selects its text');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

// Which pane holds the focus: the side bar, the tab bar, the page or a player.
function pane() {
  const el = document.activeElement;
  const box = el && el.closest('aside.side, #tabs, #view, #mini, #full');
  return box ? (box.id || 'side') + (el.getAttribute('aria-current') ? ' current' : '') : null;
}

test('F6 and Shift+F6 move the focus between the side bar (or the tab bar), the page and the mini player', async (t) => {
  for (const [width, nav] of [[1280, 'side current'], [800, 'tabs current']]) {
    await t.test(width + ' px', async () => {
      const env = await open({ lists: LISTS, viewport: { width, height: 800 } });
      const { page } = env;
      try {
        await ready(page);
        await page.keyboard.press('F6');
        assert.equal(await page.evaluate(pane), nav, 'without the mini player');
        await page.keyboard.press('F6');
        assert.equal(await page.evaluate(pane), 'view');
        await page.keyboard.press('F6');
        assert.equal(await page.evaluate(pane), nav, 'round again');
        await page.evaluate(() => T.player.play(T.api.known.p1));
        await until(page, () => T.player.state === 'playing', null, 30000);
        await page.evaluate(() => document.activeElement.blur());
        const seen = [];
        for (const key of ['F6', 'F6', 'F6', 'F6', 'Shift+F6', 'Shift+F6']) {
          await page.keyboard.press(key);
          seen.push(await page.evaluate(pane));
        }
        assert.deepEqual(seen, [nav, 'view', 'mini', nav, 'mini', 'view']);
        // The full player is modal: F6 leaves the focus in it.
        await page.click('#mini button.open');
        await until(page, () => T.ui.isFullOpen() && document.activeElement.closest('#full'));
        await page.keyboard.press('F6');
        assert.equal(await page.evaluate(pane), 'full');
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('mute and unmute restore the earlier volume', async () => {
  const env = await open({ lists: LISTS });
  const { page } = env;
  try {
    await ready(page);
    await playCard(page, 'p1');
    await until(page, () => !document.getElementById('mini').hidden);
    await page.evaluate(() => T.player.setVolume(0.6));
    const mute = '#mini [data-act="mute"]';
    await page.click(mute);
    assert.equal(await page.evaluate(() => T.player.volume), 0);
    assert.equal(await page.$eval('#mini [data-act="vol"]', (r) => Number(r.value)), 0);
    await page.click(mute);
    assert.equal(await page.evaluate(() => T.player.volume), 0.6);
    // Dragged to 0 by the slider: unmute brings back the remembered value.
    await page.$eval('#mini [data-act="vol"]', (r) => { r.value = '0'; r.dispatchEvent(new Event('input', { bubbles: true })); });
    assert.equal(await page.evaluate(() => T.player.volume), 0);
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('kavo.volume'))), 0);
    await page.click(mute);
    assert.equal(await page.evaluate(() => T.player.volume), 0.6);
  } finally {
    await env.close();
  }
});

test('the players follow every state; one error toast per failure', async () => {
  const world = createWorld();
  const broken = entry('b1', { name: 'Broken', tags: '', url: 'https://down.example/stream', url_resolved: 'https://down.example/stream' });
  const env = await open({ world, lists: { ...LISTS, popular: POP.concat(broken) } });
  const { page } = env;
  try {
    await ready(page);
    assert.equal(await page.evaluate(() => document.getElementById('mini').hidden), true);
    await playCard(page, 'p1');
    await until(page, () => T.player.state === 'loading' || T.player.state === 'playing');
    await until(page, () => T.player.state === 'playing', null, 30000);
    await until(page, () => document.querySelector('#mini.on') && document.querySelector('#mini .tx small .eq'));
    await page.click('#mini [data-act="openfull"]');
    assert.match(await page.textContent('#full .status'), /Live now/);
    await page.click('#full .ctl [data-act="toggle"]');
    await until(page, () => T.player.state === 'paused');
    assert.equal(await page.textContent('#full .status'), 'Paused');
    assert.equal(await page.$('#mini.on'), null);
    await page.click('#full [data-act="closefull"]');

    await playCard(page, 'b1');
    await until(page, () => T.player.state === 'error', null, 40000);
    await until(page, () => document.querySelector('#mini .err'));
    assert.equal(await page.textContent('#mini .err'), "This station can't be reached right now");
    await page.evaluate(() => T.ui.renderMini());
    // A toast of the test's own, shown after the redraw, is noted after any the redraw made.
    await page.evaluate(() => T.ui.toast('after the redraw'));
    await until(page, () => window.__toasts.includes('after the redraw'));
    assert.deepEqual(await page.evaluate(() => window.__toasts.filter((x) => /reached/.test(x))), ["This station can't be reached right now"]);
    await page.click('#mini [data-act="openfull"]');
    assert.ok(await page.$('#full .err[role="alert"]'));
    await page.evaluate(() => { window.__states = []; T.player.on((st) => window.__states.push(st)); });
    await page.click('#full .err [data-act="retry"]');
    await until(page, () => window.__states.includes('loading') && T.player.state === 'error', null, 40000);
    await until(page, () => window.__toasts.filter((x) => /reached/.test(x)).length === 2);
  } finally {
    await env.close();
  }
});

test('a language change draws everything again in the other language', async () => {
  const env = await open({ lists: LISTS });
  const { page } = env;
  try {
    await ready(page);
    await playCard(page, 'p1');
    await until(page, () => !document.getElementById('mini').hidden);
    const fullName = () => page.getAttribute('#full', 'aria-label');
    assert.equal(await fullName(), 'Player', 'the full player is named in the language of the start');
    const token = await page.evaluate(() => T.views.token());
    await page.evaluate(() => { T.store.lang = 'nl'; });
    // Discover had its greeting before: wait for the screen drawn anew.
    await until(page, (t) => T.views.token() > t && document.querySelector('#view .greet'), token);
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'nl');
    assert.equal(await page.evaluate(() => T.views.token()), token + 1);
    assert.match(await page.textContent('#view .greet'), /Goedemiddag|Goedemorgen|Goedenavond|Goedenacht/);
    assert.deepEqual((await texts(page, '#tabs a span')).slice(0, 2), ['Ontdek', 'Bladeren']);
    assert.equal(await page.getAttribute('#tabs', 'aria-label'), 'Hoofdmenu');
    assert.equal(await fullName(), 'Speler');
    await until(page, () => document.querySelector('#view [data-slot="pop"] .sec'));
    assert.ok((await texts(page, '#view .sec h2')).includes('Populair in Nederland'));
    assert.equal(await page.getAttribute('#mini [data-act="openfull"]', 'aria-label'), 'Speler openen');
    await page.evaluate(() => { T.store.lang = 'en'; });
    await until(page, () => document.documentElement.lang === 'en');
    assert.equal(await page.getAttribute('#tabs', 'aria-label'), 'Main menu');
    assert.equal(await fullName(), 'Player');
    // A change made in another document of the program arrives as a storage event.
    const other = await env.context.newPage();
    await other.goto(env.url('#/discover'));
    await other.evaluate(() => localStorage.setItem('kavo.lang', 'nl'));
    await until(page, () => document.documentElement.lang === 'nl' && /Ontdek/.test(document.querySelector('#tabs').textContent));
    assert.equal(await fullName(), 'Speler');
    await until(page, () => document.querySelector('#view .greet') && /Goede/.test(document.querySelector('#view .greet').textContent));
    await other.close();
  } finally {
    await env.close();
  }
});
