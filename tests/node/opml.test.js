'use strict';
// OPML files in and out: follows and favourites written as OPML 2.0 and read back, the
// shapes other podcast and radio apps write, and files that try to do harm.

const test = require('node:test');
const assert = require('node:assert/strict');
const { bootApi, settle } = require('./api-kit');

const UYD = { id: '124043755', name: 'Uhh Yeah Dude', feedUrl: 'http://feeds.feedburner.com/uhhyeahdude/podcast' };
const MU = { id: '329937558', name: 'Mysterious Universe', feedUrl: 'https://mysteriousuniverse.org/feed/podcast/' };
const SERIAL_FEED = 'https://feeds.kavo.test/podcastfeedparser-php_serial.rss';
// Stations of the directory's pool: one listed under its own address, one whose listing
// and resolved addresses differ.
const MINI = { id: '15a8c3ba-1d4c-11ea-a955-52543be04c81', name: '1 MINI 1', url: 'http://centauri.shoutca.st:9021/;' };
const ROCKS = { id: '72c95c2a-0728-433f-8bb0-67fb2d1fcfea', name: '8090rocks', url: 'https://radio.8090rocks.com/' };

const opml = (body) => `<?xml version="1.0" encoding="utf-8"?>\n<opml version="2.0"><head><title>t</title></head><body>${body}</body></opml>`;
const stored = (env, key) => JSON.parse(env.local.getItem(key) || '[]');
// The summary is made in the page's realm.
const plain = (v) => JSON.parse(JSON.stringify(v));
const ids = (list) => list.map((x) => String(x.id)).sort();

async function importing(text, storage) {
  const env = await bootApi({ storage });
  const summary = plain(await settle(env, env.T.opml.import(text), 60000));
  return { env, summary };
}

test('follows and favourites go out as OPML 2.0 and come back in an empty store', async () => {
  const favs = [{ id: MINI.id, name: MINI.name, url: MINI.url, stream: MINI.url }, { id: ROCKS.id, name: ROCKS.name, url: ROCKS.url, stream: 'https://cast1.torontocast.com:2685/stream' }];
  const out = await bootApi({ storage: { local: { 'kavo.follows': JSON.stringify([UYD, MU]), 'kavo.favorites': JSON.stringify(favs) } } });
  const pods = await settle(out, out.T.opml.podcasts());
  const stations = out.T.opml.stations();
  out.close();
  const doc = new (require('jsdom').JSDOM)('').window.DOMParser;
  const parsed = new doc().parseFromString(pods, 'text/xml');
  assert.equal(parsed.documentElement.getAttribute('version'), '2.0');
  assert.deepEqual([...parsed.getElementsByTagName('outline')].map((o) => [o.getAttribute('type'), o.getAttribute('text'), o.getAttribute('title'), o.getAttribute('xmlUrl')]),
    [['rss', UYD.name, UYD.name, UYD.feedUrl], ['rss', MU.name, MU.name, MU.feedUrl]]);
  assert.match(stations, /type="audio"/);
  assert.match(stations, new RegExp(`stationuuid="${ROCKS.id}"`));

  const { env, summary } = await importing(pods.replace('</body>', stations.split('<body>')[1].split('</body>')[0] + '</body>'));
  try {
    assert.deepEqual(summary, { added: 4, had: 0, missing: [] });
    assert.deepEqual(ids(stored(env, 'kavo.follows')), [MU.id, UYD.id].sort());
    assert.deepEqual(ids(stored(env, 'kavo.favorites')), [MINI.id, ROCKS.id].sort());
    const again = plain(await settle(env, env.T.opml.import(pods)));
    assert.deepEqual(again, { added: 0, had: 2, missing: [] });
  } finally { env.close(); }
});

test('the shapes other apps write', async (t) => {
  const cases = [
    {
      name: 'podcast app: feeds in a folder outline, htmlUrl, an unknown feed',
      file: opml(`<outline text="feeds"><outline type="rss" text="Uhh Yeah Dude" title="Uhh Yeah Dude" xmlUrl="${UYD.feedUrl}" htmlUrl="http://uhhyeahdude.com"/>` +
        `<outline type="rss" text="Serial" xmlUrl="${SERIAL_FEED}"/></outline>`),
      follows: [UYD.id], summary: { added: 1, had: 0, missing: ['Serial'] }
    },
    {
      name: 'lower-case attributes, no type, no title: the feed itself names the show',
      file: opml(`<outline xmlurl="${UYD.feedUrl}"/><outline TEXT="Mysterious Universe" XMLURL="https://mysteriousuniverse.org/feed/podcast"/>`),
      follows: [MU.id, UYD.id], summary: { added: 2, had: 0, missing: [] }
    },
    {
      name: 'radio app: audio outlines by stream address, one the directory does not know',
      file: opml(`<outline text="Radio"><outline type="audio" text="Mini" url="${MINI.url}"/><outline type="audio" text="Nowhere FM" url="https://nowhere.example/stream"/></outline>`),
      favs: [MINI.id], summary: { added: 1, had: 0, missing: ['Nowhere FM'] }
    }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, summary } = await importing(c.file);
      try {
        assert.deepEqual(summary, c.summary);
        assert.deepEqual(ids(stored(env, 'kavo.follows')), (c.follows || []).sort());
        assert.deepEqual(ids(stored(env, 'kavo.favorites')), (c.favs || []).sort());
      } finally { env.close(); }
    });
  }
});

