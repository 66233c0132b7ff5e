'use strict';
// The world map's world mode asks the directory for 1,500 located stations; the recordings
// hold about 400. The bench answers that one query with 1,500 recorded stations, each at a
// recorded station's place or a few degrees from one, so the dots cluster as real ones do.

const { stationPool } = require('../tests/world/stations');
const { json } = require('../tests/world/answers');

const WORLD_LIMIT = 1500;
let answer = null;

const located = (s) => s.geo_lat !== null && s.geo_lat !== undefined && s.geo_lat !== '' && s.geo_long !== null && s.geo_long !== undefined && s.geo_long !== '';

// A fixed pseudo-random sequence, so every run draws the same map.
function sequence(seed) {
  let x = seed;
  return () => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x / 2147483648;
  };
}

function worldStations() {
  const pool = stationPool();
  const anchors = pool.filter(located);
  const next = sequence(7);
  return pool.slice(0, WORLD_LIMIT).map((s, i) => {
    if (located(s)) return s;
    const a = anchors[i % anchors.length];
    const lat = Math.max(-80, Math.min(80, Number(a.geo_lat) + (next() - 0.5) * 6));
    const lon = ((Number(a.geo_long) + (next() - 0.5) * 8 + 540) % 360) - 180;
    return { ...s, geo_lat: lat, geo_long: lon, clickcount: WORLD_LIMIT - i };
  });
}

function params(req, url) {
  const q = new URLSearchParams(url.search);
  if (req.method === 'POST' && req.body) for (const [k, v] of new URLSearchParams(req.body)) q.set(k, v);
  return q;
}

// A world route handler: answers the world-wide located query, passes every other.
function worldGeoAnswer(req, url) {
  if (url.pathname !== '/json/stations/search') return null;
  const q = params(req, url);
  if (q.get('has_geo_info') !== 'true' || q.get('countrycode') || Number(q.get('limit')) !== WORLD_LIMIT) return null;
  if (!answer) answer = JSON.stringify(worldStations());
  return json(answer);
}

module.exports = { worldGeoAnswer };
