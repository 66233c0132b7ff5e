'use strict';
// The podcast services: the search service (search, lookup, the old genre chart), the
// chart feed and the podcasts' own feeds. Which recording answers which request is
// listed in tests/world/README.md.

const { fixture, fixtureBytes, list } = require('./fixtures');
const { CORS, json, notFound } = require('./answers');

// The search service answers JSON as a script type and wraps it for JSONP when asked.
function searchAnswer(body, q) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  const cb = q.get('callback');
  const headers = { 'content-type': 'text/javascript; charset=utf-8', ...CORS };
  return { status: 200, headers, body: cb ? '\n\n\n' + cb + '(' + text.trim() + ');\n' : text };
}

const SEARCH_FILES = {
  fingan: 'search_term-fingan_arabic-persian_17results_pretty.json',
  'mysterious universe': 'radiofeed_search_mysterious-universe_1result_raw.json',
  'uhh yeah dude': 'itunes-api-java_uyd_1result_endpoint-unrecorded_raw.json',
  uyd: 'itunes-api-java_uyd_1result_endpoint-unrecorded_raw.json'
};

function searchResults(name) {
  return JSON.parse(fixture('itunes-search/' + name)).results;
}

// A term names a recording (table above) or matches words of the recorded shows' names,
// artists and genres; "podcast" therefore finds every recorded show (genre "Podcasts").
function search(q) {
  const term = String(q.get('term') || '').toLowerCase().trim();
  const out = [];
  const seen = new Set();
  const add = (r) => { if (!seen.has(r.collectionId)) { seen.add(r.collectionId); out.push(r); } };
  if (SEARCH_FILES[term]) searchResults(SEARCH_FILES[term]).forEach(add);
  const words = term.split(/\s+/).filter(Boolean);
  const genre = q.get('genreId');
  for (const f of list('itunes-search')) {
    for (const r of searchResults(f)) {
      const text = [r.collectionName, r.artistName].concat(r.genres || []).join(' ').toLowerCase();
      if (words.length && words.every((w) => text.includes(w)) && (!genre || (r.genreIds || []).includes(genre))) add(r);
    }
  }
  const limit = Number(q.get('limit')) || 50;
  const results = out.slice(0, limit);
  return { resultCount: results.length, results };
}

const LOOKUPS = {
  1096830182: 'lookup_1096830182_drink-champs_51results_2023-02_pretty.json',
  1535809341: 'lookup_1535809341_joe-budden_limit100_2023-06_pretty-crlf.json',
  788236947: 'lookup_788236947_song-exploder_201results_2022-10_pretty.json',
  934552872: 'lookup_934552872_switched-on-pop_limit20_2024-04_raw.json'
};

// A lookup asking for fewer episodes than recorded gets the first ones; otherwise the
// recording goes out byte for byte.
function lookup(q) {
  const file = LOOKUPS[q.get('id')];
  if (!file) return { resultCount: 0, results: [] };
  const text = fixture('itunes-lookup/' + file);
  const body = JSON.parse(text);
  const limit = Number(q.get('limit')) || 50;
  if (body.results.length <= limit + 1) return text;
  const results = body.results.slice(0, limit + 1);
  return { resultCount: results.length, results };
}

