'use strict';
// Generated media for host media.kavo.test: tones encoded by ffmpeg and logos drawn by
// the PNG writer. Made once per build dir in <build dir>/test-media; a run builds them
// in a private folder and renames it into place, so parallel runs never see half files.

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { CORS, notFound } = require('./answers');
const { png } = require('./png');
const enclosures = require('./enclosures');
const playlists = require('./playlists');

const HOST = 'media.kavo.test';
const ROOT = path.join(__dirname, '..', '..');

// Low bit rates keep the files small; 32 kbit/s is 4,000 bytes a second.
const BYTES_PER_SECOND = 4000;
const BURST_SECONDS = 16;
const TONE = ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi'];
const MP3 = ['-ac', '1', '-ar', '22050', '-c:a', 'libmp3lame', '-b:a', '32k'];
const AAC = ['-ac', '1', '-ar', '22050', '-c:a', 'aac', '-b:a', '32k'];
const LIVE_SECONDS = 20;
const liveTone = (seconds = LIVE_SECONDS) => [...TONE, '-i', 'sine=frequency=440:duration=' + seconds];

const AUDIO = {
  'live.mp3': [...liveTone(), ...MP3],
  // The live tone in the other codecs stations send. ADTS loops byte for byte as MP3 does;
  // Ogg and FLAC do not, so those last long enough to be heard through once.
  'live.aac': [...liveTone(), ...AAC, '-f', 'adts'],
  'live.ogg': [...liveTone(60), '-ac', '1', '-ar', '22050', '-c:a', 'libvorbis', '-b:a', '32k'],
  'live.opus': [...liveTone(60), '-ac', '1', '-ar', '48000', '-c:a', 'libopus', '-b:a', '32k', '-f', 'ogg'],
  'live.flac': [...liveTone(60), '-ac', '1', '-ar', '8000', '-sample_fmt', 's16', '-c:a', 'flac'],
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
  generateId3Hls(dir);
  generateChains(dir);
  for (const name of LOGOS) fs.writeFileSync(path.join(dir, name), logo(name));
  fs.writeFileSync(path.join(dir, COMPLETE), '');
}

// An HLS station of packed audio whose segments each begin with an ID3 tag, as live HLS
// radio sends its song titles: the transport timestamp and the title (TIT2).
const ID3_SEGMENTS = 6;
const ID3_SEGMENT_SECONDS = 4;
const id3Title = (k) => 'HLS Artist - Song ' + (Math.floor(k / 2) + 1);

function syncsafe(n) { return Buffer.from([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f]); }
function id3Frame(id, body) { return Buffer.concat([Buffer.from(id, 'latin1'), syncsafe(body.length), Buffer.from([0, 0]), body]); }
function id3Tag(seconds, title) {
  const stamp = Buffer.alloc(8);
  stamp.writeBigUInt64BE(BigInt(Math.round(seconds * 90000)));
  const frames = Buffer.concat([
    id3Frame('PRIV', Buffer.concat([Buffer.from('com.apple.streaming.transportStreamTimestamp\0', 'latin1'), stamp])),
    id3Frame('TIT2', Buffer.concat([Buffer.from([3]), Buffer.from(title, 'utf8')]))
  ]);
  return Buffer.concat([Buffer.from('ID3', 'latin1'), Buffer.from([4, 0, 0]), syncsafe(frames.length), frames]);
}

// The bytes of HLS song n (n >= 1) as its parser reads them: its two segments without their ID3 tags.
function id3Song(n) {
  const sound = (k) => {
    const b = bytesOf('hls-id3/seg' + k + '.aac');
    return b.subarray(10 + ((b[6] << 21) | (b[7] << 14) | (b[8] << 7) | b[9]));
  };
  return Buffer.concat([sound(2 * n - 2), sound(2 * n - 1)]);
}

