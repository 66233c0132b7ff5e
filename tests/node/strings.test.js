'use strict';
// The text catalogue, the lookup and every formatter, in both languages.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boot } = require('./harness');

const MODULES = ['brand', 'build-config', 'store', 'strings'];
const NOW = Date.UTC(2026, 0, 15, 12);

async function withTexts(lang, fn, extra) {
  const env = await boot(Object.assign({ modules: MODULES, now: NOW, storage: { local: { 'kavo.lang': lang } } }, extra));
  try {
    assert.deepEqual(env.errors, []);
    await fn(env.T, env);
  } finally {
    env.close();
  }
}

// [description, call, Dutch, English]
function inBothLanguages(rows) {
  return Promise.all(['nl', 'en'].map((lang, col) => withTexts(lang, (T) => {
    for (const row of rows) assert.deepEqual(row[1](T), row[2 + col], row[0] + ' (' + lang + ')');
  })));
}

test('catalogue: both tables hold the same keys in the same order, filled, with the same placeholders', async () => {
  await withTexts('nl', (T) => {
    const nl = Object.keys(T.S.nl);
    const en = Object.keys(T.S.en);
    assert.deepEqual(en, nl);
    const holes = (text) => (text.match(/\{[A-Za-z0-9_]+\}/g) || []).sort().join();
    for (const key of nl) {
      assert.ok(String(T.S.nl[key]).trim() && String(T.S.en[key]).trim(), key + ' has text in both languages');
      assert.equal(holes(T.S.en[key]), holes(T.S.nl[key]), key + ' placeholders');
      assert.match(key, /^[a-z][a-zA-Z0-9]*(\.[a-zA-Z0-9]+)*$/);
    }
    const podGenres = ['1489', '1303', '1545', '1488', '1324', '1321', '1512', '1487', '1533', '1318', '1305', '1310'];
    assert.deepEqual(nl.filter((k) => k.startsWith('pg.')), podGenres.map((id) => 'pg.' + id));
    assert.equal(nl.filter((k) => k.startsWith('g.')).length, 14);
  });
});

test('the texts speak of a desktop program: clicking, not tapping or swiping', async () => {
  await withTexts('nl', (T) => {
    const touch = { nl: /\b(tik|tikt|tikken|veeg|vegen|swipe)\b/i, en: /\b(tap|taps|swipe)\b/i };
    for (const lang of ['nl', 'en']) {
      for (const [key, text] of Object.entries(T.S[lang])) assert.doesNotMatch(text, touch[lang], lang + ' ' + key);
    }
    assert.equal(T.S.nl['browse.news.sub'], 'Nieuws, praatprogramma\'s en debat');
  });
});

test('T.t: language, Dutch fallback, the key as last resort, placeholder rules', async () => {
  await inBothLanguages([
    ['plain key', (T) => T.t('tab.discover'), 'Ontdek', 'Discover'],
    ['no vars keeps the placeholder', (T) => T.t('stations'), '{n} zenders', '{n} stations'],
    ['formatted number in', (T) => T.t('stations', { n: '1.234' }), '1.234 zenders', '1.234 stations'],
    ['missing value stays', (T) => T.t('row.genre', { c: 'Nederland' }), '{g} in Nederland', '{g} in Nederland'],
    ['null and undefined stay', (T) => T.t('row.genre', { g: null, c: undefined }), '{g} in {c}', '{g} in {c}'],
    ['0 and empty are filled', (T) => T.t('row.genre', { g: 0, c: '' }), '0 in ', '0 in '],
    ['values go in as they are', (T) => T.t('toast.region', { r: '<b>{r}</b>' }), '<b>{r}</b> is nu je regio', '<b>{r}</b> is now your region'],
    ['unknown key', (T) => T.t('no.such.key', { n: 1 }), 'no.such.key', 'no.such.key'],
    ['typographic quotes kept', (T) => T.t('map.s.none', { q: 'x' }), 'Niets gevonden voor “x”', 'Nothing found for “x”'],
    ['straight quotes kept', (T) => T.t('search.none', { q: 'x' }), 'Niets gevonden voor "x"', 'Nothing found for "x"'],
    ['podcast genres are the podcast labels', (T) => [T.t('pg.1489'), T.t('pg.1310'), T.t('pg.1324')],
      ['Nieuws', 'Muziek', 'Maatschappij & cultuur'], ['News', 'Music', 'Society & culture']]
  ]);
  await withTexts('en', (T, env) => {
    T.S.en['tab.map'] = '';
    delete T.S.en['tab.browse'];
    assert.equal(T.t('tab.map'), 'Kaart', 'an empty English text falls back to Dutch');
    assert.equal(T.t('tab.browse'), 'Bladeren', 'a missing English text falls back to Dutch');
    env.local.setItem('kavo.lang', 'nl');
    assert.equal(T.t('tab.settings'), 'Instellingen', 'the language is read at every call');
  });
});

