'use strict';
// Station art: hash, palette, monogram, name key, homepage host, logo candidates, the icon
// tables (lookup order, loading, storage, failures, waiting) and the tile markup.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');
const { createWorld } = require('../world/world');
const { station } = require('../common/items');
const { viaApp } = require('../common/pictures');

const MODULES = ['brand', 'build-config', 'store', 'strings', 'ui'];
const NOW = Date.UTC(2026, 0, 15, 12);
const HOUR = 3600 * 1000;
const SITE = 'https://kavo.dovrale.nl/assets/data/icons/';
const GOOGLE = 'https://www.google.com/s2/favicons';
const DUCK = 'https://icons.duckduckgo.com/ip3/';

async function withArt(opts, fn) {
  const world = opts.world || createWorld();
  const env = await boot(Object.assign({ modules: MODULES, now: NOW, world }, opts));
  try {
    assert.deepEqual(env.errors, []);
    await fn(env.T, env, world);
    await env.clock.runAllAsync(); // let table loads started by drawing settle before the window goes
  } finally {
    env.close();
  }
}

function json(body, status = 200) {
  return { status, headers: { 'content-type': 'application/json', 'access-control-allow-origin': '*' }, body: typeof body === 'string' ? body : JSON.stringify(body) };
}

// Serves icon tables by file name; a file not listed answers 404.
function serveTables(world, files) {
  world.route(SITE, (req, url) => {
    const name = url.pathname.split('/').pop().replace(/\.json$/, '');
    return name in files ? (typeof files[name] === 'function' ? files[name]() : json(files[name])) : json('not found', 404);
  });
}

function tableRequests(world, file) {
  return world.requests.filter((r) => r.url === SITE + file + '.json').length;
}


test('hash, palette and monogram', async () => {
  await withArt({}, (T) => {
    const hashes = [['', 0], ['a', 97], ['hello', 99162322], ['npo radio 2', 1509363482], ['polygenelubricants', 2147483648]];
    for (const [text, h] of hashes) assert.equal(T.hash(text), h, text);
    assert.equal(T.PALETTE.length, 8);
    assert.deepEqual([...T.PALETTE[0]], ['#FF5A1F', '#FFB020']);
    assert.deepEqual([...T.PALETTE[7]], ['#14B8A6', '#3B82F6']);
    assert.equal(T.pal('NPO Radio 2'), T.PALETTE[2]);
    assert.equal(T.pal('QMUSIC'), T.PALETTE[4], 'the name is lower-cased');
    assert.equal(T.pal(undefined), T.PALETTE[0]);
    const monograms = [
      ['NPO Radio 2', 'NR'], ['Radio 538', 'RA'], ['qmusic', 'QM'], ['x', 'X'], ['Radio-Veronica', 'RV'], ['3FM', '3F'],
      ['!!! ...', '?'], ['', '?'], [undefined, '?'], ['  sky   radio  ', 'SR'], ['été', 'ÉT'],
      ['𝐀𝐁𝐂 radio', '𝐀R'], ['𝐀𝐁𝐂', '𝐀𝐁']
    ];
    for (const [name, mono] of monograms) assert.equal(T.monogram(name), mono, String(name));
  });
});

test('name key, loadable address and homepage host', async () => {
  await withArt({}, (T) => {
    const keys = [['Qmusic Non-Stop', 'qmusicnonstop'], ['Radio 538', '538'], ['NPO Radio 2', 'npo2'], ['Radio FM', 'radiofm'],
      ['Ràdio Café', 'cafe'], ['De Ochtend', 'ochtend'], ['The Live Radio', 'theliveradio'], ['', ''], ['Sky Radio 101 FM!', 'sky101']];
    for (const [name, key] of keys) assert.equal(T.iconKey(name), key, name);
    const urls = [[' https://a.nl/x.png ', 'img?u=https%3A%2F%2Fa.nl%2Fx.png'], ['HTTP://A.nl/x', 'img?u=HTTP%3A%2F%2FA.nl%2Fx'],
      ['https://a.nl/x?s=1&t=2#f', 'img?u=https%3A%2F%2Fa.nl%2Fx%3Fs%3D1%26t%3D2%23f'], ['ftp://a.nl/x', ''],
      ['//a.nl/x', ''], ['javascript:alert(1)', ''], [null, ''], ['data:image/png;base64,xx', '']];
    for (const [u, want] of urls) assert.equal(T.logoUrl(u), want, String(u));
    const hosts = [['https://Www.NPO.nl/radio2', 'www.npo.nl'], ['npo.nl', 'npo.nl'], [' radio.example.co.uk/x?y ', 'radio.example.co.uk'],
      ['localhost', ''], ['http://[::1]/', ''], ['http://ex_ample.com', ''], ['', ''], ['http://', ''], [undefined, ''], ['my-radio.fm:8000', 'my-radio.fm']];
    for (const [hp, host] of hosts) assert.equal(T.logoHost(hp), host, String(hp));
  });
});

