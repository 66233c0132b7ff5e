'use strict';
// Service faults per screen: a station page whose directory lookup fails in every way ends
// in the retry panel and recovers on retry; a podcast page whose own feed fails in every
// way still shows the catalogue's episodes and says nothing about the feed.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createWorld } = require('../world/world');
const { CORS } = require('../world/answers');
const { entry, open, until } = require('./views-kit');

const STATION = entry('f1', { name: 'Fault FM' });
const byuuid = (url) => url.pathname === '/json/stations/byuuid';

const LOOKUP_FAULTS = [
  { name: 'down', fault: { down: true } },
  { name: 'HTTP 500', fault: { status: 500 } },
  { name: 'HTTP 404', fault: { status: 404 } },
  { name: 'no CORS header', fault: { noCors: true } },
  { name: 'bad JSON', fault: { badBody: '[{"stationuuid":' } },
  { name: 'empty answer', fault: { badBody: '' } }
];

test('station page: every failed lookup ends in the retry panel, and the retry draws the page', async (t) => {
  for (const c of LOOKUP_FAULTS) {
    await t.test(c.name, async () => {
      const world = createWorld();
      const heal = world.fault(byuuid, c.fault);
      const env = await open({ world, extra: [STATION], hash: '#/station/f1' });
      const { page } = env;
      try {
        await until(page, () => document.querySelector('#view .msg[role="alert"] button'));
        assert.equal(await page.$('#view .det'), null);
        heal();
        await page.click('#view .msg[role="alert"] button');
        await until(page, () => document.querySelector('#view .det .dname'));
        assert.equal(await page.textContent('#view .dname'), 'Fault FM');
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});

test('station page: a lookup that finds nothing says so', async () => {
  const env = await open({ hash: '#/station/nobody' });
  const { page } = env;
  try {
    await until(page, () => document.querySelector('#view .msg'));
    assert.equal(await page.textContent('#view .msg p'), 'This station could not be found.');
    assert.equal(await page.$('#view .msg[role="alert"]'), null, 'not a failure');
    assert.deepEqual(env.errors, []);
  } finally {
    await env.close();
  }
});

const SOP = '934552872';
const SOP_FEED = 'https://feeds.megaphone.fm/switchedonpop';
const RSS = { 'content-type': 'application/rss+xml', ...CORS };
const FEED_FAULTS = [
  { name: 'down', fault: { down: true } },
  { name: 'HTTP 500', fault: { status: 500 } },
  { name: 'no CORS header', answer: { status: 200, headers: { 'content-type': 'application/rss+xml' }, body: '<rss><channel></channel></rss>' } },
  { name: 'truncated XML', answer: { status: 200, headers: RSS, body: '<?xml version="1.0"?><rss version="2.0"><channel><title>Switched on Pop</title><item><title>Ep' } },
  { name: 'not XML at all', answer: { status: 200, headers: RSS, body: '{"feed": "json instead"}' } },
  { name: 'empty answer', answer: { status: 200, headers: RSS, body: '' } },
  { name: 'head past the time limit', fault: { slowHead: 20000 }, wait: 20000 }
];

test('podcast page: a feed that fails in any way leaves the episodes from the catalogue, silently', async (t) => {
  for (const c of FEED_FAULTS) {
    await t.test(c.name, async () => {
      const world = createWorld();
      if (c.fault) world.fault(SOP_FEED, c.fault);
      else world.route(SOP_FEED, () => c.answer);
      const env = await open({ world, hash: '#/podcast/' + SOP });
      const { page } = env;
      try {
        await until(page, () => document.querySelectorAll('#view .eplist .ep').length > 0, null, c.wait || 10000);
        assert.equal(await page.textContent('#view .dname'), 'Switched on Pop');
        assert.equal(await page.$('#view .msg'), null, 'no message about the feed');
        assert.equal(world.requested(SOP_FEED).length, 1);
        assert.deepEqual(env.errors, []);
      } finally {
        await env.close();
      }
    });
  }
});