test('without the store the language is Dutch', async () => {
  const env = await boot({ modules: ['brand', 'strings'], now: NOW, lang: 'en' });
  try {
    assert.deepEqual(env.errors, []);
    assert.equal(env.T.t('tab.search'), 'Zoeken');
    assert.equal(env.T.locale(), 'nl-NL');
  } finally {
    env.close();
  }
});

test('numbers, counts and locale', async () => {
  await inBothLanguages([
    ['locale', (T) => T.locale(), 'nl-NL', 'en-GB'],
    ['grouping', (T) => T.num(1234567), '1.234.567', '1,234,567'],
    ['absent is 0', (T) => [T.num(), T.num(null), T.num('x')], ['0', '0', '0'], ['0', '0', '0']],
    ['stations of 1', (T) => T.stationsN(1), '1 zender', '1 station'],
    ['stations of 0', (T) => T.stationsN(0), '0 zenders', '0 stations'],
    ['stations grouped', (T) => T.stationsN(12345), '12.345 zenders', '12,345 stations'],
    ['episodes of 1', (T) => T.epsN(1), '1 aflevering', '1 episode'],
    ['episodes of 2', (T) => T.epsN(2), '2 afleveringen', '2 episodes'],
    ['podcasts of 1', (T) => T.podsN(1), '1 podcast', '1 podcast'],
    ['podcasts of 0', (T) => T.podsN(0), '0 podcasts', '0 podcasts'],
    ['podcasts grouped', (T) => T.podsN(1500), '1.500 podcasts', '1,500 podcasts']
  ]);
});

test('flags', async () => {
  await withTexts('nl', (T) => {
    const globe = '\u{1F310}';
    const rows = [['nl', '\u{1F1F3}\u{1F1F1}'], ['BE', '\u{1F1E7}\u{1F1EA}'], ['', globe], [undefined, globe], ['NLD', globe], ['N1', globe], ['é1', globe]];
    for (const [cc, flag] of rows) assert.equal(T.flag(cc), flag, String(cc));
  });
});

test('country and language names', async () => {
  await inBothLanguages([
    ['country', (T) => T.countryName('nl'), 'Nederland', 'Netherlands'],
    ['country DE', (T) => T.countryName('DE', 'Germany'), 'Duitsland', 'Germany'],
    ['unknown code with fallback', (T) => T.countryName('QQ', 'Somewhere'), 'Somewhere', 'Somewhere'],
    ['names to search by: Dutch, English, its own', (T) => ['de', 'NL', 'SE'].map((cc) => [...T.countryNames(cc)]),
      [['Duitsland', 'Germany', 'Deutschland'], ['Nederland', 'Netherlands'], ['Zweden', 'Sweden', 'Sverige']],
      [['Duitsland', 'Germany', 'Deutschland'], ['Nederland', 'Netherlands'], ['Zweden', 'Sweden', 'Sverige']]],
    ['no names for what is no code', (T) => ['', 'NLD', null].map((cc) => [...T.countryNames(cc)]), [[], [], []], [[], [], []]],
    ['unknown code alone', (T) => T.countryName('qq'), 'QQ', 'QQ'],
    ['malformed code', (T) => T.countryName('1', 'Fallback'), 'Fallback', 'Fallback'],
    ['empty code', (T) => T.countryName('', 'Fallback'), 'Fallback', 'Fallback'],
    ['directory name only', (T) => T.languageName('dutch'), 'Dutch', 'Dutch'],
    ['with a code', (T) => T.languageName('german', 'de'), 'Duits', 'German'],
    ['first of a code list', (T) => T.languageName('german', ' de , nl'), 'Duits', 'German'],
    ['code the platform does not know', (T) => T.languageName('klingon', 'tlh-x-q'), 'Klingon', 'Klingon'],
    ['nothing', (T) => T.languageName(), '', '']
  ]);
});

