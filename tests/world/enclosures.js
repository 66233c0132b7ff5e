'use strict';
// Episode enclosures as download servers answer them, under /enclosures/ on the media host:
// with and without ranges, cut off, an HTML page in place of the sound, without a length,
// too big for any disk and of any size streamed.

const CORS = { 'access-control-allow-origin': '*' };
const MB = 1024 * 1024;
const TOO_BIG = 5 * 1024 * 1024 * MB;  // 5 TB: no test machine has that free

function etagOf(name) { return '"kavo-' + name + '-1"'; }
const MODIFIED = 'Wed, 14 Jan 2026 08:00:00 GMT';

// Parts of 32 kB every 250 ms after a first 64 kB, like a real download; `cutAt` throws
// there, which the servers' transports answer by cutting the connection.
function trickled(bytes, cutAt = Infinity, pace = 250) {
  return async function* (signal, sleep) {
    let at = Math.min(65536, cutAt);
    yield bytes.subarray(0, at);
    while (at < bytes.length) {
      if (at >= cutAt) throw new Error('cut off');
      await sleep(pace, signal);
      const next = Math.min(at + 32768, bytes.length, cutAt);
      yield bytes.subarray(at, next);
      at = next;
    }
  };
}

// A Range asked for with If-Range: honoured only while the validator is still the file's.
function rangeStart(req, name) {
  const m = /^bytes=(\d+)-$/.exec(req.headers.range || '');
  if (!m) return -1;
  const validator = req.headers['if-range'];
  if (validator && validator !== etagOf(name) && validator !== MODIFIED) return -1;
  return Number(m[1]);
}

function whole(name, bytes, extra, body) {
  return { status: 200, headers: { 'content-type': 'audio/mpeg', 'content-length': String(bytes.length), ...extra, ...CORS }, body };
}

function ranged(req, name, bytes, cutAt, pace) {
  const validators = { 'accept-ranges': 'bytes', etag: etagOf(name), 'last-modified': MODIFIED };
  const start = rangeStart(req, name);
  if (start < 0) return whole(name, bytes, validators, trickled(bytes, cutAt, pace));
  if (start >= bytes.length) return { status: 416, headers: { 'content-range': 'bytes */' + bytes.length, ...CORS }, body: '' };
  const part = bytes.subarray(start);
  return {
    status: 206,
    headers: { 'content-type': 'audio/mpeg', 'content-length': String(part.length), 'content-range': `bytes ${start}-${bytes.length - 1}/${bytes.length}`, ...validators, ...CORS },
    body: trickled(part, Infinity, pace)
  };
}

// `mb` megabytes of the episode over and over, produced as they go out; at `kbs` kB a
// second in tenths of a second when asked, else as fast as the client takes them.
function streamed(mb, kbs) {
  const size = mb * MB;
  return async function* (signal, sleep, bytes) {
    const piece = kbs ? Math.min(bytes.length, Math.max(1, Math.round(kbs * 1024 / 10))) : bytes.length;
    for (let at = 0; at < size && !(signal && signal.aborted);) {
      const n = Math.min(piece, size - at);
      yield bytes.subarray(0, n);
      at += n;
      await sleep(kbs ? 100 : 0, signal);
    }
  };
}

function answer(req, url, episode) {
  const name = url.pathname.replace(/^\/enclosures\//, '');
  switch (name) {
    // ?pace=<ms> between parts (default 250), for a download slow enough to cut off.
    case 'ranged.mp3': return ranged(req, name, episode, Infinity, Math.max(0, Math.min(5000, Number(url.searchParams.get('pace')) || 250)));
    // The first answer stops at a third; a resumed one sends the rest.
    case 'cut.mp3': return ranged(req, name, episode, Math.floor(episode.length / 3));
    case 'no-ranges.mp3': return whole(name, episode, { etag: etagOf(name) }, trickled(episode));
    case 'page.mp3': return { status: 200, headers: { 'content-type': 'text/html; charset=utf-8', ...CORS }, body: '<!doctype html><title>Moved</title><p>This episode moved.</p>' };
    case 'no-length.mp3': return { status: 200, headers: { 'content-type': 'audio/mpeg', ...CORS }, body: trickled(episode) };
    case 'too-big.mp3': return { status: 200, headers: { 'content-type': 'audio/mpeg', 'content-length': String(TOO_BIG), ...CORS }, body: trickled(episode) };
    // ?mb=<size> (default 2048), ?kbs=<kB a second> (default: unpaced).
    case 'big.mp3': {
      const mb = Math.max(1, Math.min(4096, Number(url.searchParams.get('mb')) || 2048));
      const body = streamed(mb, Math.max(0, Math.min(100000, Number(url.searchParams.get('kbs')) || 0)));
      return { status: 200, headers: { 'content-type': 'audio/mpeg', 'content-length': String(mb * MB), ...CORS }, body: (signal, sleep) => body(signal, sleep, episode) };
    }
    default: return null;
  }
}

module.exports = { answer, etagOf };
