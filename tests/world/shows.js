'use strict';
// Podcasts made here rather than recorded, each with a catalogue lookup and a feed of its
// own on feeds.kavo.test, for what no recording shows:
//   900000001 "Kavo Long Show": 2,000 episodes in the feed, the newest 100 in the lookup;
//   900000002 "Kavo Growing Show": 5 episodes; `grow()` of the world's shows adds one;
//   900000003 "Kavo Shifting Show": 5 episodes whose guids change on every read of the feed.
// `crowd(n)` of the world's shows adds n more, 900001001 on, of 200 episodes each, for
// the refresh of many followed podcasts.
// Every episode's audio, feeds.kavo.test/made/audio/<show>-<n>.mp3, is the world's episode.
// Feeds answer with ETag and Last-Modified (the tag exposed to pages) and 304 when the
// request's If-None-Match, else its If-Modified-Since, still holds.

const crypto = require('crypto');
const { CORS } = require('./answers');

const FEED_BASE = 'https://feeds.kavo.test/made/';
const AUDIO = FEED_BASE + 'audio/';
const ART = 'https://media.kavo.test/logo-200.png';
const DAY = 86400000;
const CROWD_FIRST = 900001001;
const CROWD_EPISODES = 200;

const SHOWS = {
  900000001: { slug: 'long', name: 'Kavo Long Show', count: 2000, start: Date.UTC(2020, 6, 1) },
  900000002: { slug: 'growing', name: 'Kavo Growing Show', count: 5, start: Date.UTC(2026, 0, 1) },
  900000003: { slug: 'shifting', name: 'Kavo Shifting Show', count: 5, start: Date.UTC(2026, 0, 1) }
};

const xml = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function createShows() {
  const table = { ...SHOWS };
  const counts = {};
  const reads = {};
  const add = (id, show) => { table[id] = show; counts[id] = show.count; reads[id] = 0; };
  for (const id of Object.keys(SHOWS)) add(id, SHOWS[id]);

  // Episode n (from 1, the oldest) of a show; `read` changes the shifting show's guids.
  function episode(id, n, read) {
    const show = table[id];
    const guid = show.slug === 'shifting' ? 'shift-' + read + '-' + n : show.slug + '-' + n;
    return {
      n,
      guid,
      title: show.name + ' ' + n + ': part ' + n,
      date: new Date(show.start + (n - 1) * DAY),
      url: AUDIO + show.slug + '-' + n + '.mp3',
      trackId: Number(id) * 10000 + n
    };
  }

  function episodes(id, read) {
    const out = [];
    for (let n = counts[id]; n >= 1; n--) out.push(episode(id, n, read));
    return out;
  }

  function feedText(id, read) {
    const show = table[id];
    const items = episodes(id, read).map((e) => '<item><title>' + xml(e.title) + '</title><guid isPermaLink="false">' + e.guid +
      '</guid><pubDate>' + e.date.toUTCString() + '</pubDate><itunes:duration>3:00</itunes:duration><description>Part ' + e.n +
      ' of the show.</description><enclosure url="' + xml(e.url) + '" length="737280" type="audio/mpeg"/></item>');
    return '<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel><title>' +
      xml(show.name) + '</title><description>A show made for the tests.</description><itunes:image href="' + ART + '"/>' +
      items.join('') + '</channel></rss>\n';
  }

  function feed(req, id) {
    reads[id] += 1;
    const body = feedText(id, reads[id]);
    const tag = '"' + crypto.createHash('sha1').update(body).digest('hex').slice(0, 16) + '"';
    const modified = episode(id, counts[id], 0).date;
    const headers = { 'content-type': 'application/rss+xml; charset=utf-8', etag: tag, 'last-modified': modified.toUTCString(),
      'access-control-expose-headers': 'ETag', ...CORS };
    const match = req.headers['if-none-match'];
    const since = Date.parse(req.headers['if-modified-since'] || '');
    const unchanged = match !== undefined ? match === tag : since >= modified.getTime();
    if (unchanged) return { status: 304, headers, body: '' };
    return { status: 200, headers, body };
  }

  function head(id) {
    const show = table[id];
    return { wrapperType: 'track', kind: 'podcast', collectionId: Number(id), trackId: Number(id), collectionName: show.name,
      trackName: show.name, artistName: 'Kavo', feedUrl: FEED_BASE + show.slug + '.xml', artworkUrl600: ART,
      primaryGenreName: 'Music', trackCount: counts[id] };
  }

  // As the catalogue answers: the head, then at most `limit` of the newest episodes.
  function lookup(id, limit) {
    const eps = episodes(id, 0).slice(0, limit).map((e) => ({
      wrapperType: 'podcastEpisode', kind: 'podcast-episode', collectionId: Number(id), trackId: e.trackId,
      trackName: e.title, releaseDate: e.date.toISOString().replace(/\.\d{3}Z$/, 'Z'), episodeUrl: e.url,
      episodeGuid: table[id].slug === 'shifting' ? undefined : e.guid, trackTimeMillis: 180000, description: 'Part ' + e.n + ' of the show.'
    }));
    const results = [head(id)].concat(eps);
    return { resultCount: results.length, results };
  }

  return {
    get ids() { return Object.keys(table); },
    has: (id) => Object.prototype.hasOwnProperty.call(table, id),
    lookup,
    // The feed of an address on feeds.kavo.test/made/, or null.
    feedFor(req, url) {
      const id = Object.keys(table).find((k) => url.pathname === '/made/' + table[k].slug + '.xml');
      return id ? feed(req, id) : null;
    },
    // The switch: the growing show publishes its next episode.
    grow() { counts[900000002] += 1; return episode(900000002, counts[900000002], 0); },
    // The switch: n more shows, each a head for following as the catalogue gives it.
    crowd(n) {
      const heads = [];
      for (let k = 0; k < n; k++) {
        const id = String(CROWD_FIRST + k);
        if (!table[id]) add(id, { slug: 'crowd-' + (k + 1), name: 'Kavo Crowd Show ' + (k + 1), count: CROWD_EPISODES, start: Date.UTC(2025, 0, 1) + k * 3600000 });
        heads.push(head(id));
      }
      return heads;
    },
    reads: (id) => reads[id],
    episode: (id, n) => episode(id, n, 0),
    SHOWS,
    FEED_BASE
  };
}

module.exports = { createShows, SHOWS };
