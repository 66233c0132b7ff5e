'use strict';
// Station playlists on the media host, /playlists/<name>: each format names a stream that
// is gone (404) and then the live stream, so a player that follows them in order plays the
// second. Every address points back at the host's own media, over the scheme asked.

const { CORS, notFound } = require('./answers');

// ?as=text or ?as=bytes sends a playlist with a generic content type instead of its own,
// so only its content tells what it is.
const GENERIC = { text: 'text/plain; charset=utf-8', bytes: 'application/octet-stream' };

const FORMATS = {
  'live.pls': ['audio/x-scpls', (gone, live) =>
    `[playlist]\r\nNumberOfEntries=2\r\nFile1=${gone}\r\nTitle1=Kavo Gone\r\nLength1=-1\r\n` +
    `File2=${live}\r\nTitle2=Kavo Live\r\nLength2=-1\r\nVersion=2\r\n`],
  'live.m3u': ['audio/x-mpegurl', (gone, live) => `${gone}\n${live}\n`],
  'live-ext.m3u': ['audio/x-mpegurl', (gone, live) =>
    `#EXTM3U\n#EXTINF:-1 tvg-name="Gone, really",Kavo Gone\n${gone}\n#EXTINF:-1,Kavo Live\n${live}\n`],
  'live.asx': ['video/x-ms-asf', (gone, live) =>
    `<ASX version="3.0">\n <TITLE>Kavo</TITLE>\n <ENTRY><TITLE>Kavo Gone</TITLE><REF HREF="${gone}"/></ENTRY>\n` +
    ` <Entry><Title>Kavo Live &amp; Loud</Title><Ref href="${live}" /></Entry>\n</ASX>\n`],
  'live.xspf': ['application/xspf+xml', (gone, live) =>
    `<?xml version="1.0" encoding="UTF-8"?>\n<playlist version="1" xmlns="http://xspf.org/ns/0/">\n <trackList>\n` +
    `  <track><location>${gone}</location><title>Kavo Gone</title></track>\n` +
    `  <track><location>${live.replace(/&/g, '&amp;')}</location><title>Kavo Live &amp; Loud</title></track>\n </trackList>\n</playlist>\n`]
};

function answer(req, url, host) {
  const name = url.pathname.replace(/^\/playlists\//, '');
  const base = `${url.protocol}//${host}`;
  const own = `${base}/playlists/${name}${url.search}`;
  let type;
  let body;
  if (FORMATS[name]) {
    const from = name.replace(/\W/g, '-');
    [type, body] = [FORMATS[name][0], FORMATS[name][1](`${base}/gone.mp3?from=${from}`, `${base}/live.mp3?from=${from}`)];
  } else if (name === 'self.pls') {
    // Names nothing but itself.
    [type, body] = ['audio/x-scpls', `[playlist]\nNumberOfEntries=1\nFile1=${own}\n`];
  } else if (name === 'nest.m3u') {
    // ?depth=N: a playlist whose one entry is the same with depth N - 1; depth 1 names the
    // live stream, so the stream lies N playlists deep.
    const depth = Math.max(1, Math.min(20, Number(url.searchParams.get('depth')) || 1));
    const next = depth > 1 ? `${base}/playlists/nest.m3u?depth=${depth - 1}` : `${base}/live.mp3?from=nest`;
    [type, body] = ['audio/x-mpegurl', `#EXTM3U\n#EXTINF:-1,Level ${depth}\n${next}\n`];
  } else {
    return notFound(CORS);
  }
  const as = GENERIC[url.searchParams.get('as')];
  return { status: 200, headers: { 'content-type': as || type, ...CORS }, body };
}

module.exports = { answer, FORMATS };
