'use strict';
// Default answers of every outside service named in the product configuration record.
// Host names come from assets/js/brand.js, so the world follows the settings.

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { CORS, notFound } = require('./answers');
const stations = require('./stations');
const podcasts = require('./podcasts');
const places = require('./places');
const pictures = require('./pictures');
const media = require('./media');
const { createShows } = require('./shows');
const { png } = require('./png');

const ROOT = path.join(__dirname, '..', '..');

function readKAVO() {
  const sandbox = { window: {} };
  vm.runInNewContext(fs.readFileSync(path.join(ROOT, 'assets/js/brand.js'), 'utf8'), sandbox);
  // A copy in this realm, so that tests compare its lists with their own.
  return JSON.parse(JSON.stringify(sandbox.window.KAVO));
}

const KAVO = readKAVO();
function hostOf(address) {
  return new URL(address.replace('{s}', 'a')).hostname;
}

// The script CDN: pinned package addresses map onto the same files in node_modules.
function cdnAnswer(url) {
  const m = /^\/npm\/((?:@[^/]+\/)?[^/@]+)@([^/]+)\/(.+)$/.exec(url.pathname);
  if (!m) return notFound(CORS);
  const dir = path.join(ROOT, 'node_modules', m[1]);
  let pkg;
  try { pkg = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8')); } catch (e) { return notFound(CORS); }
  const file = path.normalize(path.join(dir, m[3]));
  if (pkg.version !== m[2] || !file.startsWith(dir + path.sep) || !fs.existsSync(file)) return notFound(CORS);
  const type = file.endsWith('.css') ? 'text/css; charset=utf-8' : 'application/javascript; charset=utf-8';
  return { status: 200, headers: { 'content-type': type, ...CORS }, body: fs.readFileSync(file) };
}

let tile;
function tileAnswer(url) {
  if (!/^\/[a-z_]+\/\d+\/\d+\/\d+(@2x)?\.png$/.test(url.pathname)) return notFound(CORS);
  tile = tile || png(256, 256, () => [14, 14, 18, 255]);
  return { status: 200, headers: { 'content-type': 'image/png', ...CORS }, body: tile };
}

// Preflights are answered for every service that allows cross-origin reads.
function preflight(req) {
  return {
    status: 204,
    headers: {
      ...CORS,
      'access-control-allow-methods': 'GET, POST, OPTIONS',
      'access-control-allow-headers': req.headers['access-control-request-headers'] || '*',
      'access-control-max-age': '86400'
    },
    body: ''
  };
}

function createDefaults() {
  const s = KAVO.services;
  const directoryHosts = [s.directory].concat(s.directoryFallbacks);
  const shows = createShows();
  const isShowLookup = (url) => url.hostname === hostOf(s.podcastSearch) && url.pathname === '/lookup' && shows.has(url.searchParams.get('id'));
  // Pictures come first: a recorded picture may live on the host of a service or a feed.
  const table = [
    { test: (url) => pictures.answers(url), answer: (req, url) => pictures.answer(req, url) },
    { test: isShowLookup, answer: (req, url) => podcasts.searchAnswer(shows.lookup(url.searchParams.get('id'), Number(url.searchParams.get('limit')) || 50), url.searchParams) },
    { test: (url) => url.hostname === podcasts.FEED_HOST && url.pathname.startsWith('/made/audio/'), answer: (req) => media.answer(req, new URL('https://' + media.HOST + '/episode.mp3')) },
    { test: (url) => url.hostname === podcasts.FEED_HOST && url.pathname.startsWith('/made/'), answer: (req, url) => shows.feedFor(req, url) || notFound(CORS) },
    { test: (url) => podcasts.isEpisodeAudio(url), answer: (req) => media.answer(req, new URL('https://' + media.HOST + '/episode.mp3')) },
    { hosts: directoryHosts, answer: (req, url) => stations.answer(req, url, s.directoryFallbacks) },
    { hosts: [hostOf(s.podcastSearch)], answer: (req, url) => podcasts.searchService(req, url) },
    { hosts: [hostOf(s.podcastCharts)], answer: (req, url) => podcasts.chartService(url) },
    { hosts: podcasts.feedHosts(), answer: (req, url) => podcasts.feed(url) },
    { hosts: [hostOf(s.places)], answer: (req, url) => places.answer(url) },
    { hosts: ['a', 'b', 'c', 'd'].map((x) => hostOf(s.tiles.replace('{s}', x))), answer: (req, url) => tileAnswer(url) },
    { hosts: [hostOf(KAVO.domain)], answer: () => notFound(CORS) },
    { hosts: [hostOf(s.faviconGoogle), hostOf(s.faviconDuck)], answer: () => notFound() },
    { hosts: [hostOf(KAVO.libs.hls.src)], answer: (req, url) => cdnAnswer(url) },
    { hosts: [media.HOST], answer: (req, url) => media.answer(req, url) },
    { test: (url) => url.hostname.endsWith('.supabase.co'), answer: () => ({ status: 204, headers: { ...CORS }, body: '' }) }
  ];
  function serviceFor(url) {
    return table.find((t) => (t.test ? t.test(url) : t.hosts.includes(url.hostname)));
  }
  return {
    shows,
    answer(req, url) {
      const service = serviceFor(url);
      if (!service) return null;
      if (req.method === 'OPTIONS') return preflight(req);
      return service.answer(req, url);
    }
  };
}

module.exports = { KAVO, createDefaults, hostOf };