function generateId3Hls(dir) {
  const out = path.join(dir, 'hls-id3');
  fs.mkdirSync(out);
  let list = '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:' + ID3_SEGMENT_SECONDS + '\n#EXT-X-MEDIA-SEQUENCE:0\n';
  for (let k = 0; k < ID3_SEGMENTS; k++) {
    const tone = 'sine=frequency=' + (400 + 50 * k) + ':duration=' + ID3_SEGMENT_SECONDS;
    const adts = execFileSync('ffmpeg', [...TONE, '-i', tone, ...AAC, '-f', 'adts', '-']);
    fs.writeFileSync(path.join(out, 'seg' + k + '.aac'), Buffer.concat([id3Tag(k * ID3_SEGMENT_SECONDS, id3Title(k)), adts]));
    list += '#EXTINF:' + ID3_SEGMENT_SECONDS + '.0,\nseg' + k + '.aac\n';
  }
  fs.writeFileSync(path.join(out, 'live.m3u8'), list + '#EXT-X-ENDLIST\n');
}

// Stations that name their songs in Ogg comments (Icecast's Ogg/Vorbis and Ogg/Opus): each
// stream is a chain of two short songs, looped, every link with its own ARTIST and TITLE.
const CHAINS = {
  'chain.ogg': { codec: ['-c:a', 'libvorbis', '-q:a', '0'], songs: [['Kavo Quartet', 'Night Train'], ['Kavo Quartet', 'Morning Tram']] },
  'chain.opus': { codec: ['-c:a', 'libopus', '-b:a', '24k'], songs: [['Opus Ensemble', 'Evening Ferry'], ['Opus Ensemble', 'Night Bus']] }
};
const CHAIN_SECONDS = 6;
const chainTitle = (name, k) => CHAINS[name].songs[k % 2].join(' - ');
const chainLink = (name, k) => name + '.' + (k % 2);

function generateChains(dir) {
  for (const [name, chain] of Object.entries(CHAINS)) {
    chain.songs.forEach(([artist, title], k) => {
      const tone = 'sine=frequency=' + (300 + 200 * k) + ':duration=' + CHAIN_SECONDS;
      // Each link has a serial of its own, as the links of a real chained stream have.
      execFileSync('ffmpeg', [...TONE, '-i', tone, '-ac', '1', ...chain.codec, '-fflags', '+bitexact', '-serial_offset', String(1000 * (k + 1)),
        '-metadata', 'ARTIST=' + artist, '-metadata', 'TITLE=' + title, '-f', 'ogg', path.join(dir, chainLink(name, k))]);
    });
  }
}

// Named by what the folder holds, so a folder made before the chained stations and the live
// codecs is made again.
const COMPLETE = 'complete-chains-live-codecs';
const ready = new Set();

function ensure(buildDir) {
  const dir = mediaDir(buildDir);
  if (ready.has(dir) || fs.existsSync(path.join(dir, COMPLETE))) {
    ready.add(dir);
    return dir;
  }
  fs.mkdirSync(path.dirname(dir), { recursive: true });
  const tmp = fs.mkdtempSync(path.join(path.dirname(dir), '.test-media-'));
  fs.chmodSync(tmp, 0o755);
  try {
    generate(tmp);
    // An older folder is moved aside first; a parallel run that got there first wins.
    if (fs.existsSync(dir)) fs.renameSync(dir, tmp + '-old');
    fs.renameSync(tmp, dir);
  } catch (e) {
    if (!fs.existsSync(path.join(dir, COMPLETE))) {
      fs.rmSync(tmp, { recursive: true, force: true });
      throw e;
    }
  }
  fs.rmSync(tmp, { recursive: true, force: true });
  fs.rmSync(tmp + '-old', { recursive: true, force: true });
  ready.add(dir);
  return dir;
}

function file(name, buildDir) {
  const p = path.join(ensure(buildDir), name);
  if (!fs.existsSync(p)) throw new Error('world: no generated media named ' + name);
  return p;
}

const TYPES = { '.aac': 'audio/aac', '.mp3': 'audio/mpeg', '.m4a': 'audio/mp4', '.m3u8': 'application/vnd.apple.mpegurl', '.ts': 'video/mp2t', '.png': 'image/png' };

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

