'use strict';
// The podcast catalogue: charts, search, lookup, JSONP, feeds and feed covers, from the
// recorded answers of the services.

const test = require('node:test');
const assert = require('node:assert/strict');
const { bootApi, reload, json, settle, createWorld, NOW, MINUTE, HOUR, DAY, SERVICES } = require('./api-kit');

const SEARCH = new URL(SERVICES.podcastSearch).hostname;
const CHARTS = new URL(SERVICES.podcastCharts).hostname;
const FEEDS = 'https://feeds.kavo.test/';
const DAILY_FEED = FEEDS + 'gopodcast_top-podcasts_1200361736.xml';

const plain = (v) => JSON.parse(JSON.stringify(v));
const same = (actual, expected, message) => assert.deepEqual(plain(actual), plain(expected), message);

function calls(world, host) {
  return world.requests.map((r) => new URL(r.url)).filter((u) => u.hostname === host).map((u) => u.pathname + u.search);
}

function storedFor(env, key) {
  const text = env.local.getItem('kavo.c:' + key);
  return text ? JSON.parse(text) : null;
}

test('the country of podcast requests: given, else the stored country, else us; lower-cased', async () => {
  const cases = [
    { storage: undefined, arg: undefined, want: 'us' },
    { storage: { local: { 'kavo.country': '{"cc":"DE","name":"Germany"}' } }, arg: undefined, want: 'de' },
    { storage: { local: { 'kavo.country': '{"cc":"DE","name":"Germany"}' } }, arg: 'NL', want: 'nl' }
  ];
  for (const c of cases) {
    const env = await bootApi({ storage: c.storage });
    if (c.arg === undefined) assert.equal(env.T.pod.cc(), c.want);
    const list = await settle(env, env.T.pod.search('podcast', c.arg));
    assert.ok(list.length > 0);
    assert.equal(new URL(env.world.requests.at(-1).url).searchParams.get('country'), c.want);
    env.close();
  }
});

test('artwork addresses are enlarged to 1400x1400 only when they name a size', async () => {
  const env = await bootApi();
  const base = 'https://is1-ssl.mzstatic.com/image/thumb/a/b.jpg/';
  const cases = [
    ['100x100bb.jpg', '1400x1400bb.jpg'],
    ['60x60.png', '1400x1400bb.png'],
    ['600x600cc.webp?x=1&y=2', '1400x1400bb.webp'],
    ['100x100bb.JPEG', '1400x1400bb.JPEG'],
    ['55x55bb-85.jpg', '55x55bb-85.jpg'],
    ['100x100bb.gif', '100x100bb.gif'],
    ['cover.jpg', 'cover.jpg']
  ];
  for (const [tail, want] of cases) assert.equal(env.T.pod.enlarge(base + tail), base + want, tail);
  env.close();
});

test('top chart from the chart feed, cached for six hours and known', async () => {
  const env = await bootApi();
  const list = await settle(env, env.T.pod.top('US'));
  same(calls(env.world, CHARTS), ['/api/v2/us/podcasts/top/50/podcasts.json']);
  assert.equal(list.length, 50);
  same(list[0], {
    id: '1322200189', name: 'Crime Junkie', artist: 'Audiochuck',
    art: 'https://is1-ssl.mzstatic.com/image/thumb/Podcasts126/v4/8c/35/04/8c350430-2fbf-98d0-0a25-00b76550ffeb/mza_13445204151221888086.jpg/1400x1400bb.png',
    genre: 'True Crime'
  });
  assert.equal(storedFor(env, 'p:top:us').e, env.clock.now + 6 * HOUR);
  assert.equal(env.T.pod.known['1322200189'].name, 'Crime Junkie');
  await settle(env, env.T.pod.top('us'));
  assert.equal(calls(env.world, CHARTS).length, 1, 'second call from the cache');
  env.close();
});