test('an outline without a title is searched by the title its feed gives, an Atom feed\'s and an ISO-8859-1 one\'s too', async () => {
  const feeds = ['kavo_atom-subtitle.xml', 'kavo_latin1-typed.rss'].map((f) => 'https://feeds.kavo.test/' + f);
  const { env, summary } = await importing(opml(feeds.map((f) => `<outline type="rss" xmlUrl="${f}"/>`).join('')));
  try {
    assert.deepEqual(summary, { added: 0, had: 0, missing: feeds });
    const terms = env.world.requests.map((r) => new URL(r.url)).filter((u) => u.pathname === '/search').map((u) => u.searchParams.get('term'));
    assert.deepEqual(terms.sort(), ['Avondklok', 'Café Blücher']);
  } finally { env.close(); }
});

test('files that try to do harm', async (t) => {
  const laughs = '<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;">]><opml><body><outline text="&lol2;" type="rss" xmlUrl="https://x.example/f"/></body></opml>';
  const external = '<?xml version="1.0"?><!DOCTYPE opml [<!ENTITY x SYSTEM "file:///etc/passwd">]><opml><body><outline text="&x;" type="rss" xmlUrl="https://x.example/f"/></body></opml>';
  const many = opml('<outline type="rss" text="x" xmlUrl="https://x.example/f"/>'.repeat(5001));
  const huge = opml(`<outline type="rss" text="${'x'.repeat(5 * 1024 * 1024)}" xmlUrl="https://x.example/f"/>`);
  const errors = { 'entity expansion': [laughs, 'bad'], 'an external entity': [external, 'bad'], 'not XML': ['<opml><body><outline', 'bad'],
    'another XML document': ['<rss><channel/></rss>', 'bad'], 'over 5,000 outlines': [many, 'big'], 'over 5 MB': [huge, 'big'] };
  for (const [name, [file, error]] of Object.entries(errors)) {
    await t.test(name, async () => {
      const { env, summary } = await importing(file);
      try {
        assert.deepEqual(summary, { error });
        assert.equal(env.world.requests.length, 0, 'nothing is fetched');
        assert.equal(env.local.getItem('kavo.follows'), null);
      } finally { env.close(); }
    });
  }
  await t.test('links, other schemes, duplicates, hostile titles and what is already there', async () => {
    const hostile = '<img src=x onerror="alert(1)">';
    const file = opml(
      '<outline type="link" text="More" url="https://x.example/more.opml"/>' +
      '<outline type="rss" text="Local" xmlUrl="file:///etc/passwd"/>' +
      '<outline type="audio" text="Script" url="javascript:alert(1)"/>' +
      `<outline type="rss" text="${hostile.replace(/</g, '&lt;').replace(/"/g, '&quot;')}" xmlUrl="https://hostile.example/feed"/>` +
      `<outline type="rss" text="UYD" xmlUrl="${UYD.feedUrl}"/><outline type="rss" text="UYD again" xmlUrl="${UYD.feedUrl.replace('http:', 'https:')}/"/>` +
      `<outline type="rss" text="Mysterious Universe" xmlUrl="${MU.feedUrl}"/>`);
    const env = await bootApi({ storage: { local: { 'kavo.follows': JSON.stringify([MU]) } } });
    env.world.route('hostile.example', () => ({ status: 404, headers: {}, body: '' }));
    try {
      const summary = plain(await settle(env, env.T.opml.import(file), 60000));
      assert.deepEqual(summary, { added: 1, had: 1, missing: ['Local', 'Script', hostile] });
      assert.deepEqual(ids(stored(env, 'kavo.follows')), [MU.id, UYD.id].sort());
      const asked = env.world.requests.map((r) => new URL(r.url).host);
      assert.ok(!asked.includes('x.example'), 'a link outline is not followed');
    } finally { env.close(); }
  });
});
