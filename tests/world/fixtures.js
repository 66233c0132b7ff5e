'use strict';
// Read-only access to the recorded answers; files are cached because many tests read
// the same large station lists.
const fs = require('fs');
const path = require('path');

const DIR = process.env.KAVO_FIXTURES || path.join(__dirname, '..', 'fixtures');
const cache = new Map();

function fixtureBytes(rel) {
  if (!cache.has(rel)) cache.set(rel, fs.readFileSync(path.join(DIR, rel)));
  return cache.get(rel);
}

function fixture(rel) {
  return fixtureBytes(rel).toString('utf8');
}

function list(folder) {
  return fs.readdirSync(path.join(DIR, folder)).sort();
}

module.exports = { DIR, fixture, fixtureBytes, list };
