'use strict';
// The presentation kit with the real modules underneath: the markup contract of every
// builder (the dispatcher and the style sheet depend on it), escaping of outside texts,
// the list registry, navigation, the toast's timing, sheets, sharing and the greeting.
// The players against real playback are in tests/e2e/players.test.js.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { createWorld } = require('../world/world');
const { station, episode: anyEpisode } = require('../common/items');

const MODULES = ['brand', 'build-config', 'store', 'strings', 'api', 'audio', 'ui'];
const NL = JSON.stringify({ cc: 'NL', name: 'The Netherlands' });

async function start(opts) {
  opts = opts || {};
  const local = Object.assign({ 'kavo.lang': opts.lang || 'en' }, opts.local || {});
  const env = await boot({ modules: MODULES, storage: { local, session: {} }, lang: 'en', now: opts.now, world: createWorld() });
  env.T = env.window.T;
  // Parses builder output the way a view inserts it.
  env.dom = (html) => {
    const box = env.document.createElement('div');
    box.innerHTML = html;
    return box;
  };
  return env;
}

// Station tiles ask for icon tables in the background; their answers must land before
// the window closes.
async function settle(env) {
  for (let i = 0; i < 5; i++) {
    await env.clock.tickAsync(100);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

async function withEnv(opts, fn) {
  if (typeof opts === 'function') { fn = opts; opts = {}; }
  const env = await start(opts);
  try {
    await fn(env, env.T);
    assert.deepEqual(env.errors, [], 'no uncaught errors');
  } finally {
    await settle(env);
    env.close();
  }
}

// Episodes here last ten minutes unless a case says otherwise.
const episode = (id, extra) => anyEpisode(id, { dur: 600, ...extra });

function podcast(id, extra) {
  return Object.assign({ id, name: 'Show ' + id, artist: 'Maker', art: '', genre: 'Comedy', feedUrl: '' }, extra);
}

const text = (el) => (el ? el.textContent : null);

test('icons: 45 drawings on the 24 x 24 grid in currentColor; an unknown name draws nothing', async () => {
  await withEnv((env, T) => {
    const names = ['radio', 'grid', 'globe', 'web', 'search', 'library', 'gear', 'play', 'pause', 'prev', 'next', 'heart', 'heartf',
      'share', 'moon', 'info', 'back', 'chev', 'down', 'x', 'dice', 'pin', 'music', 'mic', 'ball', 'lang', 'trophy', 'vol', 'vol0',
      'spinner', 'trash', 'more', 'wave', 'clock', 'flame', 'alert', 'home', 'back15', 'fwd30', 'pod', 'check', 'plus', 'sort',
      'speed', 'ext'];
    assert.equal(new Set(names).size, 45);
    for (const name of names) {
      const svg = env.dom(T.icon(name)).firstElementChild;
      assert.equal(svg.tagName.toLowerCase(), 'svg', name);
      assert.equal(svg.getAttribute('class'), 'ic', name);
      assert.equal(svg.getAttribute('viewBox'), '0 0 24 24', name);
      assert.equal(svg.getAttribute('aria-hidden'), 'true', name);
      assert.ok(svg.children.length > 0, name + ' draws something');
      for (const el of [svg, ...svg.querySelectorAll('*')]) {
        for (const attr of ['fill', 'stroke', 'color', 'stop-color']) {
          const v = el.getAttribute(attr);
          assert.ok(v === null || v === 'none' || v === 'currentColor', `${name}: ${attr}="${v}"`);
        }
      }
    }
    assert.equal(String(T.icon('globe')), String(T.icon('web')), 'globe and web are one drawing');
    assert.equal(env.dom(T.icon('spinner', 'ic spin')).firstElementChild.getAttribute('class'), 'ic spin');
    for (const name of ['nope', '', 'constructor', '__proto__']) {
      assert.equal(env.dom(T.icon(name)).firstElementChild.children.length, 0, 'unknown ' + name);
    }
    assert.equal(String(T.ui.eq()), '<span class="eq" aria-hidden="true"></span>', 'one element: its backgrounds are the bars');
    assert.equal(String(T.ui.eq('side-eq" onclick="x')), '<span class="eq side-eq&quot; onclick=&quot;x" aria-hidden="true"></span>');
    // T.EQ is that markup, put in as it is by a template and by joining text alike.
    for (const [name, made] of [['template', () => String(T.html`<b>${T.EQ}</b>`)], ['joined', () => '<b>' + T.EQ + '</b>']]) {
      assert.equal(made(), '<b>' + T.ui.eq() + '</b>', name);
    }
    assert.match(String(T.KAVO_LOGO()), /^<span class="logo "/);
  });
});

test('list registry: keys count on across resets; unknown and old keys give an empty list', async () => {
  await withEnv((env, T) => {
    const a = [station('a')];
    const b = [station('b')];
    const k1 = T.ui.reg(a);
    const k2 = T.ui.reg(b);
    assert.match(k1, /^l\d+$/);
    assert.equal(Number(k2.slice(1)), Number(k1.slice(1)) + 1);
    assert.equal(T.ui.list(k1), a);
    assert.equal(T.ui.list(k2), b);
    assert.equal(T.ui.list('l999999').length, 0);
    assert.equal(T.ui.list('toString').length, 0, 'no prototype members');
    T.ui.resetLists();
    assert.equal(T.ui.list(k1).length, 0);
    const k3 = T.ui.reg(a);
    assert.ok(Number(k3.slice(1)) > Number(k2.slice(1)), 'the counter is never reset');
    // Generated element ids share the counter, so they never repeat in one run.
    const ids = [T.ui.error(), T.ui.error()].map((h) => env.dom(h).querySelector('button').id);
    assert.notEqual(ids[0], ids[1]);
  });
});

test('station card: rank badge, play button, link and the line under the name', async () => {
  await withEnv((env, T) => {
    const rows = [
      ['rank 1', station('a'), { rank: 1 }, 'num t3', 'Jazz, News'],
      ['rank 3', station('a'), { rank: 3 }, 'num t3', 'Jazz, News'],
      ['rank 4', station('a'), { rank: 4 }, 'num', 'Jazz, News'],
      ['no rank', station('a'), {}, null, 'Jazz, News'],
      ['sub wins', station('a'), { sub: 'Chosen' }, null, 'Chosen'],
      ['no tags: country name', station('a', { tags: [] }), {}, null, 'Netherlands'],
      ['no tags, no code: directory country', station('a', { tags: [], cc: '', country: 'Atlantis' }), {}, null, 'Atlantis']
    ];
    for (const [name, s, opts, numCls, small] of rows) {
      const card = env.dom(T.ui.card(s, opts)).firstElementChild;
      assert.equal(card.className, 'card', name);
      assert.equal(card.getAttribute('data-sid'), 'a', name);
      const num = card.querySelector('span.num');
      assert.equal(num ? num.className : null, numCls, name);
      if (num) assert.equal(num.textContent, String(opts.rank), name);
      const btn = card.querySelector('button.pbtn');
      assert.equal(btn.getAttribute('data-act'), 'play', name);
      assert.equal(btn.getAttribute('aria-label'), 'Play: Station a', name);
      assert.ok(btn.querySelector('.art'), name + ': art in the button');
      const meta = card.querySelector('a.meta');
      assert.equal(meta.getAttribute('href'), '#/station/a', name);
      assert.equal(text(meta.querySelector('b')), 'Station a', name);
      assert.equal(text(meta.querySelector('small')), small, name);
    }
    const odd = env.dom(T.ui.card(station('a/b c?d'))).querySelector('a.meta');
    assert.equal(odd.getAttribute('href'), '#/station/a%2Fb%20c%3Fd', 'id percent-encoded');
  });
});

test('station row entry: rank, sub line with flag, bitrate badge, remove and info buttons', async () => {
  await withEnv((env, T) => {
    const flag = T.flag('NL');
    const rows = [
      ['plain', station('a'), {}, { small: 'Netherlands ' + flag + ' · Jazz, News', br: '128 kbps' }],
      ['ranked 2', station('a'), { rank: 2 }, { rk: 'rk t3' }],
      ['ranked 4', station('a'), { rank: 4 }, { rk: 'rk' }],
      ['sub', station('a'), { sub: 'Mine' }, { small: 'Mine' }],
      ['no code, no flag', station('a', { cc: '', country: 'Atlantis' }), {}, { small: 'Atlantis · Jazz, News' }],
      ['no country, no tags', station('a', { cc: '', country: '', tags: [] }), {}, { small: '' }],
      ['bitrate 0', station('a', { bitrate: 0 }), {}, { br: null }],
      ['bitrate switched off', station('a'), { bitrate: false }, { br: null }],
      ['remove', station('a'), { remove: true }, { remove: true }]
    ];
    for (const [name, s, opts, want] of rows) {
      const li = env.dom(T.ui.li(s, opts)).firstElementChild;
      assert.equal(li.className, 'li', name);
      assert.equal(li.getAttribute('data-sid'), 'a', name);
      const main = li.querySelector('button.main');
      assert.equal(main.getAttribute('data-act'), 'play', name);
      assert.equal(main.getAttribute('aria-label'), 'Play: Station a', name);
      assert.ok(main.querySelector('.art.sm'), name);
      assert.equal(main.querySelectorAll('span.side-eq.eq').length, 1, name);
      assert.equal(text(main.querySelector('.tx b')), 'Station a', name);
      if ('small' in want) assert.equal(text(main.querySelector('.tx small')), want.small, name);
      if ('rk' in want) assert.equal(main.querySelector('span.rk').className, want.rk, name);
      if (!opts.rank) assert.equal(main.querySelector('span.rk'), null, name);
      if ('br' in want) assert.equal(text(main.querySelector('span.br')), want.br, name);
      const remove = li.querySelector('button.more[data-act="unfav"]');
      assert.equal(!!remove, !!want.remove, name);
      if (remove) assert.equal(remove.getAttribute('aria-label'), 'Remove from favourites', name);
      const info = li.querySelector('a.more');
      assert.equal(info.getAttribute('href'), '#/station/a', name);
      assert.equal(info.getAttribute('aria-label'), 'Info: Station a', name);
    }
  });
});

test('rows, grids and lists register their arrays; empty input gives nothing or an empty container', async () => {
  await withEnv((env, T) => {
    assert.equal(T.ui.row('Title', []), '');
    assert.equal(T.ui.row('Title', null), '');
    assert.equal(T.ui.podRow('Title', []), '');
    assert.equal(T.ui.epRow('Title', undefined), '');

    const many = Array.from({ length: 35 }, (_, i) => station('s' + i));
    const sec = env.dom(T.ui.row('Popular', many, { sub: 'in NL', all: '#/list/popular', ranked: true })).firstElementChild;
    assert.equal(sec.tagName, 'SECTION');
    assert.equal(sec.className, 'sec');
    const h2 = sec.querySelector('.sech h2');
    assert.equal(sec.getAttribute('aria-labelledby'), h2.id);
    assert.equal(h2.firstChild.textContent.trim(), 'Popular');
    assert.equal(text(h2.querySelector('small')), 'in NL');
    const all = sec.querySelector('a.all');
    assert.equal(all.getAttribute('href'), '#/list/popular');
    assert.equal(all.textContent, 'See all');
    const arrows = [...sec.querySelectorAll('.sech span.arr button[data-scroll]')];
    assert.deepEqual(arrows.map((b) => [b.getAttribute('data-scroll'), b.getAttribute('aria-label')]), [['-1', 'Back'], ['1', 'More']]);
    const scroller = sec.querySelector('div.scroller');
    const key = scroller.getAttribute('data-list');
    assert.equal(h2.id, 'r' + key);
    assert.equal(T.ui.list(key), many);
    const cards = scroller.querySelectorAll('.card');
    assert.equal(cards.length, 30, 'at most 30 cards');
    assert.deepEqual([...cards].slice(0, 4).map((c) => c.querySelector('.num').className), ['num t3', 'num t3', 'num t3', 'num']);

    const small = env.dom(T.ui.row('Similar', many, { max: 12 }));
    assert.equal(small.querySelectorAll('.card').length, 12);
    assert.equal(small.querySelector('.num'), null, 'unranked');
    assert.equal(small.querySelector('a.all'), null);
    assert.equal(small.querySelector('h2 small'), null);

    // A row that the narrowest wide column shows whole has nothing to scroll to: no arrows.
    const arrowsOf = (html) => env.dom(html).querySelectorAll('.sech .arr').length;
    const CASES = [
      [T.ui.row('Two', many.slice(0, 2)), 0], [T.ui.row('Three', many.slice(0, 3)), 0], [T.ui.row('Four', many.slice(0, 4)), 1],
      [T.ui.row('Capped', many, { max: 3 }), 0],
      [T.ui.podRow('Pods', [{ id: 'p1', name: 'P' }]), 0],
      [T.ui.epRow('One', [{ kind: 'episode', id: 'e1', pid: 'p', title: 'E', pname: 'P' }]), 0],
      [T.ui.epRow('Three', ['e1', 'e2', 'e3'].map((id) => ({ kind: 'episode', id, pid: 'p', title: 'E', pname: 'P' }))), 1]
    ];
    assert.deepEqual(CASES.map(([html]) => arrowsOf(html)), CASES.map(([, n]) => n));

    const grid = env.dom(T.ui.gridOf(many, { ranked: true })).firstElementChild;
    assert.equal(grid.className, 'grid');
    assert.equal(T.ui.list(grid.getAttribute('data-list')), many);
    assert.equal(grid.querySelectorAll('.card').length, 35, 'a grid shows all it is given');
    assert.equal(grid.querySelectorAll('.num').length, 35);
    assert.equal(env.dom(T.ui.gridOf([])).firstElementChild.children.length, 0);

    const list = env.dom(T.ui.listOf(many.slice(0, 3), { ranked: true, remove: true })).firstElementChild;
    assert.equal(list.className, 'list');
    assert.deepEqual(T.ui.list(list.getAttribute('data-list')), many.slice(0, 3));
    assert.equal(list.querySelectorAll('.li').length, 3);
    assert.equal(list.querySelectorAll('.rk').length, 3);
    assert.equal(list.querySelectorAll('[data-act="unfav"]').length, 3);
    assert.equal(env.dom(T.ui.listOf([])).firstElementChild.children.length, 0);
  });
});

test('podcast builders: links, rank, followed heart, artist or genre', async () => {
  await withEnv({ local: { 'kavo.follows': JSON.stringify([podcast('2')]) } }, (env, T) => {
    const rows = [
      ['artist', podcast('1'), 'Maker', false],
      ['genre when no artist', podcast('1', { artist: '' }), 'Comedy', false],
      ['nothing', podcast('1', { artist: '', genre: '' }), null, false],
      ['followed', podcast('2'), 'Maker', true]
    ];
    for (const [name, p, small, fol] of rows) {
      const card = env.dom(T.ui.podCard(p, { rank: 2 })).firstElementChild;
      assert.equal(card.tagName, 'A', name);
      assert.equal(card.className, 'card podc', name);
      assert.equal(card.getAttribute('href'), '#/podcast/' + p.id, name);
      assert.equal(card.hasAttribute('data-sid') || card.hasAttribute('data-list'), false, name);
      assert.equal(card.querySelector('span.num').className, 'num t3', name);
      assert.ok(card.querySelector('span.pbtn .art.pod'), name);
      assert.equal(!!card.querySelector('span.pbtn span.pfav svg'), fol, name);
      assert.equal(text(card.querySelector('span.meta b')), p.name, name);
      assert.equal(text(card.querySelector('span.meta small')), small, name);
    }
    const shows = Array.from({ length: 40 }, (_, i) => podcast(String(i)));
    const sec = env.dom(T.ui.podRow('Top', shows, { ranked: true, all: '#/podcasts' })).firstElementChild;
    assert.match(sec.querySelector('h2').id, /^pr\d+$/);
    assert.equal(sec.querySelector('.scroller').hasAttribute('data-list'), false);
    assert.equal(sec.querySelectorAll('a.card.podc').length, 30);
    assert.equal(env.dom(T.ui.podRow('Top', shows, { max: 5 })).querySelectorAll('a.card').length, 5);
    assert.equal(env.dom(T.ui.podGrid(shows.slice(0, 3))).querySelectorAll('div.grid > a.card.podc').length, 3);

    const list = env.dom(T.ui.podList([podcast('1'), podcast('2', { genre: '' })], { ranked: true })).firstElementChild;
    assert.equal(list.className, 'list plist');
    const items = list.querySelectorAll('a.li.pli');
    assert.equal(items[0].getAttribute('href'), '#/podcast/1');
    assert.equal(text(items[0].querySelector('.main .rk')), '1');
    assert.ok(items[0].querySelector('.main .art.pod.sm'));
    assert.equal(text(items[0].querySelector('.tx small')), 'Maker · Comedy');
    assert.equal(text(items[1].querySelector('.tx small')), 'Maker');
    assert.equal(items[0].querySelector('.fol'), null);
    assert.equal(items[1].querySelector('.fol').getAttribute('title'), 'In favourites');
    assert.ok(items[0].querySelector('svg.ic.chev'));
  });
});

test('episode progress: the stored position decides bar, time left, played mark and meta line', async () => {
  const pos = (t, d, done) => ({ t, d, done: !!done, u: 1, ep: null });
  const stored = {
    at4: pos(4, 600), at6: pos(6, 600), at300: pos(300, 600), done: pos(0, 600, true),
    ownDur: pos(120, 1200), noDur: pos(60, 0)
  };
  await withEnv({ local: { 'kavo.pos': JSON.stringify(stored) } }, (env, T) => {
    const rows = [
      // name, episode, progress, meta, bar width, done mark
      ['no position', episode('none'), { done: false, pct: 0, left: 600 }, '10 min', null, false],
      ['4 s is not progress', episode('at4'), { done: false, pct: 0, left: 600 }, '10 min', null, false],
      ['6 s is progress', episode('at6'), { done: false, pct: 1, left: 594 }, '10 min left', '1.0%', false],
      ['half way', episode('at300'), { done: false, pct: 50, left: 300 }, '5 min left', '50.0%', false],
      ['played', episode('done'), { done: true, pct: 100, left: 0 }, 'Played', null, true],
      ['stored duration wins', episode('ownDur', { dur: 0 }), { done: false, pct: 10, left: 1080 }, '18 min left', '10.0%', false],
      ['no duration anywhere', episode('noDur', { dur: 0 }), { done: false, pct: 0, left: 0 }, '', null, false]
    ];
    for (const [name, e, prog, meta, width, done] of rows) {
      assert.deepEqual({ ...T.ui.epProg(e) }, prog, name);
      const ep = env.dom(T.ui.epLi(e)).firstElementChild;
      assert.equal(ep.getAttribute('data-eid'), e.id, name);
      assert.equal(ep.classList.contains('done'), done, name);
      const link = ep.querySelector('a.ept');
      assert.equal(link.getAttribute('href'), '#/episode/p1/' + e.id, name);
      assert.equal(text(link.querySelector('small.epd')), meta, name);
      assert.equal(text(link.querySelector('b')), e.title, name);
      assert.equal(link.querySelector('.eps'), null, name + ': no short text');
      const play = ep.querySelector('div.epb button.epplay');
      assert.equal(play.getAttribute('data-act'), 'eplay', name);
      assert.equal(play.getAttribute('aria-label'), 'Play: ' + e.title, name);
      assert.ok(play.querySelector('svg.ic.pl') && play.querySelector('svg.ic.pa') && play.querySelector('.eq'), name);
      const bar = ep.querySelector('span.epbar i');
      assert.equal(bar ? bar.getAttribute('style') : null, width && 'width:' + width, name);
      const mark = ep.querySelector('span.epdone');
      assert.equal(!!mark, done, name);
      if (mark) assert.equal(mark.getAttribute('title'), 'Played', name);

      const card = env.dom(T.ui.epCard(e)).firstElementChild;
      assert.equal(card.className, 'card epc', name);
      assert.equal(card.querySelector('button.pbtn').getAttribute('data-act'), 'eplay', name);
      const cbar = card.querySelector('button.pbtn span.cbar i');
      assert.equal(cbar ? cbar.getAttribute('style') : null, width && 'width:' + width, name + ' (card)');
      assert.equal(text(card.querySelector('a.meta small')), ['The Show', meta].filter(Boolean).join(' · '), name);
    }
    const dated = env.dom(T.ui.epLi(episode('x', { date: '2026-01-10T10:00:00Z', short: 'About it' })));
    assert.equal(text(dated.querySelector('.epd')), T.date('2026-01-10T10:00:00Z') + ' · 10 min');
    assert.equal(text(dated.querySelector('span.eps')), 'About it');

    const eps = Array.from({ length: 33 }, (_, i) => episode('e' + i));
    const list = env.dom(T.ui.epList(eps)).firstElementChild;
    assert.equal(list.className, 'eplist');
    assert.equal(T.ui.list(list.getAttribute('data-list')), eps);
    assert.equal(list.querySelectorAll('div.ep').length, 33);
    const sec = env.dom(T.ui.epRow('New', eps, { all: '#/library?seg=podcasts', sub: 'ignored' })).firstElementChild;
    const scroller = sec.querySelector('div.scroller.eprow');
    assert.equal(sec.querySelector('h2').id, 'er' + scroller.getAttribute('data-list'));
    assert.equal(sec.querySelector('h2 small'), null, 'no sub-title');
    assert.equal(sec.querySelector('a.all').getAttribute('href'), '#/library?seg=podcasts');
    assert.equal(scroller.querySelectorAll('.card.epc').length, 30);
  });
});

test('outside texts holding markup stay text in every builder', async () => {
  const evil = ['<img src=x onerror=alert(1)>', '"><script>alert(2)</script>', "it's \"quoted\" & <b>bold</b>"];
  await withEnv((env, T) => {
    for (const bad of evil) {
      const s = station(bad, { name: bad, tags: [bad], country: bad, cc: '', state: bad });
      const p = podcast(bad, { name: bad, artist: bad, genre: bad });
      const e = episode(bad, { pid: bad, title: bad, pname: bad, short: bad, date: bad });
      const outputs = {
        card: T.ui.card(s, { sub: bad }), cardTags: T.ui.card(s), li: T.ui.li(s, { remove: true }), row: T.ui.row(bad, [s], { sub: bad, all: '#/x' }),
        grid: T.ui.gridOf([s]), list: T.ui.listOf([s]), podCard: T.ui.podCard(p), podRow: T.ui.podRow(bad, [p]),
        podGrid: T.ui.podGrid([p]), podList: T.ui.podList([p]), epLi: T.ui.epLi(e), epCard: T.ui.epCard(e),
        epList: T.ui.epList([e]), epRow: T.ui.epRow(bad, [e]), head: T.ui.head(bad), empty: T.ui.empty(bad)
      };
      for (const [name, html] of Object.entries(outputs)) {
        const box = env.dom(html);
        assert.equal(box.querySelectorAll('script, b > b, img:not(.art img)').length, 0, `${name}: ${bad}`);
        for (const el of box.querySelectorAll('*')) {
          for (const a of el.attributes) assert.ok(!/^on/i.test(a.name), `${name}: handler attribute ${a.name}`);
        }
        assert.ok(box.textContent.includes(bad) || [...box.querySelectorAll('[aria-label]')].some((el) => el.getAttribute('aria-label').includes(bad)),
          `${name} shows the text as it is`);
      }
      const ids = env.dom(T.ui.card(s) + T.ui.epLi(e));
      assert.equal(ids.querySelector('[data-sid]').getAttribute('data-sid'), bad);
      assert.equal(ids.querySelector('[data-eid]').getAttribute('data-eid'), bad);
    }
  });
});

test('blocks: skeletons, error with its retry button, empty message, header, country and settings buttons', async () => {
  await withEnv({ local: { 'kavo.country': NL } }, async (env, T) => {
    const row = env.dom(T.ui.skRow()).firstElementChild;
    assert.equal(row.className, 'sec');
    assert.equal(row.querySelectorAll('.scroller > div.skcard').length, 6);
    for (const c of row.querySelectorAll('.skcard')) {
      assert.deepEqual([...c.children].map((x) => x.className), ['sk', 'sk l', 'sk l2']);
    }
    assert.equal(env.dom(T.ui.skRow(3)).querySelectorAll('.skcard').length, 3);
    assert.equal(env.dom(T.ui.skGrid()).querySelectorAll('div.grid > .skcard').length, 12);
    assert.equal(env.dom(T.ui.skGrid(2)).querySelectorAll('.skcard').length, 2);
    assert.equal(env.dom(T.ui.skList()).querySelectorAll('div.sk.skli').length, 8);

    let retried = 0;
    const view = env.document.createElement('main');
    env.document.body.appendChild(view);
    view.innerHTML = T.ui.error(() => { retried += 1; });
    const msg = view.querySelector('div.msg');
    assert.equal(msg.getAttribute('role'), 'alert');
    assert.ok(msg.querySelector('svg'));
    assert.equal(text(msg.querySelector('b')), "Couldn't load this");
    assert.match(msg.textContent, /Check your connection and try again\./);
    const btn = msg.querySelector('button.btn');
    assert.match(btn.id, /^retry\d+$/);
    assert.equal(btn.textContent, 'Try again');
    await env.clock.tickAsync(0);
    btn.click();
    assert.equal(retried, 1, 'bound after the markup went in');

    const empty = env.dom(T.ui.empty('Nothing')).firstElementChild;
    assert.equal(empty.className, 'msg');
    assert.equal(empty.textContent, 'Nothing');
    assert.equal(String(T.ui.empty('x')), String(T.ui.empty('x', 'radio')), 'radio by default');

    const head = env.dom(T.ui.head('Title', { right: T.html`<a class="r">R</a>` })).firstElementChild;
    assert.equal(head.tagName, 'HEADER');
    assert.equal(head.className, 'top');
    assert.deepEqual([...head.children].map((c) => c.tagName + '.' + c.className), ['BUTTON.iconbtn', 'H1.', 'SPAN.sp', 'A.r']);
    assert.equal(head.querySelector('button').getAttribute('data-act'), 'back');
    assert.equal(head.querySelector('button').getAttribute('aria-label'), 'Back');
    assert.equal(env.dom(T.ui.head('T', { noBack: true })).querySelector('button'), null);

    const cc = env.dom(T.ui.ccBtn()).firstElementChild;
    assert.equal(cc.className, 'ccbtn');
    assert.equal(cc.getAttribute('href'), '#/country');
    assert.equal(cc.getAttribute('aria-label'), 'Country: Netherlands');
    assert.equal(text(cc.querySelector('span.fl')), T.flag('NL'));
    assert.equal(cc.textContent, T.flag('NL') + 'NL');
    T.store.country = null;
    assert.equal(T.ui.ccBtn(), '');

    const gear = env.dom(T.ui.gearBtn()).firstElementChild;
    assert.equal(gear.className, 'iconbtn mob');
    assert.equal(gear.getAttribute('href'), '#/settings');
    assert.equal(gear.getAttribute('aria-label'), 'Settings');
  });
});

test('the header\'s right end and a sheet take markup, built or as text; outside text in it stays text', async () => {
  const bad = '<img src=x onerror=alert(1)>"><b>x</b>';
  await withEnv({ local: { 'kavo.country': JSON.stringify({ cc: 'AA', name: bad }) } }, (env, T) => {
    const doc = env.document;
    // Each form of markup our own code hands over, with the outside text escaped where it went in.
    const forms = [
      ['built markup', () => T.html`<a class="r" href="#/x">${bad}</a>`],
      ['the text of built markup', () => String(T.html`<a class="r" href="#/x">${bad}</a>`)],
      ['HTML text joined by hand', () => '<a class="r" href="#/x">' + T.esc(bad) + '</a>']
    ];
    for (const [name, make] of forms) {
      const head = env.dom(T.ui.head(bad, { right: make() })).firstElementChild;
      assert.deepEqual([...head.children].map((c) => c.tagName), ['BUTTON', 'H1', 'SPAN', 'A'], name);
      assert.equal(text(head.querySelector('h1')), bad, name + ': the title is text');
      assert.equal(text(head.querySelector('a.r')), bad, name);
      const sheet = T.ui.sheet(make());
      assert.equal(sheet.querySelector('.box > a.r').getAttribute('href'), '#/x', name);
      assert.equal(text(sheet.querySelector('a.r')), bad, name);
      for (const box of [head, sheet]) assert.equal(box.querySelectorAll('img, b').length, 0, name + ': nothing injected');
      T.ui.closeSheet();
    }
    const cc = env.dom(T.ui.head('', { right: T.ui.ccBtn() })).querySelector('header > a.ccbtn');
    assert.equal(cc.getAttribute('aria-label'), 'Country: ' + bad, 'the country button keeps its stored name as text');
    assert.equal(doc.querySelectorAll('img, b').length, 0);
  });
});

test('navigation: five tabs, the side bar with settings and footer, marking the current tab', async () => {
  await withEnv({ local: { 'kavo.country': NL, 'kavo.lang': 'nl' } }, (env, T) => {
    const doc = env.document;
    T.ui.markNav('search');
    T.ui.renderNav();
    const tabs = [...doc.querySelectorAll('#tabs a')];
    assert.deepEqual(tabs.map((a) => [a.getAttribute('href'), a.getAttribute('data-tab'), a.querySelector('span').textContent]), [
      ['#/discover', 'discover', 'Ontdek'], ['#/browse', 'browse', 'Bladeren'], ['#/map', 'map', 'Kaart'],
      ['#/search', 'search', 'Zoeken'], ['#/library', 'library', 'Bibliotheek']]);
    const side = doc.querySelector('#side-nav');
    assert.deepEqual([...side.children].map((c) => c.getAttribute('data-tab') || c.className),
      ['discover', 'browse', 'map', 'search', 'library', 'div', 'settings']);
    assert.equal(side.querySelector('[data-tab="settings"]').getAttribute('href'), '#/settings');
    assert.equal(side.querySelector('[data-tab="settings"] span').textContent, 'Instellingen');
    assert.ok(doc.querySelector('#side-logo span.logo'));
    const foot = doc.querySelector('#side-foot');
    assert.equal(foot.querySelector('a.ccbtn').getAttribute('href'), '#/country');
    assert.equal(text(foot.querySelector('a.ccbtn span.n')), 'Nederland');
    const site = foot.querySelector('a.site');
    assert.equal(site.getAttribute('href'), env.window.KAVO.domain + '/');
    assert.equal(site.textContent, 'Naar de website');
    for (const sel of ['aside.side', '#tabs']) assert.equal(doc.querySelector(sel).getAttribute('aria-label'), 'Hoofdmenu', sel);
    const current = () => [...doc.querySelectorAll('[aria-current="page"]')].map((a) => a.parentElement.id + ':' + a.getAttribute('data-tab'));
    assert.deepEqual(current().sort(), ['side-nav:search', 'tabs:search'], 'the remembered tab is marked again');
    T.ui.markNav('settings');
    assert.equal(T.ui.curTab, 'settings');
    assert.deepEqual(current(), ['side-nav:settings']);
    T.ui.markNav(null);
    assert.deepEqual(current(), []);

    T.store.lang = 'en';
    T.store.country = null;
    T.ui.renderNav();
    assert.equal(doc.querySelector('#tabs [data-tab="map"] span').textContent, 'Map');
    assert.equal(doc.querySelector('#side-foot a.ccbtn'), null, 'no country button without a country');
    assert.ok(doc.querySelector('#side-foot a.site'));
    for (const sel of ['aside.side', '#tabs']) assert.equal(doc.querySelector(sel).getAttribute('aria-label'), 'Main menu', sel);
  });
});

test('toast: shows at once, hides 2.4 s after the latest one', async () => {
  await withEnv((env, T) => {
    const el = env.document.getElementById('toast');
    T.ui.toast('One');
    assert.equal(el.textContent, 'One');
    assert.ok(el.classList.contains('show'));
    env.clock.tick(2000);
    T.ui.toast('Two');
    assert.equal(el.textContent, 'Two');
    env.clock.tick(2399);
    assert.ok(el.classList.contains('show'), 'the second toast restarted the time');
    env.clock.tick(1);
    assert.ok(!el.classList.contains('show'));
    assert.equal(el.textContent, 'Two');
  });
});

test('sheets: one at a time, backdrop and buttons close, focus goes back', async () => {
  await withEnv((env, T) => {
    const doc = env.document;
    const opener = doc.createElement('button');
    doc.body.appendChild(opener);
    opener.focus();
    let mounted = null;
    const sheet = T.ui.sheet(T.html`<p>Hi</p><button id="b1">A</button>`, (el) => { mounted = el; });
    assert.equal(mounted, sheet);
    assert.equal(sheet.id, 'sheet');
    assert.equal(sheet.getAttribute('role'), 'dialog');
    assert.equal(sheet.getAttribute('aria-modal'), 'true');
    assert.ok(sheet.querySelector('div.box > #b1'));
    assert.equal(doc.activeElement.id, 'b1', 'first button focused');
    sheet.querySelector('p').click();
    assert.ok(doc.getElementById('sheet'), 'a click in the box keeps it');
    sheet.click();
    assert.equal(doc.getElementById('sheet'), null, 'a click on the backdrop closes it');
    assert.equal(doc.activeElement, opener);

    T.ui.sheet(T.html`<button>1</button>`);
    T.ui.sheet(T.html`<button>2</button>`);
    assert.equal(doc.querySelectorAll('#sheet').length, 1);
    assert.equal(doc.querySelector('#sheet button').textContent, '2');
    T.ui.closeSheet();
    assert.equal(doc.activeElement, opener);
    T.ui.closeSheet();

    const calls = [];
    T.ui.confirm('Clear all?', 'Clear', () => calls.push(doc.getElementById('sheet')));
    const box = doc.querySelector('#sheet .box');
    assert.equal(text(box.querySelector('h3')), 'Clear all?');
    const [close, ok] = box.querySelectorAll('div.row2 button');
    assert.equal(close.className, 'btn ghost');
    assert.ok(close.hasAttribute('data-x'));
    assert.equal(close.textContent, 'Close');
    assert.equal(ok.className, 'btn');
    assert.ok(ok.hasAttribute('data-ok'));
    assert.equal(ok.textContent, 'Clear');
    close.click();
    assert.deepEqual(calls, []);
    assert.equal(doc.getElementById('sheet'), null);
    T.ui.confirm('Clear all?', 'Clear', () => calls.push(doc.getElementById('sheet')));
    doc.querySelector('#sheet [data-ok]').click();
    assert.deepEqual(calls, [null], 'closed first, then called');
  });
});

test('sleep sheet: minutes left, pressed option, choices set the timer and toast', async () => {
  await withEnv(async (env, T) => {
    const doc = env.document;
    const toast = () => doc.getElementById('toast').textContent;
    const options = () => [...doc.querySelectorAll('#sheet .opts button')].map((b) =>
      [b.getAttribute('data-m'), b.textContent, b.getAttribute('aria-pressed')]);

    T.ui.sleepSheet();
    assert.equal(text(doc.querySelector('#sheet h3')), 'Sleep timer');
    assert.equal(doc.querySelector('#sheet p'), null, 'no line without a timer');
    assert.deepEqual(options(), [['0', 'Off', 'true'], ['15', '15 min', 'false'], ['30', '30 min', 'false'],
      ['45', '45 min', 'false'], ['60', '60 min', 'false'], ['90', '90 min', 'false']]);
    doc.querySelector('#sheet [data-m="30"]').click();
    assert.equal(doc.getElementById('sheet'), null);
    assert.equal(toast(), 'Sleep timer: 30 minutes');
    assert.equal(T.player.sleepEnd, env.window.Date.now() + 30 * 60000);

    T.player.setSleep(15);
    env.clock.tick(48000); // 14.2 minutes left
    T.ui.sleepSheet();
    assert.equal(text(doc.querySelector('#sheet p')), 'Stops in 15 min');
    assert.ok(options().every((o) => o[2] === 'false'), 'Off is not pressed while a timer runs');
    env.clock.tick(14 * 60000 - 20000); // 20 s left
    T.ui.sleepSheet();
    assert.equal(text(doc.querySelector('#sheet p')), 'Stops in 1 min');
    doc.querySelector('#sheet [data-m="0"]').click();
    assert.equal(T.player.sleepEnd, 0);
    assert.equal(toast(), 'Sleep timer off');

    T.player.setSleep('eoe');
    T.ui.sleepSheet();
    assert.equal(text(doc.querySelector('#sheet p')), 'End of episode');
    assert.equal(doc.querySelector('#sheet [data-m="eoe"]'), null, 'end of episode is offered in episode mode only');
    T.ui.closeSheet();
  });
});

test('rate label and speed sheet', async () => {
  await withEnv({ local: { 'kavo.podRate': '1.25' } }, (env, T) => {
    const rows = [[1, '1×', '1×'], [0.8, '0,8×', '0.8×'], [1.25, '1,25×', '1.25×'], [2, '2×', '2×'], [1.75, '1,75×', '1.75×']];
    for (const [r, nl, en] of rows) {
      T.store.lang = 'nl';
      assert.equal(T.ui.rateLabel(r), nl, 'nl ' + r);
      T.store.lang = 'en';
      assert.equal(T.ui.rateLabel(r), en, 'en ' + r);
    }
    const doc = env.document;
    T.ui.speedSheet();
    assert.equal(text(doc.querySelector('#sheet h3')), 'Speed');
    assert.deepEqual([...doc.querySelectorAll('#sheet .opts button')].map((b) => [b.getAttribute('data-r'), b.textContent, b.getAttribute('aria-pressed')]),
      [['0.8', '0.8×', 'false'], ['1', '1×', 'false'], ['1.25', '1.25×', 'true'], ['1.5', '1.5×', 'false'], ['1.75', '1.75×', 'false'], ['2', '2×', 'false']]);
    doc.getElementById('toast').textContent = '';
    doc.querySelector('#sheet [data-r="1.5"]').click();
    assert.equal(T.player.rate, 1.5);
    assert.equal(doc.getElementById('sheet'), null);
    assert.equal(doc.getElementById('toast').textContent, '', 'no toast');
    for (const r of T.store.rates) {
      T.store.podRate = r;
      assert.equal(T.store.podRate, r, 'the store keeps every speed the sheet offers: ' + r);
    }
  });
});

test('swipes: travel past the least along one axis, from a start the owner allows', async () => {
  await withEnv((env, T) => {
    const doc = env.document;
    const touch = (el, type, x, y) => {
      const e = new env.window.Event(type, { bubbles: true });
      const list = [{ clientX: x, clientY: y }];
      Object.defineProperty(e, type === 'touchstart' ? 'touches' : 'changedTouches', { value: list });
      if (type === 'touchstart') Object.defineProperty(e, 'changedTouches', { value: list });
      else Object.defineProperty(e, 'touches', { value: [] });
      el.dispatchEvent(e);
    };
    const rows = [
      ['left past 40', 'x', [100, 0, 59, 300], true, [-41]],
      ['right by exactly 40', 'x', [100, 0, 140, 0], true, []],
      ['right past 40, whatever the other axis', 'x', [100, 0, 150, -500], true, [50]],
      ['down past 40', 'y', [0, 10, 0, 60], true, [50]],
      ['down past 40, refused at the start', 'y', [0, 10, 0, 60], false, []]
    ];
    for (const [name, axis, [x0, y0, x1, y1], may, want] of rows) {
      const el = doc.createElement('div');
      doc.body.appendChild(el);
      const got = [];
      T.ui.swipe(el, axis, 40, (travel) => got.push(travel), () => may);
      touch(el, 'touchstart', x0, y0);
      touch(el, 'touchend', x1, y1);
      touch(el, 'touchend', x1, y1);
      assert.deepEqual(got, want, name + ' (a second lift without a touch does nothing)');
      el.remove();
    }
  });
});

test('greeting by the local hour, at the boundaries', async () => {
  await withEnv((env, T) => {
    const at = (h, m) => new Date(2026, 0, 15, h, m).getTime();
    const rows = [[0, 0, 'Good night'], [4, 59, 'Good night'], [5, 0, 'Good morning'], [11, 59, 'Good morning'],
      [12, 0, 'Good afternoon'], [17, 59, 'Good afternoon'], [18, 0, 'Good evening'], [23, 59, 'Good evening']];
    for (const [h, m, want] of rows) {
      env.clock.setSystemTime(at(h, m));
      assert.equal(T.ui.greeting(), want, h + ':' + m);
    }
    T.store.lang = 'nl';
    env.clock.setSystemTime(at(4, 59));
    assert.equal(T.ui.greeting(), 'Goedenacht');
    env.clock.setSystemTime(at(5, 0));
    assert.equal(T.ui.greeting(), 'Goedemorgen');
  });
});

test('share: Web Share first, then the clipboard, then the copy command; addresses from the share base', async () => {
  await withEnv(async (env, T) => {
    const win = env.window;
    const doc = env.document;
    const base = win.KAVO.shareBase;
    const nav = win.navigator;
    const set = (name, value) => Object.defineProperty(nav, name, { value, configurable: true, writable: true });
    const copies = [];
    doc.execCommand = (cmd) => {
      const ta = doc.querySelector('textarea');
      copies.push([cmd, ta && ta.value, ta && ta.style.position, ta && ta.selectionEnd - ta.selectionStart === ta.value.length]);
      return true;
    };
    const toast = doc.getElementById('toast');

    const items = [
      ['station', station('a b/c'), { title: 'Station a b/c', text: 'Listen to Station a b/c on Kavo', url: base + '#/station/a%20b%2Fc' }],
      ['podcast', { kind: 'podcast', id: '42', name: 'Show', href: '#/podcast/42' }, { title: 'Show', text: 'Show', url: base + '#/podcast/42' }],
      ['episode', episode('e 1', { pid: 'p/1', title: 'Ep' }), { title: 'Ep', text: 'Ep · The Show', url: base + '#/episode/p%2F1/e%201' }],
      ['episode without podcast name', episode('e2', { title: 'Ep', pname: '' }), { title: 'Ep', text: 'Ep', url: base + '#/episode/p1/e2' }]
    ];

    const shared = [];
    set('share', (data) => { shared.push(data); return win.Promise.reject(new win.DOMException('cancelled', 'AbortError')); });
    for (const [name, item, want] of items) {
      toast.textContent = '';
      await T.ui.share(item);
      assert.deepEqual({ ...shared.pop() }, want, name);
      assert.equal(toast.textContent, '', name + ': a cancelled share shows nothing');
    }
    assert.match(base, /\/web\/$/, 'the base keeps its path');

    set('share', undefined);
    const written = [];
    set('clipboard', { writeText: (t) => { written.push(t); return win.Promise.resolve(); } });
    await T.ui.share(items[0][1]);
    assert.deepEqual(written, [items[0][2].url]);
    assert.equal(toast.textContent, 'Link copied');
    assert.deepEqual(copies, []);

    toast.textContent = '';
    set('clipboard', { writeText: () => win.Promise.reject(new Error('denied')) });
    await T.ui.share(items[2][1]);
    assert.deepEqual(copies, [['copy', items[2][2].url, 'fixed', true]], 'falls back to the copy command');
    assert.equal(toast.textContent, 'Link copied');
    assert.equal(doc.querySelector('textarea'), null, 'the text area is gone');

    copies.length = 0;
    toast.textContent = '';
    set('clipboard', undefined);
    doc.execCommand = () => { copies.push('tried'); throw new Error('no copy here'); };
    await T.ui.share(items[1][1]);
    assert.deepEqual(copies, ['tried']);
    assert.equal(toast.textContent, 'Link copied');
    assert.equal(doc.querySelector('textarea'), null);
  });
});

test('favourite toggle: store and toast', async () => {
  await withEnv((env, T) => {
    const doc = env.document;
    assert.equal(T.ui.toggleFav(station('a')), true);
    assert.deepEqual([...T.store.favorites().map((s) => s.id)], ['a']);
    assert.equal(doc.getElementById('toast').textContent, 'Saved to your favourites');
    assert.equal(T.ui.toggleFav(station('a')), false);
    assert.equal(T.store.favorites().length, 0);
    assert.equal(doc.getElementById('toast').textContent, 'Removed from your favourites');
  });
});

test('players with nothing current: the mini player hides and the full player stays shut', async () => {
  await withEnv((env, T) => {
    const doc = env.document;
    const mini = doc.getElementById('mini');
    mini.hidden = false;
    doc.body.classList.add('has-mini');
    T.ui.renderMini();
    assert.equal(mini.hidden, true);
    assert.ok(!doc.body.classList.contains('has-mini'));
    const before = env.window.location.href;
    T.ui.openFull();
    assert.equal(T.ui.isFullOpen(), false);
    assert.equal(env.window.location.href, before, 'no history entry');
    T.ui.renderFull();
    assert.equal(doc.getElementById('full').innerHTML, '<div id="full-live" class="sr" aria-live="polite"></div>', 'nothing drawn beside the live region');
  });
});

test('players: unknown duration, sleep minutes on the full player, and the history entry', async () => {
  await withEnv(async (env, T) => {
    const win = env.window;
    const doc = env.document;
    win.location.hash = '#/library';
    const entries = win.history.length;

    // The test document's media element never plays, so the episode stays loading with no duration.
    T.player.play(episode('nolen', { dur: 0 }));
    T.ui.renderMini();
    T.ui.openFull();
    assert.equal(T.ui.isFullOpen(), true);
    assert.equal(win.location.hash, '#/library?p=1');
    assert.equal(win.history.length, entries + 1);
    const times = () => ({
      max: [...doc.querySelectorAll('#mini [data-act="seek"], #full [data-act="seek"]')].map((r) => r.max),
      value: [...doc.querySelectorAll('#mini [data-act="seek"], #full [data-act="seek"]')].map((r) => r.value),
      tm: [...doc.querySelectorAll('[data-tm]')].map((s) => s.textContent),
      tl: [...doc.querySelectorAll('[data-tl]')].map((s) => s.textContent)
    });
    const want = { max: ['1', '1'], value: ['0', '0'], tm: ['0:00', '0:00'], tl: ['-0:00', '-0:00'] };
    assert.deepEqual(times(), want);
    T.ui.tick();
    assert.deepEqual(times(), want);

    T.ui.closeFull(true);
    assert.equal(T.ui.isFullOpen(), false);
    assert.equal(win.location.hash, '#/library?p=1', 'closing after Back leaves history alone');
    T.ui.openFull();
    assert.equal(win.history.length, entries + 1, 'the hash already holds p=1: no second entry');

    T.player.setSleep(1);
    env.clock.tick(40000);
    T.ui.renderFull();
    const sleep = doc.querySelector('#full .more [data-act="sleep"]');
    assert.ok(sleep.classList.contains('on'));
    assert.equal(text(sleep.querySelector('small')), '1 min', '20 s left reads 1 min');
    T.player.setSleep('eoe');
    T.ui.renderFull();
    assert.equal(text(doc.querySelector('#full .more [data-act="sleep"] small')), 'End of episode');
    T.ui.renderMini();
    assert.equal(doc.querySelector('#mini [data-act="sleep"]').getAttribute('aria-pressed'), 'true');

    // A station in the same document: its layout replaces the episode one.
    T.player.play(station('after'));
    T.ui.renderFull();
    const full = doc.getElementById('full');
    assert.ok(!full.classList.contains('epf'));
    assert.equal(text(full.querySelector('.fmeta h2')), 'Station after');
    assert.deepEqual([...full.querySelectorAll('.more > *')].map((b) => b.getAttribute('data-act')), ['share', 'sleep', 'closefull-nav']);
    assert.equal(full.style.getPropertyValue('--a'), T.pal('Station after')[0]);
    T.ui.closeFull(true);
    T.player.pause();
  });
});