test('top chart fallbacks: the us chart, then a search; only non-empty lists are cached', async () => {
  const us = createWorld().fixtureJSON('apple-charts/xy2401-appstore_us_top2_2025-12-03.json');
  const cases = [
    { name: 'no chart for the country', cc: 'nl', charts: ['nl', 'us'], search: false, cached: true },
    { name: 'empty chart for the country', cc: 'de', setup: (w) => w.route((url) => url.pathname.startsWith('/api/v2/de/'), () => json({ feed: { results: [] } })), charts: ['de', 'us'], search: false, cached: true },
    { name: 'chart feed down', cc: 'nl', setup: (w) => w.fault(CHARTS, { down: true }), charts: ['nl', 'us'], search: true, cached: true },
    { name: 'us chart down: no second try', cc: 'us', setup: (w) => w.fault(CHARTS, { status: 500 }), charts: ['us'], search: true, cached: true },
    { name: 'everything empty', cc: 'nl', setup: (w) => { w.fault(CHARTS, { down: true }); w.route((url) => url.pathname === '/search', () => json({ resultCount: 0, results: [] })); }, charts: ['nl', 'us'], search: true, cached: false }
  ];
  for (const c of cases) {
    const world = createWorld();
    if (c.setup) c.setup(world);
    const env = await bootApi({ world });
    const list = await settle(env, env.T.pod.top(c.cc));
    same(calls(world, CHARTS).map((p) => p.split('/')[3]), c.charts, c.name);
    const searched = calls(world, SEARCH);
    same(searched, c.search ? ['/search?media=podcast&entity=podcast&term=podcast&country=' + c.cc + '&limit=50'] : [], c.name);
    assert.equal(list.length > 0, c.cached, c.name);
    assert.equal(storedFor(env, 'p:top:' + c.cc) !== null, c.cached, c.name + ': cached under the asked country');
    if (c.cc !== 'us') assert.equal(storedFor(env, 'p:top:us'), null, c.name + ': nothing cached under us');
    env.close();
  }

  const world = createWorld();
  const onlyPodcasts = JSON.parse(JSON.stringify(us));
  onlyPodcasts.feed.results[0].genres = [{ genreId: '26', name: 'Podcasts' }];
  onlyPodcasts.feed.results[1].genres = [{ genreId: '26', name: 'Podcasts' }, { genreId: '1489', name: 'News' }];
  onlyPodcasts.feed.results.push({ id: '', name: 'No id' }, { id: '5', name: ' ' });
  world.route(CHARTS, () => json(onlyPodcasts));
  const env = await bootApi({ world });
  const list = await settle(env, env.T.pod.top('us'));
  same(list.map((p) => [p.name, p.genre]), [['The Daily', ''], [onlyPodcasts.feed.results[1].name, 'News']], 'entries without id or name are left out');
  env.close();
});

test('genre chart from the old chart feed: a list, a single entry, and the search fallback', async () => {
  const env = await bootApi();
  const list = await settle(env, env.T.pod.genre('us', 1310));
  same(calls(env.world, SEARCH), ['/us/rss/toppodcasts/limit=50/genre=1310/json']);
  assert.equal(list.length, 50);
  same(list[0], {
    id: '1535809341', name: 'The Joe Budden Podcast', artist: 'The Joe Budden Network',
    art: 'https://is1-ssl.mzstatic.com/image/thumb/Podcasts113/v4/f2/21/fa/f221fabd-017f-5125-633b-f1fe4f39802a/mza_182995249085044287.jpg/1400x1400bb.png',
    genre: 'Music', desc: 'Tune into Joe Budden and his friends. Follow along the crazy adventures of these very random friends.'
  });
  assert.equal(storedFor(env, 'p:g:us:1310').e, env.clock.now + 6 * HOUR);
  env.close();

  const world = createWorld();
  const single = world.fixtureJSON('itunes-genre-rss/toppodcasts_us_genre1310_limit100_2024-10-10_raw.json');
  single.feed.entry = single.feed.entry[3];
  world.route((url) => url.pathname.includes('/genre=1310/'), () => json(single));
  const env2 = await bootApi({ world });
  same((await settle(env2, env2.T.pod.genre('nl', '1310'))).map((p) => p.id), [single.feed.entry.id.attributes['im:id']]);

  const fallback = await settle(env2, env2.T.pod.genre('nl', 1303));
  same(calls(world, SEARCH).slice(1), ['/nl/rss/toppodcasts/limit=50/genre=1303/json', '/search?media=podcast&entity=podcast&term=podcast&genreId=1303&country=nl&limit=50']);
  same(fallback.map((p) => p.name), ['Uhh Yeah Dude']);
  assert.equal(storedFor(env2, 'p:g:nl:1303').e, env2.clock.now + 6 * HOUR, 'a fallback list is cached under the genre');
  assert.equal((await settle(env2, env2.T.pod.genre('nl', 9999))).length, 0);
  assert.equal(storedFor(env2, 'p:g:nl:9999'), null, 'an empty list is not cached');
  assert.equal(env2.session.getItem('kavo.rssGenreFail'), null, 'a chart without entries is no network failure');
  env2.close();
});

test('a network failure of the genre chart is remembered for the run; other failures are not', async () => {
  const cases = [
    { fault: { down: true }, flag: '1', secondTriesChart: false },
    { fault: { status: 500 }, flag: null, secondTriesChart: true },
    { fault: { badBody: '<html>' }, flag: null, secondTriesChart: true }
  ];
  for (const c of cases) {
    const world = createWorld();
    world.fault((url) => url.pathname.includes('/rss/toppodcasts/'), c.fault);
    const env = await bootApi({ world });
    const first = await settle(env, env.T.pod.genre('us', 1303));
    assert.ok(first.length > 0, 'the fallback search answers');
    assert.equal(env.session.getItem('kavo.rssGenreFail'), c.flag, JSON.stringify(c.fault));
    await settle(env, env.T.pod.genre('us', 1489));
    const chartCalls = calls(world, SEARCH).filter((p) => p.includes('/rss/'));
    assert.equal(chartCalls.length, c.secondTriesChart ? 2 : 1, JSON.stringify(c.fault));
    env.close();
  }
});