// A file looped from its start, as an endless source of bytes.
function loopedBytes(bytes) {
  let at = 0;
  return (n) => {
    const out = [];
    while (n > 0) {
      const part = bytes.subarray(at, Math.min(bytes.length, at + n));
      out.push(part);
      n -= part.length;
      at = (at + part.length) % bytes.length;
    }
    return Buffer.concat(out);
  };
}

// A live stream: a burst of 64 kB on connect (16 seconds, as a streaming server sends so
// that players start at once), then a second of sound every 800 ms, looping the 20-second
// tone until the listener goes away, or until `end` seconds of sound have been sent, when
// the server drops the stream (a shorter `end` is all burst), or until `stall` seconds have
// been sent, when the server keeps the connection open and sends nothing more.
function liveBody(bytes, end = Infinity, stall = Infinity) {
  return async function* (signal, sleep) {
    const take = loopedBytes(bytes);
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

// A streaming server's default: a burst of `burst` bytes, then the sound in real time, a
// quarter second at a time, until `end` seconds of sound have gone out (then it closes the
// stream) or, for a file that cannot loop, until the file is through.
const PACE_MS = 250;
function pacedBody(bytes, rate, { burst, end = Infinity, loop = true }) {
  return async function* (signal, sleep) {
    const take = loop ? loopedBytes(bytes) : (() => { let at = 0; return (n) => bytes.subarray(at, (at += n)); })();
    const total = Math.min(loop ? Infinity : bytes.length, Math.round(end * rate));
    const slice = Math.round(rate * PACE_MS / 1000);
    let sent = Math.min(burst, total);
    yield take(sent);
    while (sent < total && !(signal && signal.aborted)) {
      await sleep(PACE_MS, signal);
      const n = Math.min(slice, total - sent);
      yield take(n);
      sent += n;
    }
  };
}

// A live server's stream joins its sound mid-way: the stream's headers, then the sound from
// `seconds` in, as a server sends to a listener who tunes in later. Ogg is cut at a page
// (its header pages have granule 0), FLAC at a frame (its metadata blocks first).
function midway(name, bytes, seconds, total) {
  if (name === 'live.flac') return flacMidway(bytes, seconds / total);
  const pages = [];
  for (let at = 0; at + 27 <= bytes.length;) {
    const segments = bytes[at + 26];
    let size = 27 + segments;
    for (let i = 0; i < segments; i++) size += bytes[at + 27 + i];
    pages.push({ at, size, granule: Number(bytes.readBigInt64LE(at + 6)) });
    at += size;
  }
  const rate = name === 'live.opus' ? 48000 : 22050;
  const headers = pages.filter((p) => p.granule === 0);
  const later = pages.find((p) => p.granule > seconds * rate);
  if (!later) return bytes;
  return Buffer.concat([...headers.map((p) => bytes.subarray(p.at, p.at + p.size)), bytes.subarray(later.at)]);
}

function flacMidway(bytes, share) {
  let at = 4;
  for (let last = false; !last; ) {
    last = (bytes[at] & 0x80) !== 0;
    at += 4 + bytes.readUIntBE(at + 1, 3);
  }
  // The next frame's sync code (14 bits of 1, then 0, and the fixed-blocksize bit 0).
  let cut = at + Math.round((bytes.length - at) * share);
  while (cut + 1 < bytes.length && !(bytes[cut] === 0xff && bytes[cut + 1] === 0xf8)) cut++;
  return Buffer.concat([bytes.subarray(0, at), bytes.subarray(cut)]);
}

const LIVE = { 'live.mp3': ['audio/mpeg', true, LIVE_SECONDS], 'live.aac': ['audio/aac', true, LIVE_SECONDS], 'live.ogg': ['audio/ogg', false, 60],
  'live.opus': ['audio/ogg', false, 60], 'live.flac': ['audio/flac', false, 60] };

// /live.<codec>?burst=<kB>[&end=<s>]: the paced server; /live.mp3 without a burst: the
// fast one above.
function liveAnswer(name, url) {
  const [type, loop, seconds] = LIVE[name];
  const headers = { 'content-type': type, 'cache-control': 'no-cache', ...CORS };
  const whole = bytesOf(name);
  const from = Number(url.searchParams.get('from')) || 0;
  const bytes = from && !loop ? midway(name, whole, from, seconds) : whole;
  const number = (key) => Number(url.searchParams.get(key)) || Infinity;
  if (!url.searchParams.has('burst') && name === 'live.mp3') return { status: 200, headers, body: liveBody(bytes, number('end'), number('stall')) };
  const burst = Math.round((Number(url.searchParams.get('burst')) || 64) * 1024);
  return { status: 200, headers, body: pacedBody(bytes, whole.length / seconds, { burst, end: number('end'), loop }) };
}

// An Icecast/Shoutcast station: the live tone with the song title inside the stream when
// the client asks for it (Icy-MetaData: 1). A metadata block follows every ICY_METAINT bytes
// of sound; it names the song only when the song changes (every ICY_SONG_BLOCKS blocks, the
// first in the first block) and is empty otherwise. Song s (s >= 1) is therefore exactly
// the bytes [s * ICY_SONG_BYTES, (s + 1) * ICY_SONG_BYTES) of the looped tone.
const ICY_METAINT = BYTES_PER_SECOND;
const ICY_SONG_BLOCKS = 6;
const ICY_SONG_BYTES = ICY_METAINT * ICY_SONG_BLOCKS;
const icyTitle = (s) => "Kavo's Band - Song " + s + '; take ' + (s % 3 + 1) + ' "live"';

// ?songs=odd: titles as real stations send them, in turn: a quote and semicolon inside the
// title with a StreamUrl after it, an empty title (no song on air: a talk break), ISO-8859-1
// and Windows-1252 bytes. icyOddTitle(s) is what a player should show (empty: none).
const ICY_ODD = [
  ['\u201cHi\u201d \u2013 Beyonc\u00e9 \u20ac', 'win1252', ''],
  ['Sin\u00e9ad O\'Connor - Nothing Compares 2 U (Live \'90\'; Remaster) "HQ"', 'utf8', "StreamUrl='http://media.kavo.test/now?a=1';"],
  ['', 'utf8', "StreamUrl='';"],
  ['Caf\u00e9 del Mar - Ma\u00f1ana', 'latin1', '']
];
const icyOddTitle = (s) => ICY_ODD[s % ICY_ODD.length][0];
const WIN1252 = { '\u201c': 0x93, '\u201d': 0x94, '\u2013': 0x96, '\u20ac': 0x80 };
function encoded(text, charset) {
  if (charset !== 'win1252') return Buffer.from(text, charset);
  return Buffer.from([...text].map((c) => WIN1252[c] || c.charCodeAt(0)));
}
function icyOddBlock(s) {
  const [title, charset, after] = ICY_ODD[s % ICY_ODD.length];
  return Buffer.concat([Buffer.from("StreamTitle='", 'latin1'), encoded(title, charset), Buffer.from("';" + after, 'latin1')]);
}

function icyBlock(title) {
  if (!title) return Buffer.from([0]);
  const text = Buffer.isBuffer(title) ? title : Buffer.from("StreamTitle='" + title + "';", 'utf8');
  const blocks = Math.ceil(text.length / 16);
  return Buffer.concat([Buffer.from([blocks]), text, Buffer.alloc(blocks * 16 - text.length)]);
}

// The bytes of song s of the ICY station, for a test to compare a kept song with.
function icySong(s) {
  const take = loopedBytes(bytesOf('live.mp3'));
  take(s * ICY_SONG_BYTES);
  return take(ICY_SONG_BYTES);
}

function icyBody(bytes, withTitles, cut, titleOf) {
  return async function* (signal, sleep) {
    const take = loopedBytes(bytes);
    const blocksInBurst = BURST_SECONDS;
    for (let block = 0; !(signal && signal.aborted); block++) {
      if (block >= blocksInBurst) await sleep(800, signal);
      const sound = take(ICY_METAINT);
      if (!withTitles) { yield sound; continue; }
      // A title block that announces 4 kB and ends the stream after a few bytes of it.
      if (cut && block === 1) { yield Buffer.concat([sound, Buffer.from([255]), Buffer.from("StreamTitle='Cut")]); return; }
      const sent = (block + 1) * ICY_METAINT;
      const title = block === 0 ? titleOf(0) : sent % ICY_SONG_BYTES === 0 ? titleOf(sent / ICY_SONG_BYTES) : '';
      yield Buffer.concat([sound, icyBlock(title)]);
    }
  };
}

// ?metaint=<text> announces that interval instead (the blocks stay where they are);
// ?cut=1 cuts the stream inside its second title block; ?songs=odd sends the odd titles.
function icyAnswer(req, url) {
  const withTitles = String(req.headers['icy-metadata'] || '') === '1';
  const headers = { 'content-type': 'audio/mpeg', 'cache-control': 'no-cache', 'icy-name': 'Kavo ICY FM', ...CORS };
  if (withTitles) headers['icy-metaint'] = url.searchParams.get('metaint') || String(ICY_METAINT);
  const titleOf = url.searchParams.get('songs') === 'odd' ? icyOddBlock : icyTitle;
  return { status: 200, headers, body: icyBody(bytesOf('live.mp3'), withTitles, url.searchParams.has('cut'), titleOf) };
}

// Sound that trickles in slower than it plays: 200 bytes a second after a short start.
function trickleBody(bytes) {
  return async function* (signal, sleep) {
    const take = loopedBytes(bytes);
    yield take(2000);
    while (!(signal && signal.aborted)) {
      await sleep(1000, signal);
      yield take(200);
    }
  };
}

// A chained Ogg station: its two links in turn, each sent a little faster than it plays.
function chainBody(name) {
  return async function* (signal, sleep) {
    for (let k = 0; !(signal && signal.aborted); k++) {
      if (k >= 2) await sleep(CHAIN_SECONDS * 800, signal);
      yield bytesOf(chainLink(name, k));
    }
  };
}


// Stations that name themselves in their answer's ICY headers, as an address a listener adds
// would: /icy/<name>.mp3, the live tone with the headers of ICY_STATIONS (readable by the page,
// as the headers are exposed to it).
const ICY_STATIONS = {
  'kavo-jazz': { 'icy-name': 'Kavo Jazz', 'icy-genre': 'Jazz, Soul', 'icy-br': '128', 'icy-url': 'www.kavo-jazz.example',
    'icy-description': 'Smooth all day' },
  bare: {},
  hostile: { 'icy-name': '<img src=x onerror="document.title=\'pwned\'">Kavo Evil ' + 'x'.repeat(10000), 'icy-genre': '<b>rock</b>;pop',
    'icy-url': 'javascript:alert(1)', 'icy-description': '<script>document.title="pwned"</script>' }
};
// Answered with the status line "ICY 200 OK", as old stream servers do.
const ICY_OLD = { 'kavo-oldies': { 'icy-name': 'Kavo Oldies', 'icy-genre': 'Oldies', 'icy-br': '128' } };
const EXPOSED = { 'access-control-expose-headers': 'icy-name, icy-genre, icy-br, icy-url, icy-description' };

// What an added address may turn out to be: a redirect chain, silence, a page, data.
function ownAnswer(req, url, name) {
  const station = /^icy\/([\w-]+)\.mp3$/.exec(name);
  if (station && ICY_STATIONS[station[1]]) {
    return { status: 200, headers: { 'content-type': 'audio/mpeg', 'cache-control': 'no-cache', ...ICY_STATIONS[station[1]], ...CORS, ...EXPOSED },
      body: liveBody(bytesOf('live.mp3')) };
  }
  const old = /^icy-old\/([\w-]+)\.mp3$/.exec(name);
  if (old && ICY_OLD[old[1]]) {
    return { status: 200, statusLine: 'ICY 200 OK', headers: { 'content-type': 'audio/mpeg', ...ICY_OLD[old[1]] }, body: liveBody(bytesOf('live.mp3')) };
  }
  // /redirect/<n>?to=<path>: n redirects, then the path on this host.
  const hop = /^redirect\/(\d{1,2})$/.exec(name);
  if (hop) {
    const n = Number(hop[1]);
    const to = url.searchParams.get('to') || '/live.mp3';
    const next = n > 1 ? `/redirect/${n - 1}?to=${encodeURIComponent(to)}` : to;
    return { status: 302, headers: { location: `${url.protocol}//${HOST}${next}`, ...CORS }, body: '' };
  }
  // The head of a stream, and then never a byte of sound.
  if (name === 'silent.mp3') {
    return { status: 200, headers: { 'content-type': 'audio/mpeg', ...CORS }, body: async function* (signal, sleep) { await sleep(24 * 3600 * 1000, signal); } };
  }
  if (name === 'page.html') return { status: 200, headers: { 'content-type': 'text/html; charset=utf-8', ...CORS }, body: '<!doctype html><title>Radio</title><p>Listen here</p>' };
  if (name === 'data.json') return { status: 200, headers: { 'content-type': 'application/json', ...CORS }, body: '{"stations":[]}' };
  return null;
}

const cache = new Map();
function bytesOf(name) {
  const p = file(name);
  if (!cache.has(p)) cache.set(p, fs.readFileSync(p));
  return cache.get(p);
}

function answer(req, url) {
  const name = url.pathname.slice(1);
  if (name === 'icy.mp3') return icyAnswer(req, url);
  const own = ownAnswer(req, url, name);
  if (own) return own;
  if (name.startsWith('playlists/')) return playlists.answer(req, url, HOST);
  if (name.startsWith('enclosures/')) return enclosures.answer(req, url, bytesOf('episode.mp3')) || notFound(CORS);
  if (CHAINS[name]) return { status: 200, headers: { 'content-type': name.endsWith('.opus') ? 'audio/ogg' : 'application/ogg', 'cache-control': 'no-cache', ...CORS }, body: chainBody(name) };
  if (name === 'trickle.mp3') return { status: 200, headers: { 'content-type': 'audio/mpeg', ...CORS }, body: trickleBody(bytesOf('live.mp3')) };
  // A playlist whose only variant is itself.
  if (name === 'loop.m3u8') return { status: 200, headers: { 'content-type': TYPES['.m3u8'], ...CORS }, body: '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nloop.m3u8\n' };
  // Text sent as sound: no byte of it can pass for the start of an MP3 frame, so a player
  // never finds a moment of sound in it (a picture's random bytes sometimes could).
  if (name === 'not-audio.mp3') return { status: 200, headers: { 'content-type': 'audio/mpeg', ...CORS }, body: 'This is not a sound. '.repeat(2000) };
  if (LIVE[name]) return liveAnswer(name, url);
  const ok = LOGOS.includes(name) || AUDIO[name] || /^hls\/(live\.m3u8|seg\d+\.ts)$/.test(name) ||
    /^hls-id3\/(live\.m3u8|seg\d+\.aac)$/.test(name);
  if (!ok) return notFound(CORS);
  let bytes;
  try { bytes = bytesOf(name); } catch (e) { return notFound(CORS); }
  const res = staticFile(req, bytes, TYPES[path.extname(name)]);
  if (name === 'episode.mp3' && req.method !== 'HEAD') res.body = trickle(Buffer.from(res.body));
  return res;
}

module.exports = { HOST, ICY_STATIONS, ICY_OLD, answer, file, ensure, buildDir, LOGOS, BYTES_PER_SECOND, icySong, icyTitle, icyOddTitle, id3Title, id3Song, chainTitle };