test('escaping', async () => {
  await withTexts('nl', (T) => {
    const rows = [
      [null, ''], [undefined, ''], [0, '0'], [false, 'false'],
      ['Radio \'t Gooi', 'Radio &#39;t Gooi'],
      ['<img src=x onerror="alert(1)">', '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
      ['a & b &amp;', 'a &amp; b &amp;amp;']
    ];
    for (const [input, want] of rows) assert.equal(T.esc(input), want, String(input));
  });
});

test('templates: a hostile value is inert in every position, built markup goes in once', async () => {
  await withTexts('nl', (T, env) => {
    const evil = '"\'><img src=x onerror="window.pwned=1">&amp;</b><script>window.pwned=2</script>;}';
    // [position, markup, the element's tag, the attribute that must carry the text whole, or '' for text]
    const positions = [
      ['element text', T.html`<b>${evil}</b>`, 'B', ''],
      ['quoted attribute', T.html`<b title="${evil}"></b>`, 'B', 'title'],
      ['address in href', T.html`<a href="${evil}"></a>`, 'A', 'href'],
      ['address in src', T.html`<img alt="" src="${evil}">`, 'IMG', 'src'],
      ['style custom property', T.html`<i style="--a:${evil}"></i>`, 'I', 'style']
    ];
    const box = env.document.createElement('div');
    for (const [where, markup, tag, name] of positions) {
      box.innerHTML = String(markup);
      assert.equal(box.children.length, 1, where);
      const el = box.firstElementChild;
      assert.equal(el.tagName, tag, where);
      assert.equal(el.children.length, 0, where + ': no element got in');
      const names = el.getAttributeNames().filter((n) => n !== 'alt');
      if (!name) {
        assert.deepEqual(names, [], where);
        assert.equal(el.textContent, evil, where);
      } else {
        assert.deepEqual(names, [name], where + ': no attribute got in');
        assert.equal(el.getAttribute(name), (name === 'style' ? '--a:' : '') + evil, where);
      }
    }
    assert.equal(env.window.pwned, undefined);

    const bold = (t) => T.html`<b>${t}</b>`;
    const nesting = [
      ['built markup goes in once', T.html`<p>${bold('a & b')}</p>`, '<p><b>a &amp; b</b></p>'],
      ['an array of built markup is joined', T.html`<p>${['x', '<y>'].map(bold)}</p>`, '<p><b>x</b><b>&lt;y&gt;</b></p>'],
      ['a plain string that looks like markup is text', T.html`<p>${'<b>x</b>'}</p>`, '<p>&lt;b&gt;x&lt;/b&gt;</p>'],
      ['markup joined into a plain string is text again', T.html`<p>${'' + bold('x')}</p>`, '<p>&lt;b&gt;x&lt;/b&gt;</p>'],
      ['marked trusted markup goes in as it is', T.html`<p>${T.raw('<svg><path d="M0 0"/></svg>')}</p>`, '<p><svg><path d="M0 0"/></svg></p>'],
      ['nothing for null, undefined and false', T.html`<p>${null}${undefined}${false}</p>`, '<p></p>'],
      ['numbers are text', T.html`<p>${0}${2.5}</p>`, '<p>02.5</p>'],
      ['a line break and the indentation after it are no part of the markup', T.html`<p>
        <b>${'x'}</b>
        </p>`, '<p><b>x</b></p>']
    ];
    for (const [what, markup, want] of nesting) assert.equal(String(markup), want, what);
  });
});

test('place line, genre labels and tags line', async () => {
  const nl = '\u{1F1F3}\u{1F1F1}';
  await inBothLanguages([
    ['state and country', (T) => T.place({ state: 'Utrecht', country: 'The Netherlands', cc: 'NL' }), 'Utrecht · Nederland ' + nl, 'Utrecht · Netherlands ' + nl],
    ['state equal to country in another case', (T) => T.place({ state: 'the netherlands', country: 'The Netherlands', cc: 'NL' }), 'Nederland ' + nl, 'Netherlands ' + nl],
    ['no code: the country text', (T) => T.place({ state: '', country: 'Atlantis', cc: '' }), 'Atlantis', 'Atlantis'],
    ['nothing', (T) => T.place({}), '', ''],
    ['known genre', (T) => T.genreLabel('classical'), 'Klassiek', 'Classical'],
    ['unknown genre', (T) => T.genreLabel('ska'), 'Ska', 'Ska'],
    ['common tags in any spelling', (T) => ['Hip-Hop', 'electronic', 'Nachrichten', 'top 40', "80's", 'World Music', 'klassik', 'r&b'].map(T.genreLabel),
      ['Hiphop', 'Elektronisch', 'Nieuws', 'Top 40', 'Jaren 80', 'Wereldmuziek', 'Klassiek', 'R&B'],
      ['Hip-hop', 'Electronic', 'News', 'Top 40', '80s', 'World music', 'Classical', 'R&B']],
    ['an unknown tag keeps its text', (T) => [T.genreLabel('<b>x</b>'), T.genreLabel('constructor'), T.genreLabel('')], ['<b>x</b>', 'Constructor', ''], ['<b>x</b>', 'Constructor', '']],
    ['podcast genre', (T) => T.podGenre(1545), 'Sport', 'Sports'],
    ['unknown podcast genre', (T) => T.podGenre(99), '', ''],
    ['tags, 3 by default', (T) => T.tagsLine({ tags: ['hiphop', 'ska', 'news', 'pop'] }), 'Hiphop, Ska, Nieuws', 'Hip-hop, Ska, News'],
    ['tags, 2', (T) => T.tagsLine({ tags: ['hiphop', 'ska', 'news'] }, 2), 'Hiphop, Ska', 'Hip-hop, Ska'],
    ['no tags', (T) => T.tagsLine({}), '', '']
  ]);
});

test('clock, duration and date', async () => {
  await inBothLanguages([
    ['clock with hours', (T) => T.clock(3909), '1:05:09', '1:05:09'],
    ['clock minutes', (T) => T.clock(247.9), '4:07', '4:07'],
    ['clock of nothing', (T) => [T.clock(-5), T.clock(), T.clock(NaN)], ['0:00', '0:00', '0:00'], ['0:00', '0:00', '0:00']],
    ['duration rounding into the hour', (T) => T.dur(3599), '1 u', '1 h'],
    ['duration with minutes', (T) => T.dur(3900), '1 u 5 min', '1 h 5 min'],
    ['two hours', (T) => T.dur(7200), '2 u', '2 h'],
    ['minutes', (T) => T.dur(2520), '42 min', '42 min'],
    ['at least a minute', (T) => T.dur(20), '1 min', '1 min'],
    ['no duration', (T) => [T.dur(0), T.dur(), T.dur(0.4)], ['', '', ''], ['', '', '']],
    ['date this year', (T) => T.date('2026-03-05T10:00:00Z'), '5 mrt', '5 Mar'],
    ['date another year', (T) => T.date('2019-12-24T10:00:00Z'), '24 dec 2019', '24 Dec 2019'],
    ['RSS date form', (T) => T.date('Tue, 10 Feb 2026 06:00:00 GMT'), '10 feb', '10 Feb'],
    ['no date', (T) => [T.date(''), T.date(), T.date('not a date')], ['', '', ''], ['', '', '']]
  ]);
});