test('search: the request, the result list rules, cached for 30 minutes, also when empty', async () => {
  const world = createWorld();
  const env = await bootApi({ world });
  const list = await settle(env, env.T.pod.search('Fingan', 'US'));
  same(calls(world, SEARCH), ['/search?media=podcast&entity=podcast&term=Fingan&country=us&limit=50']);
  const recorded = world.fixtureJSON('itunes-search/search_term-fingan_arabic-persian_17results_pretty.json').results;
  assert.equal(list.length, recorded.length);
  const r = recorded[0];
  same(list[0], {
    id: String(r.collectionId), name: r.collectionName, artist: r.artistName, art: env.T.pod.enlarge(r.artworkUrl600),
    genre: r.primaryGenreName === 'Podcasts' ? '' : r.primaryGenreName, count: r.trackCount, feedUrl: r.feedUrl
  });
  assert.ok(list[0].art.endsWith('/1400x1400bb.jpg'));
  assert.equal(storedFor(env, 'p:s:us:fingan').e, env.clock.now + 30 * MINUTE);
  await settle(env, env.T.pod.search('fingan', 'us'));
  assert.equal(calls(world, SEARCH).length, 1, 'the query is cached lower-cased');

  assert.equal((await settle(env, env.T.pod.search('zzqx nothing', 'us'))).length, 0);
  await settle(env, env.T.pod.search('zzqx nothing', 'us'));
  assert.equal(calls(world, SEARCH).length, 2, 'an empty result is cached too');

  world.route((url) => url.pathname === '/search' && url.searchParams.get('term') === 'odd', () => json({ results: [
    { trackId: 7, trackName: '  Only   track  fields ', primaryGenreName: 'Podcasts', artworkUrl60: 'https://a.test/x/60x60bb.jpg' },
    { collectionId: 8 }, { collectionName: 'No id' }, null
  ] }));
  same(await settle(env, env.T.pod.search('odd', 'us')), [{ id: '7', name: 'Only track fields', artist: '', art: 'https://a.test/x/1400x1400bb.jpg', genre: '', count: 0, feedUrl: '' }]);
  env.close();
});

test('search falls back to JSONP without CORS headers, remembers it for the run, and cleans up', async () => {
  const world = createWorld();
  world.fault(SEARCH, { noCors: true });
  const env = await bootApi({ world });
  const list = await settle(env, env.T.pod.search('fingan', 'us'));
  assert.equal(list.length, 17);
  const [plainFetch, script] = calls(world, SEARCH);
  assert.equal(plainFetch, '/search?media=podcast&entity=podcast&term=fingan&country=us&limit=50');
  const name = new URLSearchParams(script.split('?')[1]).get('callback');
  assert.equal(script, plainFetch + '&callback=' + name);
  assert.match(name, /^__kavo_cb\d+_[0-9a-z]+$/);
  assert.equal(env.session.getItem('kavo.itunesJsonp'), '1');
  assert.equal(env.document.querySelectorAll('script').length, 0, 'the script element is removed');
  assert.equal(typeof env.window[name], 'function', 'a late answer finds a function');
  assert.doesNotThrow(() => env.window[name]({ results: [] }));

  const lookup = await settle(env, env.T.pod.lookup('934552872', 'us'));
  assert.equal(lookup.p.name, 'Switched on Pop');
  const after = calls(world, SEARCH).slice(2);
  assert.equal(after.length, 1, 'straight to JSONP once remembered');
  const second = new URLSearchParams(after[0].split('?')[1]).get('callback');
  assert.notEqual(second, name, 'every request has its own callback');

  await env.clock.tickAsync(60000);
  assert.equal(name in env.window, false, 'removed a minute later');
  same(env.errors, []);
  env.close();
});

test('JSONP: a late answer after the time limit raises nothing; a failed script load rejects', async () => {
  const world = createWorld();
  world.fault(SEARCH, { slowHead: 15000 });
  const env = await bootApi({ world, storage: { session: { 'kavo.itunesJsonp': '1' } } });
  const started = env.clock.now;
  const err = await settle(env, env.T.pod.search('fingan', 'us')).catch((e) => e);
  assert.equal(err.message, 'timeout');
  assert.ok(env.clock.now - started >= 12000 && env.clock.now - started < 12500);
  const name = new URLSearchParams(calls(world, SEARCH)[0].split('?')[1]).get('callback');
  await env.clock.tickAsync(5000);
  env.window[name]({ results: [] });
  same(env.errors, []);
  env.close();

  const world2 = createWorld();
  world2.fault(SEARCH, { status: 500 });
  const env2 = await bootApi({ world: world2, storage: { session: { 'kavo.itunesJsonp': '1' } } });
  assert.equal((await settle(env2, env2.T.pod.search('fingan', 'us')).catch((e) => e)).message, 'jsonp');
  env2.close();
});