test('candidates: sources in order, repeats and failed addresses left out', async () => {
  await withArt({}, (T, env) => {
    const s = station('c1', { homepage: 'www.radio.nl/live', favicon: 'https://www.radio.nl/apple-touch-icon.png' });
    assert.deepEqual([...T.logoCandidates(s)], [
      GOOGLE + '?domain=www.radio.nl&sz=256',
      'https://www.radio.nl/apple-touch-icon.png',
      DUCK + 'www.radio.nl.ico'
    ].map(viaApp));
    assert.deepEqual([...T.logoCandidates(station('c2', { homepage: 'http://[::1]', favicon: 'http://x.nl/f.ico' }))], [viaApp('http://x.nl/f.ico')]);
    assert.deepEqual([...T.logoCandidates(station('c3', { homepage: 'local', favicon: 'nope' }))], []);
    env.KAVO.services.faviconGoogle = 'https://g.example';
    assert.equal(T.logoCandidates(s)[0], viaApp('https://g.example/s2/favicons?domain=www.radio.nl&sz=256'), 'the service address is read at call time');
    env.KAVO.services.faviconGoogle = 'https://www.google.com';
    // A failed address is never tried again.
    env.document.querySelector('#view').innerHTML = T.art(s);
    const img = env.document.querySelector('img.logo');
    assert.equal(img.getAttribute('data-cur'), viaApp(GOOGLE + '?domain=www.radio.nl&sz=256'));
    img.dispatchEvent(new env.window.Event('error'));
    assert.equal(img.getAttribute('data-cur'), viaApp('https://www.radio.nl/apple-touch-icon.png'), 'moved on to the next address');
    assert.deepEqual([...T.logoCandidates(s)], ['https://www.radio.nl/apple-touch-icon.png', DUCK + 'www.radio.nl.ico'].map(viaApp));
    assert.equal(T.logoBest(s), viaApp('https://www.radio.nl/apple-touch-icon.png'));
    img.dispatchEvent(new env.window.Event('error'));
    img.dispatchEvent(new env.window.Event('error'));
    assert.equal(env.document.querySelector('.lt'), null, 'all failed: the monogram stays');
    assert.equal(T.logoBest(s), '');
  });
});

