'use strict';
// Generated media for host media.kavo.test: tones encoded by ffmpeg and logos drawn by
// the PNG writer. Made once per build dir in <build dir>/test-media; a run builds them
// in a private folder and renames it into place, so parallel runs never see half files.

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { CORS, notFound } = require('./answers');
const { png } = require('./png');

const HOST = 'media.kavo.test';
const ROOT = path.join(__dirname, '..', '..');

// Low bit rates keep the files small; 32 kbit/s is 4,000 bytes a second.
const BYTES_PER_SECOND = 4000;
const BURST_SECONDS = 16;
const TONE = ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi'];
const MP3 = ['-ac', '1', '-ar', '22050', '-c:a', 'libmp3lame', '-b:a', '32k'];
const AAC = ['-ac', '1', '-ar', '22050', '-c:a', 'aac', '-b:a', '32k'];

const AUDIO = {
  'live.mp3': [...TONE, '-i', 'sine=frequency=440:duration=20', ...MP3],
  'short.mp3': [...TONE, '-i', 'sine=frequency=660:duration=3', ...MP3],
  'episode.mp3': [...TONE, '-i', 'sine=frequency=330:duration=180', ...MP3],
  'clip.m4a': [...TONE, '-i', 'sine=frequency=550:duration=5', ...AAC, '-movflags', '+faststart']
};

const SOLID = { 'logo-32.png': [32, [230, 60, 60]], 'logo-64.png': [64, [60, 160, 230]], 'logo-96.png': [96, [60, 200, 90]], 'logo-200.png': [200, [240, 180, 40]] };

function logo(name) {
  if (SOLID[name]) {
    const [size, rgb] = SOLID[name];
    return png(size, size, () => [...rgb, 255]);
  }
  const size = 128;
  const inShape = (x, y) => (x - 64) ** 2 + (y - 64) ** 2 < 40 ** 2;
  if (name === 'logo-red-border.png') return png(size, size, (x, y) => (x < 8 || y < 8 || x >= size - 8 || y >= size - 8 ? [255, 0, 0, 255] : [30, 90, 200, 255]));
  if (name === 'logo-white-on-clear.png') return png(size, size, (x, y) => (inShape(x, y) ? [255, 255, 255, 255] : [0, 0, 0, 0]));
  if (name === 'logo-dark-on-clear.png') return png(size, size, (x, y) => (inShape(x, y) ? [20, 20, 28, 255] : [0, 0, 0, 0]));
  return null;
}

const LOGOS = ['logo-32.png', 'logo-64.png', 'logo-96.png', 'logo-200.png', 'logo-red-border.png', 'logo-white-on-clear.png', 'logo-dark-on-clear.png'];

// The build dir of the tests: KAVO_BUILD_DIR, else build, under the repository.
function buildDir(given) {
  return path.resolve(ROOT, given || process.env.KAVO_BUILD_DIR || 'build');
}

function mediaDir(given) {
  return path.join(buildDir(given), 'test-media');
}

function generate(dir) {
  for (const [name, args] of Object.entries(AUDIO)) execFileSync('ffmpeg', [...args, path.join(dir, name)]);
  // A few short segments ending in ENDLIST: a finished (VOD) playlist named live.
  fs.mkdirSync(path.join(dir, 'hls'));
  execFileSync('ffmpeg', [...TONE, '-i', 'sine=frequency=500:duration=12', ...AAC, '-f', 'hls', '-hls_time', '4', '-hls_list_size', '0',
    '-hls_playlist_type', 'vod', '-hls_segment_filename', path.join(dir, 'hls', 'seg%d.ts'), path.join(dir, 'hls', 'live.m3u8')]);
  for (const name of LOGOS) fs.writeFileSync(path.join(dir, name), logo(name));
  fs.writeFileSync(path.join(dir, 'complete'), '');
}

const ready = new Set();

function ensure(buildDir) {
  const dir = mediaDir(buildDir);
  if (ready.has(dir) || fs.existsSync(path.join(dir, 'complete'))) {
    ready.add(dir);
    return dir;
  }
  fs.mkdirSync(path.dirname(dir), { recursive: true });
  const tmp = fs.mkdtempSync(path.join(path.dirname(dir), '.test-media-'));
  fs.chmodSync(tmp, 0o755);
  try {
    generate(tmp);
    fs.renameSync(tmp, dir);
  } catch (e) {
    fs.rmSync(tmp, { recursive: true, force: true });
    if (!fs.existsSync(path.join(dir, 'complete'))) throw e;
  }
  ready.add(dir);
  return dir;
}