test('search failures other than a refused read reject without JSONP', async () => {
  const cases = [[{ status: 500 }, 'message', 'HTTP 500'], [{ slowHead: 11000 }, 'name', 'AbortError'], [{ badBody: 'callback(' }, 'name', 'SyntaxError']];
  for (const [fault, field, want] of cases) {
    const world = createWorld();
    world.fault(SEARCH, fault);
    const env = await bootApi({ world });
    const err = await settle(env, env.T.pod.search('fingan', 'us')).catch((e) => e);
    assert.equal(err[field], want, JSON.stringify(fault));
    assert.equal(calls(world, SEARCH).length, 1);
    assert.equal(env.session.getItem('kavo.itunesJsonp'), null);
    env.close();
  }
});

test('lookup: the podcast, its episodes newest first without those lacking audio, cached with the feed applied', async () => {
  const world = createWorld();
  const recorded = world.fixtureJSON('itunes-lookup/lookup_934552872_switched-on-pop_limit20_2024-04_raw.json');
  const env = await bootApi({ world });
  const result = await settle(env, env.T.pod.lookup('934552872', 'US'));
  same(calls(world, SEARCH), ['/lookup?id=934552872&entity=podcastEpisode&limit=100&country=us']);
  const head = recorded.results[0];
  assert.equal(result.p.id, '934552872');
  assert.equal(result.p.feedUrl, head.feedUrl);
  assert.equal(result.p.count, head.trackCount);
  assert.equal(result.p.art, env.T.pod.enlarge(head.artworkUrl600));
  assert.equal(result.eps.length, recorded.results.length - 1);
  const dates = result.eps.map((e) => e.date);
  same(dates, [...dates].sort().reverse(), 'newest first');

  const r = recorded.results.find((x) => String(x.trackId) === result.eps[0].id);
  same(result.eps[0], {
    kind: 'episode', id: String(r.trackId), pid: '934552872', title: r.trackName.replace(/\s+/g, ' ').trim(),
    desc: r.description.slice(0, 8000), short: r.shortDescription.replace(/\s+/g, ' ').trim().slice(0, 400), date: r.releaseDate,
    dur: Math.round(Number(r.trackTimeMillis) / 1000), url: r.episodeUrl.trim(), art: result.p.art, pname: 'Switched on Pop', guid: r.episodeGuid
  }, 'the feed gave nothing (404), so every episode shows the podcast cover');
  same(calls(world, 'feeds.megaphone.fm'), ['/switchedonpop']);
  assert.equal(storedFor(env, 'p:f:934552872').e, env.clock.now + DAY, 'the empty feed result is cached for a day');
  assert.equal(storedFor(env, 'p:l:934552872').e, env.clock.now + 30 * MINUTE);
  assert.equal(env.T.pod.known['934552872'].feedUrl, head.feedUrl);

  const again = await settle(env, env.T.pod.lookup('934552872'));
  same(again, result);
  assert.equal(world.requests.length, 2, 'served from the cache');
  env.close();
});

test('lookup variants: episodes without audio, not found with the country, not found at all', async () => {
  const world = createWorld();
  const recorded = world.fixtureJSON('itunes-lookup/lookup_934552872_switched-on-pop_limit20_2024-04_raw.json');
  const noAudio = JSON.parse(JSON.stringify(recorded));
  noAudio.results[2].episodeUrl = ' ';
  delete noAudio.results[3].episodeUrl;
  noAudio.results.push({ wrapperType: 'podcastEpisode', trackId: 1, trackName: '', episodeUrl: 'https://media.kavo.test/episode.mp3', releaseDate: '2030-01-01T00:00:00Z' });
  world.route((url) => url.searchParams.get('id') === '111', () => json(noAudio));
  world.route((url) => url.searchParams.get('id') === '222', (req, url) => json(url.searchParams.has('country') ? { resultCount: 0, results: [] } : recorded));
  const env = await bootApi({ world });

  const a = await settle(env, env.T.pod.lookup('111', 'us'));
  assert.equal(a.eps.length, recorded.results.length - 1 - 2 + 1);
  assert.equal(a.eps[0].title, '\u2014', 'an empty title shows a dash');
  assert.equal(a.eps[0].pid, '934552872');
  assert.equal(a.eps[0].dur, 0);

  const b = await settle(env, env.T.pod.lookup('222', 'nl'));
  assert.equal(b.p.name, 'Switched on Pop');
  same(calls(world, SEARCH).filter((p) => p.includes('id=222')), ['/lookup?id=222&entity=podcastEpisode&limit=100&country=nl', '/lookup?id=222&entity=podcastEpisode&limit=100']);

  assert.equal(await settle(env, env.T.pod.lookup('333', 'nl')), null);
  assert.equal(calls(world, SEARCH).filter((p) => p.includes('id=333')).length, 2);
  assert.equal(storedFor(env, 'p:l:333'), null, 'not found is not cached');
  env.close();
});

