'use strict';
// The document's script modules in their load order.

const ORDER = ['brand', 'build-config', 'desktop', 'store', 'strings', 'api', 'newepisodes', 'playlist', 'mystations', 'audio', 'downloads', 'ui', 'upnext', 'views', 'map', 'player', 'stats'];

// The modules that load after `name`.
function modulesAfter(name) {
  return ORDER.slice(ORDER.indexOf(name) + 1);
}

function appPath(name) {
  return '/assets/js/' + name + '.js';
}

module.exports = { ORDER, modulesAfter, appPath };
