'use strict';
// The document's script modules in their load order.

const ORDER = ['brand', 'build-config', 'desktop', 'store', 'strings', 'api', 'playlist', 'audio', 'downloads', 'ui', 'views', 'map', 'player', 'stats'];

// The modules that load after `name`.
function modulesAfter(name) {
  return ORDER.slice(ORDER.indexOf(name) + 1);
}

function appPath(name) {
  return '/assets/js/' + name + '.js';
}

module.exports = { ORDER, modulesAfter, appPath };