// The Daily's real feed, and a lookup answer made from it: one episode found by guid, one by
// its audio address, one by its title, one whose item has the channel cover, one not in the feed.
function dailyWorld(feedFault) {
  const world = createWorld();
  const base = world.fixtureJSON('itunes-lookup/lookup_934552872_switched-on-pop_limit20_2024-04_raw.json').results;
  const head = { ...base[0], collectionId: 1200361736, trackId: 1200361736, collectionName: 'The Daily', feedUrl: DAILY_FEED };
  const ep = (over) => ({ ...base[1], collectionId: 1200361736, episodeGuid: 'not-in-feed-' + over.trackId, ...over });
  const results = [head,
    ep({ trackId: 1, episodeGuid: 'ece711af-519c-43e5-81d5-47883836bfed', trackName: 'Digital drugs', releaseDate: '2025-02-01T10:00:00Z', episodeUrl: 'https://a.test/1.mp3' }),
    ep({ trackId: 2, trackName: 'Freeze', releaseDate: '2025-01-29T10:00:00Z', episodeUrl: 'http://dts.podtrac.com/redirect.mp3/pdst.fm/e/pfx.vpixl.com/6qj4J/nyt.simplecastaudio.com/03d8b493-87fc-4bd1-931f-8a8e9b945d8a/episodes/8e2e7ae2-fc1a-4709-bb68-01575cb48330/audio/128/default.mp3?from=lookup#t=0' }),
    ep({ trackId: 3, trackName: "  'THE INTERVIEW':   Digital Drugs Have Us Hooked.  Dr. Anna Lembke Sees a Way Out. ", releaseDate: '2025-01-28T10:00:00Z', episodeUrl: 'https://a.test/3.mp3' }),
    ep({ trackId: 4, episodeGuid: 'a8bc35b1-3c3b-4e8a-86d4-51b4d8ae90d6', trackName: 'Chronic pain', releaseDate: '2025-01-27T10:00:00Z', episodeUrl: 'https://a.test/4.mp3' }),
    ep({ trackId: 5, trackName: 'Elsewhere', releaseDate: '2025-01-26T10:00:00Z', episodeUrl: 'https://a.test/5.mp3' })
  ];
  world.route((url) => url.searchParams.get('id') === '1200361736', () => json({ resultCount: results.length, results }));
  if (feedFault) world.fault(DAILY_FEED, feedFault);
  return { world, lookupArt: (i) => results[i].artworkUrl600 };
}

const INTERVIEW_COVER = 'https://image.simplecastcdn.com/images/89dbd88c-2405-42ec-ac2f-5f0877183f6d/91d7eec6-b491-4019-add7-9ce78e865b2a/3000x3000/theinterview-20250201-apple-spotify-small.jpg?aid=rss_feed';

test('feed covers reach the episodes by guid, audio address and title; others show the podcast cover', async () => {
  const { world } = dailyWorld();
  const env = await bootApi({ world });
  const result = await settle(env, env.T.pod.lookup('1200361736', 'us'));
  // The feed's own episodes join the list; these are the catalogue's.
  const covers = ['1', '2', '3', '4', '5'].map((id) => result.eps.find((e) => e.id === id).art);
  assert.equal(covers[0], INTERVIEW_COVER, 'by guid');
  assert.match(covers[1], /^https:\/\/image\.simplecastcdn\.com\/images\/34e5431c-/, 'by audio address without scheme and query');
  assert.equal(covers[2], INTERVIEW_COVER, 'by title, cleaned and lower-cased');
  assert.equal(covers[3], result.p.art, 'an item with the channel cover');
  assert.equal(covers[4], result.p.art, 'not in the feed');
  env.close();
});

test('a feed slower than three seconds: the lookup goes on without it, the next lookup shows its covers', async () => {
  const { world, lookupArt } = dailyWorld({ slowHead: 5000 });
  const env = await bootApi({ world });
  const started = env.clock.now;
  const first = await settle(env, env.T.pod.lookup('1200361736', 'us'));
  const waited = env.clock.now - started;
  assert.ok(waited >= 3000 && waited < 3500, 'resolved after 3 s, waited ' + waited);
  same(first.eps.map((e) => e.art), [1, 2, 3, 4, 5].map((i) => env.T.pod.enlarge(lookupArt(i))), 'the lookup\'s own episode artwork');
  assert.equal(storedFor(env, 'p:f:1200361736'), null);

  await env.clock.tickAsync(2500);
  assert.ok(storedFor(env, 'p:f:1200361736'), 'the late feed cached itself');
  const second = await settle(env, env.T.pod.lookup('1200361736', 'us'));
  assert.equal(second.eps[0].art, INTERVIEW_COVER);
  assert.equal(calls(world, SEARCH).length, 1, 'the second lookup came from the cache');
  assert.equal(calls(world, 'feeds.kavo.test').length, 1);
  env.close();
});

