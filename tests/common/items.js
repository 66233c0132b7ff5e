'use strict';
// Complete playback items for tests: a Station with every field the store keeps and an
// Episode, both playing from the fake world's media host. Tests change only the fields
// they are about.

const MEDIA = 'https://media.kavo.test';

function station(id, extra) {
  return {
    id, name: 'Station ' + id, url: '', stream: MEDIA + '/live.mp3', homepage: '', favicon: '', tags: ['jazz', 'news', 'talk'],
    country: 'The Netherlands', cc: 'NL', state: '', language: 'dutch', codec: 'MP3', bitrate: 128, hls: false, votes: 0, clicks: 0,
    lat: null, lon: null, ...extra
  };
}

function episode(id, extra) {
  return {
    kind: 'episode', id, pid: 'p1', title: 'Episode ' + id, pname: 'The Show', art: '', url: MEDIA + '/episode.mp3', dur: 0, date: '',
    short: '', ...extra
  };
}

module.exports = { MEDIA, station, episode };
