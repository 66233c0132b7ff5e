// The generated static files: icons with the sizes the host and the document expect,
// the dotted world picture on its grid, the start-up tune in both formats, the flag font
// with its licence, and every file the document points at.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const ROOT = path.join(__dirname, '../..');
const file = (rel) => path.join(ROOT, rel);

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const COLOUR_RGBA = 6;

function pngHeader(rel) {
  const buf = fs.readFileSync(file(rel));
  assert.ok(buf.subarray(0, 8).equals(PNG_SIGNATURE), rel + ' is a PNG');
  assert.equal(buf.toString('latin1', 12, 16), 'IHDR', rel);
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20), depth: buf[24], colour: buf[25] };
}

test('icons are square 8-bit RGBA PNGs of the sizes the document and the host embed', () => {
  const cases = [['assets/img/icon-512.png', 512]].concat(
    [16, 24, 32, 48, 64, 128, 256].map((n) => ['host/icons/kavo-' + n + '.png', n]));
  for (const [rel, size] of cases) {
    assert.deepEqual(pngHeader(rel), { width: size, height: size, depth: 8, colour: COLOUR_RGBA }, rel);
  }
});

test('the icon has transparent rounded corners around an opaque body', () => {
  // Decoding the whole image needs zlib only: filtered scanlines of 4 bytes per pixel.
  const zlib = require('node:zlib');
  const buf = fs.readFileSync(file('host/icons/kavo-64.png'));
  const chunks = [];
  for (let at = 8; at < buf.length;) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    if (type === 'IDAT') chunks.push(buf.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const size = 64;
  const stride = size * 4 + 1;
  const rows = [];
  let prev = Buffer.alloc(size * 4);
  for (let y = 0; y < size; y++) {
    const filter = raw[y * stride];
    const line = Buffer.from(raw.subarray(y * stride + 1, (y + 1) * stride));
    for (let i = 0; i < line.length; i++) {
      const a = i >= 4 ? line[i - 4] : 0;
      const b = prev[i];
      const c = i >= 4 ? prev[i - 4] : 0;
      const p = a + b - c;
      const pred = [0, a, b, (a + b) >> 1,
        Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c][filter];
      line[i] = (line[i] + pred) & 255;
    }
    rows.push(line);
    prev = line;
  }
  const alpha = (x, y) => rows[y][x * 4 + 3];
  for (const [x, y] of [[0, 0], [63, 0], [0, 63], [63, 63], [3, 3]]) assert.equal(alpha(x, y), 0, 'corner ' + x + ',' + y);
  for (const [x, y] of [[32, 32], [10, 32], [32, 5], [53, 32]]) assert.equal(alpha(x, y), 255, 'body ' + x + ',' + y);
});

test('the dotted world picture is one path of round dots on the 8-unit grid', () => {
  const svg = fs.readFileSync(file('assets/img/world-dots.svg'), 'utf8');
  assert.match(svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 1000 470">/);
  const paths = svg.match(/<path [^>]*\/>/g);
  assert.equal(paths.length, 1);
  for (const attr of ['stroke="#3a3a44"', 'stroke-width="4.2"', 'stroke-linecap="round"', 'fill="none"']) {
    assert.ok(paths[0].includes(attr), attr);
  }
  const d = /d="([^"]*)"/.exec(paths[0])[1];
  const dots = d.split('M').filter(Boolean);
  const seen = new Set();
  for (const dot of dots) {
    const m = /^(\d+) (\d+)h0$/.exec(dot);
    assert.ok(m, 'zero-length stroke: ' + dot);
    const x = Number(m[1]);
    const y = Number(m[2]);
    assert.ok(x >= 4 && x <= 996 && (x - 4) % 8 === 0, 'x on the grid: ' + x);
    assert.ok(y >= 52 && y <= 428 && (y - 52) % 8 === 0, 'y on the grid: ' + y);
    seen.add(dot);
  }
  assert.equal(seen.size, dots.length, 'no dot twice');
  assert.ok(Math.abs(dots.length - 1855) <= 40, 'about 1,855 dots, got ' + dots.length);
  // Land reaches every part of the grid: both ends of the width and most of the rows.
  const xs = dots.map((s) => Number(s.split(' ')[0]));
  const ys = new Set(dots.map((s) => Number(/ (\d+)h/.exec(s)[1])));
  assert.ok(Math.min(...xs) < 40 && Math.max(...xs) > 960);
  assert.ok(ys.size >= 44, 'rows with land: ' + ys.size);
});

function probe(rel) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams', file(rel)]);
  return JSON.parse(out);
}

test('the start-up tune is AAC in MPEG-4 and 160 kbit/s MP3, stereo 44.1 kHz, about 3.4 s', () => {
  const cases = [
    ['assets/audio/kavo_tune.m4a', 'aac', /mp4|m4a/],
    ['assets/audio/kavo_tune.mp3', 'mp3', /^mp3$/]
  ];
  for (const [rel, codec, container] of cases) {
    const info = probe(rel);
    assert.equal(info.streams.length, 1, rel + ' holds audio only');
    const s = info.streams[0];
    assert.equal(s.codec_name, codec, rel);
    assert.equal(s.sample_rate, '44100', rel);
    assert.equal(s.channels, 2, rel);
    assert.match(info.format.format_name, container, rel);
    const seconds = Number(info.format.duration);
    assert.ok(seconds > 3.3 && seconds < 3.5, rel + ' lasts ' + seconds + ' s');
  }
  assert.equal(probe('assets/audio/kavo_tune.mp3').streams[0].bit_rate, '160000');
});

test('the flag font is WOFF2 and ships with its licence', () => {
  const font = fs.readFileSync(file('assets/fonts/TwemojiCountryFlags.woff2'));
  assert.equal(font.toString('latin1', 0, 4), 'wOF2');
  assert.equal(font.readUInt32BE(8), font.length, 'the header length matches the file');
  const licence = fs.readFileSync(file('assets/fonts/TwemojiCountryFlags-LICENSE.md'), 'utf8');
  assert.match(licence, /MIT/);
  assert.match(licence, /Permission is hereby granted, free of charge/);
  assert.match(licence, /Twemoji/);
  assert.match(licence, /CC BY 4\.0|CC-BY-4\.0/);
  assert.match(licence, /creativecommons\.org\/licenses\/by\/4\.0/);
});

test('every file the document points at exists', () => {
  const html = fs.readFileSync(file('assets/index.html'), 'utf8');
  const named = [...html.matchAll(/(?:src|href)="(assets\/[^"]+)"/g)].map((m) => m[1]);
  assert.ok(named.includes('assets/css/player.css'));
  // build-config is the build's own file, served from the build directory.
  const expected = named.filter((p) => p !== 'assets/js/build-config.js');
  for (const rel of expected.concat(['assets/img/world-dots.svg', 'assets/audio/kavo_tune.m4a'])) {
    assert.ok(fs.existsSync(file(rel)), rel);
  }
});
