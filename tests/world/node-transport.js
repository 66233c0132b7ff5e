'use strict';
// The world as a jsdom window sees it: a fetch that behaves like a browser's toward the
// world (cross-origin checks, abort, "Failed to fetch") and a resource loader for script
// elements. Delays run on the window's clock, so fake timers drive them.

const { ResourceLoader } = require('jsdom');

// sleep on whatever timer functions the window has at call time (fake ones once installed)
function windowSleep(window) {
  return (ms, signal) => new Promise((resolve, reject) => {
    if (signal && signal.aborted) return reject(abortError(window));
    const id = window.setTimeout(() => {
      if (signal) signal.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    function onAbort() {
      window.clearTimeout(id);
      reject(abortError(window));
    }
    if (signal) signal.addEventListener('abort', onAbort, { once: true });
  });
}

function abortError(window) {
  return new window.DOMException('The user aborted a request.', 'AbortError');
}

function failedToFetch(window) {
  return new window.TypeError('Failed to fetch');
}

// A browser lets a script read a cross-origin answer only with a matching allow-origin.
function corsAllows(window, url, headers) {
  if (url.origin === window.location.origin) return true;
  const allow = headers['access-control-allow-origin'];
  return allow === '*' || allow === window.location.origin;
}

async function collect(body, signal, sleep) {
  if (typeof body !== 'function') return Buffer.from(body || '');
  const parts = [];
  for await (const part of body(signal, sleep)) parts.push(Buffer.from(part));
  return Buffer.concat(parts);
}

// The body as a stream of the parts as the world sends them, for a reader that stops
// early (cancel ends the world's body, as a browser closing the connection does).
function bodyStream(body, signal, sleep, take) {
  const gone = new AbortController();
  if (signal) signal.addEventListener('abort', () => gone.abort(), { once: true });
  let parts = null;
  return new ReadableStream({
    async pull(controller) {
      if (!parts) {
        take();
        parts = typeof body === 'function' ? body(gone.signal, sleep)[Symbol.asyncIterator]() : [Buffer.from(body || '')][Symbol.iterator]();
      }
      const step = await parts.next();
      if (step.done) controller.close();
      else controller.enqueue(new Uint8Array(step.value));
    },
    cancel() { gone.abort(); }
  });
}

// The response as a window-side object: JSON is parsed by the window's own JSON, so the
// values belong to the window's realm like a browser's would.
function makeResponse(window, url, res, signal, sleep) {
  let used = false;
  const read = () => {
    if (used) return Promise.reject(new window.TypeError('body stream already read'));
    used = true;
    return collect(res.body, signal, sleep).catch((e) => {
      throw e && e.name === 'AbortError' ? e : failedToFetch(window);
    });
  };
  const headers = new Headers(Object.entries(res.headers));
  let stream = null;
  const out = {
    ok: res.status >= 200 && res.status < 300,
    status: res.status,
    statusText: '',
    url: url.href,
    type: url.origin === window.location.origin ? 'basic' : 'cors',
    redirected: false,
    headers,
    get bodyUsed() { return used; },
    get body() {
      if (!stream) stream = bodyStream(res.body, signal, sleep, () => { used = true; });
      return stream;
    },
    text: async () => (await read()).toString('utf8'),
    json: async () => window.JSON.parse((await read()).toString('utf8')),
    arrayBuffer: async () => {
      const b = await read();
      const ab = new window.ArrayBuffer(b.length);
      new window.Uint8Array(ab).set(b);
      return ab;
    },
    blob: async () => new window.Blob([await read()], { type: res.headers['content-type'] || '' }),
    clone: () => makeResponse(window, url, res, signal, sleep)
  };
  return out;
}

function requestParts(window, input, init) {
  const isRequest = input && typeof input === 'object' && 'url' in input;
  const url = new URL(isRequest ? input.url : String(input), window.location.href);
  const headers = {};
  const given = (init && init.headers) || (isRequest && input.headers) || {};
  const list = typeof given.forEach === 'function' && !Array.isArray(given) ? (() => { const l = []; given.forEach((v, k) => l.push([k, v])); return l; })() : Array.isArray(given) ? given : Object.entries(given);
  for (const [k, v] of list) headers[k.toLowerCase()] = String(v);
  return {
    url,
    method: String((init && init.method) || (isRequest && input.method) || 'GET').toUpperCase(),
    headers,
    body: init && init.body !== undefined ? init.body : undefined,
    signal: (init && init.signal) || (isRequest && input.signal) || null
  };
}

function makeFetch(window, world) {
  const sleep = windowSleep(window);
  return function fetch(input, init) {
    return new window.Promise((resolve, reject) => {
      let req;
      try { req = requestParts(window, input, init); } catch (e) { return reject(new window.TypeError('Failed to fetch')); }
      const { url, signal } = req;
      if (signal && signal.aborted) return reject(abortError(window));
      const onAbort = () => reject(abortError(window));
      if (signal) signal.addEventListener('abort', onAbort, { once: true });
      world.answer({ method: req.method, url: url.href, headers: req.headers, body: req.body, signal }, sleep).then((res) => {
        if (signal) signal.removeEventListener('abort', onAbort);
        if (!corsAllows(window, url, res.headers)) return reject(failedToFetch(window));
        resolve(makeResponse(window, url, res, signal, sleep));
      }, (e) => {
        if (signal) signal.removeEventListener('abort', onAbort);
        reject(e && e.name === 'AbortError' ? e : failedToFetch(window));
      });
    });
  };
}

// Script, style sheet and frame loads of the document; not subject to CORS, but an HTTP
// error status fails the load like a browser's error event.
class WorldLoader extends ResourceLoader {
  constructor(world, windowRef) {
    super();
    this.world = world;
    this.windowRef = windowRef;
  }

  fetch(href, options) {
    const window = this.windowRef();
    const sleep = window ? windowSleep(window) : (ms) => new Promise((r) => setTimeout(r, ms));
    let aborted = false;
    const p = this.world.answer({ method: 'GET', url: href, headers: { referer: options.referrer || '' } }, sleep).then(async (res) => {
      if (aborted) throw new Error('aborted');
      if (res.status < 200 || res.status > 299) throw new Error('HTTP ' + res.status);
      return collect(res.body, null, sleep);
    });
    p.abort = () => { aborted = true; };
    return p;
  }
}

module.exports = { makeFetch, WorldLoader, windowSleep };
