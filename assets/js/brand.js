/* Product configuration record: the product's fixed values and every build setting
   the modules read (service addresses, pinned run-time libraries, keys). This file is
   the one home of those settings; build-config.js overrides only build and cartoKey. */
window.KAVO = {
  name: 'Kavo',
  domain: 'https://kavo.dovrale.nl',
  version: '1.0.0',
  build: 0,
  cartoKey: '',
  shareBase: 'https://kavo.dovrale.nl/web/',
  // The maker's website, for the more-apps card in Settings; label is the address as shown.
  maker: { url: 'https://dovrale.nl/', label: 'dovrale.nl' },
  // Empty url: this build never pings a statistics backend.
  stats: { url: '', key: '' },
  services: {
    directory: 'all.api.radio-browser.info',
    directoryFallbacks: ['de1.api.radio-browser.info', 'nl1.api.radio-browser.info', 'at1.api.radio-browser.info'],
    podcastSearch: 'https://itunes.apple.com',
    podcastCharts: 'https://rss.applemarketingtools.com',
    tiles: 'https://{s}.basemaps.cartocdn.com',
    places: 'https://nominatim.openstreetmap.org',
    faviconGoogle: 'https://www.google.com',
    faviconDuck: 'https://icons.duckduckgo.com',
    // The directory's public website, credited in Settings.
    directorySite: 'https://www.radio-browser.info/',
    // A web search for a song heard, opened in the browser: the title follows the address.
    songSearch: 'https://duckduckgo.com/?q='
  },
  // Downloaded code is pinned by version and checked by Subresource Integrity.
  libs: {
    hls: { src: 'https://cdn.jsdelivr.net/npm/hls.js@1.5.13/dist/hls.min.js', integrity: 'sha384-w6Gb3fXHb5e1LUYa/hYA5Q41bEDglN5ZPCG7Jvnoo8/X90oGnlPqBlBJCe38mEMm' },
    leaflet: { src: 'https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.js', integrity: 'sha384-cxOPjt7s7Iz04uaHJceBmS+qpjv2JkIHNVcuOrM+YHwZOmJGBXI00mdUXEq65HTH' },
    leafletCss: { src: 'https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.css', integrity: 'sha384-sHL9NAb7lN7rfvG5lfHpm643Xkcjzp4jFvuavGOndn6pjVqS6ny56CAt3nsEVT4H' },
    cluster: { src: 'https://cdn.jsdelivr.net/npm/leaflet.markercluster@1.5.3/dist/leaflet.markercluster.js', integrity: 'sha384-eXVCORTRlv4FUUgS/xmOyr66XBVraen8ATNLMESp92FKXLAMiKkerixTiBvXriZr' },
    clusterCss: { src: 'https://cdn.jsdelivr.net/npm/leaflet.markercluster@1.5.3/dist/MarkerCluster.css', integrity: 'sha384-pmjIAcz2bAn0xukfxADbZIb3t8oRT9Sv0rvO+BR5Csr6Dhqq+nZs59P0pPKQJkEV' }
  },
  // The wordmark: the word over a tuning scale. Every copy repeats the same gradient id,
  // so any copy still renders when another is removed.
  logoHTML: function (cls) {
    var name = window.KAVO.name;
    return '<span class="logo ' + (cls || '') + '" aria-label="' + name + '"><b>' + name.toUpperCase() + '</b>' +
      '<svg viewBox="0 0 100 14" preserveAspectRatio="none" aria-hidden="true">' +
      '<defs><linearGradient id="kavo-logo-grad" x1="0" x2="1">' +
      '<stop offset="0" stop-color="#FF5A1F"/><stop offset="1" stop-color="#FFB020"/></linearGradient></defs>' +
      '<path d="M4 1.5V6M15.5 3.5V6M27 1.5V6M38.5 3.5V6M50 1.5V6M61.5 3.5V6M73 1.5V6M84.5 3.5V6M96 1.5V6" ' +
      'stroke="#ffffff8c" stroke-width="1.6" stroke-linecap="round" fill="none" vector-effect="non-scaling-stroke"/>' +
      '<rect x="1" y="8.6" width="98" height="3.4" rx="1.7" fill="url(#kavo-logo-grad)"/>' +
      '<path d="M58.5 0.5V13.5" stroke="#FFB020" stroke-width="2.6" stroke-linecap="round" vector-effect="non-scaling-stroke"/>' +
      '</svg></span>';
  }
};