function file(name, buildDir) {
  const p = path.join(ensure(buildDir), name);
  if (!fs.existsSync(p)) throw new Error('world: no generated media named ' + name);
  return p;
}

const TYPES = { '.mp3': 'audio/mpeg', '.m4a': 'audio/mp4', '.m3u8': 'application/vnd.apple.mpegurl', '.ts': 'video/mp2t', '.png': 'image/png' };

// Whole file, or the asked byte range with 206.
function staticFile(req, bytes, type) {
  const headers = { 'content-type': type, 'accept-ranges': 'bytes', ...CORS };
  const m = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || '');
  if (!m || (m[1] === '' && m[2] === '')) return { status: 200, headers: { ...headers, 'content-length': String(bytes.length) }, body: bytes };
  let start = m[1] === '' ? bytes.length - Number(m[2]) : Number(m[1]);
  let end = m[1] === '' || m[2] === '' ? bytes.length - 1 : Math.min(Number(m[2]), bytes.length - 1);
  start = Math.max(0, start);
  if (start >= bytes.length || start > end) return { status: 416, headers: { ...headers, 'content-range': 'bytes */' + bytes.length }, body: '' };
  const part = bytes.subarray(start, end + 1);
  return { status: 206, headers: { ...headers, 'content-length': String(part.length), 'content-range': `bytes ${start}-${end}/${bytes.length}` }, body: part };
}

// The episode trickles like a real download (64 kB at once, then 32 kB every 250 ms), so
// a browser that seeks ahead of what it has asks for a range instead of having it all.
function trickle(bytes) {
  return async function* (signal, sleep) {
    yield bytes.subarray(0, 65536);
    for (let at = 65536; at < bytes.length; at += 32768) {
      await sleep(250, signal);
      yield bytes.subarray(at, at + 32768);
    }
  };
}

// A live stream: a burst of 64 kB on connect (16 seconds, as a streaming server sends so
// that players start at once), then a second of sound every 800 ms, looping the 20-second
// tone until the listener goes away, or until `end` seconds of sound have been sent, when
// the server drops the stream (a shorter `end` is all burst), or until `stall` seconds have
// been sent, when the server keeps the connection open and sends nothing more.
function liveBody(bytes, end = Infinity, stall = Infinity) {
  return async function* (signal, sleep) {
    let at = 0;
    const take = (n) => {
      const out = [];
      while (n > 0) {
        const part = bytes.subarray(at, Math.min(bytes.length, at + n));
        out.push(part);
        n -= part.length;
        at = (at + part.length) % bytes.length;
      }
      return Buffer.concat(out);
    };
    const last = Math.min(end, stall);
    const burst = Math.min(BURST_SECONDS, last);
    yield take(Math.round(burst * BYTES_PER_SECOND));
    for (let sent = burst; sent < last && !(signal && signal.aborted); sent++) {
      await sleep(800, signal);
      yield take(BYTES_PER_SECOND);
    }
    if (stall < end) await sleep(24 * 3600 * 1000, signal);
  };
}

const cache = new Map();
function bytesOf(name) {
  const p = file(name);
  if (!cache.has(p)) cache.set(p, fs.readFileSync(p));
  return cache.get(p);
}

function answer(req, url) {
  const name = url.pathname.slice(1);
  if (name === 'live.mp3') return { status: 200, headers: { 'content-type': 'audio/mpeg', 'cache-control': 'no-cache', ...CORS }, body: liveBody(bytesOf('live.mp3'), Number(url.searchParams.get('end')) || Infinity, Number(url.searchParams.get('stall')) || Infinity) };
  const ok = LOGOS.includes(name) || AUDIO[name] || /^hls\/(live\.m3u8|seg\d+\.ts)$/.test(name);
  if (!ok) return notFound(CORS);
  let bytes;
  try { bytes = bytesOf(name); } catch (e) { return notFound(CORS); }
  const res = staticFile(req, bytes, TYPES[path.extname(name)]);
  if (name === 'episode.mp3' && req.method !== 'HEAD') res.body = trickle(Buffer.from(res.body));
  return res;
}

module.exports = { HOST, answer, file, ensure, buildDir, LOGOS, BYTES_PER_SECOND };
