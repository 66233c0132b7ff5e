'use strict';
// Browse as a user meets it: the board and where each tile leads, the regions with their
// filter and the user's own region, music genres, news and talk, languages, one genre
// with its worldwide fill, and the top 100.

const test = require('node:test');
const assert = require('node:assert/strict');
const { NL, entry, gate, open, until, texts, headings, routed, go } = require('./views-kit');

const DUTCH = { 'kavo.country': NL, 'kavo.lang': 'nl' };
const UTRECHT = JSON.stringify({ cc: 'NL', name: 'Utrecht' });

function stations(prefix, n, over) {
  return Array.from({ length: n }, (_, i) => entry(prefix + i, { name: prefix.toUpperCase() + ' ' + i, ...over }));
}

const STATES = [
  { name: 'Noord-Holland', stationcount: 40 },
  { name: 'Utrecht', stationcount: 12 },
  { name: 'Zuid-Holland', stationcount: 31 },
  { name: 'Fryslân', stationcount: 1 }
];

const h1 = (page) => page.textContent('#view header.top h1');
const settled = (page) => until(page, () => document.querySelector('#view header.top') && !document.querySelector('#view .sk'));

test('the board: every tile in order with its texts, colours and address; the tiles lead there', async () => {
  const env = await open({ local: DUTCH, hash: '#/browse', lists: { 'genre:sports': stations('s', 2), top100: stations('t', 3) } });
  const { page, world } = env;
  try {
    await until(page, () => document.querySelector('#view .board'));
    assert.equal(await h1(page), 'Bladeren');
    assert.ok(await page.$('#view header.top .ccbtn[href="#/country"]'));
    const tiles = await page.$$eval('#view .board .tile', (ts) => ts.map((t) => ({
      href: t.getAttribute('href'), title: t.querySelector('b').textContent, sub: t.querySelector('small').textContent,
      size: ['wide', 'full'].find((c) => t.classList.contains(c)) || '',
      pair: [t.style.getPropertyValue('--a'), t.style.getPropertyValue('--b')].join(' '),
      badge: !!t.querySelector('.tib .ic'), big: !!t.querySelector('.ic.big')
    })));
    const palette = await page.evaluate(() => T.PALETTE.map((p) => p.join(' ')));
    const want = [
      ['#/podcasts', 'Podcasts', 'Toplijsten, favorieten en verder luisteren', 'wide', 1],
      ['#/browse/local', 'Lokaal', 'Je provincie of staat', 'wide', 0],
      ['#/browse/music', 'Muziek', 'Van pop tot klassiek', '', 4],
      ['#/browse/news', 'Nieuws & Talk', 'Nieuws, praatprogramma\'s en debat', '', 5],
      ['#/genre/sports', 'Sport', 'Live verslag', '', 3],
      ['#/browse/language', 'Op taal', 'Radio in elke taal', '', 2],
      ['#/map', 'Wereldkaart', 'Draai de wereld rond', 'wide', 7],
      ['#/top100', 'Top 100 wereldwijd', 'Meest beluisterd', 'wide', 6]
    ].map(([href, title, sub, size, pair]) => ({ href, title, sub, size, pair: palette[pair], badge: true, big: true }));
    assert.deepEqual(tiles, want);
    assert.equal(await page.$$eval('#view .sec .chips.wrap .chip', (c) => c.length), 14);
    assert.deepEqual(await headings(page), ['Genres']);
    assert.deepEqual(world.requested(/\/json\//), [], 'the board asks nothing');

    // Following the tiles of the screens that list stations.
    const screens = [
      ['#/browse/music', 'Muziek'], ['#/browse/news', 'Nieuws & Talk'], ['#/genre/sports', 'Sport'],
      ['#/browse/language', 'Op taal'], ['#/top100', 'Top 100 wereldwijd'], ['#/browse/local', 'Lokaal']
    ];
    for (const [href, title] of screens) {
      await go(page, '#/browse');
      await until(page, () => document.querySelector('#view .board'));
      await page.click(`#view .board .tile[href="${href}"]`);
      await routed(page, href);
      assert.equal(await h1(page), title, href);
      assert.equal(await page.getAttribute('#tabs [aria-current="page"]', 'data-tab'), 'browse', href);
    }
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

// The empty width of each row of the board, in pixels.
function boardHoles() {
  const board = document.querySelector('#view .board');
  const gap = parseFloat(getComputedStyle(board).columnGap);
  const rows = {};
  board.querySelectorAll('.tile').forEach((t) => {
    const r = t.getBoundingClientRect();
    (rows[Math.round(r.top)] = rows[Math.round(r.top)] || []).push(r.width);
  });
  return Object.values(rows).map((ws) => Math.round(board.clientWidth - ws.reduce((a, b) => a + b, 0) - gap * (ws.length - 1)));
}

test('the board leaves no hole in any row, at any width', async (t) => {
  for (const viewport of [{ width: 900, height: 600 }, { width: 1280, height: 820 }, { width: 1920, height: 1080 }]) {
    await t.test(viewport.width + 'x' + viewport.height, async () => {
      const env = await open({ local: DUTCH, hash: '#/browse', viewport });
      try {
        await until(env.page, () => document.querySelector('#view .board'));
        const holes = await env.page.evaluate(boardHoles);
        assert.deepEqual(holes, holes.map(() => 0));
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('regions: the filter, "Jouw regio" on the user\'s region, counts, the empty filter and a failure', async () => {
  const lists = { states: 'fail' };
  const env = await open({ local: { ...DUTCH, 'kavo.region': UTRECHT }, hash: '#/browse/local', lists });
  const { page, world } = env;
  try {
    await until(page, () => document.querySelector('#view .msg[role="alert"]'));
    assert.equal(await h1(page), 'Lokaal', 'the header stays over the retry panel');
    lists.states = STATES;
    await page.click('#view .msg .btn');
    await until(page, () => document.querySelector('#view .group'));
    assert.equal(await page.textContent('#view .psub'), 'Regio\'s in Nederland \u{1F1F3}\u{1F1F1}');
    assert.equal(await page.getAttribute('#rq', 'placeholder'), 'Zoek een regio');
    assert.equal(await page.textContent('label[for="rq"]'), 'Zoek een regio');
    assert.ok(world.requested(/\/json\/states\/The%20Netherlands\//).length, 'asked by the directory name');
    const rows = () => page.$$eval('#view .group > a', (as) => as.map((a) => [
      a.getAttribute('href'), a.querySelector('.n').firstChild.textContent, (a.querySelector('.n small') || {}).textContent || '',
      a.querySelector('.c').textContent
    ]));
    assert.deepEqual(await rows(), [
      ['#/browse/local/Noord-Holland', 'Noord-Holland', '', '40 zenders'],
      ['#/browse/local/Utrecht', 'Utrecht', 'Jouw regio', '12 zenders'],
      ['#/browse/local/Zuid-Holland', 'Zuid-Holland', '', '31 zenders'],
      ['#/browse/local/Frysl%C3%A2n', 'Fryslân', '', '1 zender']
    ]);
    for (const [filter, want] of [['hol', ['Noord-Holland', 'Zuid-Holland']], ['  HOLLAND ', ['Noord-Holland', 'Zuid-Holland']], ['', ['Noord-Holland', 'Utrecht', 'Zuid-Holland', 'Fryslân']]]) {
      await page.fill('#rq', filter);
      assert.deepEqual((await rows()).map((r) => r[1]), want, JSON.stringify(filter));
    }
    await page.fill('#rq', 'limburg');
    assert.deepEqual(await texts(page, '#view .msg p'), ['Geen regio\'s gevonden voor dit land.']);
    assert.equal(await page.$('#view .group'), null);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a first region becomes the user\'s region and feeds Discover; another is chosen with the button', async () => {
  const lists = { states: STATES, region: stations('r', 3, { state: 'Utrecht' }), popular: stations('p', 2) };
  const env = await open({ lists });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .pickcard'));
    await page.click('#view .pickcard');
    await routed(page, '#/browse/local');
    await until(page, () => document.querySelector('#view .group'));
    assert.deepEqual(await texts(page, '#view .group small'), [], 'no region of the user yet');
    await page.click('#view .group a[href="#/browse/local/Utrecht"]');
    await until(page, () => document.querySelectorAll('#view .list .li').length === 3);
    assert.equal(await h1(page), 'Utrecht');
    assert.equal(await page.evaluate(() => localStorage.getItem('kavo.region')), UTRECHT);
    assert.equal(await page.textContent('#mk'), 'Your region');
    assert.ok(await page.$eval('#mk', (b) => b.disabled && b.classList.contains('ghost')));
    // It reads as a confirmation, not as a greyed-out button.
    assert.deepEqual(await page.$eval('#mk', (b) => [getComputedStyle(b).opacity, getComputedStyle(b).color, !!b.querySelector('svg')]),
      ['1', 'rgb(255, 176, 32)', true]);
    assert.deepEqual(await page.evaluate(() => window.__toasts), [], 'chosen without a toast');

    // Discover now shows the region's row, and the Local tile goes straight to the region.
    await go(page, '#/discover');
    await until(page, () => document.querySelector('#view [data-slot="local"] .sec'));
    assert.equal(await page.textContent('#view [data-slot="local"] h2'), 'Local Utrecht');
    assert.equal(await page.$('#view .pickcard'), null);
    await go(page, '#/browse');
    await until(page, () => document.querySelector('#view .board'));
    assert.equal(await page.getAttribute('#view .tile:nth-child(2)', 'href'), '#/browse/local/Utrecht');
    await go(page, '#/browse/local');
    await until(page, () => document.querySelector('#view .group'));
    assert.deepEqual(await texts(page, '#view .group small'), ['Your region']);

    // Another region stays a visit until the button makes it the user's.
    await go(page, '#/browse/local/Noord-Holland');
    await until(page, () => document.querySelector('#view .list .li'));
    assert.equal(await page.textContent('#mk'), 'Make this my region');
    assert.equal(await page.$eval('#mk', (b) => b.disabled), false);
    assert.equal(await page.evaluate(() => localStorage.getItem('kavo.region')), UTRECHT);
    await page.click('#mk');
    assert.equal(await page.textContent('#mk'), 'Your region');
    assert.ok(await page.$eval('#mk', (b) => b.disabled));
    assert.deepEqual(await page.evaluate(() => window.__toasts), ['Noord-Holland is now your region']);
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('kavo.region')).name), 'Noord-Holland');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('a region once chosen can be changed: Discover\'s local row, the region page and Settings lead to the regions', async (t) => {
  const lists = { states: STATES, region: stations('r', 3, { state: 'Utrecht' }), popular: stations('p', 2) };
  for (const [hash, link, label] of [
    ['#/discover', '#view [data-slot="local"] .sech a.all[href="#/browse/local"]', 'Change region'],
    ['#/browse/local/Utrecht', '#view .mkrow a[href="#/browse/local"]', 'Change region'],
    ['#/settings', '#view .settings a[href="#/browse/local"]', 'RegionUtrecht']
  ]) {
    await t.test(hash, async () => {
      const env = await open({ lists, hash, local: { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.region': UTRECHT } });
      const { page } = env;
      try {
        await until(page, (sel) => document.querySelector(sel), link);
        assert.equal((await page.textContent(link)).replace(/\s+/g, ''), label.replace(/\s+/g, ''));
        await page.click(link);
        await routed(page, '#/browse/local');
        await until(page, () => document.querySelector('#view .group'));
        assert.deepEqual(await texts(page, '#view .group small'), ['Your region']);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

// The directory's own Belgian entries: one region written in several languages and ways.
const BELGIAN_STATES = [
  { name: 'Brussels', stationcount: 33 }, { name: 'Vlaanderen', stationcount: 9 }, { name: 'Wallonia', stationcount: 7 },
  { name: 'West-Vlaanderen, Oostende', stationcount: 5 }, { name: 'Flanders', stationcount: 5 },
  { name: 'West-Vlaanderen', stationcount: 4 }, { name: 'wallonie', stationcount: 3 }
];
const BELGIAN_STATIONS = BELGIAN_STATES.map((r, i) => entry('be' + i, { name: 'BE ' + i, state: r.name, country: 'Belgium', countrycode: 'BE', clickcount: 100 - i }));

test('regions written in several ways show once, with their counts added and all their stations', async () => {
  for (const [lang, rows, open1, title, stationsOf] of [
    ['nl', [['Brussel', '33 zenders'], ['Vlaanderen', '14 zenders'], ['Wallonië', '10 zenders'], ['West-Vlaanderen', '9 zenders']],
      'Vlaanderen', 'Vlaanderen', ['BE 1', 'BE 4']],
    ['en', [['Brussels', '33 stations'], ['Flanders', '14 stations'], ['Wallonia', '10 stations'], ['West Flanders', '9 stations']],
      'West Flanders', 'West Flanders', ['BE 3', 'BE 5']]
  ]) {
    const local = { 'kavo.country': JSON.stringify({ cc: 'BE', name: 'Belgium' }), 'kavo.lang': lang };
    const env = await open({ local, hash: '#/browse/local', lists: { states: BELGIAN_STATES } });
    const { page, world } = env;
    try {
      // Each written name answers with its own stations, as the directory does.
      world.route((url) => url.pathname === '/json/stations/search' && url.searchParams.get('stateExact') === 'true', (req, url) => ({
        status: 200, headers: { 'content-type': 'application/json', 'access-control-allow-origin': '*' },
        body: JSON.stringify(BELGIAN_STATIONS.filter((e) => e.state === url.searchParams.get('state')))
      }));
      await until(page, () => document.querySelector('#view .group'));
      assert.deepEqual(await page.$$eval('#view .group > a', (as) => as.map((a) => [a.querySelector('.n').firstChild.textContent, a.querySelector('.c').textContent])),
        rows, lang);
      await page.click('#view .group a[href="#/browse/local/' + encodeURIComponent(open1) + '"]');
      await until(page, () => document.querySelector('#view .list .li'));
      assert.equal(await h1(page), title, lang);
      assert.deepEqual((await texts(page, '#view .list .li .tx b')).sort(), stationsOf, lang + ': the stations of every written name');
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  }
});

test('one region: the empty answer and the failure with its retry', async () => {
  const lists = { region: [] };
  const env = await open({ local: { ...DUTCH, 'kavo.region': UTRECHT }, hash: '#/browse/local/Utrecht', lists });
  const { page } = env;
  try {
    await settled(page);
    assert.deepEqual(await texts(page, '#view .msg p'), ['Hier staan nog geen zenders.']);
    assert.equal(await page.textContent('#mk'), 'Jouw regio');
    lists.region = 'fail';
    await go(page, '#/browse/local/Zuid-Holland');
    await until(page, () => document.querySelector('#view .msg[role="alert"]'));
    assert.equal(await page.textContent('#mk'), 'Maak dit mijn regio');
    lists.region = stations('z', 2);
    await page.click('#view .msg .btn');
    await until(page, () => document.querySelectorAll('#view .list .li').length === 2);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('music genres: twenty tiles, each to its genre, labelled in Dutch', async () => {
  const env = await open({ local: DUTCH, hash: '#/browse/music' });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .tiles'));
    assert.equal(await h1(page), 'Muziek');
    const tiles = await page.$$eval('#view .tiles .tile', (ts) => ts.map((t) => [t.getAttribute('href'), t.textContent]));
    assert.equal(tiles.length, 20);
    assert.deepEqual(tiles.slice(0, 5), [['#/genre/pop', 'Pop'], ['#/genre/rock', 'Rock'], ['#/genre/dance', 'Dance'], ['#/genre/jazz', 'Jazz'], ['#/genre/classical', 'Klassiek']]);
    assert.deepEqual(tiles.slice(11), [['#/genre/electronic', 'Elektronisch'], ['#/genre/house', 'House'], ['#/genre/soul', 'Soul'], ['#/genre/reggae', 'Reggae'],
      ['#/genre/latin', 'Latin'], ['#/genre/metal', 'Metal'], ['#/genre/blues', 'Blues'], ['#/genre/chillout', 'Chill-out'], ['#/genre/indie', 'Indie']]);
    assert.equal(await page.$$eval('#view .tiles .tile', (ts) => ts.filter((t) => t.querySelector('.ic.big') && !t.querySelector('small, .tib')).length), 20);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('news and talk: two slots, twelve rows each at most, and a failure of each on its own', async (t) => {
  const NEWS = stations('n', 14);
  const TALK = stations('k', 3);
  const cases = [
    ['both answer', { 'genre:news': NEWS, 'genre:talk': TALK }, ['Nieuws', 'Talk'], [12, 3]],
    ['no news stations', { 'genre:news': [], 'genre:talk': TALK }, ['Talk'], [3]],
    ['talk fails', { 'genre:news': NEWS, 'genre:talk': 'fail' }, ['Nieuws'], [12]]
  ];
  for (const [name, lists, want, rows] of cases) {
    await t.test(name, async () => {
      const env = await open({ local: DUTCH, hash: '#/browse/news', lists });
      const { page } = env;
      try {
        await settled(page);
        assert.equal(await h1(page), 'Nieuws & Talk');
        assert.deepEqual(await headings(page), want);
        assert.deepEqual(await page.$$eval('#view .sec', (ss) => ss.map((s) => s.querySelectorAll('.li').length)), rows);
        assert.deepEqual(await page.$$eval('#view .sech .all', (as) => as.map((a) => a.textContent + ' ' + a.getAttribute('href'))),
          want.map((h) => 'Alles #/genre/' + h.toLowerCase().replace('nieuws', 'news')));
        assert.equal(await page.$('#view .msg'), null);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
  await t.test('news fails: its retry asks both again', async () => {
    const lists = { 'genre:news': 'fail', 'genre:talk': TALK };
    const env = await open({ local: DUTCH, hash: '#/browse/news', lists });
    const { page } = env;
    try {
      await settled(page);
      assert.ok(await page.$('#view [data-slot="news"] .msg[role="alert"]'));
      assert.deepEqual(await headings(page), ['Talk']);
      lists['genre:news'] = NEWS;
      await page.$eval('#view [data-slot="talk"] .sec', (s) => { s.dataset.old = '1'; });
      await page.click('#view [data-slot="news"] .msg .btn');
      await until(page, () => document.querySelectorAll('#view .sec').length === 2 && !document.querySelector('#view .sk'));
      assert.deepEqual(await headings(page), ['Nieuws', 'Talk']);
      assert.equal(await page.$('#view [data-old]'), null, 'talk is drawn again');
      // A row plays within the twelve shown.
      await page.click('#view [data-slot="news"] .li[data-sid="n4"] .main');
      await until(page, () => T.player.current && T.player.current.id === 'n4');
      assert.deepEqual(await page.evaluate(() => T.player.queue.map((s) => s.id)), NEWS.slice(0, 12).map((e) => e.stationuuid));
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
});

test('languages: localised names from the recorded list, counts, and a failure', async () => {
  const env = await open({ local: DUTCH, hash: '#/browse/language' });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .group'));
    assert.equal(await h1(page), 'Op taal');
    const rows = await page.$$eval('#view .group > a', (as) => as.map((a) => [a.getAttribute('href'), a.querySelector('.n').textContent, a.querySelector('.c').textContent]));
    assert.equal(rows.length, 60);
    assert.deepEqual(rows.slice(0, 3), [['#/browse/language/english', 'Engels', '9.486 zenders'], ['#/browse/language/german', 'Duits', '3.456 zenders'],
      ['#/browse/language/spanish', 'Spaans', '3.257 zenders']]);
    assert.ok(rows.some((r) => r[0] === '#/browse/language/brazilian%20portuguese' && r[1] === 'Brazilian portuguese'), 'no code: the directory name');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
  const failing = await open({ hash: '#/browse/language', lists: { languages: 'fail' } });
  try {
    await until(failing.page, () => document.querySelector('#view .msg[role="alert"]'));
    assert.equal(await h1(failing.page), 'By language');
    assert.deepEqual(failing.errors, []);
  } finally {
    await failing.close();
  }
});

test('one language: the directory name first, the localised name once the languages are known', async () => {
  const held = gate();
  const languages = [{ name: 'german', iso_639: 'de', stationcount: 3456 }, { name: 'dutch', iso_639: 'nl', stationcount: 507 }];
  const lists = { languages: { gate: held, list: languages }, language: stations('g', 4) };
  const env = await open({ local: DUTCH, hash: '#/browse/language/german', lists });
  const { page, world } = env;
  try {
    await until(page, () => document.querySelectorAll('#view .grid .card').length === 4);
    assert.equal(await h1(page), 'German');
    assert.equal(world.requested(/language=german&languageExact=true/).length, 1);
    held.open();
    await until(page, () => document.querySelector('#view header.top h1').textContent === 'Duits');
    // Unknown to the list, and with the list failing: the capitalised name stays.
    lists.language = [];
    await go(page, '#/browse/language/klingon');
    await settled(page);
    assert.equal(await h1(page), 'Klingon');
    assert.deepEqual(await texts(page, '#view .msg p'), ['Hier staan nog geen zenders.']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
  const failing = await open({ hash: '#/browse/language/german', lists: { languages: 'fail', language: 'fail' } });
  try {
    await until(failing.page, () => document.querySelector('#view .msg[role="alert"]'));
    assert.equal(await h1(failing.page), 'German');
    assert.deepEqual(failing.errors, []);
  } finally {
    await failing.close();
  }
});

test('one genre: six stay in the country, five are filled from the world with the note', async (t) => {
  const six = stations('c', 6);
  const five = stations('c', 5);
  const world = [entry('c2', { name: 'C 2 abroad' }), ...stations('w', 3)];
  // The world lists c1 once more under another id: the same name and stream.
  const withTwin = [entry('x1', { name: 'C 1', countrycode: 'BE' })].concat(world);
  const cases = [
    ['six in the country', '#/genre/jazz', { 'genre:jazz': six, 'world:jazz': world }, 'Jazz', ['c0', 'c1', 'c2', 'c3', 'c4', 'c5'], false],
    ['five in the country', '#/genre/jazz', { 'genre:jazz': five, 'world:jazz': withTwin }, 'Jazz', ['c0', 'c1', 'c2', 'c3', 'c4', 'w0', 'w1', 'w2'], true],
    ['none anywhere', '#/genre/jazz', {}, 'Jazz', [], false],
    ['no tag is pop', '#/genre', { 'genre:pop': six }, 'Pop', ['c0', 'c1', 'c2', 'c3', 'c4', 'c5'], false],
    ['sports', '#/genre/sports', { 'world:sports': world }, 'Sport', ['c2', 'w0', 'w1', 'w2'], true]
  ];
  for (const [name, hash, lists, title, ids, note] of cases) {
    await t.test(name, async () => {
      const env = await open({ local: DUTCH, hash, lists });
      const { page } = env;
      try {
        await settled(page);
        assert.equal(await h1(page), title);
        assert.deepEqual(await page.$$eval('#view .grid .card', (cs) => cs.map((c) => c.dataset.sid)), ids);
        assert.deepEqual(await texts(page, '#view .note'), note ? ['Weinig zenders in Nederland, daarom wereldwijd.'] : []);
        if (note) assert.ok(await page.$('#view .note .ic'), 'the globe icon');
        assert.deepEqual(await texts(page, '#view .msg p'), ids.length ? [] : ['Hier staan nog geen zenders.']);
        assert.equal(env.world.requested(/tagExact=true/).filter((r) => !/countrycode=/.test(r.url)).length, ids.length === 6 ? 0 : 1,
          'the world is asked only below six');
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
  await t.test('a failure of either request, and the retry', async () => {
    const lists = { 'genre:jazz': 'fail', 'world:jazz': 'fail' };
    const env = await open({ hash: '#/genre/jazz', lists });
    const { page } = env;
    const retryInto = async (change) => {
      const before = await page.getAttribute('#view .msg .btn', 'id');
      Object.assign(lists, change);
      await page.click('#view .msg .btn');
      await until(page, (id) => !document.querySelector('#view .sk') && (document.querySelector('#view .msg .btn') || {}).id !== id, before);
    };
    try {
      await until(page, () => document.querySelector('#view .msg[role="alert"]'));
      assert.equal(await h1(page), 'Jazz');
      await retryInto({ 'genre:jazz': five });
      assert.ok(await page.$('#view .msg[role="alert"]'), 'the country answers, the world fails');
      await retryInto({ 'world:jazz': world });
      assert.equal(await page.$$eval('#view .grid .card', (cs) => cs.length), 8);
      assert.equal(await page.textContent('#view .note'), 'Few stations in Netherlands, so showing worldwide.');
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
});

test('top 100: ranks from one, the first three marked; a failure shows the retry panel', async () => {
  const lists = { top100: 'fail' };
  const env = await open({ local: DUTCH, hash: '#/top100', lists });
  const { page, world } = env;
  try {
    await until(page, () => document.querySelector('#view .msg[role="alert"]'));
    assert.equal(await h1(page), 'Top 100 wereldwijd');
    lists.top100 = stations('t', 5);
    await page.click('#view .msg .btn');
    await until(page, () => document.querySelectorAll('#view .list .li').length === 5);
    assert.deepEqual(await page.$$eval('#view .li .rk', (rs) => rs.map((r) => r.textContent + (r.classList.contains('t3') ? '*' : ''))),
      ['1*', '2*', '3*', '4', '5']);
    const asked = world.requested(/\/json\/stations\/search/).map((r) => new URL(r.url).searchParams);
    assert.ok(asked.every((q) => q.get('limit') === '100' && !q.has('countrycode') && q.get('order') === 'clickcount'), 'the world by clicks');
    assert.equal(await page.getAttribute('#tabs [aria-current="page"]', 'data-tab'), 'browse');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('hostile names from the directory and the address show as text', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  const lists = {
    states: [{ name: evil, stationcount: 3 }],
    region: [entry('e1', { name: evil, tags: evil })],
    languages: [{ name: evil, iso_639: '"><b>', stationcount: 2 }],
    language: [entry('e2', { name: evil })],
    [`genre:${evil}`]: stations('g', 6)
  };
  const env = await open({ hash: '#/browse/local', lists });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .group'));
    assert.equal(await page.textContent('#view .group .n'), evil);
    await page.click('#view .group a');
    await until(page, () => document.querySelector('#view .list .li'));
    assert.equal(await h1(page), evil);
    assert.equal(await page.textContent('#view .li b'), evil);
    await go(page, '#/browse/language');
    await until(page, () => document.querySelector('#view .group'));
    assert.equal(await page.textContent('#view .group .n'), evil.charAt(0).toUpperCase() + evil.slice(1));
    await page.click('#view .group a');
    await until(page, () => document.querySelector('#view .grid .card'));
    await go(page, '#/genre/' + encodeURIComponent(evil));
    await until(page, () => document.querySelectorAll('#view .grid .card').length === 6);
    assert.equal(await h1(page), evil.charAt(0).toUpperCase() + evil.slice(1));
    assert.equal(await page.$$eval('img[src="x"]', (x) => x.length), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