// Every episode address of the recorded lookups, without its scheme: the world plays
// the generated episode there.
let episodeAddresses;
function isEpisodeAudio(url) {
  if (!episodeAddresses) {
    episodeAddresses = new Set();
    for (const f of Object.values(LOOKUPS)) {
      for (const r of JSON.parse(fixture('itunes-lookup/' + f)).results) {
        if (r.episodeUrl) episodeAddresses.add(r.episodeUrl.trim().replace(/^https?:\/\//i, ''));
      }
    }
  }
  return episodeAddresses.has(url.href.replace(/^https?:\/\//i, ''));
}

// The old per-genre chart; genres without a recording answer a chart with no entries.
const GENRE_FILES = {
  1310: 'toppodcasts_us_genre1310_limit100_2024-10-10_raw.json',
  26: 'itunes-api-java_topaudiopodcasts_us_genre26_2017-08-03.json'
};

function genreChart(cc, limit, genre) {
  const file = GENRE_FILES[genre] || GENRE_FILES[1310];
  const body = JSON.parse(fixture('itunes-genre-rss/' + file));
  if (!GENRE_FILES[genre]) delete body.feed.entry;
  else body.feed.entry = body.feed.entry.slice(0, limit);
  return json(body);
}

function searchService(req, url) {
  const q = url.searchParams;
  if (url.pathname === '/search') return searchAnswer(search(q), q);
  if (url.pathname === '/lookup') return searchAnswer(lookup(q), q);
  const m = /^\/([a-z]{2})\/rss\/toppodcasts\/limit=(\d+)\/genre=(\d+)\/json$/i.exec(url.pathname);
  if (m) return genreChart(m[1].toLowerCase(), Number(m[2]), m[3]);
  return notFound();
}

const CHARTS = {
  us: ['xy2401-appstore_us_top2_2025-12-03.json', 'xy2401-appstore_us_top100_2026-08-03.json'],
  de: ['xy2401-appstore_de_top100_2026-08.json'],
  jp: ['xy2401-appstore_jp_top100_2026-08-01.json'],
  cn: ['xy2401-appstore_cn_top100_2026-08.json']
};

// The chart feed: the smallest recording that holds n entries, cut to n.
function chartService(url) {
  const m = /^\/api\/v2\/([a-z]{2})\/podcasts\/top\/(\d+)\/podcasts\.json$/i.exec(url.pathname);
  const files = m && CHARTS[m[1].toLowerCase()];
  if (!files) return notFound(CORS);
  const n = Number(m[2]);
  const texts = files.map((f) => fixture('apple-charts/' + f));
  const bodies = texts.map((t) => JSON.parse(t));
  const i = Math.max(0, bodies.findIndex((b) => b.feed.results.length >= n));
  if (bodies[i].feed.results.length === n) return json(texts[i]);
  bodies[i].feed.results = bodies[i].feed.results.slice(0, n);
  return json(bodies[i]);
}

// Feeds: every recorded feed under its own address (its self link or new-feed-url) and
// under https://feeds.kavo.test/<file name>.
const FEED_HOST = 'feeds.kavo.test';
let feedMap;

function feedAddresses() {
  if (feedMap) return feedMap;
  feedMap = new Map();
  for (const f of list('podcast-feeds')) {
    feedMap.set('https://' + FEED_HOST + '/' + f, f);
    const text = fixtureBytes('podcast-feeds/' + f).toString('latin1');
    const self = /<atom:link\b[^>]*\brel="self"[^>]*>/i.exec(text) || [];
    const href = /\bhref="([^"]+)"/.exec(self[0] || '');
    const moved = /<itunes:new-feed-url>\s*([^<\s]+)\s*</i.exec(text);
    for (const addr of [href && href[1], moved && moved[1]]) {
      if (addr && /^https?:\/\/[^/]+\/./.test(addr) && !feedMap.has(addr)) feedMap.set(addr, f);
    }
  }
  return feedMap;
}

// Hosts of the recorded shows' feeds that were not recorded themselves answer 404, so a
// podcast page of those shows works without a feed. Read once per process, as every
// world asks.
let hosts;
function feedHosts() {
  if (hosts) return hosts;
  const addrs = [...feedAddresses().keys()];
  for (const folder of ['itunes-search', 'itunes-lookup']) {
    for (const f of list(folder)) for (const r of JSON.parse(fixture(folder + '/' + f)).results) if (r.feedUrl) addrs.push(r.feedUrl);
  }
  hosts = [...new Set(addrs.map((a) => new URL(a).hostname))];
  return hosts;
}

// The feeds made here, not recorded, with the content type their server would send.
const FEED_TYPES = {
  'kavo_atom-subtitle.xml': 'application/atom+xml',
  'kavo_latin1-typed.rss': 'application/rss+xml; charset=ISO-8859-1'
};

function feed(url) {
  const file = feedAddresses().get(url.href) || feedAddresses().get(url.href.replace(/^http:/, 'https:')) || feedAddresses().get(url.href.replace(/^https:/, 'http:'));
  if (!file) return notFound(CORS);
  return { status: 200, headers: { 'content-type': FEED_TYPES[file] || 'application/rss+xml', ...CORS }, body: fixtureBytes('podcast-feeds/' + file) };
}

module.exports = { searchAnswer, searchService, chartService, feed, feedHosts, feedAddresses, isEpisodeAudio, FEED_HOST };
