'use strict';
// Settings as a user meets it: every row in order in both languages, the language switch,
// clearing with confirmation, the about row with and without a build number, the header
// by window width, and the statistics switch with and without a statistics endpoint.

const test = require('node:test');
const assert = require('node:assert/strict');
const { NL, entry, stored, open, until, texts } = require('./views-kit');

const { ENDPOINT, KEY, giveStatsEndpoint } = require('../common/stats-endpoint');

const list = (...entries) => JSON.stringify(entries.map(stored));
const drawn = (page) => until(page, () => document.querySelector('#view .settings') && true);
const labels = (page) => texts(page, '#view .settings .lbl');
const rows = (page) => page.$$eval('#view .settings .group > *', (els) => els.map((r) => r.querySelector('.lb').firstChild.textContent));
const pressed = (page) => page.$$eval('#view [data-lang][aria-pressed="true"]', (bs) => bs.map((b) => b.dataset.lang));
const counts = (page) => texts(page, '#view .settings .cnt');

// Runs before the page: every address the page fetches, noted at the call.
function fetchProbe() {
  window.__fetched = [];
  const real = window.fetch;
  window.fetch = function (input, init) {
    window.__fetched.push(String(input && input.url ? input.url : input));
    return real.call(this, input, init);
  };
}

const pings = (world) => world.requested(/\.supabase\.co\//).filter((r) => r.method === 'POST');

// Runs before the page's scripts: the platform the browser reports.
function onPlatform(name) {
  Object.defineProperty(Navigator.prototype, 'platform', { get: () => name, configurable: true });
  Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => undefined, configurable: true });
}
const onWindows = { fn: onPlatform, arg: 'Win32' };

