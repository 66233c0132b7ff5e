'use strict';
// The pictures the recorded answers name: station favicons, podcast artwork of searches,
// lookups and charts, and the cover images of the recorded feeds. Each named address
// answers a small generated PNG, so a screen drawn from real recordings loads its pictures
// without a route of its own. Station homepage hosts answer 404 for the icon paths the
// station art guesses there (most real sites have none). Any other path on these hosts
// stays unanswered, so a stray request still fails the test.

const crypto = require('crypto');
const { fixture, fixtureBytes, list } = require('./fixtures');
const { CORS, notFound } = require('./answers');
const { png } = require('./png');

// Image hosts that allow cross-origin reads, as the real ones do; every other host (a
// station's own site, a feed host's image server) sends no CORS headers, so the page can
// show its pictures but not read their pixels.
const CORS_HOSTS = [/(^|\.)mzstatic\.com$/, /^upload\.wikimedia\.org$/];

// Paths a station's homepage host is asked for by the station art.
const GUESSED_ICONS = ['/apple-touch-icon.png', '/favicon.ico'];

// The last path segment of artwork addresses names their size; the client swaps it for a
// larger one, so every size under the same folder is the same picture.
const SIZED = /\/\d+x\d+(?:bb|cc)?\.(?:jpg|jpeg|png|webp)$/i;

// Mostly full-size logos in several colours, some small ones that the art logic treats
// as a last resort.
const VARIANTS = [
  [200, [200, 40, 40]], [200, [40, 90, 200]], [200, [30, 150, 80]], [200, [230, 160, 20]],
  [200, [120, 50, 160]], [200, [20, 20, 24]], [64, [0, 140, 150]], [32, [150, 150, 150]]
];
const drawn = new Map();
let known;

// Clients differ in the case of percent escapes (a browser keeps them as written, the
// program's own fetcher writes them in capitals); both name the same address.
function sameEscapes(text) {
  return text.replace(/%[0-9a-f]{2}/gi, (m) => m.toUpperCase());
}

// Scheme-free key of an address as a client sends it; '' when it is no web address.
function keyOf(address) {
  const text = String(address == null ? '' : address).trim();
  if (!/^https?:\/\//i.test(text)) return '';
  try {
    const u = new URL(text);
    return sameEscapes(u.host + u.pathname + u.search);
  } catch (e) {
    return '';
  }
}

// The host the station art derives from a homepage (a bare name counts as http).
function homepageHost(homepage) {
  let text = String(homepage == null ? '' : homepage).trim();
  if (!text) return '';
  if (!/^[a-z][a-z0-9+.-]*:\/\//i.test(text)) text = 'http://' + text;
  try {
    const host = new URL(text).hostname.toLowerCase();
    return /^[a-z0-9-]+(\.[a-z0-9-]+)+$/.test(host) ? host : '';
  } catch (e) {
    return '';
  }
}

function add(names, address) {
  const key = keyOf(address);
  if (!key) return;
  const bare = key.replace(/[?#].*$/, '');
  if (SIZED.test(bare)) names.folders.add(bare.slice(0, bare.lastIndexOf('/') + 1));
  else names.exact.add(key);
}

// Every artworkUrl<N> and the labels of every im:image anywhere in a recorded answer.
function addArtwork(names, node) {
  if (Array.isArray(node)) return node.forEach((x) => addArtwork(names, x));
  if (!node || typeof node !== 'object') return;
  for (const [k, v] of Object.entries(node)) {
    if (/^artworkUrl\d+$/.test(k) && typeof v === 'string') add(names, v);
    else if (k === 'im:image') [].concat(v).forEach((img) => add(names, img && img.label));
    else addArtwork(names, v);
  }
}

function decodeXml(text) {
  return text.replace(/<!\[CDATA\[([\s\S]*?)\]\]>/g, '$1').replace(/&(?:#(\d+)|#x([0-9a-f]+)|(amp|lt|gt|quot|apos));/gi, (m, dec, hex, name) => {
    if (dec || hex) return String.fromCodePoint(parseInt(dec || hex, dec ? 10 : 16));
    return { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" }[name.toLowerCase()];
  });
}

// Channel and item covers (<…:image href>) and the plain <image><url> of a feed. Keys
// leave out the scheme, so the https form the client asks for matches an http address.
function addFeedImages(names, bytes) {
  const head = bytes.subarray(0, 200).toString('latin1');
  const text = bytes.toString(/encoding=["']iso-8859-1["']/i.test(head) ? 'latin1' : 'utf8');
  const found = [];
  for (const m of text.matchAll(/<(?:[\w-]+:)?image\b[^>]*?\bhref\s*=\s*(?:"([^"]*)"|'([^']*)')/gi)) found.push(m[1] ?? m[2]);
  for (const m of text.matchAll(/<image\b[^>]*>[\s\S]*?<url>([\s\S]*?)<\/url>/gi)) found.push(m[1]);
  for (const raw of found) {
    add(names, decodeXml(raw).replace(/\s+/g, ' ').trim());
  }
}

// Read once per process: the station pictures and homepages, the podcast artwork and the
// feed covers of every recording.
function names() {
  if (known) return known;
  const n = { exact: new Set(), folders: new Set(), homepages: new Set() };
  for (const f of list('radiobrowser-stations')) {
    const body = JSON.parse(fixture('radiobrowser-stations/' + f));
    if (!Array.isArray(body)) continue;
    for (const s of body) {
      add(n, s.favicon);
      const host = homepageHost(s.homepage);
      if (host) n.homepages.add(host);
    }
  }
  for (const folder of ['itunes-search', 'itunes-lookup', 'apple-charts', 'itunes-genre-rss']) {
    for (const f of list(folder)) addArtwork(n, JSON.parse(fixture(folder + '/' + f)));
  }
  for (const f of list('podcast-feeds')) addFeedImages(n, fixtureBytes('podcast-feeds/' + f));
  known = n;
  return known;
}

function isNamed(url) {
  const n = names();
  const key = sameEscapes(url.host + url.pathname + url.search);
  if (n.exact.has(key)) return true;
  const bare = sameEscapes(url.host + url.pathname);
  return SIZED.test(bare) && n.folders.has(bare.slice(0, bare.lastIndexOf('/') + 1));
}

function isGuessedIcon(url) {
  return names().homepages.has(url.hostname) && GUESSED_ICONS.includes(url.pathname);
}

// Does the picture service answer this address?
function answers(url) {
  return isNamed(url) || isGuessedIcon(url);
}

// The same picture for every size of one cover: the variant follows the folder of sized
// addresses and the whole address otherwise.
function picture(url) {
  const bare = sameEscapes(url.host + url.pathname);
  const key = SIZED.test(bare) ? bare.slice(0, bare.lastIndexOf('/') + 1) : bare + sameEscapes(url.search);
  const i = crypto.createHash('sha1').update(key).digest()[0] % VARIANTS.length;
  if (!drawn.has(i)) {
    const [side, rgb] = VARIANTS[i];
    drawn.set(i, png(side, side, () => rgb.concat(255)));
  }
  return { side: VARIANTS[i][0], body: drawn.get(i) };
}

function answer(req, url) {
  const cors = CORS_HOSTS.some((re) => re.test(url.hostname)) ? CORS : {};
  if (!isNamed(url)) return notFound(cors);
  return { status: 200, headers: { 'content-type': 'image/png', ...cors }, body: picture(url).body };
}

module.exports = { answers, answer, picture, names };
