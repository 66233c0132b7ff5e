#!/usr/bin/env node
// Writes assets/img/world-dots.svg: the dotted world picture behind the map's failure
// panel. Land comes from world-atlas (1:50m), sampled on an 8-unit grid; every land
// point becomes a zero-length round-capped stroke, so the whole picture is one path.
'use strict';
const fs = require('fs');
const path = require('path');
const topojson = require('topojson-client');
const d3 = require('d3-geo');
const atlas = require('world-atlas/land-50m.json');

const WIDTH = 1000;
const HEIGHT = 470;
const STEP = 8;
const ROWS = { from: 52, to: 428 };
const COLS = { from: 4, to: 996 };

// The inhabited latitudes (Greenland's north to Tierra del Fuego) fill the width;
// Antarctica falls below the last row on purpose.
function projection() {
  const span = { type: 'MultiPoint', coordinates: [[-180, 84], [180, -58]] };
  return d3.geoEquirectangular().fitExtent([[0, 20], [WIDTH, HEIGHT - 10]], span);
}

function landDots() {
  const land = topojson.feature(atlas, atlas.objects.land);
  const proj = projection();
  const dots = [];
  for (let y = ROWS.from; y <= ROWS.to; y += STEP) {
    for (let x = COLS.from; x <= COLS.to; x += STEP) {
      const lonLat = proj.invert([x, y]);
      if (lonLat && d3.geoContains(land, lonLat)) dots.push([x, y]);
    }
  }
  return dots;
}

function svg(dots) {
  const d = dots.map(([x, y]) => 'M' + x + ' ' + y + 'h0').join('');
  return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ' + WIDTH + ' ' + HEIGHT + '">' +
    '<path d="' + d + '" stroke="#3a3a44" stroke-width="4.2" stroke-linecap="round" fill="none"/></svg>\n';
}

const out = path.join(__dirname, '..', 'assets', 'img', 'world-dots.svg');
const dots = landDots();
fs.writeFileSync(out, svg(dots));
console.log('world-dots: ' + dots.length + ' dots');
