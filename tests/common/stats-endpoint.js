'use strict';
// A statistics endpoint for the usage ping, as a build with one configured would have.
// Our own build settings keep the endpoint empty, so tests give one to the page.

const ENDPOINT = 'https://kavotest.supabase.co';
const KEY = 'sb_publishable_' + 'k'.repeat(31);

// Runs before the page's scripts (in a browser page, or on a jsdom window given as `win`):
// the product record gets `stats` the moment brand.js assigns it.
function giveStatsEndpoint(stats, win = window) {
  Object.defineProperty(win, 'KAVO', {
    configurable: true,
    get() { return undefined; },
    set(record) {
      record.stats = stats;
      Object.defineProperty(win, 'KAVO', { value: record, writable: true, configurable: true });
    }
  });
}

module.exports = { ENDPOINT, KEY, giveStatsEndpoint };
