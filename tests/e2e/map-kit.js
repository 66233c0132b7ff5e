'use strict';
// Shared pieces of the map tests: a probe that hands the test the engine's map object,
// station lists with coordinates that the test decides, and waits for a settled map.

const { entry, answer, until } = require('./views-kit');

// Runs before the page's scripts: every map the engine makes is kept in window.__maps,
// with a flag that is true while it moves.
function mapProbe() {
  window.__maps = [];
  let engine;
  Object.defineProperty(window, 'L', {
    configurable: true,
    get() { return engine; },
    set(v) {
      engine = v;
      if (!v || !v.Map || !v.Map.addInitHook) return;
      v.Map.addInitHook(function () {
        this.__moving = false;
        this.on('movestart', () => { this.__moving = true; });
        this.on('moveend', () => { this.__moving = false; });
        window.__maps.push(this);
      });
    }
  });
}

// Which stations-with-coordinates list a directory search asks for: 'geo:<CC>',
// 'geo:world' or 'near:<km>'; null for every other search.
function geoKind(q) {
  if (q.get('has_geo_info') !== 'true') return null;
  if (q.get('geo_distance')) return 'near:' + Number(q.get('geo_distance')) / 1000;
  return 'geo:' + (q.get('countrycode') || 'world');
}

// lists: {'geo:NL': entries | 'fail' | {gate, list}, 'near:50': ..., ...}; a kind that is
// not listed goes on to the recorded station pool.
function geoLists(world, lists) {
  const hosts = [world.KAVO.services.directory].concat(world.KAVO.services.directoryFallbacks);
  world.route((url) => hosts.includes(url.hostname) && url.pathname === '/json/stations/search', async (req, url) => {
    const kind = geoKind(url.searchParams);
    if (!kind || !(kind in lists)) return null;
    return answer(lists[kind]);
  });
}

// A directory entry at a point.
function at(id, lat, lon, over) {
  return entry(id, { geo_lat: lat, geo_long: lon, ...over });
}

// The map is drawn, its stations are counted and it has stopped moving.
async function settled(page) {
  await until(page, () => {
    const m = window.__maps[window.__maps.length - 1];
    const wrap = document.getElementById('mapwrap');
    return m && wrap && !m.__moving && wrap.querySelector('.mapload').hidden && wrap.querySelector('.cnt').textContent !== '';
  }, null, 20000);
}

// What the test can see of the map: its view and every mark drawn inside the window.
function view(page) {
  return page.evaluate(() => {
    const m = window.__maps[window.__maps.length - 1];
    const c = m.getCenter();
    const b = m.getBounds();
    return {
      zoom: m.getZoom(),
      lat: c.lat,
      lon: c.lng,
      bounds: { s: b.getSouth(), w: b.getWest(), n: b.getNorth(), e: b.getEast() }
    };
  });
}

function inside(bounds, p) {
  return p.lat >= bounds.s && p.lat <= bounds.n && p.lon >= bounds.w && p.lon <= bounds.e;
}

// The cluster layer holds n dots: they go in by slices.
function fed(page, n) {
  return until(page, (want) => {
    let held = -1;
    window.__maps[window.__maps.length - 1].eachLayer((l) => { if (l instanceof L.MarkerClusterGroup) held = l.getLayers().length; });
    return held === want;
  }, n);
}

const count = (page) => page.$eval('#mapwrap .cnt', (el) => el.textContent);

// Moves the map itself, as a user zooming in would, and waits until it rests.
async function zoomTo(page, lat, lon, zoom) {
  await page.evaluate(([la, lo, z]) => window.__maps[window.__maps.length - 1].setView([la, lo], z, { animate: false }), [lat, lon, zoom]);
  await until(page, () => !window.__maps[window.__maps.length - 1].__moving);
}

module.exports = { mapProbe, geoKind, geoLists, at, settled, fed, view, inside, count, zoomTo };