test('tile markup: exact structure, and hostile values stay text', async () => {
  await withArt({}, (T, env) => {
    const s = station('u-1', { name: 'NPO Radio 2', homepage: 'npo.nl', cc: 'XX' });
    assert.equal(String(T.art(s, 'sm')),
      '<span class="art sm" style="--a:#0EA5E9;--b:#22D3EE" aria-hidden="true" data-st="u-1" data-cls="sm"><span class="mono">NR</span>' +
      '<span class="lt"><img class="logo" src="' + viaApp(GOOGLE + '?domain=npo.nl&sz=256') + '" data-lk="u-1" data-cur="' + viaApp(GOOGLE + '?domain=npo.nl&sz=256') + '" ' +
      'data-alt="' + viaApp('https://npo.nl/apple-touch-icon.png') + ' ' + viaApp(DUCK + 'npo.nl.ico') + '" alt="" loading="lazy" decoding="async" referrerpolicy="no-referrer"></span>' +
      '<span class="eq" aria-hidden="true"></span></span>');
    assert.equal(String(T.art({ name: 'x' })), '<span class="art" style="--a:#FF5A1F;--b:#FFB020" aria-hidden="true"><span class="mono">X</span><span class="eq" aria-hidden="true"></span></span>');
    assert.equal(String(T.podArt({ pname: 'Show', art: 'https://c/x.jpg' }, 'lg')),
      '<span class="art pod lg" style="--a:' + T.pal('Show')[0] + ';--b:' + T.pal('Show')[1] + '" aria-hidden="true"><span class="mono">SH</span>' +
      '<span class="lt"><img class="logo" src="' + viaApp('https://c/x.jpg') + '" alt="" loading="lazy" decoding="async" referrerpolicy="no-referrer"></span>' +
      '<span class="eq" aria-hidden="true"></span></span>');
    assert.doesNotMatch(String(T.podArt({ title: 'Ep', art: 'javascript:x' })), /<img/);

    const evil = '"><script>window.pwned=1</script><img src=x onerror="window.pwned=2">';
    const bad = station('id"><b>', { name: '<img src=x onerror=window.pwned=3>', tags: [evil], homepage: 'x.nl', favicon: 'https://x.nl/' + evil });
    const view = env.document.querySelector('#view');
    view.innerHTML = T.art(bad, 'sm" onclick="x') + T.podArt({ name: evil, art: 'https://x.nl/"onerror="window.pwned=4' });
    assert.equal(view.querySelectorAll('script, b').length, 0);
    assert.equal(view.querySelectorAll('img').length, 2);
    const tile = view.querySelector('.art');
    assert.equal(tile.getAttribute('data-st'), 'id"><b>');
    assert.equal(tile.getAttribute('data-cls'), 'sm" onclick="x');
    assert.equal(tile.hasAttribute('onclick'), false);
    assert.equal(tile.querySelector('.mono').textContent, 'IS');
    // A favicon with spaces would split into several addresses in the list attribute: refused.
    const alt = tile.querySelector('img').getAttribute('data-alt').split(' ');
    assert.deepEqual(alt.filter((u) => !/^img\?u=https%3A%2F%2F[^\s%]*(%[0-9A-F]{2}[^\s%]*)*$/.test(u)), []);
    assert.ok(!alt.some((u) => u.includes('pwned')));
    assert.equal(view.querySelectorAll('[onerror]').length, 0);
    assert.equal(env.window.pwned, undefined);
  });
});

test('icon lookup: country by id, country by name, world by id, world by name; only https', async () => {
  const world = createWorld();
  serveTables(world, {
    NL: { u: { 'id-nl': 'https://i/nl-id.png', 'id-plain': 'http://i/plain.png', 'id-both': 'https://i/nl-both.png' }, n: { npo2: 'https://i/nl-name.png' } },
    _world: { u: { 'id-w': 'https://i/w-id.png', 'id-plain': 'HTTPS://i/w-plain.png' }, n: { npo2: 'https://i/w-name.png', worldonly: 'https://i/w-name2.png' } },
    BE: {}
  });
  await withArt({ world }, async (T) => {
    const rows = [
      ['country id', station('id-nl', { name: 'NPO Radio 2' }), 'https://i/nl-id.png'],
      ['country name', station('other', { name: 'NPO Radio 2' }), 'https://i/nl-name.png'],
      ['http in the country table is skipped', station('id-plain', { name: 'Nothing' }), 'HTTPS://i/w-plain.png'],
      ['world id', station('id-w', { name: 'Nothing' }), 'https://i/w-id.png'],
      ['world name', station('x', { name: 'Radio Worldonly' }), 'https://i/w-name2.png'],
      ['another country falls to the world table', station('x', { name: 'NPO Radio 2', cc: 'be' }), 'https://i/w-name.png'],
      ['no country code', station('id-nl', { name: 'NPO Radio 2', cc: '' }), 'https://i/w-name.png'],
      ['inherited names are no entries', station('constructor', { name: 'NPO Radio 2' }), 'https://i/nl-name.png'],
      ['nothing', station('x', { name: 'Nothing' }), '']
    ];
    for (const [, s] of rows) assert.equal(T.iconFor(s), '', 'tables not loaded yet');
    await T.iconsReady(rows.map((r) => r[1]));
    for (const [what, s, want] of rows) assert.equal(T.iconFor(s), want, what);
    assert.equal(T.logoCandidates(rows[0][1])[0], viaApp('https://i/nl-id.png'), 'the icon table is the first candidate');
  });
});