test('every row in order, in English and after choosing Nederlands in Dutch', async () => {
  const local = { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.recents': list(entry('a'), entry('b')), 'kavo.favorites': list(entry('c')) };
  const env = await open({ hash: '#/settings', local, initScript: [{ fn: giveStatsEndpoint, arg: { url: ENDPOINT, key: KEY } }, onWindows] });
  const { page } = env;
  try {
    await drawn(page);
    assert.equal(await page.textContent('#view header.top h1'), 'Settings');
    assert.deepEqual(await labels(page), ['Data', 'Privacy', 'About', 'Discover']);
    assert.deepEqual(await rows(page), ['Country', 'Region', 'Language', 'Start-up tune', 'Continue with Up Next', 'Play the last station when Kavo starts', 'Clear recent', 'Clear favourites', 'Export', 'Import', 'Import a playlist', 'Anonymous usage statistics',
      'Kavo', 'Website', 'Privacy', 'Terms', 'Station data: Radio Browser (community)']);
    assert.equal(await page.textContent('#view a[href="#/country"] .val'), '🇳🇱 Netherlands');
    assert.deepEqual(await texts(page, '#view [data-lang]'), ['System', 'Nederlands', 'English']);
    assert.equal(await page.getAttribute('#view .seg[role="group"]', 'aria-label'), 'Language');
    assert.deepEqual(await pressed(page), ['en']);
    assert.deepEqual(await counts(page), ['2', '1']);
    assert.equal(await page.$$eval('#view .settings .lb.danger', (ls) => ls.length), 2, 'both clear rows in the warning style');
    assert.equal(await page.getAttribute('#st', 'role'), 'switch');
    assert.equal(await page.getAttribute('#st', 'aria-checked'), 'true', 'statistics are on unless switched off');
    assert.match(await page.textContent('#st small'), /^No personal data\. Only the device type \(Windows PC\)/);

    const K = await page.evaluate(() => ({ domain: KAVO.domain, site: KAVO.services.directorySite, maker: KAVO.maker }));
    const links = await page.$$eval('#view .settings a', (as) => as.map((a) => [a.getAttribute('href'), a.getAttribute('target'), a.getAttribute('rel')]));
    assert.deepEqual(links, [
      ['#/country', null, null],
      ['#/browse/local', null, null],
      [K.domain + '/', null, null],
      [K.domain + '/privacy/', null, null],
      [K.domain + '/voorwaarden/', null, null],
      [K.site, '_blank', 'noopener noreferrer'],
      [K.maker.url, '_blank', 'noopener noreferrer']
    ]);
    assert.equal(await page.getAttribute('#view .moreapps', 'aria-label'), 'More apps from the developer. Also for iPhone, iPad and Android');
    assert.deepEqual(await texts(page, '#view .moreapps .go > *'), ['View', K.maker.label]);

    await page.click('#view [data-lang="nl"]');
    await until(page, () => document.querySelector('#view header.top h1').textContent === 'Instellingen');
    assert.equal(await page.evaluate(() => localStorage.getItem('kavo.lang')), 'nl');
    assert.equal(await page.getAttribute('html', 'lang'), 'nl');
    assert.deepEqual(await pressed(page), ['nl']);
    assert.deepEqual(await labels(page), ['Gegevens', 'Privacy', 'Over', 'Ontdekken']);
    assert.deepEqual(await rows(page), ['Land', 'Regio', 'Taal', 'Openingsmelodie', 'Doorgaan met de wachtrij', 'Laatste zender afspelen bij het starten', 'Recent wissen', 'Favorieten wissen', 'Exporteren', 'Importeren', 'Afspeellijst importeren', 'Anonieme gebruiksstatistieken',
      'Kavo', 'Website', 'Privacy', 'Voorwaarden', 'Zendergegevens: Radio Browser (community)']);
    assert.deepEqual(await texts(page, '#view [data-lang]'), ['Systeem', 'Nederlands', 'English']);
    assert.equal(await page.textContent('#view a[href="#/country"] .val'), '🇳🇱 Nederland');
    assert.match(await page.textContent('#st small'), /^Geen persoonsgegevens\. Alleen het type apparaat \(Windows-pc\)/);
    assert.equal(await page.textContent('#view .settings .lbl + .group > div .val'), 'Versie 1.0.0');
    assert.deepEqual(await texts(page, '#view .moreapps .tx > *'), ['Meer apps van de ontwikkelaar', 'Ook voor iPhone, iPad en Android']);
    assert.deepEqual(await texts(page, '#side-nav a span'), ['Ontdek', 'Bladeren', 'Kaart', 'Zoeken', 'Bibliotheek', 'Instellingen']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

// Runs before the page's scripts: counts the audio contexts the page makes (the tune's).
function audioProbe() {
  window.__contexts = 0;
  const Real = window.AudioContext;
  window.AudioContext = function (...args) { window.__contexts++; return new Real(...args); };
}

test('a switch turns the start-up tune off and on; the splash plays it only when on', async (t) => {
  await t.test('the switch', async () => {
    const env = await open({ hash: '#/settings', local: { 'kavo.country': NL, 'kavo.lang': 'nl' } });
    const { page } = env;
    try {
      await drawn(page);
      assert.deepEqual([await page.getAttribute('#tune', 'role'), await page.getAttribute('#tune', 'aria-checked')], ['switch', 'true']);
      assert.equal(await page.textContent('#tune small'), 'Speelt bij het starten van Kavo');
      await page.focus('#tune');
      await page.keyboard.press('Space');
      await until(page, () => document.querySelector('#tune').getAttribute('aria-checked') === 'false');
      assert.equal(await page.evaluate(() => localStorage.getItem('kavo.intro')), 'false');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'tune', 'the focus stays on the switch');
      await page.keyboard.press('Space');
      await until(page, () => document.querySelector('#tune').getAttribute('aria-checked') === 'true');
      assert.equal(await page.evaluate(() => localStorage.getItem('kavo.intro')), 'true');
      assert.deepEqual(env.errors, []);
    } finally {
      await env.close();
    }
  });
  for (const [name, stored, contexts] of [['on unless switched off', undefined, 1], ['switched off', 'false', 0]]) {
    await t.test('splash, ' + name, async () => {
      const local = { 'kavo.country': NL, 'kavo.lang': 'en', ...(stored ? { 'kavo.intro': stored } : {}) };
      const env = await open({ local, splash: true, initScript: audioProbe });
      const { page } = env;
      try {
        assert.equal(await page.evaluate(() => document.querySelector('#splash').hidden), false, 'the splash runs');
        assert.equal(await page.evaluate(() => window.__contexts), contexts);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('"Systeem" / "System" removes the stored choice and follows the browser language', async (t) => {
  const cases = [
    ['Dutch browser', 'nl-NL', 'en', 'Instellingen', 'Systeem'],
    ['English browser', 'en-GB', 'nl', 'Settings', 'System']
  ];
  for (const [name, locale, storedLang, title, systemLabel] of cases) {
    await t.test(name, async () => {
      const env = await open({ hash: '#/settings', locale, local: { 'kavo.country': NL, 'kavo.lang': storedLang } });
      const { page } = env;
      try {
        await drawn(page);
        await page.click('#view [data-lang="system"]');
        await until(page, (want) => document.querySelector('#view header.top h1').textContent === want, title);
        assert.equal(await page.evaluate(() => localStorage.getItem('kavo.lang')), null);
        assert.deepEqual(await pressed(page), ['system']);
        assert.equal(await page.textContent('#view [data-lang="system"]'), systemLabel);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('the clear rows ask first, show their counts and drop them to 0', async () => {
  const local = { 'kavo.country': NL, 'kavo.lang': 'en', 'kavo.recents': list(entry('a'), entry('b')), 'kavo.favorites': list(entry('c'), entry('d'), entry('e')) };
  const env = await open({ hash: '#/settings', local });
  const { page } = env;
  const lengths = () => page.evaluate(() => ['kavo.recents', 'kavo.favorites'].map((k) => JSON.parse(localStorage.getItem(k)).length));
  try {
    await drawn(page);
    assert.deepEqual(await counts(page), ['2', '3']);
    const cases = [
      ['#cr', 'Clear all recent stations?', ['0', '3'], [0, 3]],
      ['#cf', 'Clear all favourites?', ['0', '0'], [0, 0]]
    ];
    for (const [row, question, after, left] of cases) {
      const before = await counts(page);
      const kept = await lengths();
      await page.click(row);
      assert.equal(await page.textContent('#sheet h3'), question);
      assert.deepEqual(await texts(page, '#sheet button'), ['Close', 'Clear']);
      await page.click('#sheet [data-x]');
      assert.equal(await page.$('#sheet'), null);
      assert.deepEqual(await counts(page), before, 'closing the sheet keeps both lists');
      assert.deepEqual(await lengths(), kept);

      await page.click(row);
      await page.click('#sheet [data-ok]');
      assert.deepEqual(await counts(page), after, row);
      assert.deepEqual(await lengths(), left, row);
    }
    assert.deepEqual(await page.evaluate(() => window.__toasts), ['Cleared', 'Cleared']);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('the about row shows the build number only when the build set one', async () => {
  const env = await open({ hash: '#/settings', local: { 'kavo.country': NL, 'kavo.lang': 'nl' } });
  const { page } = env;
  const version = () => page.textContent('#view .settings .lbl + .group > div .val');
  try {
    await drawn(page);
    assert.equal(await version(), 'Versie 1.0.0');
    await page.route('**/assets/js/build-config.js', (route) => route.fulfill({ status: 200, contentType: 'application/javascript', body: 'KAVO.build = 52;\nKAVO.cartoKey = "";\n' }));
    await page.reload();
    await drawn(page);
    assert.equal(await version(), 'Versie 1.0.0 (52)');
    await page.evaluate(() => { localStorage.setItem('kavo.lang', 'en'); });
    await page.reload();
    await drawn(page);
    assert.equal(await version(), 'Version 1.0.0 (52)');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('the header has a back button only below 900 pixels', async (t) => {
  for (const [width, back] of [[899, 1], [900, 0]]) {
    await t.test(width + ' px', async () => {
      const env = await open({ hash: '#/settings', viewport: { width, height: 800 } });
      try {
        await drawn(env.page);
        assert.equal(await env.page.$$eval('#view header.top [data-act="back"]', (b) => b.length), back);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('without a statistics endpoint no switch is offered, a line says so, and nothing is ever sent', async (t) => {
  for (const [lang, line] of [['en', 'This build of Kavo sends no usage statistics.'], ['nl', 'Deze versie van Kavo verstuurt geen gebruiksstatistieken.']]) {
    await t.test(lang, async () => {
      const env = await open({ hash: '#/settings', local: { 'kavo.country': NL, 'kavo.lang': lang }, initScript: fetchProbe });
      const { page, world } = env;
      try {
        await drawn(page);
        assert.equal(await page.$('#st'), null);
        assert.equal(await page.textContent('#nost small'), line);
        assert.deepEqual(await page.evaluate(() => window.__fetched.filter((u) => /\/functions\/v1\/ping/.test(u))), []);
        assert.deepEqual(world.requested(/supabase/), []);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('the statistics text names the system the program runs on', async (t) => {
  const CASES = [
    ['Linux x86_64', 'en', 'the device type (Linux PC), the Linux and app version'],
    ['Linux x86_64', 'nl', 'het type apparaat (Linux-pc), de Linux- en app-versie'],
    ['Win32', 'en', 'the device type (Windows PC), the Windows and app version'],
    ['MacIntel', 'nl', 'het type apparaat (Mac), de macOS- en app-versie']
  ];
  for (const [platform, lang, words] of CASES) {
    await t.test(platform + ' ' + lang, async () => {
      const env = await open({ hash: '#/settings', local: { 'kavo.country': NL, 'kavo.lang': lang },
        initScript: [{ fn: giveStatsEndpoint, arg: { url: ENDPOINT, key: KEY } }, { fn: onPlatform, arg: platform }] });
      try {
        await drawn(env.page);
        assert.ok((await env.page.textContent('#st small')).includes(words), words);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('with an endpoint, switching statistics on sends a due ping at once; switching off sends nothing', async () => {
  const local = { 'kavo.country': NL, 'kavo.lang': 'nl', 'kavo.shareStats': 'false' };
  const env = await open({ hash: '#/settings', local,
    initScript: [fetchProbe, { fn: giveStatsEndpoint, arg: { url: ENDPOINT + '/', key: KEY } }, { fn: onPlatform, arg: 'Linux x86_64' }] });
  const { page, world } = env;
  world.route('*.supabase.co', (req) => (req.method === 'POST' ? { status: 200, headers: { 'access-control-allow-origin': '*' }, body: '{}' } : null));
  const pinged = () => page.evaluate(() => window.__fetched.filter((u) => /\/functions\/v1\/ping/.test(u)).length);
  try {
    await drawn(page);
    assert.equal(await pinged(), 0, 'switched off: no ping at start');

    await page.click('#st');
    assert.equal(await page.getAttribute('#st', 'aria-checked'), 'true');
    assert.equal(await pinged(), 1);
    await until(page, () => localStorage.getItem('kavo.statsLastPing') !== null);
    const [ping] = pings(world);
    assert.equal(ping.url, ENDPOINT + '/functions/v1/ping');
    assert.equal(ping.headers.apikey, KEY);
    assert.equal(ping.headers['content-type'], 'application/json');
    assert.equal(ping.headers.cookie, undefined);
    const body = JSON.parse(ping.body);
    assert.deepEqual(Object.keys(body), ['id', 'platform', 'device', 'model', 'os', 'version', 'build', 'country', 'lang', 'carplay']);
    // On Linux the ping names the system the settings text names, and no Windows release.
    assert.deepEqual({ ...body, id: 'x' }, { id: 'x', platform: 'linux', device: 'PC', model: 'Linux', os: '', version: '1.0.0', build: 0, country: 'NL', lang: 'nl', carplay: false });
    assert.ok((await page.textContent('#st small')).includes('(Linux-pc), de Linux-'), 'the text says the same');
    assert.equal(body.id, await page.evaluate(() => localStorage.getItem('kavo.installId')));

    // Off sends nothing; on again within twelve hours of the counted ping sends nothing either.
    await page.click('#st');
    assert.equal(await page.getAttribute('#st', 'aria-checked'), 'false');
    await page.click('#st');
    assert.equal(await pinged(), 1);
    assert.equal(pings(world).length, 1);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

test('names from the store show as text', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  const env = await open({ hash: '#/settings', local: { 'kavo.country': JSON.stringify({ cc: 'QQ', name: evil }), 'kavo.lang': 'en' } });
  const { page } = env;
  try {
    await drawn(page);
    assert.ok((await page.textContent('#view a[href="#/country"] .val')).endsWith(evil));
    assert.equal(await page.$('#view img[src="x"]'), null);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});
