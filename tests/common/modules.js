'use strict';
// The document's script modules in their load order, and the ones the tree does not hold
// yet. A module that is not written is kept out of every page and every boot; once its
// file lands it runs everywhere, and any error it raises fails the test.

const fs = require('fs');
const path = require('path');

const ROOT = path.join(__dirname, '..', '..');
const ORDER = ['brand', 'build-config', 'desktop', 'store', 'strings', 'api', 'audio', 'ui', 'views', 'map', 'player', 'stats'];

// build-config is made by the build, never kept in the tree.
const ABSENT = ORDER.filter((m) => m !== 'build-config' && !fs.existsSync(path.join(ROOT, 'assets/js', m + '.js')));

// The modules that load after `name`.
function modulesAfter(name) {
  return ORDER.slice(ORDER.indexOf(name) + 1);
}

function appPath(name) {
  return '/assets/js/' + name + '.js';
}

module.exports = { ORDER, ABSENT, modulesAfter, appPath };