test('icon tables: storage lifetimes, 404, failures with and without an older copy, retry time', async () => {
  // [what, stored copy, answer, then: expectations]
  const table = { u: { a: 'https://i/a.png' } };
  const cases = [
    ['a table lives 6 hours', null, () => json(table), { icon: 'https://i/a.png', stored: { e: NOW + 6 * HOUR, v: table } }],
    ['a 404 is an empty table for a day', null, () => json('gone', 404), { icon: '', stored: { e: NOW + 24 * HOUR, v: {} } }],
    ['a non-object answer is an empty table', null, () => json('[1,2]'), { icon: '', stored: { e: NOW + 24 * HOUR, v: {} } }],
    ['a fresh stored copy needs no request', { e: NOW + HOUR, v: table }, null, { icon: 'https://i/a.png', requests: 0 }],
    ['an expired copy is refreshed', { e: NOW - 1, v: { u: { a: 'https://i/old.png' } } }, () => json(table), { icon: 'https://i/a.png', stored: { e: NOW + 6 * HOUR, v: table } }],
    ['an expired copy serves when the refresh fails', { e: NOW - 1, v: { u: { a: 'https://i/old.png' } } }, () => json('oops', 500), { icon: 'https://i/old.png', retry: false }],
    ['a body that is not JSON is a failure', { e: NOW - 1, v: { u: { a: 'https://i/old.png' } } }, () => json('{not json'), { icon: 'https://i/old.png', retry: false }],
    ['a damaged stored copy is ignored', 'garbage', () => json(table), { icon: 'https://i/a.png' }],
    ['a failure without a copy waits 10 minutes', null, () => json('oops', 503), { icon: '', retry: true }],
    ['a network failure without a copy waits 10 minutes', null, 'down', { icon: '', retry: true }]
  ];
  for (const [what, kept, answer, want] of cases) {
    const world = createWorld();
    if (answer === 'down') world.fault(SITE, { down: true });
    else if (answer) serveTables(world, { NL: answer, _world: () => json({}) });
    else serveTables(world, { _world: {} });
    const local = kept ? { 'kavo.icons2:NL': typeof kept === 'string' ? kept : JSON.stringify(kept) } : {};
    await withArt({ world, storage: { local } }, async (T, env) => {
      const s = station('a', { name: 'Unlisted' });
      await T.iconsReady([s]);
      assert.equal(T.iconFor(s), want.icon, what);
      if (want.stored) assert.deepEqual(JSON.parse(env.local.dump()['kavo.icons2:NL']), want.stored, what);
      if ('requests' in want) assert.equal(tableRequests(world, 'NL'), want.requests, what);
      if ('retry' in want) {
        await T.iconsReady([s]);
        await env.clock.tickAsync(10 * 60 * 1000 - 1);
        T.art(s);
        await env.clock.tickAsync(0);
        assert.equal(tableRequests(world, 'NL'), 1, what + ': no new request inside the retry time or while a table serves');
        await env.clock.tickAsync(2);
        T.art(s);
        await env.clock.tickAsync(0);
        assert.equal(tableRequests(world, 'NL'), want.retry ? 2 : 1, what + ': after the retry time');
      }
    });
  }
});

test('icon tables: blocked or full storage keeps them in memory only', async () => {
  for (const storage of ['blocked', 'full']) {
    const world = createWorld();
    serveTables(world, { NL: { u: { a: 'https://i/a.png' } }, _world: {} });
    await withArt({ world, storage }, async (T, env) => {
      const s = station('a');
      await T.iconsReady([s]);
      assert.equal(T.iconFor(s), 'https://i/a.png', storage);
      await T.iconsReady([s]);
      assert.equal(tableRequests(world, 'NL'), 1, storage);
      assert.deepEqual(env.warnings, []);
    });
  }
});

