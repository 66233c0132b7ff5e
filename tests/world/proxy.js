'use strict';
// The world for a real browser: an HTTP proxy on 127.0.0.1 that answers plain http
// requests itself and terminates https (CONNECT) with a self-signed certificate, so
// every outside request of the browser reaches the fake world and nothing else.

const fs = require('fs');
const http = require('http');
const path = require('path');
const tls = require('tls');
const { execFileSync } = require('child_process');
const { sleep, buildDir } = require('./world');

// Requests the browser makes on its own (updates, safe browsing, sign-in). They are
// refused but are not the page's requests, so they are not counted as unanswered.
const BROWSER_NOISE = /(^|\.)(gvt1\.com|gvt2\.com|googleapis\.com|clients\d*\.google\.com|accounts\.google\.com|safebrowsing\.google\.com|update\.googleapis\.com|chrome\.google\.com)$/;

function certificate(given) {
  const dir = path.join(buildDir(given), 'test-tls');
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  if (!fs.existsSync(cert)) {
    fs.mkdirSync(path.dirname(dir), { recursive: true });
    const tmp = fs.mkdtempSync(path.join(path.dirname(dir), '.test-tls-'));
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '3650', '-subj', '/CN=kavo test world',
      '-keyout', path.join(tmp, 'key.pem'), '-out', path.join(tmp, 'cert.pem')], { stdio: 'ignore' });
    try { fs.renameSync(tmp, dir); } catch (e) { fs.rmSync(tmp, { recursive: true, force: true }); }
  }
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
}

// One secure context per certificate for the whole process: parsing the key for every
// tunnel costs more than the tunnel.
const contexts = new Map();
function secureContext(given) {
  const dir = buildDir(given);
  if (!contexts.has(dir)) contexts.set(dir, tls.createSecureContext(certificate(given)));
  return contexts.get(dir);
}

function readBody(req) {
  return new Promise((resolve) => {
    const parts = [];
    req.on('data', (d) => parts.push(d));
    req.on('end', () => resolve(parts.length ? Buffer.concat(parts).toString('utf8') : undefined));
    req.on('error', () => resolve(undefined));
  });
}

// Old stream servers answer with a status line of their own ("ICY 200 OK"), which no
// HTTP server writes: that head goes onto the connection as it is, then the body, and
// the connection ends with it.
async function sendOld(res, answer, method, signal) {
  const socket = res.socket;
  const fields = Object.entries(answer.headers).map(([name, value]) => `${name}: ${value}`);
  socket.write([answer.statusLine, ...fields, '', ''].join('\r\n'));
  try {
    if (method !== 'HEAD') {
      for await (const part of answer.body(signal, sleep)) {
        if (signal.aborted) break;
        socket.write(part);
      }
    }
    socket.end();
  } catch (e) {
    socket.destroy();
  }
}

// A body produced faster than the client reads it waits for the connection instead of
// piling up in this process (a 2 GB enclosure).
function drained(res) {
  return new Promise((resolve) => {
    const done = () => { res.off('drain', done); res.off('close', done); resolve(); };
    res.on('drain', done);
    res.on('close', done);
  });
}

async function send(res, answer, method, signal) {
  if (answer.statusLine) return sendOld(res, answer, method, signal);
  res.writeHead(answer.status, answer.headers);
  const body = answer.body;
  if (method === 'HEAD' || answer.status === 204 || answer.status === 304) return res.end();
  if (typeof body !== 'function') return res.end(body);
  // The head goes out at once, so that a slow body is seen as one.
  res.flushHeaders();
  try {
    for await (const part of body(signal, sleep)) {
      if (signal.aborted) break;
      if (!res.write(part)) await drained(res);
    }
    res.end();
  } catch (e) {
    res.destroy();
  }
}

function handler(world, scheme) {
  return async (req, res) => {
    const url = scheme === 'http' ? req.url : 'https://' + req.headers.host + req.url;
    const controller = new AbortController();
    res.on('close', () => controller.abort());
    let host = '';
    try { host = new URL(url).hostname; } catch (e) { return res.destroy(); }
    if (BROWSER_NOISE.test(host)) return res.destroy();
    const body = await readBody(req);
    let answer;
    try {
      answer = await world.answer({ method: req.method, url, headers: req.headers, body, signal: controller.signal }, sleep);
    } catch (e) {
      return res.destroy();
    }
    await send(res, answer, req.method, controller.signal);
  };
}

// Starts the proxy; resolves with {port, address, close()}.
function startProxy(world, opts = {}) {
  const context = secureContext(opts.buildDir);
  const inner = http.createServer(handler(world, 'https'));
  const server = http.createServer(handler(world, 'http'));
  const sockets = new Set();
  const track = (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); };
  server.on('connection', track);
  server.on('connect', (req, socket, head) => {
    const host = String(req.url).split(':')[0];
    if (BROWSER_NOISE.test(host)) return socket.destroy();
    socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    if (head && head.length) socket.unshift(head);
    const secure = new tls.TLSSocket(socket, { isServer: true, secureContext: context });
    secure.on('error', () => socket.destroy());
    track(secure);
    inner.emit('connection', secure);
  });
  server.on('clientError', (e, socket) => socket.destroy());
  inner.on('clientError', (e, socket) => socket.destroy());
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(opts.port || 0, '127.0.0.1', () => {
      const port = server.address().port;
      resolve({
        port,
        address: 'http://127.0.0.1:' + port,
        close: () => new Promise((done) => {
          for (const s of sockets) s.destroy();
          server.close(() => done());
        })
      });
    });
  });
}

module.exports = { startProxy, certificate };
