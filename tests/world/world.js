'use strict';
// The fake outside world: every service the player talks to, answered from recorded
// fixtures and generated media. Transports (the node fetch and the browser proxy) hand
// each request to `world.answer` and turn the result into a response or a network error.

const { fixture, fixtureBytes } = require('./fixtures');
const services = require('./services');
const media = require('./media');

// Thrown (or returned) when a request must end the way a browser sees a dead host.
function networkError(reason) {
  const e = new Error('network error: ' + reason);
  e.network = true;
  return e;
}

function matcher(match) {
  if (typeof match === 'function') return (url, req) => !!match(url, req);
  if (match instanceof RegExp) return (url) => match.test(url.href);
  if (typeof match === 'string') {
    if (/^https?:\/\//i.test(match)) return (url) => url.href.startsWith(match);
    const host = match.toLowerCase();
    if (host.startsWith('*.')) return (url) => url.hostname.endsWith(host.slice(1));
    return (url) => url.hostname === host || url.host === host;
  }
  throw new TypeError('world: a match is a host, a RegExp or a function');
}

function lowerHeaders(headers) {
  const out = {};
  for (const [k, v] of Object.entries(headers || {})) if (v !== undefined && v !== null) out[k.toLowerCase()] = String(v);
  return out;
}

function abortError() {
  const e = new Error('aborted');
  e.name = 'AbortError';
  return e;
}

// Waits in real time; an abort of the request ends the wait. The abort listener goes with the
// wait, so a long body's many waits leave none behind on its signal.
function sleep(ms, signal) {
  return new Promise((resolve, reject) => {
    if (signal && signal.aborted) return reject(abortError());
    const aborted = () => { clearTimeout(id); reject(abortError()); };
    const id = setTimeout(() => {
      if (signal) signal.removeEventListener('abort', aborted);
      resolve();
    }, ms);
    if (signal) signal.addEventListener('abort', aborted, { once: true });
  });
}

function createWorld(opts = {}) {
  const routes = [];
  const faults = [];
  const requests = [];
  const unanswered = [];
  const defaults = services.createDefaults();

  function faultsFor(url, req) {
    const all = {};
    for (const f of faults) if (f.test(url, req)) Object.assign(all, f.what);
    return all;
  }

  async function findAnswer(req, url) {
    for (let i = routes.length - 1; i >= 0; i--) {
      if (!routes[i].test(url, req)) continue;
      const res = await routes[i].handler(req, url);
      if (res) return res;
    }
    return defaults.answer(req, url);
  }

  // Wraps a body so that it starts only after `ms`; the head has gone out already.
  function delayedBody(body, ms, wait) {
    return async function* (signal) {
      await wait(ms, signal);
      if (typeof body === 'function') yield* body(signal, wait);
      else yield Buffer.from(body || '');
    };
  }

  // req: {method, url, headers, body}; wait(ms, signal) waits on the transport's clock.
  // Resolves with {status, headers, body} (body: string, Buffer or function(signal) →
  // async iterable of Buffers) or rejects with a network error.
  async function answer(req, wait = sleep) {
    const url = new URL(req.url);
    const headers = lowerHeaders(req.headers);
    const entry = { method: req.method || 'GET', url: url.href, headers };
    if (req.body !== undefined && req.body !== null) entry.body = String(req.body);
    requests.push(entry);
    const fault = faultsFor(url, entry);
    if (fault.down) throw networkError('down');
    let res = await findAnswer({ ...entry, signal: req.signal }, url);
    if (!res && fault.status === undefined) {
      unanswered.push({ method: entry.method, url: entry.url });
      throw networkError('nobody answers ' + url.host);
    }
    res = res ? { status: res.status || 200, headers: lowerHeaders(res.headers), body: res.body } : { status: 200, headers: {}, body: '' };
    if (fault.slowHead) await wait(fault.slowHead, req.signal);
    if (fault.status !== undefined) res = { status: fault.status, headers: { ...res.headers, 'content-type': 'text/plain' }, body: 'HTTP ' + fault.status };
    if (fault.badBody !== undefined) res.body = fault.badBody;
    if (fault.badBody !== undefined || fault.status !== undefined) delete res.headers['content-length'];
    if (fault.noCors) {
      for (const k of Object.keys(res.headers)) if (k.startsWith('access-control-')) delete res.headers[k];
    }
    if (fault.slowBody) res.body = delayedBody(res.body, fault.slowBody, wait);
    return res;
  }

  return {
    answer,
    requests,
    unanswered,
    KAVO: services.KAVO,
    shows: defaults.shows,
    route(match, handler) {
      const r = { test: matcher(match), handler };
      routes.push(r);
      return () => routes.splice(routes.indexOf(r), 1);
    },
    fault(match, what) {
      const f = { test: matcher(match), what: what || {} };
      faults.push(f);
      return () => faults.splice(faults.indexOf(f), 1);
    },
    // Requests whose URL passes `match` (same forms as route and fault).
    requested(match) {
      const test = matcher(match);
      return requests.filter((r) => test(new URL(r.url), r));
    },
    fixture,
    fixtureBytes,
    fixtureJSON: (rel) => JSON.parse(fixture(rel)),
    media: (name) => media.file(name, opts.buildDir)
  };
}

module.exports = { createWorld, networkError, sleep, buildDir: media.buildDir };