test('waiting for tables: shared loads, the 1.5 s cap, and wide lists at once', async () => {
  const world = createWorld();
  serveTables(world, { NL: { u: { a: 'https://i/a.png' } }, _world: {} });
  world.fault(SITE + 'NL.json', { slowHead: 5000 });
  await withArt({ world }, async (T, env) => {
    const list = [station('a'), station('b')];
    let done = null;
    const first = T.iconsReady(list).then((arr) => { done = arr; });
    T.iconsReady([station('c')]);
    T.art(station('d'));
    await env.clock.tickAsync(1499);
    assert.equal(done, null);
    await env.clock.tickAsync(1);
    await first;
    assert.equal(done, list, 'resolves with the same list after 1.5 s');
    assert.equal(T.iconFor(list[0]), '', 'the table is not in yet');
    await env.clock.tickAsync(3500);
    assert.equal(T.iconFor(list[0]), 'https://i/a.png');
    assert.equal(tableRequests(world, 'NL'), 1, 'everyone shared one load');
    assert.equal(await T.iconsReady(list), list);
  });
  const wide = createWorld();
  await withArt({ world: wide }, async (T) => {
    // Four countries and the world table make five files.
    const list = ['NL', 'BE', 'DE', 'FR'].map((cc) => station(cc, { cc }));
    assert.equal(await T.iconsReady(list), list);
    const empty = [];
    assert.equal(await T.iconsReady(empty), empty);
    assert.equal(wide.requests.length, 0, 'no table is asked for a list of more than four tables');
    await T.iconsReady(list.slice(1));
    assert.equal(wide.requests.length, 4, 'four tables are waited for');
  });
});

test('a table that arrives late upgrades exactly the tiles it changes', async () => {
  const world = createWorld();
  serveTables(world, {
    NL: { u: { nl1: 'https://i/nl1.png', nl3: 'https://i/nl3.png' } },
    _world: {},
    BE: { u: { be1: 'https://i/be1.png' } }
  });
  world.fault(SITE + 'NL.json', { slowHead: 3000 });
  await withArt({ world }, async (T, env) => {
    const view = env.document.querySelector('#view');
    const nl1 = station('nl1', { homepage: 'nl1.nl' });
    const nl2 = station('nl2', { homepage: 'nl2.nl' });
    const nl3 = station('nl3', { favicon: 'https://i/nl3.png' });
    const be1 = station('be1', { cc: 'BE', homepage: 'be1.be' });
    await env.clock.tickAsync(0);
    view.innerHTML = [nl1, nl2, nl3, be1].map((s, i) => T.art(s, i ? 'sm' : 'lg')).join('');
    await env.clock.tickAsync(10);
    const before = [...view.querySelectorAll('[data-st]')];
    assert.equal(before[3].querySelector('img').getAttribute('src'), viaApp('https://i/be1.png'), 'the Belgian table came in time');
    await env.clock.tickAsync(3000);
    const after = [...view.querySelectorAll('[data-st]')];
    assert.equal(after.length, 4);
    assert.notEqual(after[0], before[0], 'nl1 was redrawn');
    assert.equal(after[0].querySelector('img').getAttribute('src'), viaApp('https://i/nl1.png'));
    assert.equal(after[0].getAttribute('class'), 'art lg', 'with its own classes');
    assert.equal(after[1], before[1], 'nl2 has no icon');
    assert.equal(after[2], before[2], 'nl3 already shows that address');
    assert.equal(after[3], before[3], 'be1 is of another country');
  });
});

test('podcast covers: a failed or tiny cover leaves the monogram', async () => {
  await withArt({}, (T, env) => {
    const view = env.document.querySelector('#view');
    view.innerHTML = T.podArt({ name: 'A', art: 'https://c/a.jpg' }) + T.podArt({ name: 'B', art: 'https://c/b.jpg' }) + T.podArt({ name: 'C', art: 'https://c/c.jpg' });
    const [a, b, c] = view.querySelectorAll('img.logo');
    a.dispatchEvent(new env.window.Event('error'));
    Object.defineProperty(b, 'naturalWidth', { value: 4 });
    b.dispatchEvent(new env.window.Event('load'));
    Object.defineProperty(c, 'naturalWidth', { value: 600 });
    c.dispatchEvent(new env.window.Event('load'));
    const tiles = view.querySelectorAll('.art');
    assert.equal(tiles[0].querySelector('.lt'), null);
    assert.equal(tiles[1].querySelector('.lt'), null);
    assert.ok(tiles[2].classList.contains('has-logo'));
  });
});
