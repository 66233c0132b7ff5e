/* Every screen of the application but the map. Each screen draws itself into the main
   region at once and fills its slots as the catalogue answers; the view token drops
   answers for a screen the user has already left. */
(function () {
  var T = window.T = window.T || {};
  var V = T.views = T.views || {};
  var doc = document;

  /* ---------- Shared pieces ---------- */

  var token = 0;
  V._next = function () { token += 1; return token; };
  V._token = function () { return token; };

  V.GENRES = ['pop', 'news', 'rock', 'dance', 'jazz', 'classical', 'hits', 'talk', 'sports',
    'oldies', 'hiphop', 'country', 'ambient', 'christian'];
  V.MUSIC = ['pop', 'rock', 'dance', 'jazz', 'classical', 'hits', 'oldies', 'hiphop', 'country',
    'ambient', 'christian', 'electronic', 'house', 'soul', 'reggae', 'latin', 'metal', 'blues',
    'chillout', 'indie'];

  var FILL_GENRES = ['pop', 'news', 'rock'];

  // The chosen country, or the Netherlands until one is chosen.
  V.home = function () {
    var c = T.store.country;
    return c && c.cc ? { cc: c.cc, name: c.name || '' } : { cc: 'NL', name: 'The Netherlands' };
  };

  V.homeLabel = function () {
    var c = V.home();
    return T.countryName(c.cc, c.name);
  };

  function palStyle(name) {
    var p = T.pal(name) || [];
    return '--a:' + T.esc(p[0]) + ';--b:' + T.esc(p[1]);
  }

  V.chip = function (tag) {
    return '<a class="chip" href="#/genre/' + T.esc(encodeURIComponent(tag)) + '" style="' + palStyle(tag) + '">' +
      '<i></i>' + T.esc(T.genreLabel(tag)) + '</a>';
  };

  function decodeParam(v) {
    try { return decodeURIComponent(v || ''); } catch (e) { return v || ''; }
  }

  // Runs fn(answer) only while the screen that asked is still on screen.
  function whileLive(tk, fn) {
    return function (v) { if (tk === token) fn(v); };
  }

  function slot(el, name) {
    return el.querySelector('[data-slot="' + name + '"]');
  }

  /* ---------- Country picker ---------- */

  V.fold = function (s) {
    return String(s || '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
  };

  V.filterCountries = function (entries, query) {
    var q = String(query || '').trim().toLowerCase();
    if (!q) return entries;
    var fq = V.fold(q);
    return entries.filter(function (c) {
      return V.fold(c.label).indexOf(fq) >= 0 || V.fold(c.name).indexOf(fq) >= 0 || c.cc.toLowerCase() === q;
    });
  };

  // The system's home region: a two-letter region in the preferred languages, else the
  // region of the maximised locale.
  V.homeRegion = function (languages, language) {
    var list = languages || [];
    for (var i = 0; i < list.length; i++) {
      var m = /[-_]([A-Za-z]{2})\b/.exec(list[i] || '');
      if (m) return m[1].toUpperCase();
    }
    try {
      var region = new Intl.Locale(language).maximize().region;
      return region ? region.toUpperCase() : '';
    } catch (e) {
      return '';
    }
  };

  V.suggestCountries = function (entries, stored, home) {
    function find(cc) {
      for (var i = 0; i < entries.length; i++) if (entries[i].cc === cc) return entries[i];
      return null;
    }
    var out = [];
    var mine = stored && stored.cc ? find(stored.cc) : null;
    if (mine && mine.cc !== home) out.push(mine);
    var local = home ? find(home) : null;
    if (local) out.push(local);
    return out;
  };

  function countryRow(c, storedCc) {
    return '<button type="button" class="crow" data-cc="' + T.esc(c.cc) + '"' +
      (c.cc === storedCc ? ' aria-current="true"' : '') + '>' +
      '<span class="fl">' + T.flag(c.cc) + '</span>' +
      '<span class="n">' + T.esc(c.label) + '</span>' +
      '<span class="c">' + T.esc(T.stationsN(c.count)) + '</span></button>';
  }

  function drawCountries(area, entries, query) {
    var stored = T.store.country;
    var storedCc = stored ? stored.cc : '';
    var rows = function (arr) { return arr.map(function (c) { return countryRow(c, storedCc); }).join(''); };
    var list = V.filterCountries(entries, query);
    var sugg = String(query || '').trim() ? [] :
      V.suggestCountries(entries, stored, V.homeRegion(navigator.languages, navigator.language));
    var html = '';
    if (sugg.length) html += '<h3 class="lbl">' + T.esc(T.t('country.suggested')) + '</h3><div class="group">' + rows(sugg) + '</div>';
    html += '<h3 class="lbl">' + T.esc(T.t('country.all')) + '</h3>';
    html += list.length ? '<div class="group">' + rows(list) + '</div>' : '<p class="none">' + T.esc(T.t('country.none')) + '</p>';
    area.innerHTML = html;
  }

  function chooseCountry(entries, cc) {
    var c = null;
    entries.forEach(function (e) { if (e.cc === cc) c = e; });
    if (!c) return;
    T.store.country = { cc: c.cc, name: c.name };
    doc.body.classList.remove('solo');
    T.ui.renderNav();
    window.location.hash = '#/discover';
  }

  V.country = function (el) {
    var tk = token;
    var first = !T.store.country;
    var entries = [];
    el.innerHTML = (first ? '<div class="pickhead">' + T.KAVO_LOGO() + '</div>' : T.ui.head('')) +
      '<div class="picker">' +
      '<h1 class="ptitle">' + T.esc(T.t('country.title')) + '</h1>' +
      '<p class="psub">' + T.esc(T.t('country.sub')) + '</p>' +
      '<div class="field">' + T.icon('search') +
      '<label class="vh" for="cq">' + T.esc(T.t('country.search')) + '</label>' +
      '<input id="cq" type="search" autocomplete="off" spellcheck="false" placeholder="' + T.esc(T.t('country.search')) + '"></div>' +
      '<div data-slot="countries">' + T.ui.skList(10) + '</div></div>';
    var field = el.querySelector('#cq');
    var area = slot(el, 'countries');
    function load() {
      area.innerHTML = T.ui.skList(10);
      T.api.countries().then(whileLive(tk, function (arr) {
        var locale = T.locale();
        entries = (arr || []).map(function (c) {
          return { cc: c.cc, name: c.name, count: c.count, label: T.countryName(c.cc, c.name) };
        }).sort(function (a, b) { return a.label.localeCompare(b.label, locale); });
        drawCountries(area, entries, field.value);
      }), whileLive(tk, function () { area.innerHTML = T.ui.error(load); }));
    }
    field.addEventListener('input', function () {
      if (entries.length) drawCountries(area, entries, field.value);
    });
    el.onclick = function (e) {
      var row = e.target.closest && e.target.closest('[data-cc]');
      if (row) chooseCountry(entries, row.getAttribute('data-cc'));
    };
    load();
    setTimeout(function () {
      if (tk !== token || (first && window.innerWidth <= 700)) return;
      field.focus({ preventScroll: true });
    }, 50);
  };

  /* ---------- Discover ---------- */

  // The two genres of a country, read off its popular list: the most frequent of GENRES,
  // ties in order of first appearance, filled up from pop, news and rock.
  V.genrePair = function (stations) {
    var counts = {};
    var order = [];
    (stations || []).forEach(function (s) {
      (s.tags || []).forEach(function (tag) {
        if (V.GENRES.indexOf(tag) < 0) return;
        if (!counts[tag]) { counts[tag] = 0; order.push(tag); }
        counts[tag] += 1;
      });
    });
    var pair = order.map(function (tag, i) { return { tag: tag, n: counts[tag], i: i }; })
      .sort(function (a, b) { return b.n - a.n || a.i - b.i; })
      .slice(0, 2)
      .map(function (x) { return x.tag; });
    FILL_GENRES.forEach(function (tag) {
      if (pair.length < 2 && pair.indexOf(tag) < 0) pair.push(tag);
    });
    return pair;
  };

  // Newest first by the ISO date text.
  V.newestEpisodes = function (results) {
    return (results || []).filter(function (r) { return r && r.eps && r.eps.length; })
      .map(function (r) { return r.eps[0]; })
      .sort(function (a, b) { return String(b.date || '').localeCompare(String(a.date || '')); });
  };

  function regionPrompt() {
    return '<section class="sec"><div class="sech"><h2>' + T.esc(T.t('row.local')) + '</h2></div>' +
      '<a class="pickcard" href="#/browse/local">' + T.icon('pin') +
      '<span class="tx"><b>' + T.esc(T.t('local.pick')) + '</b><small>' + T.esc(T.t('local.pick.sub')) + '</small></span>' +
      T.icon('chev', 'ic chev') + '</a></section>';
  }

  function discoverMarkup(c, label) {
    var recents = T.store.recents();
    var favs = T.store.favorites();
    var resume = T.store.continueEps();
    return '<header class="top dtop"><span class="mob">' + T.KAVO_LOGO() + '</span><span class="sp"></span>' +
      T.ui.ccBtn() + T.ui.gearBtn() + '</header>' +
      '<h1 class="greet"><small>' + T.flag(c.cc) + ' ' + T.esc(label) + '</small>' + T.esc(T.ui.greeting()) + '</h1>' +
      '<div data-slot="hero"><div class="sk skhero"></div></div>' +
      (recents.length ? T.ui.row(T.t('row.continue'), recents, { all: '#/library?seg=recent' }) : '') +
      '<div data-slot="local">' + (T.store.region ? T.ui.skRow() : regionPrompt()) + '</div>' +
      '<div data-slot="pop">' + T.ui.skRow() + '</div>' +
      '<div data-slot="trend">' + T.ui.skRow() + '</div>' +
      (resume.length ? T.ui.epRow(T.t('pod.continue'), resume, { all: '#/library?seg=podcasts' }) : '') +
      '<div data-slot="new"></div>' +
      '<div data-slot="pods">' + T.ui.skRow() + '</div>' +
      (favs.length ? T.ui.row(T.t('row.favorites'), favs, { all: '#/library' }) : '') +
      '<section class="sec"><div class="sech"><h2>' + T.esc(T.t('row.genres')) + '</h2></div>' +
      '<div class="chips wrap">' + V.GENRES.map(V.chip).join('') + '</div></section>' +
      '<div data-slot="genres">' + T.ui.skRow() + '</div>';
  }

  function fill(box, html) {
    box.innerHTML = html;
    T.ui.syncPlaying();
  }

  function loadGenreRows(box, c, label, popular, tk) {
    var pair = V.genrePair(popular);
    Promise.all(pair.map(function (tag) {
      return T.api.genre(c.cc, tag).catch(function () { return []; });
    })).then(whileLive(tk, function (lists) {
      fill(box, pair.map(function (tag, i) {
        return T.ui.row(T.t('row.genre', { g: T.genreLabel(tag), c: label }), lists[i], { all: '#/genre/' + encodeURIComponent(tag) });
      }).join(''));
    }));
  }

  function loadPopular(el, c, label, tk) {
    var hero = slot(el, 'hero');
    var pop = slot(el, 'pop');
    var genres = slot(el, 'genres');
    T.api.popular(c.cc).then(whileLive(tk, function (list) {
      if (!list || !list.length) {
        hero.innerHTML = '';
        pop.innerHTML = T.ui.empty(T.t('empty'));
        genres.innerHTML = '';
        return;
      }
      hero.innerHTML = heroMarkup(list.slice(0, 6), label);
      startCarousel(hero.firstElementChild);
      fill(pop, T.ui.row(T.t('row.popular', { c: label }), list, { all: '#/list/popular' }));
      loadGenreRows(genres, c, label, list, tk);
    }), whileLive(tk, function () {
      hero.innerHTML = '';
      genres.innerHTML = '';
      pop.innerHTML = T.ui.error(function () { drawDiscover(el, tk); });
    }));
  }

  function loadNewEpisodes(box, tk) {
    var follows = T.store.follows().slice(0, 20);
    if (!follows.length) return;
    Promise.all(follows.map(function (f) {
      return T.pod.lookup(f.id).catch(function () { return null; });
    })).then(whileLive(tk, function (results) {
      var eps = V.newestEpisodes(results);
      if (eps.length) fill(box, T.ui.epRow(T.t('pod.new'), eps, {}));
    }));
  }

  function loadLocal(box, c, tk) {
    var region = T.store.region;
    if (!region) return;
    T.api.region(c.cc, region).then(whileLive(tk, function (list) {
      fill(box, list && list.length ?
        T.ui.row(T.t('row.local'), list, { sub: region, all: '#/browse/local/' + encodeURIComponent(region) }) :
        regionPrompt());
    }), whileLive(tk, function () { box.innerHTML = regionPrompt(); }));
  }

  function drawDiscover(el, tk) {
    var c = V.home();
    var label = T.countryName(c.cc, c.name);
    el.innerHTML = discoverMarkup(c, label);
    T.ui.syncPlaying();
    loadPopular(el, c, label, tk);
    var trend = slot(el, 'trend');
    T.api.trending(c.cc).then(whileLive(tk, function (list) {
      fill(trend, T.ui.row(T.t('row.trending'), list || [], { all: '#/list/trending' }));
    }), whileLive(tk, function () { trend.innerHTML = ''; }));
    var pods = slot(el, 'pods');
    T.pod.top(c.cc).then(whileLive(tk, function (list) {
      pods.innerHTML = T.ui.podRow(T.t('pod.popular', { c: label }), list || [], { all: '#/podcasts' });
    }), whileLive(tk, function () { pods.innerHTML = ''; }));
    loadNewEpisodes(slot(el, 'new'), tk);
    loadLocal(slot(el, 'local'), c, tk);
  }

  V.discover = function (el) {
    drawDiscover(el, token);
  };

  /* ---------- Carousel ---------- */

  var heroTimer = null;

  function slideMarkup(s, i, n, kicker) {
    var logo = T.logoBest(s);
    var first = i === 0;
    var off = first ? '' : ' tabindex="-1"';
    return '<div class="slide" data-sid="' + T.esc(s.id) + '" role="group" aria-roledescription="slide" aria-label="' +
      (i + 1) + ' / ' + n + '"' + (first ? '' : ' aria-hidden="true"') + '>' +
      '<div class="hbg" style="' + palStyle(s.name) + '">' +
      (logo ? '<img src="' + T.esc(logo) + '" alt="" loading="lazy" referrerpolicy="no-referrer">' : '') + '</div>' +
      T.art(s, 'hart') +
      '<div class="htx"><small class="kick">#' + (i + 1) + ' · ' + T.esc(kicker) + '</small>' +
      '<h2 class="hname">' + T.esc(s.name) + '</h2>' +
      '<p class="hdesc">' + T.esc(s.tags && s.tags.length ? T.tagsLine(s, 3) : T.place(s)) + '</p>' +
      '<div class="hact"><button type="button" class="btn" data-act="play"' + off + '>' + T.icon('play') +
      '<span>' + T.esc(T.t('listen')) + '</span></button>' +
      '<a class="btn ghost" href="#/station/' + T.esc(encodeURIComponent(s.id)) + '"' + off + '>' + T.esc(T.t('info')) + '</a>' +
      '</div></div></div>';
  }

  function heroMarkup(list, label) {
    var key = T.ui.reg(list);
    var kicker = T.t('row.popular', { c: label });
    var dots = list.map(function (s, i) {
      return '<button type="button" class="dot' + (i ? '' : ' on') + '" data-dot="' + i + '" aria-label="' + (i + 1) + '"' +
        (i ? '' : ' aria-current="true"') + '></button>';
    }).join('');
    return '<section class="hero" aria-roledescription="carousel" aria-label="' + T.esc(kicker) + '">' +
      '<div class="slides" data-list="' + T.esc(key) + '">' +
      list.map(function (s, i) { return slideMarkup(s, i, list.length, kicker); }).join('') +
      '</div><div class="dots">' + dots + '</div></section>';
  }

  function showSlide(hero, j) {
    var slides = hero.querySelectorAll('.slide');
    var n = slides.length;
    var idx = ((j % n) + n) % n;
    hero.querySelector('.slides').style.transform = 'translateX(-' + idx * 100 + '%)';
    hero.querySelectorAll('[data-dot]').forEach(function (d, i) {
      d.classList.toggle('on', i === idx);
      if (i === idx) d.setAttribute('aria-current', 'true');
      else d.removeAttribute('aria-current');
    });
    slides.forEach(function (sl, i) {
      if (i === idx) sl.removeAttribute('aria-hidden');
      else sl.setAttribute('aria-hidden', 'true');
      sl.querySelectorAll('a, button').forEach(function (c) {
        if (i === idx) c.removeAttribute('tabindex');
        else c.setAttribute('tabindex', '-1');
      });
    });
    hero.setAttribute('data-idx', idx);
    return idx;
  }

  function startCarousel(hero) {
    clearInterval(heroTimer);
    heroTimer = null;
    var idx = 0;
    var hover = false;
    var focus = false;
    var touchX = null;
    function go(j) { idx = showSlide(hero, j); }
    hero.addEventListener('click', function (e) {
      var dot = e.target.closest && e.target.closest('[data-dot]');
      if (dot) go(Number(dot.getAttribute('data-dot')));
    });
    hero.addEventListener('error', function (e) {
      if (e.target.tagName === 'IMG') e.target.remove();
    }, true);
    hero.addEventListener('mouseenter', function () { hover = true; });
    hero.addEventListener('mouseleave', function () { hover = false; });
    hero.addEventListener('focusin', function () { focus = true; });
    hero.addEventListener('focusout', function (e) { focus = hero.contains(e.relatedTarget); });
    hero.addEventListener('touchstart', function (e) {
      touchX = e.touches.length ? e.touches[0].clientX : null;
    }, { passive: true });
    hero.addEventListener('touchend', function (e) {
      if (touchX == null || !e.changedTouches.length) return;
      var dx = e.changedTouches[0].clientX - touchX;
      touchX = null;
      if (Math.abs(dx) > 40) go(idx + (dx < 0 ? 1 : -1));
    });
    if (window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches) return;
    var timer = setInterval(function () {
      if (!hero.isConnected) {
        clearInterval(timer);
        if (heroTimer === timer) heroTimer = null;
        return;
      }
      if (!hover && !focus && doc.visibilityState !== 'hidden') go(idx + 1);
    }, 6500);
    heroTimer = timer;
  }

  /* ---------- See-all lists ---------- */

  V.list = function (el, params) {
    var tk = token;
    var trending = (params || [])[0] === 'trending';
    var c = V.home();
    var title = trending ? T.t('row.trending') : T.t('row.popular', { c: T.countryName(c.cc, c.name) });
    el.innerHTML = T.ui.head(title) + '<div data-slot="res">' + T.ui.skGrid() + '</div>';
    var res = slot(el, 'res');
    function load() {
      res.innerHTML = T.ui.skGrid();
      (trending ? T.api.trending(c.cc) : T.api.popular(c.cc)).then(whileLive(tk, function (list) {
        fill(res, list && list.length ? T.ui.gridOf(list.slice(0, 60)) : T.ui.empty(T.t('empty')));
      }), whileLive(tk, function () { res.innerHTML = T.ui.error(load); }));
    }
    load();
  };

  /* ---------- Station page ---------- */

  var DETAIL_SKELETON = '<div class="det"><div class="dart"><div class="sk" style="aspect-ratio:1;border-radius:22px"></div></div>' +
    '<div class="dtx"><div class="sk" style="height:36px;width:60%"></div>' +
    '<div class="sk" style="height:16px;width:40%;margin-top:12px"></div></div></div>';

  function nowPlaying(s) {
    if (!T.player.isCurrent(s.id) || T.player.state !== 'playing') return '';
    return '<div class="npcard is-playing">' + T.art(s, 'sm') +
      '<span class="livepill">' + T.esc(T.t('player.live')) + '</span>' +
      '<span class="tx"><b>' + T.esc(T.t('detail.np')) + '</b><small>' + T.esc(s.name) + '</small></span>' +
      T.EQ + '</div>';
  }

  function facts(s) {
    var rows = [
      ['detail.codec', s.codec || '—'],
      ['detail.bitrate', s.bitrate ? T.t('kbps', { n: s.bitrate }) : '—'],
      ['detail.lang', s.language ? T.languageName(s.language) : '—'],
      ['detail.votes', T.num(s.votes)],
      ['detail.clicks', T.num(s.clicks)],
      ['detail.hls', T.t(s.hls ? 'yes' : 'no')]
    ];
    return '<dl class="facts">' + rows.map(function (r) {
      return '<div class="fact"><dt>' + T.esc(T.t(r[0])) + '</dt><dd>' + T.esc(r[1]) + '</dd></div>';
    }).join('') + '</dl>';
  }

  function stationActions(s) {
    var active = T.player.isActive(s.id);
    var fav = T.store.isFav(s.id);
    var id = T.esc(s.id);
    var web = /^https?:\/\//i.test(s.homepage || '') ?
      '<a class="rbtn" href="' + T.esc(s.homepage) + '" target="_blank" rel="noopener noreferrer" aria-label="' +
      T.esc(T.t('detail.website')) + '" title="' + T.esc(T.t('detail.website')) + '">' + T.icon('ext') + '</a>' : '';
    return '<div class="dact">' +
      '<button type="button" class="btn playbig" data-act="play" data-detail-play="' + id + '">' +
      T.icon(active ? 'pause' : 'play') + '<span>' + T.esc(T.t(active ? 'pause' : 'play')) + '</span></button>' +
      '<button type="button" class="rbtn" data-act="fav" data-detail-fav="' + id + '" aria-pressed="' + fav + '" aria-label="' +
      T.esc(T.t('detail.fav')) + '" title="' + T.esc(T.t('detail.fav')) + '">' + T.icon(fav ? 'heartf' : 'heart') + '</button>' +
      '<button type="button" class="rbtn" data-act="share" aria-label="' + T.esc(T.t('detail.share')) + '" title="' +
      T.esc(T.t('detail.share')) + '">' + T.icon('share') + '</button>' + web + '</div>';
  }

  function drawStation(area, s, tk) {
    var key = T.ui.reg([s]);
    var id = T.esc(s.id);
    var tags = s.tags || [];
    doc.title = s.name + ' · Kavo';
    area.innerHTML = '<div class="det" data-list="' + T.esc(key) + '">' +
      '<div class="dart' + (T.player.isCurrent(s.id) ? ' is-playing' : '') + '" data-sid="' + id + '">' + T.art(s, 'bigart') + '</div>' +
      '<div class="dtx" data-sid="' + id + '">' +
      '<h1 class="dname">' + T.esc(s.name) + '</h1><p class="dplace">' + T.esc(T.place(s)) + '</p>' +
      stationActions(s) +
      '<div class="dnp" data-slot="np"></div>' +
      (tags.length ? '<div class="chips wrap dchips">' + tags.map(V.chip).join('') + '</div>' : '') +
      facts(s) + '</div></div>' +
      '<div data-slot="sim"></div>';
    var np = slot(area, 'np');
    var refresh = function () { np.innerHTML = nowPlaying(s); };
    refresh();
    T.ui.detailRefresh = refresh;
    T.ui.syncPlaying();
    var sim = slot(area, 'sim');
    T.api.similar(s).then(whileLive(tk, function (list) {
      fill(sim, T.ui.row(T.t('detail.similar'), list || [], {
        max: 12,
        all: tags.length ? '#/genre/' + encodeURIComponent(tags[0]) : undefined
      }));
    }), function () { /* the similar row is optional */ });
  }

  function storedCopy(id) {
    var lists = [T.store.favorites(), T.store.recents()];
    for (var l = 0; l < lists.length; l++) {
      for (var i = 0; i < lists[l].length; i++) if (lists[l][i].id === id) return lists[l][i];
    }
    return null;
  }

  V.station = function (el, params) {
    var tk = token;
    var id = decodeParam((params || [])[0]);
    el.innerHTML = T.ui.head('') + '<div data-slot="station">' + DETAIL_SKELETON + '</div>';
    var area = slot(el, 'station');
    function load() {
      area.innerHTML = DETAIL_SKELETON;
      T.api.station(id).then(whileLive(tk, function (s) {
        if (s) drawStation(area, s, tk);
        else area.innerHTML = T.ui.empty(T.t('detail.nf'), 'alert');
      }), whileLive(tk, function () {
        var copy = storedCopy(id);
        if (copy) drawStation(area, copy, tk);
        else area.innerHTML = T.ui.error(load);
      }));
    }
    load();
  };

  /* ---------- Podcasts home ---------- */

  function pairStyle(pair) {
    return '--a:' + T.esc(pair[0]) + ';--b:' + T.esc(pair[1]);
  }

  // The podcast genre tiles, also offered by the podcast search before anything is typed.
  V.podTiles = function () {
    return '<div class="ptiles">' + T.pod.GENRES.map(function (id, i) {
      return '<a class="tile sm" href="#/podcasts/genre/' + T.esc(encodeURIComponent(id)) + '" style="' +
        pairStyle(T.PALETTE[(i + 1) % T.PALETTE.length]) + '">' + T.icon('pod', 'ic big') +
        '<b>' + T.esc(T.podGenre(id)) + '</b></a>';
    }).join('') + '</div>';
  };

  function rankedPods(list) {
    return T.ui.podList(list.slice(0, 50), { ranked: true });
  }

  function podcastsMarkup(label) {
    var resume = T.store.continueEps();
    return T.ui.head('', { right: T.ui.ccBtn() }) +
      '<h1 class="ptitle">' + T.esc(T.t('pod.title')) + '</h1>' +
      '<a class="field fake psearch" href="#/search?m=pod">' + T.icon('search') + '<span>' + T.esc(T.t('pod.search')) + '</span></a>' +
      (resume.length ? T.ui.epRow(T.t('pod.continue'), resume, {}) : '') +
      '<div class="podov"><section class="sec"><div class="sech"><h2>' + T.esc(T.t('pod.top', { c: label })) + '</h2></div>' +
      '<div data-slot="top">' + T.ui.skList(10) + '</div></section>' +
      '<section class="sec" data-slot="genres"><div class="sech"><h2>' + T.esc(T.t('pod.genres')) + '</h2></div>' +
      V.podTiles() + '</section></div>';
  }

  V.podcasts = function (el) {
    var tk = token;
    var c = V.home();
    el.innerHTML = podcastsMarkup(T.countryName(c.cc, c.name));
    T.ui.syncPlaying();
    var top = slot(el, 'top');
    var genres = slot(el, 'genres');
    function load() {
      top.innerHTML = T.ui.skList(10);
      T.pod.top(c.cc).then(whileLive(tk, function (list) {
        top.innerHTML = list && list.length ? rankedPods(list) : T.ui.empty(T.t('empty'), 'pod');
      }), whileLive(tk, function () { top.innerHTML = T.ui.error(load); }));
    }
    // One genre chart stands for all: when it gives nothing, the tiles would lead nowhere.
    var hideGenres = function () { genres.hidden = true; };
    T.pod.genre(c.cc, T.pod.GENRES[0]).then(whileLive(tk, function (list) {
      if (!list || !list.length) hideGenres();
    }), whileLive(tk, hideGenres));
    load();
  };

  /* ---------- Podcast genre chart ---------- */

  V.podGenre = function (el, params) {
    var tk = token;
    var id = decodeParam((params || [])[0]);
    el.innerHTML = T.ui.head(T.podGenre(id) || T.t('pod.title')) + '<div data-slot="res">' + T.ui.skList(10) + '</div>';
    var res = slot(el, 'res');
    var unavailable = T.ui.empty(T.t('pod.genreFail'), 'pod');
    T.pod.genre(V.home().cc, id).then(whileLive(tk, function (list) {
      res.innerHTML = list && list.length ? rankedPods(list) : unavailable;
    }), whileLive(tk, function () { res.innerHTML = unavailable; }));
  };

  /* ---------- Podcast page ---------- */

  var DESC_LIMIT = 220;

  function epCount(p, eps) {
    var n = p.count > 0 ? p.count : eps ? eps.length : 0;
    return n ? T.epsN(n) : '';
  }

  // Only a description with a button to open it is cut, so no text is ever out of reach.
  function descMarkup(text, open) {
    if (!text) return '';
    var long = text.length > DESC_LIMIT;
    return '<p class="pdesc' + (long && !open ? ' cut' : '') + '">' + T.esc(text) + '</p>' +
      (long ? '<button type="button" class="linkbtn" data-act="dmore" aria-expanded="' + !!open + '">' +
        T.esc(T.t(open ? 'pod.less' : 'pod.more')) + '</button>' : '');
  }

  function followBtn(p) {
    var on = T.store.isFollowing(p.id);
    return '<button type="button" class="btn ghost' + (on ? ' on' : '') + '" data-act="follow" aria-pressed="' + on +
      '" aria-label="' + T.esc(T.t(on ? 'pod.fav.remove' : 'pod.fav.add')) + '">' + T.icon(on ? 'heartf' : 'heart') +
      '<span>' + T.esc(T.t(on ? 'pod.following' : 'pod.follow')) + '</span></button>';
  }

  function podActions(p, eps) {
    var latest = T.t('pod.playLatest');
    var share = T.esc(T.t('detail.share'));
    return '<div class="dact">' +
      (eps.length ? '<button type="button" class="btn" data-act="latest" data-ep-play="' + T.esc(eps[0].id) +
        '" data-label="' + T.esc(latest) + '">' + T.icon('play') + '<span>' + T.esc(latest) + '</span></button>' : '') +
      followBtn(p) +
      '<button type="button" class="rbtn" data-act="podshare" aria-label="' + share + '" title="' + share + '">' +
      T.icon('share') + '</button></div>';
  }

  // The head of the page, drawn from what is known before the lookup (eps null) and in
  // full, with the actions, once it has answered.
  function podHead(p, eps, descOpen) {
    p = p || {};
    var meta = [p.genre, epCount(p, eps)].filter(Boolean).join(' · ');
    return '<div class="det pod"><div class="dart">' +
      (p.name || p.art ? T.podArt(p, 'bigart') : '<div class="sk skart"></div>') + '</div><div class="dtx">' +
      (p.name ? '<h1 class="dname">' + T.esc(p.name) + '</h1>' : '<div class="sk skt"></div>') +
      (p.artist ? '<p class="partist"><b>' + T.esc(p.artist) + '</b></p>' : '') +
      (meta ? '<p class="dplace">' + T.esc(meta) + '</p>' : '') +
      (eps ? podActions(p, eps) : '') +
      '<div id="pdesc">' + descMarkup(p.desc, descOpen) + '</div></div></div>';
  }

  function sortBtn(order, value, key) {
    return '<button type="button" data-sort="' + value + '" aria-pressed="' + (order === value) + '">' + T.esc(T.t(key)) + '</button>';
  }

  function episodesSection(eps, order) {
    var label = T.esc(T.t('pod.episodes'));
    return '<section class="sec"><div class="sech"><h2>' + label + ' <small>' + T.esc(T.epsN(eps.length)) + '</small></h2>' +
      '<div class="seg sm" role="group" aria-label="' + label + '">' + sortBtn(order, 'new', 'pod.sortNew') +
      sortBtn(order, 'old', 'pod.sortOld') + '</div></div>' +
      (eps.length ? T.ui.epList(order === 'old' ? eps.slice().reverse() : eps) : T.ui.empty(T.t('pod.noeps'), 'pod')) +
      '</section>';
  }

  // Markup about to be replaced: the returned function gives keyboard focus back to the
  // same control in the new markup, so a redraw does not drop it on the page.
  function keepFocus(box) {
    var el = doc.activeElement;
    var attr = el && box.contains(el) && ['data-act', 'data-sort'].filter(function (a) { return el.hasAttribute(a); })[0];
    if (!attr) return function () {};
    var holder = el.closest('[data-eid]');
    var sel = (holder ? '[data-eid="' + CSS.escape(holder.getAttribute('data-eid')) + '"] ' : '') +
      '[' + attr + '="' + CSS.escape(el.getAttribute(attr)) + '"]';
    return function () {
      var next = box.querySelector(sel);
      if (next) next.focus({ preventScroll: true });
    };
  }

  // The newest episode, played within the newest-first list whatever order the page shows.
  function playLatest(eps) {
    var P = T.player;
    var newest = eps[0];
    if (!newest) return;
    if (P.isCurrent(newest.id) && (P.state === 'playing' || P.state === 'loading')) P.pause();
    else if (P.isCurrent(newest.id) && P.state === 'paused') P.resume();
    else P.play(newest, eps);
  }

  V.podcast = function (el, params) {
    var tk = token;
    var id = decodeParam((params || [])[0]);
    var order = T.store.podSort;
    var held = null;          // the lookup answer, kept while the page is shown
    var descOpen = false;
    el.innerHTML = T.ui.head('') + '<div data-slot="pod"></div>';
    var area = slot(el, 'pod');

    function drawFull() {
      var refocus = keepFocus(area);
      doc.title = held.p.name + ' · Kavo';
      area.innerHTML = podHead(held.p, held.eps, descOpen) + episodesSection(held.eps, order);
      T.ui.syncPlaying();
      refocus();
    }

    function describe() {
      T.pod.describe(held.p).then(whileLive(tk, function (text) {
        if (!text) return;
        held.p.desc = text;
        area.querySelector('#pdesc').innerHTML = descMarkup(text, descOpen);
      }), function () { /* the description is optional */ });
    }

    function load() {
      area.innerHTML = podHead(T.pod.known[id], null, descOpen) + '<div class="pskel">' + T.ui.skList(6) + '</div>';
      T.pod.lookup(id).then(whileLive(tk, function (res) {
        if (!res) {
          area.innerHTML = T.ui.empty(T.t('pod.nf'), 'alert');
          return;
        }
        held = res;
        drawFull();
        describe();
      }), whileLive(tk, function () { area.innerHTML = T.ui.error(load); }));
    }

    function toggleFollow(btn) {
      var p = held.p;
      var refocus = keepFocus(area);
      var now = T.store.toggleFollow(p);
      T.ui.toast(T.t(now ? 'pod.toast.follow' : 'pod.toast.unfollow', { n: p.name }));
      btn.outerHTML = followBtn(p);
      refocus();
    }

    function toggleDesc() {
      var refocus = keepFocus(area);
      descOpen = !descOpen;
      area.querySelector('#pdesc').innerHTML = descMarkup((held ? held.p : T.pod.known[id]).desc, descOpen);
      refocus();
    }

    el.onclick = function (e) {
      var t = e.target.closest && e.target.closest('[data-sort], [data-act]');
      if (!t) return;
      var act = t.getAttribute('data-act');
      if (act === 'dmore') return toggleDesc();
      if (!held) return;
      if (t.hasAttribute('data-sort')) {
        order = t.getAttribute('data-sort') === 'old' ? 'old' : 'new';
        T.store.podSort = order;
        drawFull();
      } else if (act === 'follow') {
        toggleFollow(t);
      } else if (act === 'latest') {
        playLatest(held.eps);
      }
    };
    T.ui.podRefresh = function () { if (held) drawFull(); };
    load();
  };

  /* ---------- Episode page ---------- */

  var BREAKS = /<\s*br\s*\/?\s*>|<\s*\/\s*(?:p|div|li)\s*>/gi;

  // The text of an episode description, one entry per paragraph. The markup is read in a
  // document of its own, which runs no script and loads nothing; only its text is kept.
  function paragraphs(html) {
    var parsed = new DOMParser().parseFromString(String(html || '').replace(BREAKS, '\n'), 'text/html');
    parsed.querySelectorAll('script, style, template').forEach(function (n) { n.remove(); });
    return (parsed.body ? parsed.body.textContent : '').split(/[\r\n]+/)
      .map(function (s) { return s.trim(); })
      .filter(Boolean);
  }

  function findEpisode(list, id) {
    for (var i = 0; i < list.length; i++) if (String(list[i].id) === id) return list[i];
    return null;
  }

  // Every episode the user has played keeps a copy with its position, for offline use.
  function storedEpisode(id) {
    var ps = T.store.pos(id);
    return (ps && ps.ep) || null;
  }

  function episodeMeta(e, pr) {
    var progress = pr.done ? T.t('pod.played') : pr.pct > 0 ? T.t('pod.left', { t: T.dur(pr.left) }) : '';
    return [T.date(e.date), T.dur(e.dur), progress].filter(Boolean).join(' · ');
  }

  function episodeMarkup(e, key, pname, podHref) {
    var pr = T.ui.epProg(e);
    var active = T.player.isActive(e.id);
    var meta = episodeMeta(e, pr);
    var share = T.esc(T.t('detail.share'));
    return '<div class="det podd' + (T.player.isCurrent(e.id) ? ' is-playing' : '') + '" data-list="' + T.esc(key) +
      '" data-eid="' + T.esc(e.id) + '"><div class="dart">' + T.podArt({ name: pname, art: e.art }, 'bigart') + '</div>' +
      '<div class="dtx"><a class="kick" href="' + podHref + '">' + T.esc(pname) + '</a>' +
      '<h1 class="dname">' + T.esc(e.title) + '</h1>' +
      (meta ? '<p class="dplace">' + T.esc(meta) + '</p>' : '') +
      (pr.pct > 0 && !pr.done ? '<span class="epbar wide"><i style="width:' + pr.pct.toFixed(1) + '%"></i></span>' : '') +
      '<div class="dact"><button type="button" class="btn playbig" data-act="eplay" data-ep-play="' + T.esc(e.id) + '">' +
      T.icon(active ? 'pause' : 'play') + '<span>' + T.esc(T.t(active ? 'pause' : 'play')) + '</span></button>' +
      '<a class="btn ghost" href="' + podHref + '">' + T.icon('pod') + '<span>' + T.esc(T.t('pod.show')) + '</span></a>' +
      '<button type="button" class="rbtn" data-act="epshare" aria-label="' + share + '" title="' + share + '">' +
      T.icon('share') + '</button></div>' +
      '<div class="eptext">' + paragraphs(e.desc || e.short).map(function (t) { return '<p>' + T.esc(t) + '</p>'; }).join('') +
      '</div></div></div>';
  }

  V.episode = function (el, params) {
    var tk = token;
    var pid = decodeParam((params || [])[0]);
    var eid = decodeParam((params || [])[1]);
    var shown = null;
    el.innerHTML = T.ui.head('') + '<div data-slot="ep">' + T.ui.skList(4) + '</div>';
    var area = slot(el, 'ep');

    function draw(e, list, p) {
      var pname = e.pname || (p && p.name) || T.t('pod.show');
      shown = e;
      doc.title = e.title + ' · Kavo';
      area.innerHTML = episodeMarkup(e, T.ui.reg(list), pname, '#/podcast/' + T.esc(encodeURIComponent(pid)));
      T.ui.syncPlaying();
    }

    function load() {
      area.innerHTML = T.ui.skList(4);
      T.pod.lookup(pid).then(whileLive(tk, function (res) {
        var e = (res && findEpisode(res.eps, eid)) || storedEpisode(eid);
        if (e) draw(e, res ? res.eps : [e], res && res.p);
        else area.innerHTML = T.ui.empty(T.t('pod.epnf'), 'alert');
      }), whileLive(tk, function () {
        var e = storedEpisode(eid);
        if (e) draw(e, [e], null);
        else area.innerHTML = T.ui.error(load);
      }));
    }

    el.onclick = function (ev) {
      var b = ev.target.closest && ev.target.closest('[data-act="epshare"]');
      if (b && shown) T.ui.share(shown);
    };
    load();
  };
})();