test('real feeds of several shapes: description, cover and episode covers', async () => {
  const cases = [
    { file: 'gopodcast_top-podcasts_1200361736.xml', d: /^This is what the news should sound like\. The biggest stories of our time/, img: 'https://image.simplecastcdn.com/images/7f2f4c05-9c2f-4deb-82b7-b538062bc22d/73549bf1-94b3-40ff-8aeb-b4054848ec1b/3000x3000/the-daily-album-art-original.jpg?aid=rss_feed', items: 2 },
    { file: 'rssparser_itunes-missing-image_taverncast.rss', d: /^Order a beer, pull up a seat/, img: 'https://www.taverncast.com/itunes-logo.png', items: 0, why: 'white space before the declaration; plain RSS image upgraded to https' },
    { file: 'radiofeed_rss_use_link_ids.xml', d: /^$/, img: '', items: 0, why: 'an empty description comes first; no image' },
    { file: 'rssparser_giantbomb-podcast.rss', d: /^Giant Bomb discusses/, img: /^https:\/\/giantbomb1\.cbsistatic\.com\//, items: 300, why: '730 items, 1.6 MB' },
    { file: 'radiofeed_rss_mock_catalan.xml', d: /^Les eines per cultivar .* Realitza: Gaspar Hernández/, img: 'https://img.3cat.cat/multimedia/jpg/5/9/1693575300795.jpg', items: 0, why: 'ISO-8859-1, declared in the XML declaration' },
    { file: 'kavo_latin1-typed.rss', d: /^Gespräche über Bücher, Musik & Straßenbahnen, aufgenommen im Café Blücher in Köln\.$/, img: 'https://blucher.example/cover.jpg', items: 0, why: 'ISO-8859-1, declared in the content type only' },
    { file: 'gopodcast_top-podcasts_1687943454.xml', d: /^Well done\. You’ve sorted .* found me, Rob Brydon, on my podcast\. .* Listen to Brydon & on the Wondery App .* wondery\.com\/links\/brydon\/ now\.$/, img: /^https:\/\//, items: 37, why: 'HTML in CDATA with &nbsp; and &amp;' },
    { file: 'kavo_atom-subtitle.xml', d: /^Elke week een uur over de nacht: wie er werkt, wie er wakker ligt & wat de stad dan doet\.$/, img: '', items: 0, why: 'Atom: the subtitle, as HTML' },
    { file: 'gopodcast_top-podcasts_1718438247.xml', d: /^吉本興業/, img: /^https:\/\/d3t3ozftmdmh3i\.cloudfront\.net\//, items: 259 },
    { file: 'gopodcast_top-podcasts_400203229.xml', d: /^NHKラジオニュース/, img: 'https://www.nhk.or.jp/s-media/img/F261_thumbnail.jpg', items: 0 }
  ];
  const env = await bootApi();
  for (const c of cases) {
    const f = await settle(env, env.T.pod.feed({ id: c.file, feedUrl: FEEDS + c.file }));
    assert.match(f.d, c.d, c.file);
    assert.ok(f.d.length <= 2000 && !/<[a-z/][^>]*>/i.test(f.d) && !/\s\s/.test(f.d), c.file + ': cleaned description');
    assert.doesNotMatch(f.d, /\uFFFD|&(#\d+|#x[\da-f]+|[a-z]+);/i, c.file + ': decoded letters, no entities as text');
    if (c.img instanceof RegExp) assert.match(f.img, c.img, c.file);
    else assert.equal(f.img, c.img, c.file);
    assert.equal(Object.keys(f.g).length, c.items, c.file);
    for (const map of [f.g, f.u, f.t]) {
      assert.ok(Object.keys(map).length <= 300);
      for (const v of Object.values(map)) assert.ok(v.startsWith('https://') && v !== f.img, c.file + ' ' + v);
    }
    for (const k of Object.keys(f.u)) assert.ok(!/^https?:|[?#]/.test(k), c.file + ': normalised address ' + k);
    for (const k of Object.keys(f.t)) assert.equal(k, k.toLowerCase().replace(/\s+/g, ' ').trim());
  }
  env.close();
});

test('descriptions lose their markup and are cut to 2,000 characters', async () => {
  const world = createWorld();
  const long = 'word '.repeat(600);
  world.route(FEEDS + 'html.xml', () => ({ status: 200, headers: { 'access-control-allow-origin': '*' }, body:
    '<?xml version="1.0"?><rss xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel><title>T</title>' +
    '<description><![CDATA[<p>Hello <b>there</b>,<br/>friends</p>' + long + ']]></description>' +
    '<itunes:summary>not this one</itunes:summary><image><url> http://cdn.test/plain.png </url></image>' +
    '<itunes:image href="javascript:alert(1)"/>' +
    '<item><title>  One   Two </title><guid>g1</guid><enclosure url="HTTP://media.test/a.mp3?x=1#t" /><itunes:image href="http://cdn.test/item.png"/></item>' +
    '<item><title>No cover</title><guid>g2</guid></item>' +
    '</channel></rss>' }));
  const env = await bootApi({ world });
  const f = await settle(env, env.T.pod.feed({ id: 'h', feedUrl: FEEDS + 'html.xml' }));
  assert.ok(f.d.startsWith('Hello there, friends word word'), f.d.slice(0, 60));
  assert.equal(f.d.length, 2000);
  assert.equal(f.img, 'https://cdn.test/plain.png', 'an address that is not http(s) is not used');
  same(f.g, { g1: 'https://cdn.test/item.png' });
  same(f.u, { 'media.test/a.mp3': 'https://cdn.test/item.png' });
  same(f.t, { 'one two': 'https://cdn.test/item.png' });
  env.close();
});

test('a feed is decoded by the charset it declares: byte order mark, else content type, else XML declaration, else UTF-8', async () => {
  const words = 'Café Noël';
  const doc = (decl) => decl + '<rss><channel><description>' + words + '</description></channel></rss>';
  const latin1 = (text) => Buffer.from(text, 'latin1');
  const utf8 = (text) => Buffer.from(text, 'utf8');
  const LATIN_DECL = '<?xml version="1.0" encoding="ISO-8859-1"?>';
  const cases = [
    ['the XML declaration', latin1(doc(LATIN_DECL)), ''],
    ['the declaration in single quotes after white space', latin1(doc("\n <?xml version='1.0' encoding='iso-8859-1' ?>")), ''],
    ['the content type', latin1(doc('<?xml version="1.0"?>')), 'application/rss+xml; charset=ISO-8859-1'],
    ['the content type, quoted', latin1(doc('')), 'text/xml; charset="latin1"'],
    ['the content type over the declaration', utf8(doc(LATIN_DECL)), 'application/xml;charset=UTF-8'],
    ['a byte order mark over both', Buffer.concat([Buffer.from([0xEF, 0xBB, 0xBF]), utf8(doc(LATIN_DECL))]), 'text/xml; charset=iso-8859-1'],
    ['UTF-16 with its mark', Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from(doc('<?xml version="1.0" encoding="UTF-16"?>'), 'utf16le')]), ''],
    ['nothing declared', utf8(doc('<?xml version="1.0"?>')), 'application/rss+xml'],
    ['a charset nobody knows', utf8(doc('')), 'application/rss+xml; charset=x-unheard-of']
  ];
  const world = createWorld();
  cases.forEach(([, body, type], i) => world.route(FEEDS + 'charset-' + i + '.xml', () => ({
    status: 200, headers: { 'access-control-allow-origin': '*', ...(type && { 'content-type': type }) }, body
  })));
  const env = await bootApi({ world });
  for (const [i, [what]] of cases.entries()) {
    assert.equal((await settle(env, env.T.pod.feed({ id: 'c' + i, feedUrl: FEEDS + 'charset-' + i + '.xml' }))).d, words, what);
  }
  env.close();
});

test('HTML descriptions become their text, never markup; nothing in them loads', async () => {
  const cases = [
    ['<![CDATA[<p>Rob&nbsp;Brydon &amp; friends&hellip;</p>]]>', 'Rob Brydon & friends\u2026'],
    ['<![CDATA[<p>One</p><p>Two</p><ul><li>Three</li><li>Four</li></ul>]]>', 'One Two Three Four'],
    ['<![CDATA[over de <b>nacht</b>: <a href="https://x.example/">hier</a>, line<br>break]]>', 'over de nacht: hier, line break'],
    ['<![CDATA[<script>window.__ran = 1</script><style>p { color: red }</style>Safe]]>', 'Safe'],
    ['<![CDATA[<img src="https://pictures.example/a.png" onerror="window.__ran = 1"><iframe src="https://frames.example/"></iframe>Pictured]]>', 'Pictured'],
    ['<![CDATA[&lt;b&gt;shown as text&lt;/b&gt;]]>', '<b>shown as text</b>'],
    ['<![CDATA[5 < 6 and 7 > 3]]>', '5 < 6 and 7 > 3'],
    ['&lt;p&gt;Tom &amp;amp; Jerry&lt;/p&gt;', 'Tom & Jerry'],
    ['Plain &amp; simple', 'Plain & simple']
  ];
  const world = createWorld();
  cases.forEach(([desc], i) => world.route(FEEDS + 'html-' + i + '.xml', () => ({ status: 200, headers: { 'access-control-allow-origin': '*' },
    body: '<?xml version="1.0"?><rss><channel><description>' + desc + '</description></channel></rss>' })));
  const env = await bootApi({ world });
  for (const [i, [desc, want]] of cases.entries()) {
    assert.equal((await settle(env, env.T.pod.feed({ id: 'h' + i, feedUrl: FEEDS + 'html-' + i + '.xml' }))).d, want, desc);
  }
  assert.equal(env.window.__ran, undefined);
  assert.deepEqual(world.requests.filter((r) => !r.url.startsWith(FEEDS)).map((r) => r.url), [], 'no picture, frame or link was fetched');
  env.close();
});

test('only the first 3,000,000 characters of a feed are parsed', async () => {
  const world = createWorld();
  const head = '<?xml version="1.0"?><rss><channel><description>Cut here</description></channel></rss><!--';
  const whole = head + ' '.repeat(3000000 - head.length - 3) + '-->';
  const body = (tail) => ({ status: 200, headers: { 'access-control-allow-origin': '*' }, body: whole + tail });
  world.route(FEEDS + 'long.xml', () => body('<junk>'));
  world.route(FEEDS + 'exact.xml', () => body(''));
  const env = await bootApi({ world });
  assert.equal(whole.length, 3000000);
  assert.equal((await settle(env, env.T.pod.feed({ id: 'long', feedUrl: FEEDS + 'long.xml' }))).d, 'Cut here', 'what follows the limit is never parsed');
  assert.equal((await settle(env, env.T.pod.feed({ id: 'exact', feedUrl: FEEDS + 'exact.xml' }))).d, 'Cut here');
  env.close();
});

test('feeds that give nothing: the empty result, cached for a day, read once', async () => {
  const world = createWorld();
  const bodies = { 'bad.xml': 'this is <not xml', 'nochannel.xml': '<?xml version="1.0"?><rss version="2.0"><item><title>x</title></item></rss>', 'html.xml': '<!DOCTYPE html><html><body>Moved</body></html>' };
  world.route((url) => url.hostname === 'feeds.kavo.test' && bodies[url.pathname.slice(1)], (req, url) => ({ status: 200, headers: { 'access-control-allow-origin': '*' }, body: bodies[url.pathname.slice(1)] }));
  world.route(FEEDS + 'nocors.xml', () => ({ status: 200, headers: {}, body: '<rss><channel><description>hidden</description></channel></rss>' }));
  world.fault(FEEDS + 'gone.xml', { status: 410 });
  world.fault(FEEDS + 'down.xml', { down: true });
  const env = await bootApi({ world });
  for (const file of ['bad.xml', 'nochannel.xml', 'html.xml', 'nocors.xml', 'gone.xml', 'down.xml']) {
    const p = { id: 'x-' + file, feedUrl: FEEDS + file };
    same(await settle(env, env.T.pod.feed(p)), { d: '', img: '', g: {}, u: {}, t: {}, eps: [] }, file);
    assert.equal(storedFor(env, 'p:f:x-' + file).e, env.clock.now + DAY, file);
    await settle(env, env.T.pod.feed(p));
    assert.equal(calls(world, 'feeds.kavo.test').filter((c) => c === '/' + file).length, 1, file + ' read once');
  }

  for (const feedUrl of ['', 'ftp://feeds.test/x.xml', 'feed.xml']) {
    same(await settle(env, env.T.pod.feed({ id: 'none', feedUrl })), { d: '', img: '', g: {}, u: {}, t: {}, eps: [] });
  }
  assert.equal(storedFor(env, 'p:f:none'), null, 'no address: nothing cached');
  env.close();
});

test('concurrent reads of one feed share one request', async () => {
  const world = createWorld();
  world.fault(DAILY_FEED, { slowHead: 500 });
  const env = await bootApi({ world });
  const p = { id: '1200361736', feedUrl: DAILY_FEED };
  const [a, b] = await settle(env, Promise.all([env.T.pod.feed(p), env.T.pod.feed(p)]));
  assert.equal(a, b);
  assert.equal(calls(world, 'feeds.kavo.test').length, 1);
  env.close();
});

test('describe: its own description, else the feed\'s, else empty', async () => {
  const env = await bootApi();
  assert.equal(await env.T.pod.describe(null), '');
  assert.equal(await env.T.pod.describe({ id: '1', desc: 'Known', feedUrl: DAILY_FEED }), 'Known');
  assert.equal(await settle(env, env.T.pod.describe({ id: '2', feedUrl: '' })), '');
  assert.equal(storedFor(env, 'p:f:2'), null);
  assert.equal(env.world.requests.length, 0);
  assert.match(await settle(env, env.T.pod.describe({ id: '1200361736', feedUrl: DAILY_FEED })), /^This is what the news should sound like/);
  env.close();
});

test('known podcasts merge field by field', async () => {
  const env = await bootApi();
  await settle(env, env.T.pod.genre('us', 1310));
  const fromChart = plain(env.T.pod.known['1535809341']);
  assert.ok(fromChart.desc && !('feedUrl' in fromChart));
  const result = await settle(env, env.T.pod.lookup('1535809341', 'us'));
  assert.equal(result.p.desc, fromChart.desc, 'the lookup copies the known description');
  const merged = env.T.pod.known['1535809341'];
  assert.equal(merged.desc, fromChart.desc);
  assert.equal(merged.feedUrl, 'https://jbpod.libsyn.com/applepodcast');
  assert.equal(merged.genre, result.p.genre, 'the newer value wins');
  assert.ok(merged.count > 0);
  same(env.T.pod.GENRES, [1489, 1303, 1545, 1488, 1324, 1321, 1512, 1487, 1533, 1318, 1305, 1310]);
  env.close();
});

test('podcast answers survive a reload through the stored cache', async () => {
  let env = await bootApi({ now: NOW });
  const top = await settle(env, env.T.pod.top('de'));
  env = await reload(env);
  same(await settle(env, env.T.pod.top('de')), top);
  assert.equal(env.T.pod.known[top[0].id].name, top[0].name, 'a cached chart fills the known podcasts');
  assert.equal(env.world.requests.filter((r) => new URL(r.url).hostname === CHARTS).length, 1);
  env.close();
});
