/* The world map: stations as glowing dots on a dark tile map, clustered and counted, a
   card with the stations nearest to a chosen one, and a search for countries and places.
   The tile-map engine is fetched from the script CDN on the first visit; each visit builds
   its own layer outside the main region and removes it again on leaving. */
(function () {
  var T = window.T = window.T || {};
  var V = T.views = T.views || {};
  var doc = document;
  var html = T.html;

  /* ---------- Screen state ---------- */

  var engine = null;        // the map engine of the visit on screen
  var data = [];            // the stations on the map
  var mode = 'country';     // country, world or place
  var viewed = '';          // a searched country shown for the moment; '' is the user's own
  var place = null;         // {name, lat, lon, cc} in mode place
  var selected = null;      // the station whose card is open
  var loads = T.ui.latest(); // every load of stations advances it; older answers are dropped
  var screen = null;        // the elements of the visit on screen

  function token() { return T.views.token(); }
  function home() { return T.views.home(); }

  /* ---------- Engine loader ---------- */

  var LOAD_LIMIT = 15000;
  var loader = null;        // the one pending load, shared by every visit

  function engineReady() { return !!(window.L && window.L.markerClusterGroup); }

  // A style sheet that failed is removed, so that the next attempt adds it afresh.
  function addStyle(lib) {
    var present = [].some.call(doc.querySelectorAll('link[rel="stylesheet"]'), function (l) { return l.href === lib.src; });
    if (present) return;
    var link = doc.createElement('link');
    link.rel = 'stylesheet';
    link.crossOrigin = 'anonymous';
    link.integrity = lib.integrity;
    link.href = lib.src;
    link.onerror = function () { link.remove(); };
    doc.head.appendChild(link);
  }

  // A script still on its way after a time-out is waited for again, not added twice.
  var arriving = {};

  function addScript(lib) {
    if (arriving[lib.src]) return arriving[lib.src];
    arriving[lib.src] = new Promise(function (resolve, reject) {
      var script = doc.createElement('script');
      script.crossOrigin = 'anonymous';
      script.integrity = lib.integrity;
      script.src = lib.src;
      script.onload = function () {
        delete arriving[lib.src];
        resolve();
      };
      script.onerror = function () {
        delete arriving[lib.src];
        script.remove();
        reject(new Error('could not load ' + lib.src));
      };
      doc.head.appendChild(script);
    });
    return arriving[lib.src];
  }

  // The plug-in extends the engine, so it loads second; a part already present is kept.
  function loadScripts(libs) {
    return (window.L ? Promise.resolve() : addScript(libs.leaflet)).then(function () {
      if (!engineReady()) return addScript(libs.cluster);
    });
  }

  function loadEngine() {
    if (engineReady()) return Promise.resolve();
    if (loader) return loader;
    var libs = window.KAVO.libs;
    addStyle(libs.leafletCss);
    addStyle(libs.clusterCss);
    var timer = null;
    var limit = new Promise(function (resolve, reject) {
      timer = setTimeout(function () { reject(new Error('the map engine took too long')); }, LOAD_LIMIT);
    });
    loader = Promise.race([loadScripts(libs), limit]).then(function () {
      clearTimeout(timer);
      if (!engineReady()) throw new Error('the map engine is missing');
    }).catch(function (e) {
      clearTimeout(timer);
      loader = null;
      throw e;
    });
    return loader;
  }

  /* ---------- Engine object ---------- */

  var TILE_PATH = '/dark_all/{z}/{x}/{y}{r}.png';
  var SLICE = 200;          // the plug-in checks its time budget only every 200 dots
  var OUT = ' target="_blank" rel="noopener noreferrer"';
  var ATTRIBUTION = '© <a href="https://www.openstreetmap.org/copyright"' + OUT + '>OpenStreetMap</a> ' +
    '© <a href="https://carto.com/attributions"' + OUT + '>CARTO</a>';

  function tileAddress() {
    var key = window.KAVO.cartoKey;
    return window.KAVO.services.tiles + TILE_PATH + (key ? '?key=' + encodeURIComponent(key) : '');
  }

  // 1234 -> "1.2k", 1000 -> "1k", 1950 -> "2k"
  function clusterLabel(n) {
    return n < 1000 ? String(n) : String(Math.round(n / 100) / 10) + 'k';
  }

  function clusterIcon(L, n) {
    var size = n < 20 ? ['s', 34] : n < 200 ? ['m', 42] : ['l', 52];
    return L.divIcon({ className: 'mclu ' + size[0], iconSize: [size[1], size[1]], html: String(html`<span>${clusterLabel(n)}</span>`) });
  }

  function dotClass(id) {
    return 'mdot' + (T.player.isCurrent(id) ? ' on' : '') + (selected && selected.id === id ? ' sel' : '');
  }

  function latLng(p) { return [p.lat, p.lon]; }

  // The screen reaches the map only through these operations.
  function createEngine(host, pick) {
    var L = window.L;
    var map = L.map(host, {
      zoomControl: true, worldCopyJump: true, minZoom: 2, maxZoom: 16, zoomSnap: 0.5, zoomDelta: 0.5,
      attributionControl: true, preferCanvas: false
    });
    map.zoomControl.setPosition('topright');
    map.attributionControl.setPrefix(false);
    // r is set here because the engine would otherwise ask for high-density tiles on its own.
    L.tileLayer(tileAddress(), { subdomains: 'abcd', maxZoom: 19, detectRetina: false, r: '', attribution: ATTRIBUTION }).addTo(map);
    map.setView([30, 10], 2);
    // The layer has its final size only once it is in place.
    var sizeTimer = setTimeout(function () { map.invalidateSize(); }, 50);

    var icons = {};
    var cluster = null;
    var dots = Object.create(null);
    var feeding = 0;          // the running hand-over of dots; a new one stops the old

    function icon(cls) {
      if (!icons[cls]) icons[cls] = L.divIcon({ className: cls, iconSize: [22, 22], iconAnchor: [11, 11], html: '<i></i>' });
      return icons[cls];
    }

    function dot(s) {
      var m = L.marker(latLng(s), { icon: icon(dotClass(s.id)), title: s.name, keyboard: true, riseOnHover: true });
      m.on('click', function () { pick(s); });
      m.on('keypress', function (e) { if (e.originalEvent.key === 'Enter') pick(s); });
      dots[s.id] = m;
      return m;
    }

    return {
      // The dots go in by slices that the plug-in finishes at once: a slice it deferred
      // would fail if the layer were replaced or the map removed in the meantime.
      setData: function (stations) {
        var run = ++feeding;
        if (cluster) map.removeLayer(cluster);
        dots = Object.create(null);
        var group = cluster = L.markerClusterGroup({
          showCoverageOnHover: false, spiderfyOnMaxZoom: true, maxClusterRadius: 48, chunkedLoading: true,
          iconCreateFunction: function (c) { return clusterIcon(L, c.getChildCount()); }
        });
        map.addLayer(group);
        var marks = stations.map(dot);
        (function next(from) {
          if (run !== feeding) return;
          group.addLayers(marks.slice(from, from + SLICE));
          if (from + SLICE < marks.length) setTimeout(next, 0, from + SLICE);
        })(0);
      },
      fit: function (stations) {
        if (!stations.length) return;
        map.flyToBounds(L.latLngBounds(stations.map(latLng)).pad(0.08), { maxZoom: 8, duration: 1 });
      },
      world: function () { map.flyTo([25, 10], 2, { duration: 1 }); },
      panTo: function (s) { map.panTo(latLng(s), { animate: true }); },
      flyTo: function (s) { map.flyTo(latLng(s), Math.max(map.getZoom(), 9), { duration: 1.6 }); },
      flyToPoint: function (lat, lon, km) {
        map.flyToBounds(L.latLng(lat, lon).toBounds(km * 1000), { maxZoom: 14, duration: 1.4 });
      },
      // A drawn dot only switches classes; one hidden in a cluster gets the icon it will be
      // drawn with. The icon is kept current either way, since the engine redraws dots from it.
      refresh: function () {
        for (var id in dots) {
          var m = dots[id];
          var want = icon(dotClass(id));
          if (m.options.icon === want) continue;
          var el = m.getElement();
          if (el) {
            el.classList.toggle('on', T.player.isCurrent(id));
            el.classList.toggle('sel', !!selected && selected.id === id);
            m.options.icon = want;
          } else {
            m.setIcon(want);
          }
        }
      },
      resize: function () { map.invalidateSize(); },
      destroy: function () {
        feeding += 1;
        clearTimeout(sizeTimer);
        try { map.remove(); } catch (e) { /* a map half torn down already */ }
      }
    };
  }

  /* ---------- Counts and the country switch ---------- */

  function showBadge(on) {
    if (screen) screen.badge.hidden = !on;
  }

  function say(text) {
    if (screen) screen.cnt.textContent = text;
  }

  function countText() {
    var n = data.length;
    if (mode === 'place') {
      var p = place.name;
      return n === 0 ? T.t('map.s.empty', { p: p }) : n === 1 ? T.t('map.s.around1', { p: p }) : T.t('map.s.around', { n: T.num(n), p: p });
    }
    return n === 0 ? T.t('map.none') : n === 1 ? T.t('map.count1') : T.t('map.count', { n: T.num(n) });
  }

  function relabel() {
    if (!screen) return;
    var own = home();
    var cc = viewed || own.cc;
    var btn = screen.top.querySelector('[data-m="country"]');
    var name = viewed ? T.countryName(cc, '') : T.countryName(own.cc, own.name);
    btn.innerHTML = String(html`<span class="fl">${T.flag(cc)}</span><span>${name}</span>`);
    btn.classList.toggle('tmp', !!viewed);
    screen.top.querySelectorAll('[data-m]').forEach(function (b) {
      b.setAttribute('aria-pressed', String(b.getAttribute('data-m') === mode));
    });
  }

  // An answer counts only for the visit and the load that asked for it.
  function live(tk, n) {
    return tk === token() && !!engine && loads.is(n);
  }

  // A load that failed says so, unless another visit or a newer load has taken over.
  function failed(tk, n) {
    return function () {
      if (tk !== token() || !loads.is(n)) return;
      showBadge(false);
      say(T.t('err.load'));
    };
  }

  function load() {
    var tk = token();
    var n = loads.next();
    showBadge(true);
    T.api.geo(mode === 'world' ? '' : viewed || home().cc).then(function (list) {
      if (!live(tk, n)) return;
      data = list || [];
      showBadge(false);
      engine.setData(data);
      say(countText());
      if (!data.length) return;
      if (mode === 'world') engine.world();
      else engine.fit(data);
    }, failed(tk, n));
  }

  function switchTo(m) {
    if (!engine) return;
    mode = m;
    viewed = '';
    place = null;
    relabel();
    closeCard();
    load();
  }

  /* ---------- Station card ---------- */

  // Nearness on a flat projection in degrees; the square root is left out, as only the
  // order matters.
  function distance(a, b) {
    var dx = (a.lon - b.lon) * Math.cos((a.lat + b.lat) * Math.PI / 360);
    var dy = a.lat - b.lat;
    return dx * dx + dy * dy;
  }

  function km(a, b) { return Math.sqrt(distance(a, b)) * 111.2; }

  function byDistance(list, from) {
    return list.slice().sort(function (a, b) { return distance(from, a) - distance(from, b); });
  }

  function cardItem(s) {
    var active = T.player.isActive(s.id);
    var tags = T.tagsLine(s, 3);
    return html`<div class="mitem${T.player.isCurrent(s.id) ? ' is-playing' : ''}" data-sid="${s.id}">
      ${T.art(s)}<div class="tx"><b>${s.name}</b><p>${T.place(s)}</p>${tags && html`<p>${tags}</p>`}
      <div class="mact"><button type="button" class="btn" data-act="play" data-detail-play="${s.id}">${T.icon(active ? 'pause' : 'play')}
      <span>${T.t(active ? 'pause' : 'play')}</span></button>
      <a class="btn ghost" href="#/station/${encodeURIComponent(s.id)}">${T.t('info')}</a></div></div></div>`;
  }

  function cardMarkup(list) {
    var foot = list.length > 1 && html`<div class="mfoot"><button type="button" class="on-next">${T.t('map.near')} →</button>
      <span class="dots">${list.map(function (s, i) {
        return html`<button type="button" data-to="${i}" aria-label="${s.name}"><i${!i && html` class="on"`}></i></button>`;
      })}</span></div>`;
    return html`<button type="button" class="x" aria-label="${T.t('close')}">${T.icon('x')}</button>
      <div class="mstrip" data-list="${T.ui.reg(list)}">${list.map(cardItem)}</div>${foot}`;
  }

  function removeCard() {
    var card = screen && screen.wrap.querySelector('.mcard');
    if (card) card.remove();
  }

  function closeCard() {
    removeCard();
    selected = null;
    if (engine) engine.refresh();
  }

  var WHEEL_STEP = 350;      // ms: one item per turn of the wheel, however many notches it sends

  function stripAt(strip) { return Math.round(strip.scrollLeft / strip.clientWidth); }

  function stripTo(strip, i) {
    strip.scrollTo({ left: i * strip.clientWidth, behavior: T.ui.reducedMotion() ? 'auto' : 'smooth' });
  }

  // The dots pick their station, the arrow moves on (from the last back to the first), and
  // an upright wheel turns the strip: the pointer need not find the strip's own sideways scroll.
  function steerStrip(card, count) {
    var strip = card.querySelector('.mstrip');
    var wheelAt = -Infinity;
    card.addEventListener('click', function (e) {
      var to = e.target.closest('[data-to]');
      if (to) stripTo(strip, Number(to.getAttribute('data-to')));
      else if (e.target.closest('.on-next')) stripTo(strip, (stripAt(strip) + 1) % count);
    });
    card.addEventListener('wheel', function (e) {
      if (count < 2 || Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
      e.preventDefault();
      if (e.timeStamp - wheelAt < WHEEL_STEP) return;
      wheelAt = e.timeStamp;
      stripTo(strip, Math.min(count - 1, Math.max(0, stripAt(strip) + (e.deltaY > 0 ? 1 : -1))));
    }, { passive: false });
  }

  // The strip snaps one item at a time; once it rests on another item, that station
  // becomes the selected one.
  function followStrip(card, list) {
    var strip = card.querySelector('.mstrip');
    var dots = card.querySelectorAll('.dots i');
    var shown = 0;
    var timer = null;
    function settle() {
      var i = stripAt(strip);
      if (!strip.isConnected || i === shown || !list[i]) return;
      shown = i;
      dots.forEach(function (d, j) { d.classList.toggle('on', j === i); });
      selected = list[i];
      if (!engine) return;
      engine.panTo(list[i]);
      engine.refresh();
    }
    strip.addEventListener('scroll', function () {
      clearTimeout(timer);
      timer = setTimeout(settle, 120);
    }, { passive: true });
  }

  function pick(s, fly, still) {
    if (!screen || !engine) return;
    selected = s;
    var list = [s].concat(byDistance(data.filter(function (x) { return x.id !== s.id; }), s).slice(0, 7));
    removeCard();
    var card = doc.createElement('section');
    card.className = 'mcard';
    card.setAttribute('role', 'region');
    card.setAttribute('aria-label', s.name);
    card.innerHTML = String(cardMarkup(list));
    card.querySelector('.x').addEventListener('click', closeCard);
    followStrip(card, list);
    steerStrip(card, list.length);
    screen.wrap.appendChild(card);
    if (fly) engine.flyTo(s);
    else if (!still) engine.panTo(s);
    engine.refresh();
    T.ui.syncPlaying();
  }

  /* ---------- Random station ---------- */

  function roll(btn) {
    btn.classList.remove('roll');
    void btn.offsetWidth; // restarts the animation
    btn.classList.add('roll');
  }

  function dice(btn) {
    if (!engine) return;
    roll(btn);
    var tk = token();
    var mine = screen;
    var pool = mode === 'world' ? Promise.resolve(data) :
      T.api.geo('').then(null, function () { return data; });
    pool.then(function (list) {
      if (tk !== token() || screen !== mine || !engine || !list || !list.length) return;
      var s = list[Math.floor(Math.random() * list.length)];
      T.player.play(s, list);
      pick(s, true, false);
    });
  }

  /* ---------- Map screen ---------- */

  function layerMarkup() {
    return html`<div id="map" role="application" aria-label="${T.t('tab.map')}"></div>
      <div class="maptop">${searchMarkup()}
      <div class="seg" role="group" aria-label="${T.t('tab.map')}"><button type="button" data-m="country"></button>
      <button type="button" data-m="world">${T.icon('globe')}<span>${T.t('map.world')}</span></button></div>
      <span class="sp"></span><span class="cnt" aria-live="polite"></span>
      <button type="button" class="dicebtn">${T.icon('dice')}<span>${T.t('map.random')}</span></button></div>
      <div class="mapload">${T.icon('spinner', 'ic spin')}<span>${T.t('map.loading')}</span></div>`;
  }

  function build() {
    var wrap = doc.createElement('div');
    wrap.id = 'mapwrap';
    wrap.innerHTML = String(layerMarkup());
    var top = wrap.querySelector('.maptop');
    top.addEventListener('click', function (e) {
      var m = e.target.closest('[data-m]');
      if (m) switchTo(m.getAttribute('data-m'));
      var d = e.target.closest('.dicebtn');
      if (d) dice(d);
    });
    return {
      wrap: wrap,
      host: wrap.querySelector('#map'),
      top: top,
      cnt: top.querySelector('.cnt'),
      badge: wrap.querySelector('.mapload'),
      search: setupSearch(top)
    };
  }

  // Removes this visit's layer, any layer left behind and the engine.
  function teardown() {
    if (screen) screen.search.stop();
    screen = null;
    var left = doc.getElementById('mapwrap');
    if (left) left.remove();
    if (engine) engine.destroy();
    engine = null;
  }

  function fail(mine) {
    mine.badge.remove();
    mine.top.hidden = true;
    var msg = doc.createElement('div');
    msg.className = 'mapmsg';
    msg.setAttribute('role', 'alert');
    msg.innerHTML = String(html`<img src="assets/img/world-dots.svg" alt=""><b>${T.t('map.fail.t')}</b><p>${T.t('map.fail.p')}</p>
      <button type="button" class="btn">${T.t('retry')}</button>`);
    msg.querySelector('button').addEventListener('click', function () {
      msg.remove();
      V.map(doc.getElementById('view'));
    });
    mine.wrap.appendChild(msg);
  }

  V.map = function (el) {
    var tk = token();
    el.innerHTML = '';
    teardown();
    selected = null;
    if (mode === 'place') {
      mode = 'country';
      place = null;
    }
    var mine = screen = build();
    doc.getElementById('app').appendChild(mine.wrap);
    relabel();
    function stillHere() { return tk === token() && screen === mine && mine.host.isConnected; }
    loadEngine().then(function () {
      if (!stillHere()) return;
      engine = createEngine(mine.host, function (s) { pick(s, false, false); });
      load();
    }).catch(function () {
      if (stillHere() && !engine) fail(mine);
    });
    // Its parts act on whichever visit is on screen, so a retry keeps them.
    return {
      refresh: function (reason) { if (reason === 'player') syncPlaying(); },
      leave: leave,
      resize: function () { if (engine) engine.resize(); }
    };
  };

  function leave() {
    teardown();
    selected = null;
    viewed = '';
    place = null;
    if (mode === 'place') mode = 'country';
  }

  function syncPlaying() {
    if (!engine || !screen) return;
    engine.refresh();
    screen.wrap.querySelectorAll('.mcard [data-sid]').forEach(function (el) {
      el.classList.toggle('is-playing', T.player.isCurrent(el.getAttribute('data-sid')));
    });
  }

  V.map.clusterLabel = clusterLabel;

  /* ---------- Map search ---------- */

  var PAUSE = 300;

  var englishNames;
  function englishName(cc) {
    if (englishNames === undefined) {
      try { englishNames = new Intl.DisplayNames(['en'], { type: 'region' }); } catch (e) { englishNames = null; }
    }
    var name = '';
    try { name = englishNames ? englishNames.of(cc) : ''; } catch (e) { name = ''; }
    return name && name !== cc ? name : '';
  }

  function countryScore(q, code, c, shown) {
    var names = [T.fold(shown), T.fold(englishName(c.cc)), T.fold(c.name)];
    var any = function (test) { return names.some(function (n) { return n && test(n); }); };
    if ((code.length === 2 && code === c.cc) || any(function (n) { return n === q; })) return 0;
    if (any(function (n) { return n.indexOf(q) === 0; })) return 1;
    if (any(function (n) { return (' ' + n).indexOf(' ' + q) >= 0; })) return 2;
    if (q.length >= 3 && any(function (n) { return n.indexOf(q) >= 0; })) return 3;
    return -1;
  }

  // At most five countries: the best match first, equal matches by station count.
  function matchCountries(query, countries) {
    var q = T.fold(query);
    if (!q) return [];
    var code = String(query).trim().toUpperCase();
    return (countries || []).map(function (c) {
      var shown = T.countryName(c.cc, c.name);
      return { c: c, shown: shown, score: countryScore(q, code, c, shown) };
    }).filter(function (x) { return x.score >= 0; })
      .sort(function (a, b) { return a.score - b.score || b.c.count - a.c.count; })
      .slice(0, 5)
      .map(function (x) { return { k: 'c', cc: x.c.cc, name: x.shown, count: x.c.count }; });
  }

  // One entry per text; no place that repeats a country already offered.
  function filterPlaces(places, countries) {
    var codes = countries.map(function (c) { return c.cc; });
    var names = countries.map(function (c) { return T.fold(c.name); });
    var seen = Object.create(null);
    return places.filter(function (p) {
      var key = T.fold(p.name) + '\n' + T.fold(p.sub) + '\n' + p.cc;
      if (seen[key]) return false;
      seen[key] = true;
      if (p.country && codes.indexOf(p.cc) >= 0) return false;
      return !(!p.sub && names.indexOf(T.fold(p.name)) >= 0);
    }).slice(0, 6);
  }

  V.map.matchCountries = matchCountries;
  V.map.filterPlaces = filterPlaces;

  // Stored entries are read back with care: storage may hold anything.
  function usable(it) {
    if (!it || typeof it !== 'object') return false;
    if (it.k === 'c') return /^[A-Z]{2}$/.test(it.cc);
    return it.k === 'p' && !!T.api.trimmed(it.name) && T.api.coordinate(it.lat) != null && T.api.coordinate(it.lon) != null;
  }

  function remembered() {
    var trimmed = T.api.trimmed;
    return T.store.mapSearches().filter(usable).map(function (it) {
      return it.k === 'c' ? { k: 'c', cc: it.cc, name: trimmed(it.name) } :
        { k: 'p', name: trimmed(it.name), sub: trimmed(it.sub), cc: trimmed(it.cc).toUpperCase(), lat: T.api.coordinate(it.lat), lon: T.api.coordinate(it.lon) };
    });
  }

  function searchMarkup() {
    return T.ui.comboMarkup({
      cls: 'msearch', id: 'msq', list: 'msug',
      label: T.t('map.s.label'), placeholder: T.t('map.s.ph'), clear: T.t('map.s.clear')
    });
  }

  function option(it, group) {
    var country = it.k === 'c';
    var mark = country || it.cc ? html`<span class="fl">${T.flag(it.cc)}</span>` : T.icon('pin');
    var name = country ? T.countryName(it.cc, it.name) : it.name;
    var sub = country ? (group.mem || it.count == null ? T.t('map.s.country') : T.stationsN(it.count)) : it.sub;
    return {
      cls: country ? 'c' : 'p',
      html: html`<span class="ib">${mark}</span><span class="tx"><b>${name}</b>${sub && html`<small>${sub}</small>`}</span>
        ${group.mem && T.icon('clock')}`
    };
  }

  // Countries are matched here on the directory's list; places come from the place search.
  function setupSearch(top) {
    var asked = T.ui.latest(); // advanced by every search, reset and choice
    var last = null;          // the last query searched
    var busy = false;         // places still being searched
    var enter = false;        // Enter came before the suggestions were complete
    var timer = null;
    var spare = [];           // the country list as it was at set-up, for when a later ask fails
    var combo = T.ui.combo(top.querySelector('.msearch'), {
      input: onInput,
      enter: onEnter,
      choose: choose,
      reset: reset,
      focus: onFocus,
      option: option,
      opened: function (open) { top.classList.toggle('sopen', open); }
    });

    T.api.countries().then(function (list) { spare = list || []; }, function () { /* no spare list */ });

    // Drops every answer still coming and the Enter waiting for one.
    function settle() {
      clearTimeout(timer);
      asked.next();
      busy = false;
      enter = false;
    }

    function showGroups(countries, places, q) {
      combo.show([
        { title: T.t('map.s.countries'), items: countries },
        { title: T.t('map.s.places'), items: places, busy: busy && T.t('map.s.busy') }
      ], q ? T.t('map.s.none', { q: q }) : '');
    }

    function showRemembered() {
      asked.next();
      last = null;
      busy = false;
      enter = false;
      var mem = remembered();
      if (!mem.length) return combo.empty();
      combo.show([{ title: T.t('map.s.recent'), items: mem, mem: true }], '');
    }

    function reset() {
      settle();
      last = null;
      combo.setValue('');
      combo.empty();
    }

    function choose(it) {
      settle();
      combo.close();
      combo.setValue(it.k === 'c' ? T.countryName(it.cc, it.name) : it.name);
      last = null;
      combo.field.blur();
      if (it.k === 'c') {
        T.store.addMapSearch({ k: 'c', cc: it.cc, name: it.name });
        goCountry(it.cc);
      } else if (engine) {
        T.store.addMapSearch({ k: 'p', name: it.name, sub: it.sub || '', cc: it.cc || '', lat: it.lat, lon: it.lon });
        goPlace(it);
      }
    }

    function search(q) {
      var n = asked.next();
      last = q;
      busy = true;
      T.api.countries().then(null, function () { return spare; }).then(function (list) {
        if (!asked.is(n)) return null;
        spare = list || [];
        var countries = matchCountries(q, spare);
        showGroups(countries, [], q);
        if (enter && countries.length) {
          enter = false;
          choose(countries[0]);
          return null;
        }
        return T.api.places(q).then(null, function () { return []; }).then(function (places) {
          if (!asked.is(n)) return;
          busy = false;
          showGroups(countries, filterPlaces(places, countries), q);
          if (!enter) return;
          enter = false;
          var items = combo.items();
          if (items.length) choose(items[0]);
        });
      });
    }

    function onInput(q) {
      clearTimeout(timer);
      enter = false;
      if (!q) return showRemembered();
      if (q.length === 1) {
        asked.next();
        busy = false;
        last = null;
        return combo.empty();
      }
      timer = setTimeout(function () { search(q); }, PAUSE);
    }

    // Enter on an active option never comes here: the combo box chooses it.
    function onEnter(q) {
      var items = combo.items();
      if (!q) {
        if (combo.isOpen() && items.length) choose(items[0]);
        return;
      }
      if (q.length === 1) return;
      if (q === last) {
        if (items.length) choose(items[0]);
        else if (busy) enter = true;
        return;
      }
      clearTimeout(timer);
      enter = true;
      search(q);
    }

    function onFocus() {
      var q = combo.field.value;
      if (!q) showRemembered();
      else if (q.trim() === last && combo.hasContent()) combo.open();
    }

    return {
      stop: function () {
        clearTimeout(timer);
        asked.next();
      }
    };
  }

  /* ---------- Going to a country or a place ---------- */

  function goCountry(cc) {
    viewed = cc === home().cc ? '' : cc;
    place = null;
    mode = 'country';
    closeCard();
    relabel();
    if (engine) load();
  }

  function stationsAround(p, tk, n) {
    var fallback = false;
    return T.api.near(p.lat, p.lon, 50).then(function (list) {
      if (list.length || !live(tk, n)) return list;
      return T.api.near(p.lat, p.lon, 150);
    }).then(function (list) {
      if (list.length || !p.cc || !live(tk, n)) return list;
      fallback = true;
      return T.api.geo(p.cc);
    }).then(function (list) {
      return { list: list || [], fallback: fallback };
    });
  }

  function goPlace(p) {
    if (!engine || !screen) return;
    var tk = token();
    var n = loads.next();
    var own = home().cc;
    place = { name: p.name, lat: p.lat, lon: p.lon, cc: p.cc };
    mode = 'place';
    viewed = '';
    closeCard();
    relabel();
    engine.flyToPoint(p.lat, p.lon, 25);
    showBadge(true);
    say('');
    stationsAround(place, tk, n).then(function (found) {
      if (!live(tk, n)) return;
      showBadge(false);
      data = found.list;
      engine.setData(data);
      if (found.fallback && data.length) {
        mode = 'country';
        viewed = p.cc === own ? '' : p.cc;
        place = null;
        relabel();
      }
      say(countText());
      if (!data.length) return;
      var near = byDistance(data, p);
      if (km(p, near[0]) > 12) engine.fit([p].concat(near.slice(0, 8)));
      pick(near[0], false, true);
    }, failed(tk, n));
  }
})();
