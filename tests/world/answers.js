'use strict';
// Small builders for answers in the shape the real services send.

const CORS = { 'access-control-allow-origin': '*' };

function json(body, extra) {
  const text = typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body);
  return { status: 200, headers: { 'content-type': 'application/json; charset=utf-8', ...CORS, ...extra }, body: text };
}

function notFound(extra) {
  return { status: 404, headers: { 'content-type': 'text/plain; charset=utf-8', ...extra }, body: 'Not Found' };
}

// Applies the list keys the directory understands (order, reverse, offset, limit).
function page(items, q, numeric) {
  let out = items.slice();
  const order = q.get('order');
  if (order && order !== 'random') {
    const num = numeric.includes(order);
    out.sort((a, b) => (num ? (Number(a[order]) || 0) - (Number(b[order]) || 0) : String(a[order] ?? '').localeCompare(String(b[order] ?? ''))));
  }
  if (q.get('reverse') === 'true') out.reverse();
  const offset = Number(q.get('offset')) || 0;
  const limit = q.has('limit') ? Number(q.get('limit')) : Infinity;
  return out.slice(offset, offset + (limit >= 0 ? limit : Infinity));
}

module.exports = { CORS, json, notFound, page };
