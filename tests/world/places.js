'use strict';
// The place search service. A search whose words name a recorded place answers that
// recording byte for byte; any other search answers the recorded empty answer. A reverse
// lookup answers the recording nearest to the asked point.

const { fixture, list } = require('./fixtures');
const { json, notFound } = require('./answers');

const SEARCHES = [
  [/downing/, 'geocoder-php_search_10-downing-street_2results_jsonv2.json'],
  [/beverly|90210/, 'geocoder-php_search_beverly-hills-90210_postcode_1result_jsonv2.json'],
  [/brussel|bruxelles|palais royal/, 'geocoder-php_search_brussels-palais-royal_5results_jsonv2.json'],
  [/hamburg|elbphilharmonie/, 'geocoder-php_search_hamburg-elbphilharmonie_1result_jsonv2.json'],
  [/italia/, 'geocoder-php_search_italia_waterway_1result_jsonv2.json'],
  [/warszawa|warsaw|woronicza/, 'geocoder-php_search_warszawa-woronicza-17_1result_jsonv2.json'],
  [/ottawa/, 'geocoder-py_search_ottawa_jsonv2.json'],
  [/bakery|wedding/, 'nominatim-docs_search_bakery-berlin-wedding_jsonv2_addressdetails_example.json']
];
const EMPTY = 'geocoder-php_search_no-results_empty_jsonv2.json';

function search(q) {
  const text = String(q.get('q') || '').toLowerCase();
  const hit = SEARCHES.find(([re]) => re.test(text));
  return fixture('nominatim/' + (hit ? hit[1] : EMPTY));
}

function reverse(q) {
  const lat = Number(q.get('lat'));
  const lon = Number(q.get('lon'));
  let best = null;
  for (const f of list('nominatim').filter((x) => x.includes('reverse'))) {
    const text = fixture('nominatim/' + f);
    const p = JSON.parse(text);
    const d = (Number(p.lat) - lat) ** 2 + (Number(p.lon) - lon) ** 2;
    if (!best || d < best.d) best = { d, text };
  }
  return best.text;
}

function answer(url) {
  if (url.pathname === '/search') return json(search(url.searchParams));
  if (url.pathname === '/reverse') return json(reverse(url.searchParams));
  return notFound();
}

module.exports = { answer };
