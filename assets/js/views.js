/* Every screen of the application but the map. Each screen draws itself into the main
   region at once and fills its slots as the catalogue answers; the view token drops
   answers for a screen the user has already left. */
(function () {
  var T = window.T = window.T || {};
  var V = T.views = T.views || {};
  var doc = document;
  var html = T.html;

  /* ---------- Shared pieces ---------- */

  var token = T.ui.latest();
  V.nextToken = token.next;   // the router's, before each screen
  V.token = token.now;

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

  function pairStyle(p) {
    p = p || [];
    return html`--a:${p[0]};--b:${p[1]}`;
  }

  function palStyle(name) {
    return pairStyle(T.pal(name));
  }

  function genreHref(tag) {
    return '#/genre/' + encodeURIComponent(tag);
  }

  function regionHref(name) {
    return '#/browse/local/' + encodeURIComponent(name);
  }

  V.chip = function (tag) {
    return html`<a class="chip" href="${genreHref(tag)}" style="${palStyle(tag)}"><i></i>${T.genreLabel(tag)}</a>`;
  };

  V.chipSection = function (title) {
    return html`<section class="sec"><div class="sech"><h2>${title}</h2></div>
      <div class="chips wrap">${V.GENRES.map(V.chip)}</div></section>`;
  };

  // A coloured tile of a board: the large faded icon, an optional small icon badge, the
  // title and an optional subtitle. opts: {cls, badge, sub}
  V.tile = function (href, pair, icon, title, opts) {
    opts = opts || {};
    return html`<a class="tile${opts.cls ? ' ' + opts.cls : ''}" href="${href}" style="${pairStyle(pair)}">
      ${T.icon(icon, 'ic big')}${opts.badge && html`<span class="tib">${T.icon(icon)}</span>`}
      <b>${title}</b>${opts.sub && html`<small>${opts.sub}</small>`}</a>`;
  };

  function decodeParam(v) {
    try { return decodeURIComponent(v || ''); } catch (e) { return v || ''; }
  }

  // Runs fn(answer) only while the screen that asked is still on screen.
  function whileLive(tk, fn) {
    return function (v) { if (token.is(tk)) fn(v); };
  }

  function slot(el, name) {
    return el.querySelector('[data-slot="' + name + '"]');
  }

  function fill(box, markup) {
    box.innerHTML = String(markup);
    T.ui.syncPlaying();
  }

  // One request into one result area: the skeleton, then the drawn answer or the empty
  // markup, or the retry panel, whose button asks again.
  function loadInto(area, tk, skeleton, ask, draw, empty) {
    function load() {
      area.innerHTML = String(skeleton);
      ask().then(whileLive(tk, function (list) {
        fill(area, list && list.length ? draw(list) : empty);
      }), whileLive(tk, function () { area.innerHTML = String(T.ui.error(load)); }));
    }
    load();
  }

  // after: markup that follows the input inside the field, such as a clear button.
  function searchField(id, label, placeholder, after) {
    return html`<div class="field">${T.icon('search')}<label class="vh" for="${id}">${label}</label>
      <input id="${id}" type="search" autocomplete="off" spellcheck="false" enterkeyhint="search" maxlength="${T.store.SEARCH_MAX}"
        dir="auto" placeholder="${placeholder}">${after}</div>`;
  }

  /* ---------- Country picker ---------- */

  V.filterCountries = function (entries, query) {
    var q = String(query || '').trim().toLowerCase();
    if (!q) return entries;
    var fq = T.fold(q);
    return entries.filter(function (c) {
      return T.fold(c.label).indexOf(fq) >= 0 || T.fold(c.name).indexOf(fq) >= 0 || c.cc.toLowerCase() === q ||
        (c.names || []).some(function (n) { return T.fold(n).indexOf(fq) >= 0; });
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
    return html`<button type="button" class="crow" data-cc="${c.cc}"${c.cc === storedCc && html` aria-current="true"`}>
      <span class="fl">${T.flag(c.cc)}</span><span class="n">${c.label}</span><span class="c">${T.stationsN(c.count)}</span></button>`;
  }

  function drawCountries(area, entries, query) {
    var stored = T.store.country;
    var storedCc = stored ? stored.cc : '';
    var rows = function (arr) { return arr.map(function (c) { return countryRow(c, storedCc); }); };
    var list = V.filterCountries(entries, query);
    var sugg = String(query || '').trim() ? [] :
      V.suggestCountries(entries, stored, V.homeRegion(navigator.languages, navigator.language));
    area.innerHTML = String(html`${sugg.length > 0 && html`<h3 class="lbl">${T.t('country.suggested')}</h3><div class="group">${rows(sugg)}</div>`}
      <h3 class="lbl">${T.t('country.all')}</h3>
      ${list.length ? html`<div class="group">${rows(list)}</div>` : html`<p class="none">${T.t('country.none')}</p>`}`);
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
    var tk = token.now();
    var first = !T.store.country;
    var entries = [];
    el.innerHTML = String(html`${first ? html`<div class="pickhead">${T.KAVO_LOGO()}</div>` : T.ui.head('')}
      <div class="picker"><h1 class="ptitle">${T.t('country.title')}</h1><p class="psub">${T.t('country.sub')}</p>
      ${searchField('cq', T.t('country.search'), T.t('country.search'))}
      <div data-slot="countries">${T.ui.skList(10)}</div></div>`);
    var field = el.querySelector('#cq');
    var area = slot(el, 'countries');
    function load() {
      area.innerHTML = String(T.ui.skList(10));
      T.api.countries().then(whileLive(tk, function (arr) {
        var locale = T.locale();
        entries = (arr || []).map(function (c) {
          return { cc: c.cc, name: c.name, count: c.count, label: T.countryName(c.cc, c.name), names: T.countryNames(c.cc) };
        }).sort(function (a, b) { return a.label.localeCompare(b.label, locale); });
        drawCountries(area, entries, field.value);
      }), whileLive(tk, function () { area.innerHTML = String(T.ui.error(load)); }));
    }
    field.addEventListener('input', function () {
      if (entries.length) drawCountries(area, entries, field.value);
    });
    // One country left by the typing: Enter takes it.
    field.addEventListener('keydown', function (e) {
      if (e.key !== 'Enter' || !field.value.trim()) return;
      var list = V.filterCountries(entries, field.value);
      if (list.length === 1) chooseCountry(entries, list[0].cc);
    });
    el.onclick = function (e) {
      var row = e.target.closest && e.target.closest('[data-cc]');
      if (row) chooseCountry(entries, row.getAttribute('data-cc'));
    };
    load();
    setTimeout(function () {
      if (!token.is(tk) || (first && window.innerWidth <= 700)) return;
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
  // One card per episode: a show followed under two entries, or two shows on one feed, give
  // the same newest episode twice.
  V.newestEpisodes = function (results) {
    var seen = {};
    return (results || []).filter(function (r) { return r && r.eps && r.eps.length; })
      .map(function (r) { return r.eps[0]; })
      .filter(function (e) { return !seen[e.id] && (seen[e.id] = true); })
      .sort(function (a, b) { return String(b.date || '').localeCompare(String(a.date || '')); });
  };

  // The region chosen once can always be changed: the local row and the region page lead
  // back to the list of regions.
  function otherRegion() {
    return { href: '#/browse/local', label: T.t('local.change') };
  }

  function regionPrompt() {
    return html`<section class="sec"><div class="sech"><h2>${T.t('row.local')}</h2></div>
      <a class="pickcard" href="#/browse/local">${T.icon('pin')}
      <span class="tx"><b>${T.t('local.pick')}</b><small>${T.t('local.pick.sub')}</small></span>${T.icon('chev', 'ic chev')}</a></section>`;
  }

  function discoverMarkup(c, label) {
    var recents = T.store.recents();
    var favs = T.store.favorites();
    var resume = T.store.continueEps();
    return html`<header class="top dtop"><span class="mob">${T.KAVO_LOGO()}</span><span class="sp"></span>${T.ui.ccBtn()}${T.ui.gearBtn()}</header>
      <h1 class="greet"><small>${T.flag(c.cc) + ' ' + label}</small>${T.ui.greeting()}</h1>
      <div data-slot="hero"><div class="sk skhero"></div></div>
      ${recents.length > 0 && T.ui.row(T.t('row.continue'), recents, { all: '#/library?seg=recent' })}
      <div data-slot="local">${T.store.region ? T.ui.skRow() : regionPrompt()}</div>
      <div data-slot="pop">${T.ui.skRow()}</div>
      <div data-slot="trend">${T.ui.skRow()}</div>
      ${resume.length > 0 && T.ui.epRow(T.t('pod.continue'), resume, { all: '#/library?seg=podcasts' })}
      <div data-slot="new"></div>
      <div data-slot="pods">${T.ui.skRow()}</div>
      ${favs.length > 0 && T.ui.row(T.t('row.favorites'), favs, { all: '#/library' })}
      ${V.chipSection(T.t('row.genres'))}
      <div data-slot="genres">${T.ui.skRow()}</div>`;
  }

  function loadGenreRows(box, c, label, popular, tk) {
    var pair = V.genrePair(popular);
    Promise.all(pair.map(function (tag) {
      return T.api.genre(c.cc, tag).catch(function () { return []; });
    })).then(whileLive(tk, function (lists) {
      fill(box, html`${pair.map(function (tag, i) {
        return T.ui.row(T.t('row.genre', { g: T.genreLabel(tag), c: label }), lists[i], { all: genreHref(tag) });
      })}`);
    }));
  }

  function loadPopular(el, c, label, tk) {
    var hero = slot(el, 'hero');
    var pop = slot(el, 'pop');
    var genres = slot(el, 'genres');
    T.api.popular(c.cc).then(whileLive(tk, function (list) {
      if (!list || !list.length) {
        hero.innerHTML = '';
        pop.innerHTML = String(T.ui.empty(T.t('empty')));
        genres.innerHTML = '';
        return;
      }
      hero.innerHTML = String(heroMarkup(list.slice(0, 6), label));
      startCarousel(hero.firstElementChild);
      fill(pop, T.ui.row(T.t('row.popular', { c: label }), list, { all: '#/list/popular' }));
      loadGenreRows(genres, c, label, list, tk);
    }), whileLive(tk, function () {
      hero.innerHTML = '';
      genres.innerHTML = '';
      pop.innerHTML = String(T.ui.error(function () { drawDiscover(el, tk); }));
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
        T.ui.row(T.t('row.local'), list, { sub: T.api.regionName(region), all: regionHref(region), other: otherRegion() }) :
        regionPrompt());
    }), whileLive(tk, function () { box.innerHTML = String(regionPrompt()); }));
  }

  function drawDiscover(el, tk) {
    var c = V.home();
    var label = T.countryName(c.cc, c.name);
    el.innerHTML = String(discoverMarkup(c, label));
    T.ui.syncPlaying();
    loadPopular(el, c, label, tk);
    var trend = slot(el, 'trend');
    T.api.trending(c.cc).then(whileLive(tk, function (list) {
      fill(trend, T.ui.row(T.t('row.trending'), list || [], { all: '#/list/trending' }));
    }), whileLive(tk, function () { trend.innerHTML = ''; }));
    var pods = slot(el, 'pods');
    T.pod.top(c.cc).then(whileLive(tk, function (list) {
      pods.innerHTML = String(T.ui.podRow(T.t('pod.popular', { c: label }), list || [], { all: '#/podcasts' }));
    }), whileLive(tk, function () { pods.innerHTML = ''; }));
    loadNewEpisodes(slot(el, 'new'), tk);
    loadLocal(slot(el, 'local'), c, tk);
  }

  V.discover = function (el) {
    drawDiscover(el, token.now());
  };

  /* ---------- Carousel ---------- */

  var heroTimer = null;

  function slideMarkup(s, i, n, kicker) {
    var logo = T.logoBest(s);
    var first = i === 0;
    var off = !first && html` tabindex="-1"`;
    return html`<div class="slide${first ? ' on' : ''}" data-sid="${s.id}" role="group" aria-roledescription="slide" aria-label="${
      (i + 1) + ' / ' + n}"${!first && html` aria-hidden="true"`}>
      <div class="hbg" style="${palStyle(s.name)}">${logo && html`<img src="${logo}" alt="" loading="lazy" referrerpolicy="no-referrer">`}</div>
      ${T.art(s, 'hart')}
      <div class="htx"><small class="kick">#${i + 1} · ${kicker}</small>
      <h2 class="hname">${s.name}</h2>
      <p class="hdesc">${s.tags && s.tags.length ? T.tagsLine(s, 3) : T.place(s)}</p>
      <div class="hact"><button type="button" class="btn" data-act="play"${off}>${T.icon('play')}<span>${T.t('listen')}</span></button>
      <a class="btn ghost" href="#/station/${encodeURIComponent(s.id)}"${off}>${T.t('info')}</a></div></div></div>`;
  }

  function heroMarkup(list, label) {
    var key = T.ui.reg(list);
    var kicker = T.t('row.popular', { c: label });
    var dots = list.map(function (s, i) {
      return html`<button type="button" class="dot${i ? '' : ' on'}" data-dot="${i}" aria-label="${i + 1}"${
        !i && html` aria-current="true"`}></button>`;
    });
    return html`<section class="hero" aria-roledescription="carousel" aria-label="${kicker}">
      <div class="slides" data-list="${key}">${list.map(function (s, i) { return slideMarkup(s, i, list.length, kicker); })}</div>
      <div class="dots">${dots}</div></section>`;
  }

  // The coming slide fades in over the going one, which stays whole beneath it until the fade
  // ends and is then hidden: one see-through layer at each step, and no dip to the background.
  // Each repaint of the carousel costs a few hundredths of a second in the software-drawn
  // view, so the first step comes with the change of slide and dots, and the others on the
  // equalisers' step boundaries (T.ui.stepLater), sharing their update. A style sheet
  // transition would wake the engine at every display frame for its whole length.
  var FADE = [0.25, 0.5, 0.75];
  var fadeTimer = null;

  function endFade(hero) {
    clearTimeout(fadeTimer);
    fadeTimer = null;
    hero.querySelectorAll('.slide.going').forEach(function (sl) { sl.classList.remove('going'); });
    hero.querySelectorAll('.slide[style]').forEach(function (sl) { sl.style.removeProperty('--shown'); });
  }

  function crossFade(hero, coming, going) {
    endFade(hero);
    if (!going || going === coming || T.ui.reducedMotion()) return;
    going.classList.add('going');
    coming.style.setProperty('--shown', String(FADE[0]));
    var next = 1;
    (function stepFade() {
      fadeTimer = T.ui.stepLater(function () {
        if (next === FADE.length) return endFade(hero);
        coming.style.setProperty('--shown', String(FADE[next++]));
        stepFade();
      });
    })();
  }

  function showSlide(hero, j) {
    var slides = hero.querySelectorAll('.slide');
    var n = slides.length;
    var idx = ((j % n) + n) % n;
    var going = hero.querySelector('.slide.on');
    hero.querySelectorAll('[data-dot]').forEach(function (d, i) {
      d.classList.toggle('on', i === idx);
      if (i === idx) d.setAttribute('aria-current', 'true');
      else d.removeAttribute('aria-current');
    });
    slides.forEach(function (sl, i) {
      sl.classList.toggle('on', i === idx);
      if (i === idx) sl.removeAttribute('aria-hidden');
      else sl.setAttribute('aria-hidden', 'true');
      sl.querySelectorAll('a, button').forEach(function (c) {
        if (i === idx) c.removeAttribute('tabindex');
        else c.setAttribute('tabindex', '-1');
      });
    });
    hero.setAttribute('data-idx', idx);
    crossFade(hero, slides[idx], going);
    return idx;
  }

  // The carousel holds still under the pointer and while a control in it has the focus, so
  // the slide a user reaches for stays; and while nobody watches: in a hidden window, under
  // the open full player, or while another window has the focus. Read at each tick, so a
  // redrawn carousel or a missed pointer event cannot leave it running.
  function heroHeld(hero) {
    return hero.matches(':hover') || hero.contains(doc.activeElement) || !doc.hasFocus() ||
      doc.visibilityState === 'hidden' || T.ui.isFullOpen();
  }

  function startCarousel(hero) {
    clearInterval(heroTimer);
    heroTimer = null;
    var idx = 0;
    function go(j) { idx = showSlide(hero, j); }
    hero.addEventListener('click', function (e) {
      var dot = e.target.closest && e.target.closest('[data-dot]');
      if (dot) go(Number(dot.getAttribute('data-dot')));
    });
    hero.addEventListener('error', function (e) {
      if (e.target.tagName === 'IMG') e.target.remove();
    }, true);
    hero.addEventListener('load', function (e) {
      if (e.target.parentNode.classList.contains('hbg')) T.ui.bake(e.target.parentNode);
    }, true);
    hero.querySelectorAll('.hbg').forEach(function (box) { T.ui.bake(box); });
    T.ui.swipe(hero, 'x', 40, function (dx) { go(idx + (dx < 0 ? 1 : -1)); });
    if (T.ui.reducedMotion()) return;
    var timer = setInterval(function () {
      if (!hero.isConnected) {
        clearInterval(timer);
        if (heroTimer === timer) heroTimer = null;
        return;
      }
      if (!heroHeld(hero)) go(idx + 1);
    }, 6500);
    heroTimer = timer;
  }

  /* ---------- See-all lists ---------- */

  V.list = function (el, params) {
    var tk = token.now();
    var trending = (params || [])[0] === 'trending';
    var c = V.home();
    var title = trending ? T.t('row.trending') : T.t('row.popular', { c: T.countryName(c.cc, c.name) });
    el.innerHTML = String(html`${T.ui.head(title)}<div data-slot="res"></div>`);
    loadInto(slot(el, 'res'), tk, T.ui.skGrid(), function () {
      return trending ? T.api.trending(c.cc) : T.api.popular(c.cc);
    }, function (list) { return T.ui.gridOf(list.slice(0, 60)); }, T.ui.empty(T.t('empty')));
  };

  /* ---------- Browse board ---------- */

  function localHref() {
    var r = T.store.region;
    return r ? regionHref(r) : '#/browse/local';
  }

  // In board order: text key, icon, palette pair, size, and where the tile leads.
  var BOARD = [
    { key: 'pod', icon: 'pod', pair: 1, size: 'wide', href: '#/podcasts' },
    { key: 'local', icon: 'pin', pair: 0, size: 'wide', href: localHref },
    { key: 'music', icon: 'music', pair: 4, href: '#/browse/music' },
    { key: 'news', icon: 'mic', pair: 5, href: '#/browse/news' },
    { key: 'sports', icon: 'ball', pair: 3, href: genreHref('sports') },
    { key: 'lang', icon: 'lang', pair: 2, href: '#/browse/language' },
    { key: 'map', icon: 'globe', pair: 7, size: 'wide', href: '#/map' },
    { key: 'top', icon: 'trophy', pair: 6, size: 'wide', href: '#/top100' }
  ];

  V.browse = function (el) {
    el.innerHTML = String(html`${T.ui.head(T.t('tab.browse'), { noBack: true, right: T.ui.ccBtn() })}
      <div class="board">${BOARD.map(function (b) {
        var href = typeof b.href === 'function' ? b.href() : b.href;
        return V.tile(href, T.PALETTE[b.pair], b.icon, T.t('browse.' + b.key),
          { cls: b.size, badge: true, sub: T.t('browse.' + b.key + '.sub') });
      })}</div>
      ${V.chipSection(T.t('row.genres'))}`);
  };

  /* ---------- Regions ---------- */

  // A row of a browse list: a link with a badge in the palette pair of its name, the name
  // with an optional small line under it, the station count and a chevron.
  function linkRow(href, icon, name, shown, small, count) {
    return html`<a href="${href}" style="${palStyle(name)}"><span class="ib">${T.icon(icon)}</span>
      <span class="n">${shown}${small && html`<small>${small}</small>`}</span>
      <span class="c">${T.stationsN(count)}</span>${T.icon('chev', 'ic chev')}</a>`;
  }

  function drawRegions(area, regions, filter) {
    var q = String(filter || '').trim().toLowerCase();
    var mine = T.store.region;
    var shown = regions.filter(function (r) { return r.name.toLowerCase().indexOf(q) >= 0; });
    area.innerHTML = String(shown.length ? html`<div class="group">${shown.map(function (r) {
      return linkRow(regionHref(r.name), 'pin', r.name, r.name, T.api.sameRegion(r.name, mine) ? T.t('local.is') : '', r.count);
    })}</div>` : T.ui.empty(T.t('local.none'), 'pin'));
  }

  V.local = function (el) {
    var tk = token.now();
    var c = V.home();
    var regions = null;
    el.innerHTML = String(html`${T.ui.head(T.t('browse.local'))}
      <p class="psub">${T.t('local.regions', { c: T.countryName(c.cc, c.name) + ' ' + T.flag(c.cc) })}</p>
      ${searchField('rq', T.t('local.filter'), T.t('local.filter'))}<div data-slot="regions"></div>`);
    var field = el.querySelector('#rq');
    var area = slot(el, 'regions');
    function load() {
      area.innerHTML = String(T.ui.skList(8));
      T.api.states(c.name).then(whileLive(tk, function (arr) {
        regions = arr || [];
        drawRegions(area, regions, field.value);
      }), whileLive(tk, function () { area.innerHTML = String(T.ui.error(load)); }));
    }
    field.addEventListener('input', function () {
      if (regions) drawRegions(area, regions, field.value);
    });
    load();
  };

  /* ---------- One region ---------- */

  function regionButton(name) {
    var mine = T.api.sameRegion(T.store.region, name);
    return html`<button type="button" id="mk" class="btn sm${mine ? ' ghost mine' : ''}"${mine && html` disabled`}>${T.icon(mine ? 'check' : 'pin')}
      <span>${T.t(mine ? 'local.is' : 'local.make')}</span></button>`;
  }

  V.region = function (el, params) {
    var tk = token.now();
    var c = V.home();
    var name = T.api.regionName(decodeParam((params || [])[0]));
    // The first region a user opens becomes theirs without asking; the button then says so.
    if (!T.store.region) T.store.region = name;
    var other = otherRegion();
    el.innerHTML = String(html`${T.ui.head(name)}<div class="mkrow"><span data-slot="mk">${regionButton(name)}</span>
      <a class="btn sm ghost" href="${other.href}">${other.label}</a></div><div data-slot="res"></div>`);
    var mk = slot(el, 'mk');
    el.onclick = function (e) {
      if (!e.target.closest || !e.target.closest('#mk')) return;
      T.store.region = name;
      mk.innerHTML = String(regionButton(name));
      T.ui.toast(T.t('toast.region', { r: name }));
    };
    loadInto(slot(el, 'res'), tk, T.ui.skList(8), function () { return T.api.region(c.cc, name); },
      T.ui.listOf, T.ui.empty(T.t('empty')));
  };

  /* ---------- Music genres ---------- */

  V.music = function (el) {
    el.innerHTML = String(html`${T.ui.head(T.t('browse.music'))}<div class="tiles">${V.MUSIC.map(function (tag) {
      return V.tile(genreHref(tag), T.pal(tag), 'music', T.genreLabel(tag));
    })}</div>`);
  };

  /* ---------- News and talk ---------- */

  var NEWS_SHOWN = 12;

  function newsSection(tag, list) {
    return html`<section class="sec"><div class="sech"><h2>${T.t('news.' + tag)}</h2>
      <a class="all" href="${genreHref(tag)}">${T.t('all')}</a></div>${T.ui.listOf(list.slice(0, NEWS_SHOWN))}</section>`;
  }

  V.news = function (el) {
    var tk = token.now();
    var c = V.home();
    el.innerHTML = String(html`${T.ui.head(T.t('browse.news'))}<div data-slot="news"></div><div data-slot="talk"></div>`);
    var slots = { news: slot(el, 'news'), talk: slot(el, 'talk') };
    // Only news offers a retry, and it asks both again; talk quietly leaves its slot empty.
    function load() {
      ['news', 'talk'].forEach(function (tag) {
        var box = slots[tag];
        box.innerHTML = String(T.ui.skRow());
        T.api.genre(c.cc, tag).then(whileLive(tk, function (list) {
          fill(box, list && list.length ? newsSection(tag, list) : '');
        }), whileLive(tk, function () {
          box.innerHTML = String(tag === 'news' ? T.ui.error(load) : '');
        }));
      });
    }
    load();
  };

  /* ---------- Languages ---------- */

  V.languages = function (el) {
    el.innerHTML = String(html`${T.ui.head(T.t('browse.lang'))}<div data-slot="res"></div>`);
    loadInto(slot(el, 'res'), token.now(), T.ui.skList(10), function () { return T.api.languages(); }, function (list) {
      return html`<div class="group">${list.map(function (l) {
        return linkRow('#/browse/language/' + encodeURIComponent(l.name), 'lang', l.name, T.languageName(l.name, l.code), '', l.count);
      })}</div>`;
    }, '');
  };

  /* ---------- One language ---------- */

  V.language = function (el, params) {
    var tk = token.now();
    var name = decodeParam((params || [])[0]);
    el.innerHTML = String(html`${T.ui.head(T.languageName(name))}<div data-slot="res"></div>`);
    var title = el.querySelector('header.top h1');
    // The languages list is cached and knows the ISO code, which gives the localised name.
    T.api.languages().then(whileLive(tk, function (list) {
      (list || []).forEach(function (l) {
        if (l.name === name) title.textContent = T.languageName(l.name, l.code);
      });
    }), function () { /* the directory's name stays */ });
    loadInto(slot(el, 'res'), tk, T.ui.skGrid(), function () { return T.api.language(name); },
      T.ui.gridOf, T.ui.empty(T.t('empty')));
  };

  /* ---------- One genre ---------- */

  var FEW_STATIONS = 6;

  // A genre with few stations in the country is filled up from the whole world.
  function genreStations(cc, tag, tk) {
    return T.api.genre(cc, tag).then(function (local) {
      local = local || [];
      // A screen already left asks no further.
      if (local.length >= FEW_STATIONS || !token.is(tk)) return { list: local, world: false };
      return T.api.genre('', tag).then(function (world) {
        // The country's stations first, then the world's that are not among them.
        return { list: T.api.joined(local, world || []), world: true };
      });
    });
  }

  V.genre = function (el, params) {
    var tk = token.now();
    var c = V.home();
    var tag = decodeParam((params || [])[0]) || 'pop';
    el.innerHTML = String(html`${T.ui.head(T.genreLabel(tag))}<div data-slot="res"></div>`);
    var res = slot(el, 'res');
    function load() {
      res.innerHTML = String(T.ui.skGrid());
      genreStations(c.cc, tag, tk).then(whileLive(tk, function (r) {
        if (!r.list.length) return fill(res, T.ui.empty(T.t('empty')));
        var note = r.world && html`<p class="note">${T.icon('globe')}${T.t('genre.world', { c: T.countryName(c.cc, c.name) })}</p>`;
        fill(res, html`${note}${T.ui.gridOf(r.list)}`);
      }), whileLive(tk, function () { res.innerHTML = String(T.ui.error(load)); }));
    }
    load();
  };

  /* ---------- Worldwide top 100 ---------- */

  V.top100 = function (el) {
    el.innerHTML = String(html`${T.ui.head(T.t('browse.top'))}<div data-slot="res"></div>`);
    loadInto(slot(el, 'res'), token.now(), T.ui.skList(10), function () { return T.api.top100(); }, function (list) {
      return T.ui.listOf(list, { ranked: true });
    }, '');
  };

  /* ---------- Station page ---------- */

  var DETAIL_SKELETON = html`<div class="det"><div class="dart"><div class="sk" style="aspect-ratio:1;border-radius:22px"></div></div>
    <div class="dtx"><div class="sk" style="height:36px;width:60%"></div>
    <div class="sk" style="height:16px;width:40%;margin-top:12px"></div></div></div>`;

  function nowPlaying(s) {
    if (!T.player.isCurrent(s.id) || T.player.state !== 'playing') return '';
    return html`<div class="npcard is-playing">${T.art(s, 'sm')}<span class="livepill">${T.t('player.live')}</span>
      <span class="tx"><b>${T.t('detail.np')}</b><small>${s.name}</small></span>${T.ui.eq()}</div>`;
  }

  function facts(s) {
    var rows = [
      ['detail.codec', s.codec || '—'],
      ['detail.bitrate', s.bitrate ? T.t('kbps', { n: s.bitrate }) : '—'],
      ['detail.lang', s.language ? T.languageName(s.language) : '—'],
      ['detail.votes', T.num(s.votes)],
      ['detail.clicks', T.num(s.clicks)],
      ['detail.hls', T.t(s.hls ? 'yes' : 'no')]
    ].filter(function (r) { return !s.custom || (r[0] !== 'detail.votes' && r[0] !== 'detail.clicks'); });
    return html`<dl class="facts">${rows.map(function (r) {
      return html`<div class="fact"><dt>${T.t(r[0])}</dt><dd>${r[1]}</dd></div>`;
    })}</dl>`;
  }

  function stationActions(s) {
    var active = T.player.isActive(s.id);
    var fav = T.store.isFav(s.id);
    var home = T.safeUrl(s.homepage);
    var web = home && html`<a class="rbtn" href="${home}" target="_blank" rel="noopener noreferrer" aria-label="${T.t('detail.website')}" title="${
      T.t('detail.website')}">${T.icon('ext')}</a>`;
    return html`<div class="dact">
      <button type="button" class="btn playbig" data-act="play" data-detail-play="${s.id}">${T.icon(active ? 'pause' : 'play')}
      <span>${T.t(active ? 'pause' : 'play')}</span></button>
      <button type="button" class="rbtn" data-act="fav" data-detail-fav="${s.id}" aria-pressed="${String(fav)}" aria-label="${T.t('detail.fav')}" title="${
        T.t('detail.fav')}">${T.icon(fav ? 'heartf' : 'heart')}</button>
      ${s.custom ? T.mine.get(s.id) && T.mine.pageActions(s) : html`<button type="button" class="rbtn" data-act="share" aria-label="${T.t('detail.share')}" title="${
        T.t('detail.share')}">${T.icon('share')}</button>`}
      ${web}</div>`;
  }

  function drawStation(area, s, tk) {
    var key = T.ui.reg([s]);
    var tags = s.tags || [];
    doc.title = s.name + ' · Kavo';
    area.innerHTML = String(html`<div class="det" data-list="${key}">
      <div class="dart${T.player.isCurrent(s.id) ? ' is-playing' : ''}" data-sid="${s.id}">${T.art(s, 'bigart')}</div>
      <div class="dtx" data-sid="${s.id}"><h1 class="dname">${s.name}</h1><p class="dplace">${T.place(s)}</p>
      ${stationActions(s)}
      <div class="dnp" data-slot="np"></div>
      ${tags.length > 0 && html`<div class="chips wrap dchips">${tags.map(V.chip)}</div>`}
      ${facts(s)}</div></div>
      <div data-slot="sim"></div>`);
    var np = slot(area, 'np');
    var refresh = function () { np.innerHTML = String(nowPlaying(s)); };
    refresh();
    T.ui.syncPlaying();
    var sim = slot(area, 'sim');
    T.api.similar(s).then(whileLive(tk, function (list) {
      fill(sim, T.ui.row(T.t('detail.similar'), list || [], {
        max: 12,
        all: tags.length ? genreHref(tags[0]) : undefined
      }));
    }), function () { /* the similar row is optional */ });
    return refresh;
  }

  function storedCopy(id) {
    var lists = [T.store.favorites(), T.store.recents()];
    for (var l = 0; l < lists.length; l++) {
      for (var i = 0; i < lists[l].length; i++) if (lists[l][i].id === id) return lists[l][i];
    }
    return null;
  }

  V.station = function (el, params) {
    var tk = token.now();
    var id = decodeParam((params || [])[0]);
    el.innerHTML = String(html`${T.ui.head('')}<div data-slot="station">${DETAIL_SKELETON}</div>`);
    var area = slot(el, 'station');
    var playing = null;       // redraws the now-playing line once the station is drawn
    function load() {
      area.innerHTML = String(DETAIL_SKELETON);
      T.api.station(id).then(whileLive(tk, function (s) {
        // One's own station removed since: a favourite or recent still holds it, and plays.
        s = s || (T.mine.isOwnId(id) ? storedCopy(id) : null);
        if (s) playing = drawStation(area, s, tk);
        else area.innerHTML = String(T.ui.empty(T.t('detail.nf'), 'alert'));
      }), whileLive(tk, function () {
        var copy = storedCopy(id);
        if (copy) playing = drawStation(area, copy, tk);
        else area.innerHTML = String(T.ui.error(load));
      }));
    }
    load();
    return {
      refresh: function (reason) {
        if (reason === 'player' && playing) playing();
        else if (reason === 'mine' && T.mine.isOwnId(id)) load();
      }
    };
  };

  /* ---------- Search ---------- */

  var SEARCH_PAUSE = 350;
  var MIN_QUERY = 2;

  // The screen's own address for a query and mode; the station mode is never written.
  V.searchHash = function (q, mode) {
    var pod = mode === 'pod' ? 'm=pod' : '';
    if (!q) return '#/search' + (pod ? '?' + pod : '');
    return '#/search?q=' + encodeURIComponent(q) + (pod ? '&' + pod : '');
  };

  function segButton(attr, value, pressed, icon, label) {
    return html`<button type="button" data-${T.raw(attr)}="${value}" aria-pressed="${String(pressed)}">${icon}<span>${label}</span></button>`;
  }

  function press(el, attr, value) {
    el.querySelectorAll('[' + attr + ']').forEach(function (b) {
      b.setAttribute('aria-pressed', String(b.getAttribute(attr) === value));
    });
  }

  function searchPlaceholder(mode) {
    return T.t(mode === 'pod' ? 'pod.ph' : 'search.ph');
  }

  function searchControls(mode, world, c) {
    var clear = html`<button type="button" class="clr" id="sclr" aria-label="${T.t('search.clear')}" hidden>${T.icon('x')}</button>`;
    return html`<div class="sform"><div class="seg" role="group" aria-label="${T.t('tab.search')}">
      ${segButton('m', 'st', mode === 'st', T.icon('radio'), T.t('seg.stations'))}
      ${segButton('m', 'pod', mode === 'pod', T.icon('pod'), T.t('seg.podcasts'))}</div>
      ${searchField('sq', T.t('tab.search'), searchPlaceholder(mode), clear)}
      <div class="seg scope"${mode === 'pod' && html` hidden`}>
      ${segButton('w', '0', !world, html`<span class="fl">${T.flag(c.cc)}</span>`, T.countryName(c.cc, c.name))}
      ${segButton('w', '1', world, T.icon('globe'), T.t('search.world'))}</div></div>`;
  }

  function recentSearches(mode) {
    var list = T.store.searches(mode);
    if (!list.length) return '';
    return html`<section class="sec"><div class="sech"><h2>${T.t('search.recent')}</h2>
      <button type="button" class="all" id="rclr">${T.t('search.clear')}</button></div>
      <div class="group">${list.map(function (q) {
        return html`<div class="srq"><button type="button" data-q="${q}">${T.icon('clock')}<span class="n" dir="auto">${q}</span>
          ${T.icon('chev', 'ic chev')}</button><button type="button" class="rm" data-rm="${q}" aria-label="${T.t('search.remove', { q: q })}"
          title="${T.t('search.remove', { q: q })}">${T.icon('x')}</button></div>`;
      })}</div></section>`;
  }

  function searchIdle(mode) {
    var genres = mode === 'pod' ? html`<section class="sec"><div class="sech"><h2>${T.t('pod.genres')}</h2></div>${V.podTiles()}</section>` :
      V.chipSection(T.t('search.genres'));
    return html`${genres}${recentSearches(mode)}`;
  }

  function searchResults(mode, q, list) {
    var pod = mode === 'pod';
    if (!pod && T.mine) list = T.api.joined(T.mine.find(q), list);
    if (!list.length && !pod && T.mine) return html`${T.ui.empty(T.t('search.none', { q: q }), 'search')}${T.mine.notFound()}`;
    if (!list.length) return T.ui.empty(T.t(pod ? 'pod.none' : 'search.none', { q: q }), pod ? 'pod' : 'search');
    var count = pod ? T.podsN(list.length) : T.stationsN(list.length);
    return html`<section class="sec"><div class="sech"><h2>${T.t('search.results')} <small>${count}</small></h2></div>
      ${pod ? T.ui.podList(list) : T.ui.listOf(list)}</section>`;
  }

  // One text typed on from the other: "stu" and "studio".
  function sameWord(a, b) {
    a = a.toLowerCase();
    b = b.toLowerCase();
    return a.indexOf(b) === 0 || b.indexOf(a) === 0;
  }

  V.search = function (el, params, q0, m0) {
    var tk = token.now();
    var c = V.home();
    if (m0 === 'pod' || m0 === 'st') T.store.searchMode = m0;
    var mode = T.store.searchMode === 'pod' ? 'pod' : 'st';
    // Every search started and every return to idle advances the run; an answer counts only
    // while its run is the latest.
    var run = T.ui.latest();
    var pending = null;
    var paused = null;  // the search the last pause in typing recorded: { q, m, fresh }
    el.innerHTML = String(html`${T.ui.head(T.t('tab.search'), { noBack: true })}${searchControls(mode, T.store.searchWorld, c)}
      <div data-slot="res"></div>`);
    var field = el.querySelector('#sq');
    var clear = el.querySelector('#sclr');
    var scope = el.querySelector('.scope');
    var res = slot(el, 'res');

    function query() { return field.value.trim(); }

    function idle() {
      run.next();
      res.innerHTML = String(searchIdle(mode));
    }

    // A search recorded after a pause in typing that the user then typed on from (or back
    // into) was a word left half-way: the later search takes its place in the list.
    function record(q, m, byPause) {
      var prev = paused;
      var fresh = !T.store.searches(m).some(function (x) { return x.toLowerCase() === q.toLowerCase(); });
      T.store.addSearch(q, m);
      if (prev && prev.fresh && prev.m === m && prev.q.toLowerCase() !== q.toLowerCase() && sameWord(prev.q, q)) {
        T.store.removeSearch(prev.q, m);
      }
      paused = byPause ? { q: q, m: m, fresh: fresh } : null;
    }

    function search(q, byPause) {
      clearTimeout(pending);
      if (!token.is(tk)) return;
      var mine = run.next();
      var m = mode;
      var live = function () { return run.is(mine) && token.is(tk); };
      res.innerHTML = String(T.ui.skList(6));
      (m === 'pod' ? T.pod.search(q, c.cc) : T.api.search(q, T.store.searchWorld ? '' : c.cc)).then(function (list) {
        if (!live()) return;
        record(q, m, byPause);
        fill(res, searchResults(m, q, list || []));
      }, function () {
        if (live()) res.innerHTML = String(T.ui.error(function () { search(q); }));
      });
    }

    function typed() {
      var q = query();
      clear.hidden = field.value === '';
      clearTimeout(pending);
      window.history.replaceState(window.history.state, '', V.searchHash(q, mode));
      if (q.length < MIN_QUERY) return idle();
      pending = setTimeout(function () { search(q, true); }, SEARCH_PAUSE);
    }

    // The focus goes on to the next recent search, else the previous, else the field.
    function forget(b) {
      var rows = Array.prototype.slice.call(res.querySelectorAll('[data-rm]'));
      var at = rows.indexOf(b);
      T.store.removeSearch(b.getAttribute('data-rm'), mode);
      idle();
      var next = res.querySelectorAll('[data-rm]');
      (next[Math.min(at, next.length - 1)] || field).focus();
    }

    function setMode(m) {
      mode = m;
      T.store.searchMode = m;
      press(el, 'data-m', m);
      scope.hidden = m === 'pod';
      field.placeholder = searchPlaceholder(m);
      if (query().length >= MIN_QUERY) search(query());
      else idle();
    }

    function setScope(world) {
      T.store.searchWorld = world;
      press(el, 'data-w', world ? '1' : '0');
      if (query().length >= MIN_QUERY) search(query());
    }

    field.addEventListener('input', typed);
    field.addEventListener('keydown', function (e) {
      if (e.key !== 'Enter') return;
      clearTimeout(pending);
      if (query().length >= MIN_QUERY) search(query());
      field.blur();
    });
    el.onclick = function (e) {
      var b = e.target.closest && e.target.closest('#sclr, #rclr, [data-q], [data-rm], [data-m], [data-w]');
      if (!b) return;
      if (b.id === 'sclr') {
        field.value = '';
        typed();
        field.focus();
      } else if (b.id === 'rclr') {
        T.store.clearSearches(mode);
        idle();
      } else if (b.hasAttribute('data-rm')) {
        forget(b);
      } else if (b.hasAttribute('data-q')) {
        field.value = b.getAttribute('data-q');
        typed();
        search(query());
      } else if (b.hasAttribute('data-m')) {
        setMode(b.getAttribute('data-m') === 'pod' ? 'pod' : 'st');
      } else {
        setScope(b.getAttribute('data-w') === '1');
      }
    };

    field.value = String(q0 || '').slice(0, T.store.SEARCH_MAX);
    clear.hidden = !field.value;
    if (query()) search(query());
    else idle();
    setTimeout(function () {
      if (!token.is(tk) || (q0 && window.innerWidth <= 700)) return;
      field.focus({ preventScroll: true });
    }, 60);
  };

  /* ---------- Library ---------- */

  var favRefreshed = false;  // once per run

  var DOWNLOADS = !!(T.downloads && T.downloads.offered);
  var LIB_SEGMENTS = ['fav', 'mine', 'podcasts', 'upnext', 'new', 'recent', 'heard'].concat(DOWNLOADS ? ['downloads'] : []);

  function librarySegment(seg) {
    return LIB_SEGMENTS.indexOf(seg) > 0 ? seg : 'fav';
  }

  // Names, logos and stream addresses change over time: once per run the stored favourites
  // are swapped for fresh copies, shown at the next drawing.
  function refreshFavourites() {
    var ids = T.store.favorites().slice(0, 100).map(function (s) { return s && s.id; }).filter(Boolean);
    if (!ids.length || favRefreshed) return;
    favRefreshed = true;
    T.api.byUuids(ids).then(function (fresh) {
      if (fresh && fresh.length) T.store.replaceFavs(fresh);
    }, function () { /* the stored copies serve until the next run */ });
  }

  // One tab stop: the selected tab; the arrows move between the tabs (see tabKey).
  function libraryTabs(seg, favs, follows) {
    var tabs = [['fav', T.t('lib.fav'), favs], ['mine', T.t('lib.mine'), T.mine.all().length], ['podcasts', T.t('seg.podcasts'), follows],
      ['upnext', T.t('upn.title'), T.upnext.count()], ['new', T.t('lib.new'), T.newEps.list().length], ['recent', T.t('lib.recent'), 0],
      ['heard', T.t('heard.tab'), 0]].concat(DOWNLOADS ? [['downloads', T.t('lib.downloads'), 0]] : []);
    return html`<div class="libtabs"><div class="seg" role="tablist" aria-label="${T.t('tab.library')}">${tabs.map(function (tab) {
      var on = tab[0] === seg;
      return html`<button type="button" role="tab" id="libtab-${tab[0]}" data-seg="${tab[0]}" aria-selected="${String(on)}"
        aria-controls="libpanel" tabindex="${on ? '0' : '-1'}">${tab[1] + (tab[2] ? ' · ' + T.num(tab[2]) : '')}</button>`;
    })}</div></div>`;
  }

  // The segment an arrow, Home or End key on a tab moves to, or null for other keys.
  function tabKey(key, seg) {
    var at = LIB_SEGMENTS.indexOf(seg);
    var n = LIB_SEGMENTS.length;
    var to = { ArrowRight: at + 1, ArrowLeft: at - 1 + n, Home: 0, End: n - 1 }[key];
    return to === undefined ? null : LIB_SEGMENTS[to % n];
  }

  function emptyHeart() {
    return html`<div class="msg"><span class="empty-heart"><i></i><i></i><i></i>${T.icon('heartf')}</span>
      <b>${T.t('lib.fav')}</b><p>${T.t('lib.empty')}</p></div>`;
  }

  function libFavourites(favs) {
    return favs.length ? T.ui.gridOf(favs) : emptyHeart();
  }

  function libPodcasts(follows) {
    var resume = T.store.continueEps();
    var find = '#/podcasts';
    var body = resume.length > 0 && T.ui.epRow(T.t('pod.continue'), resume);
    if (!follows.length) {
      return html`${body}<div class="msg">${T.icon('pod')}<b>${T.t('seg.podcasts')}</b>
        <p>${T.t('pod.lib.empty')}</p><a class="btn" href="${find}">${T.t('pod.lib.find')}</a></div>`;
    }
    return html`${body}<section class="sec"><div class="sech"><h2>${T.t('pod.favs')} <small>${T.num(follows.length)}</small></h2>
      <a class="all" href="${find}">${T.t('pod.lib.find')}</a></div>${T.ui.podGrid(follows, { fresh: T.newEps.count })}</section>`;
  }

  function libNew(eps) {
    if (!eps.length) return T.ui.empty(T.t('lib.new.empty'), 'pod');
    return html`<div class="libtools"><button type="button" class="btn sm ghost" id="seenAll">${T.icon('check')}
      <span>${T.t('lib.seenAll')}</span></button></div>${T.ui.epList(eps)}`;
  }

  function libRecent(recents) {
    if (!recents.length) return T.ui.empty(T.t('lib.empty.r'), 'clock');
    return html`<div class="libtools"><button type="button" class="btn sm ghost" id="clrR">${T.icon('trash')}
      <span>${T.t('lib.clear')}</span></button></div>${T.ui.listOf(recents)}`;
  }

  /* Titles heard: each with its station and time; copy, a web search in the browser, and
     keep while it is still the song on air. */
  function heardWhen(at) {
    var d = new Date(at);
    var today = new Date().toDateString() === d.toDateString();
    return today ? d.toLocaleTimeString(T.locale(), { hour: '2-digit', minute: '2-digit' }) :
      d.toLocaleString(T.locale(), { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
  }

  function heardRow(h, now) {
    var live = !!now && now.sid === h.sid && now.title === h.title;
    return html`<li data-n="${h.n}"><span class="tx"><b title="${h.title}">${h.title}</b><small>
      <a href="#/station/${T.enc(h.sid)}">${h.sname}</a> · <time>${heardWhen(h.at)}</time></small></span>
      <button type="button" class="iconbtn" data-act="songcopy" data-n="${h.n}" aria-label="${T.t('song.copy')}">${T.icon('share')}</button>
      <a class="iconbtn" ${outsideLink(window.KAVO.services.songSearch + T.enc(h.title))} aria-label="${T.t('heard.search')}">${T.icon('search')}</a>
      ${live && html`<button type="button" class="iconbtn" data-act="songkeep" aria-label="${T.t('song.keep')}">${T.icon('down')}</button>`}</li>`;
  }

  function libHeard(list) {
    if (!list.length) return T.ui.empty(T.t('heard.empty'), 'music');
    var parts = T.ui.songParts;
    var now = parts && parts.onAir();
    return html`<div class="libtools"><button type="button" class="btn sm ghost" id="clrH">${T.icon('trash')}
      <span>${T.t('lib.clear')}</span></button></div><ol class="heard">${list.map(function (h) { return heardRow(h, now); })}</ol>`;
  }

  function libBody(seg, favs, follows) {
    if (seg === 'mine') return T.mine.segment();
    if (seg === 'podcasts') return libPodcasts(follows);
    if (seg === 'upnext') return T.upnext.panel();
    if (seg === 'downloads') return T.downloads.segment();
    if (seg === 'new') return libNew(T.newEps.list());
    if (seg === 'recent') return libRecent(T.store.recents());
    return seg === 'heard' ? libHeard(T.store.heard()) : libFavourites(favs);
  }

  function drawLibrary(el, seg) {
    var favs = T.store.favorites();
    var follows = T.store.follows();
    var body = libBody(seg, favs, follows);
    el.innerHTML = String(html`${T.ui.head(T.t('tab.library'), { noBack: true, right: T.ui.gearBtn() })}
      ${libraryTabs(seg, favs.length, follows.length)}<div class="libbody" id="libpanel" role="tabpanel" aria-labelledby="libtab-${seg}">${
      body}</div>`);
    T.ui.syncPlaying();
  }

  V.library = function (el, params, seg) {
    var current = librarySegment(seg);
    function draw() {
      drawLibrary(el, current);
      el.querySelector('[role="tablist"]').addEventListener('keydown', onTabKey);
    }
    // The drawing replaces the tabs, so the chosen one takes the focus back.
    function choose(next) {
      current = librarySegment(next);
      // The router keys the library by its path, so this replace draws nothing by itself.
      window.history.replaceState(window.history.state, '', current === 'fav' ? '#/library' : '#/library?seg=' + current);
      draw();
      el.querySelector('#libtab-' + current).focus();
    }
    function onTabKey(e) {
      var next = tabKey(e.key, current);
      if (!next) return;
      e.preventDefault();
      choose(next);
    }
    refreshFavourites();
    el.onclick = function (e) {
      var t = e.target.closest ? e.target : null;
      var tab = t && t.closest('[data-seg]');
      if (tab) {
        choose(tab.getAttribute('data-seg'));
      } else if (t && t.closest('#seenAll')) {
        T.newEps.seeAll();
        draw();
        el.querySelector('#libtab-new').focus();
      } else if (t && t.closest('#clrR')) {
        T.ui.confirm(T.t('set.confirmR'), T.t('lib.clear'), function () {
          T.store.clearRecents();
          draw();
        });
      } else if (t && t.closest('#clrH')) {
        T.ui.confirm(T.t('heard.confirm'), T.t('lib.clear'), T.store.clearHeard);
      }
    };
    draw();
    // Favourites and follows redraw it; playback only when another item comes on; the
    // recents and the titles heard only their own segment.
    var OWN = { recents: 'recent', heard: 'heard' };
    return {
      refresh: function (reason, d) {
        var own = T.own(OWN, reason);
        if (own ? current === own : reason !== 'player' || d.changed) draw();
      }
    };
  };

  /* ---------- Podcasts home ---------- */

  // The podcast genre tiles, also offered by the podcast search before anything is typed.
  V.podTiles = function () {
    return html`<div class="ptiles">${T.pod.GENRES.map(function (id, i) {
      return V.tile('#/podcasts/genre/' + encodeURIComponent(id), T.PALETTE[(i + 1) % T.PALETTE.length], 'pod',
        T.podGenre(id), { cls: 'sm' });
    })}</div>`;
  };

  function rankedPods(list) {
    return T.ui.podList(list.slice(0, 50), { ranked: true });
  }

  function podcastsMarkup(label) {
    var resume = T.store.continueEps();
    return html`${T.ui.head('', { right: T.ui.ccBtn() })}<h1 class="ptitle">${T.t('pod.title')}</h1>
      <a class="field fake psearch" href="#/search?m=pod">${T.icon('search')}<span>${T.t('pod.search')}</span></a>
      ${resume.length > 0 && T.ui.epRow(T.t('pod.continue'), resume, {})}
      <div class="podov"><section class="sec"><div class="sech"><h2>${T.t('pod.top', { c: label })}</h2></div>
      <div data-slot="top">${T.ui.skList(10)}</div></section>
      <section class="sec" data-slot="genres"><div class="sech"><h2>${T.t('pod.genres')}</h2></div>${V.podTiles()}</section></div>`;
  }

  V.podcasts = function (el) {
    var tk = token.now();
    var c = V.home();
    el.innerHTML = String(podcastsMarkup(T.countryName(c.cc, c.name)));
    T.ui.syncPlaying();
    var top = slot(el, 'top');
    var genres = slot(el, 'genres');
    function load() {
      top.innerHTML = String(T.ui.skList(10));
      T.pod.top(c.cc).then(whileLive(tk, function (list) {
        top.innerHTML = String(list && list.length ? rankedPods(list) : T.ui.empty(T.t('empty'), 'pod'));
      }), whileLive(tk, function () { top.innerHTML = String(T.ui.error(load)); }));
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
    var tk = token.now();
    var id = decodeParam((params || [])[0]);
    el.innerHTML = String(html`${T.ui.head(T.podGenre(id) || T.t('pod.title'))}<div data-slot="res">${T.ui.skList(10)}</div>`);
    var res = slot(el, 'res');
    var unavailable = T.ui.empty(T.t('pod.genreFail'), 'pod');
    T.pod.genre(V.home().cc, id).then(whileLive(tk, function (list) {
      res.innerHTML = String(list && list.length ? rankedPods(list) : unavailable);
    }), whileLive(tk, function () { res.innerHTML = String(unavailable); }));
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
    return html`<p class="pdesc${long && !open ? ' cut' : ''}">${text}</p>
      ${long && html`<button type="button" class="linkbtn" data-act="dmore" aria-expanded="${String(!!open)}">${
        T.t(open ? 'pod.less' : 'pod.more')}</button>`}`;
  }

  function followBtn(p) {
    var on = T.store.isFollowing(p.id);
    return html`<button type="button" class="btn ghost${on ? ' on' : ''}" data-act="follow" aria-pressed="${String(on)}" aria-label="${
      T.t(on ? 'pod.fav.remove' : 'pod.fav.add')}">${T.icon(on ? 'heartf' : 'heart')}
      <span>${T.t(on ? 'pod.following' : 'pod.follow')}</span></button>`;
  }

  function podActions(p, eps) {
    var latest = T.t('pod.playLatest');
    var share = T.t('detail.share');
    return html`<div class="dact">
      ${eps.length > 0 && html`<button type="button" class="btn" data-act="latest" data-ep-play="${eps[0].id}" data-label="${latest}">${
        T.icon('play')}<span>${latest}</span></button>`}
      ${followBtn(p)}
      <button type="button" class="rbtn" data-act="podshare" aria-label="${share}" title="${share}">${T.icon('share')}</button></div>`;
  }

  // The head of the page, drawn from what is known before the lookup (eps null) and in
  // full, with the actions, once it has answered.
  function podHead(p, eps, descOpen) {
    p = p || {};
    var meta = [p.genre, epCount(p, eps)].filter(Boolean).join(' · ');
    return html`<div class="det pod"><div class="dart">${p.name || p.art ? T.podArt(p, 'bigart') : html`<div class="sk skart"></div>`}</div>
      <div class="dtx">${p.name ? html`<h1 class="dname">${p.name}</h1>` : html`<div class="sk skt"></div>`}
      ${p.artist && html`<p class="partist"><b>${p.artist}</b></p>`}
      ${meta && html`<p class="dplace">${meta}</p>`}
      ${eps && podActions(p, eps)}${eps && T.newEps.podSwitches(p)}
      <div id="pdesc">${descMarkup(p.desc, descOpen)}</div></div></div>`;
  }

  function sortBtn(order, value, key) {
    return html`<button type="button" data-sort="${value}" aria-pressed="${String(order === value)}">${T.t(key)}</button>`;
  }

  // The feed may hold fewer episodes than the show has made; the count says which part shows.
  function shownCount(p, eps) {
    return p.count > eps.length ? T.t('pod.epsOf', { n: T.num(eps.length), total: T.num(p.count) }) : T.epsN(eps.length);
  }

  // Rows come in pages as the list scrolls (see watchMore); without an observer all at once.
  var EP_PAGE = 60;
  function firstPage() { return window.IntersectionObserver ? EP_PAGE : Infinity; }

  function episodesSection(p, eps, order, shown) {
    var label = T.t('pod.episodes');
    var visible = T.upnext.visible(eps);
    return html`<section class="sec"><div class="sech"><h2>${label} <small>${shownCount(p, eps)}</small></h2>
      <button type="button" class="btn sm ghost" data-act="uphide" aria-pressed="${String(T.upnext.hidePlayed)}">${T.t('upn.hide')}</button>
      <div class="seg sm" role="group" aria-label="${label}">
      ${sortBtn(order, 'new', 'pod.sortNew')}${sortBtn(order, 'old', 'pod.sortOld')}</div></div>
      ${visible.length ? T.ui.epList(order === 'old' ? visible.slice().reverse() : visible, shown) : T.ui.empty(T.t('pod.noeps'), 'pod')}
      ${visible.length > shown && html`<div class="eppage" aria-hidden="true"></div>`}</section>`;
  }

  // Draws the next page of rows whenever the mark under the list comes near the view; the
  // mark is watched afresh after each page, as it may still be in sight. Gives the observer.
  function watchMore(area, onPage) {
    var more = area.querySelector('.eppage');
    if (!more) return null;
    var list = area.querySelector('.eplist');
    var all = T.ui.list(list.getAttribute('data-list'));
    var seen = new IntersectionObserver(function (entries) {
      if (!entries.some(function (x) { return x.isIntersecting; })) return;
      var from = list.children.length;
      list.insertAdjacentHTML('beforeend', String(html`${all.slice(from, from + EP_PAGE).map(T.ui.epLi)}`));
      onPage(list.children.length);
      T.ui.syncPlaying();
      seen.unobserve(more);
      if (list.children.length < all.length) seen.observe(more);
      else more.remove();
    }, { rootMargin: '0px 0px 800px 0px' });
    seen.observe(more);
    return seen;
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
    var tk = token.now();
    var id = decodeParam((params || [])[0]);
    var order = T.store.podSort;
    var held = null;          // the lookup answer, kept while the page is shown
    var descOpen = false;
    var shown = firstPage();  // rows drawn, kept over redraws so the list stays as scrolled
    var paging = null;
    el.innerHTML = String(html`${T.ui.head('')}<div data-slot="pod"></div>`);
    var area = slot(el, 'pod');

    function drawFull() {
      var refocus = keepFocus(area);
      doc.title = held.p.name + ' · Kavo';
      area.innerHTML = String(html`${podHead(held.p, held.eps, descOpen)}${episodesSection(held.p, held.eps, order, shown)}`);
      if (paging) paging.disconnect();
      paging = watchMore(area, function (n) { shown = n; });
      T.ui.syncPlaying();
      refocus();
    }

    // The feed's whole list, merged into the catalogue's when it comes (or came meanwhile).
    function withFeed() {
      T.pod.feed(held.p).then(whileLive(tk, function (f) {
        var eps = T.pod.applyFeed(held, f).eps;
        if (eps.length <= held.eps.length) return;
        held = { p: held.p, eps: eps };
        drawFull();
      }));
    }

    function describe() {
      T.pod.describe(held.p).then(whileLive(tk, function (text) {
        if (!text) return;
        held.p.desc = text;
        area.querySelector('#pdesc').innerHTML = String(descMarkup(text, descOpen));
      }), function () { /* the description is optional */ });
    }

    function load() {
      area.innerHTML = String(html`${podHead(T.pod.known[id], null, descOpen)}<div class="pskel">${T.ui.skList(6)}</div>`);
      T.pod.lookup(id).then(whileLive(tk, function (res) {
        if (!res) {
          area.innerHTML = String(T.ui.empty(T.t('pod.nf'), 'alert'));
          return;
        }
        held = res;
        drawFull();
        describe();
        withFeed();
      }), whileLive(tk, function () { area.innerHTML = String(T.ui.error(load)); }));
    }

    // The store announces the change and the page redraws through its refresh, its follow
    // button fresh and still focused.
    function toggleFollow() {
      var p = held.p;
      var now = T.store.toggleFollow(p);
      T.ui.saved(T.t(now ? 'pod.toast.follow' : 'pod.toast.unfollow', { n: p.name }));
    }

    function toggleDesc() {
      var refocus = keepFocus(area);
      descOpen = !descOpen;
      area.querySelector('#pdesc').innerHTML = String(descMarkup((held ? held.p : T.pod.known[id]).desc, descOpen));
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
        shown = firstPage();
        drawFull();
      } else if (act === 'follow') {
        toggleFollow();
      } else if (act === 'latest') {
        playLatest(held.eps);
      } else if (act === 'autodl' || act === 'autoq') {
        T.newEps.setAuto(held.p.id, act === 'autodl' ? 'dl' : 'q', t.getAttribute('aria-pressed') !== 'true');
        drawFull();
      }
    };
    load();
    // A paused episode redraws its progress here; a follow anywhere the follow button; new
    // episodes found meanwhile come with the feed just read.
    return {
      refresh: function (reason, d) {
        var paused = reason === 'player' && d.state === 'paused' && (!d.item || d.item.kind === 'episode');
        if (held && (paused || reason === 'follows' || reason === 'newEps' || reason === 'played')) drawFull();
        if (held && reason === 'newEps') withFeed();
      },
      leave: function () { if (paging) paging.disconnect(); }
    };
  };

  /* ---------- Episode page ---------- */

  var BREAKS = /<\s*br\s*\/?\s*>|<\s*\/\s*(?:p|div|li)\s*>/gi;
  // A tag with its attributes, quoted values included.
  var TAG = /<(\/?[a-z][^\s\/>]*)(?:[^>"']|"[^"]*"|'[^']*')*>/gi;

  // The text of an episode description, one entry per paragraph. The markup is read as
  // inert template content, which runs no script and loads nothing; only its text is
  // kept. Attributes go first: the content policy would report every handler it refuses.
  function paragraphs(source) {
    var tpl = document.createElement('template');
    tpl.innerHTML = String(source || '').replace(BREAKS, '\n').replace(TAG, '<$1>');
    tpl.content.querySelectorAll('script, style, template').forEach(function (n) { n.remove(); });
    return tpl.content.textContent.split(/[\r\n]+/)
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

  // The time left is marked, so it counts on while the episode plays (T.ui.tick).
  function episodeMeta(e, pr) {
    var progress = pr.done ? T.t('pod.played') : pr.pct > 0 ? html`<span data-left>${T.ui.leftText(pr.left)}</span>` : '';
    var parts = [T.date(e.date), T.dur(e.dur), progress].filter(Boolean);
    return parts.length ? html`${parts.map(function (x, i) { return html`${i ? ' · ' : ''}${x}`; })}` : '';
  }

  function episodeMarkup(e, key, pname, podHref) {
    var pr = T.ui.epProg(e);
    var active = T.player.isActive(e.id);
    var meta = episodeMeta(e, pr);
    var share = T.t('detail.share');
    return html`<div class="det podd${T.player.isCurrent(e.id) ? ' is-playing' : ''}" data-list="${key}" data-eid="${e.id}">
      <div class="dart">${T.podArt({ name: pname, art: e.art }, 'bigart')}</div>
      <div class="dtx"><a class="kick" href="${podHref}">${pname}</a><h1 class="dname">${e.title}</h1>
      ${meta && html`<p class="dplace">${meta}</p>`}
      ${pr.pct > 0 && !pr.done && html`<span class="epbar wide"><i style="width:${pr.pct.toFixed(1)}%"></i></span>`}
      <div class="dact"><button type="button" class="btn playbig" data-act="eplay" data-ep-play="${e.id}">${T.icon(active ? 'pause' : 'play')}
      <span>${T.t(active ? 'pause' : 'play')}</span></button>
      <a class="btn ghost" href="${podHref}">${T.icon('pod')}<span>${T.t('pod.show')}</span></a>
      <button type="button" class="rbtn" data-act="epshare" aria-label="${share}" title="${share}">${T.icon('share')}</button>${T.ui.dlControl(e)}</div>
      ${T.upnext.pageButtons(e)}<div class="eptext">${paragraphs(e.desc || e.short).map(function (t) { return html`<p>${t}</p>`; })}</div></div></div>`;
  }

  V.episode = function (el, params) {
    var tk = token.now();
    var pid = decodeParam((params || [])[0]);
    var eid = decodeParam((params || [])[1]);
    var shown = null;
    el.innerHTML = String(html`${T.ui.head('')}<div data-slot="ep">${T.ui.skList(4)}</div>`);
    var area = slot(el, 'ep');

    var drawn = null;         // what draw was given last, for a redraw after a mark
    function draw(e, list, p) {
      var pname = e.pname || (p && p.name) || T.t('pod.show');
      drawn = [e, list, p];
      shown = e;
      doc.title = e.title + ' · Kavo';
      area.innerHTML = String(episodeMarkup(e, T.ui.reg(list), pname, '#/podcast/' + encodeURIComponent(pid)));
      T.ui.syncPlaying();
    }

    function load() {
      area.innerHTML = String(T.ui.skList(4));
      T.pod.lookup(pid).then(function (res) {
        // An older episode than the catalogue lists comes from the feed.
        if (!res || findEpisode(res.eps, eid)) return res;
        return T.pod.feed(res.p).then(function (f) { return T.pod.applyFeed(res, f); });
      }).then(whileLive(tk, function (res) {
        var e = (res && findEpisode(res.eps, eid)) || storedEpisode(eid);
        if (e) draw(e, res ? res.eps : [e], res && res.p);
        else area.innerHTML = String(T.ui.empty(T.t('pod.epnf'), 'alert'));
      }), whileLive(tk, function () {
        var e = storedEpisode(eid);
        if (e) draw(e, [e], null);
        else area.innerHTML = String(T.ui.error(load));
      }));
    }

    el.onclick = function (ev) {
      var b = ev.target.closest && ev.target.closest('[data-act="epshare"]');
      if (b && shown) T.ui.share(shown);
    };
    load();
    // A played mark or a change of Up Next shows in the page's choices, still focused.
    return {
      refresh: function (reason) {
        if (!drawn || (reason !== 'played' && reason !== 'upnext')) return;
        var refocus = keepFocus(area);
        draw.apply(null, drawn);
        refocus();
      }
    };
  };

  /* ---------- Settings ---------- */

  // The maker's mark on the more-apps card: three rising bars on a dark rounded square.
  var MAKER_MARK = html`<svg class="mark" viewBox="0 0 60 60" aria-hidden="true"><rect width="60" height="60" rx="14" fill="#0D1018"/>
    <rect x="15" y="30" width="7" height="15" rx="3.5" fill="#8A9DFF"/><rect x="26.5" y="22" width="7" height="23" rx="3.5" fill="#8A9DFF"/>
    <rect x="38" y="14" width="7" height="31" rx="3.5" fill="#C3CDFF"/></svg>`;

  function rowIcon(icon, colours) {
    return html`<span class="ib"${colours && html` style="${pairStyle(colours)}"`}>${T.icon(icon)}</span>`;
  }

  function rowLabel(text, line) {
    return html`<span class="lb">${text}${line && html`<small>${line}</small>`}</span>`;
  }

  function rowChevron() { return T.icon('chev', 'ic chev'); }

  function outsideLink(href) {
    return html`href="${href}" target="_blank" rel="noopener noreferrer"`;
  }

  function languageRow() {
    var chosen = T.store.langSetting;
    var options = [['system', T.t('set.system')], ['nl', 'Nederlands'], ['en', 'English']];
    return html`<div class="langrow">${rowIcon('lang', ['#6366F1', '#06B6D4'])}${rowLabel(T.t('set.lang'))}
      <span class="seg sm" role="group" aria-label="${T.t('set.lang')}">${options.map(function (o) {
        return html`<button type="button" data-lang="${o[0]}" aria-pressed="${String(o[0] === chosen)}">${o[1]}</button>`;
      })}</span></div>`;
  }

  function switchRow(id, on, icon, colours, key) {
    return html`<button type="button" id="${id}" role="switch" aria-checked="${String(on)}">${rowIcon(icon, colours)}
      ${rowLabel(T.t(key), T.t(key + '.p'))}<span class="sw"></span></button>`;
  }

  function tuneRow() {
    return switchRow('tune', T.store.intro, 'wave', ['#FF5A1F', '#FFB020'], 'set.tune');
  }

  // Playing the last station at start, and desktop notices of new songs and episodes.
  function rememberRows() {
    return html`${switchRow('playlast', T.store.playLast, 'radio', ['#0EA5E9', '#6366F1'], 'set.playLast')}${
      window.KAVO.songs && switchRow('songnotice', T.store.songNotice, 'music', ['#EC4899', '#F59E0B'], 'set.songNotice')}${
      window.KAVO.notice && switchRow('epnotice', T.store.epNotice, 'pod', ['#10B981', '#0EA5E9'], 'set.epNotice')}${
      window.KAVO.playOn && switchRow('playon', T.store.playOn, 'wave', ['#F59E0B', '#10B981'], 'set.playOn')}`;
  }

  function upNextRow() {
    return switchRow('upauto', T.upnext.auto, 'next', ['#8B5CF6', '#EC4899'], 'upn.auto');
  }

  function generalGroup() {
    var c = T.store.country;
    var country = c ? T.flag(c.cc) + ' ' + T.countryName(c.cc, c.name) : '';
    var region = T.store.region;
    return html`<div class="group"><a href="#/country">${rowIcon('globe')}${rowLabel(T.t('set.country'))}
      <span class="val">${country}</span>${rowChevron()}</a>
      <a href="#/browse/local" id="sreg">${rowIcon('pin', ['#F97316', '#EAB308'])}${rowLabel(T.t('set.region'))}
      <span class="val">${region ? T.api.regionName(region) : ''}</span>${rowChevron()}</a>${languageRow()}${tuneRow()}${upNextRow()}${rememberRows()}</div>`;
  }

  function clearRow(id, icon, colours, key, count) {
    return html`<button type="button" id="${id}">${rowIcon(icon, colours)}
      <span class="lb danger">${T.t(key)}</span><span class="cnt">${T.num(count)}</span></button>`;
  }

  function exportRow() {
    var kinds = [['pod', T.t('set.exportPods')], ['st', T.t('set.exportStations')]].concat(T.mine ? [['mine', T.t('set.exportMine')]] : []);
    return html`<div class="langrow">${rowIcon('share', ['#F59E0B', '#EF4444'])}${rowLabel(T.t('set.export'), T.t('set.export.p'))}
      <span class="seg sm" role="group" aria-label="${T.t('set.export')}">${kinds.map(function (k) {
        return html`<button type="button" data-export="${k[0]}">${k[1]}</button>`;
      })}</span></div>`;
  }

  function importRow() {
    return html`<button type="button" id="im">${rowIcon('plus', ['#22C55E', '#0EA5E9'])}
      ${rowLabel(T.t('set.import'), T.t('set.import.p'))}${rowChevron()}</button>${T.mine && html`<button type="button" id="iml">${
      rowIcon('radio', ['#22C55E', '#0EA5E9'])}${rowLabel(T.t('set.importList'), T.t('set.importList.p'))}${rowChevron()}</button>`}`;
  }

  function dataGroup() {
    return html`<h2 class="lbl">${T.t('set.data')}</h2><div class="group">
      ${clearRow('cr', 'clock', ['#14B8A6', '#3B82F6'], 'set.clearR', T.store.recents().length)}
      ${clearRow('cf', 'heart', ['#F43F5E', '#FB923C'], 'set.clearF', T.store.favorites().length)}
      ${exportRow()}${importRow()}</div><input type="file" id="imf" hidden accept=".opml,.xml,text/xml,text/x-opml,application/xml">
      <input type="file" id="imlf" hidden accept=".m3u,.m3u8,.pls,.xspf,audio/x-mpegurl,audio/x-scpls,application/xspf+xml">`;
  }

  function statsText() {
    var os = T.systemName();
    return T.t('set.stats.p', { os: os, device: os === 'macOS' ? 'Mac' : T.t('set.pc', { os: os }) });
  }

  // A build without a statistics address never sends anything (the ping reads the same
  // setting), so it offers no switch. Settings can be drawn before the ping's module loads.
  function statsOffered() {
    var stats = window.KAVO.stats || {};
    return !!String(stats.url || '').trim();
  }

  function privacyGroup() {
    var on = T.store.shareStats;
    var icon = rowIcon('info', ['#8B5CF6', '#EC4899']);
    var row = statsOffered() ?
      html`<button type="button" id="st" role="switch" aria-checked="${String(on)}">${icon}
        ${rowLabel(T.t('set.stats'), statsText())}<span class="sw"></span></button>` :
      html`<div id="nost">${icon}${rowLabel(T.t('set.stats'), T.t('set.noStats'))}</div>`;
    return html`<h2 class="lbl">${T.t('set.privacyH')}</h2><div class="group">${row}</div>`;
  }

  function versionText(K) {
    var build = Number(K.build) || 0;
    return T.t('set.version') + ' ' + K.version + (build ? ' (' + build + ')' : '');
  }

  function aboutGroup() {
    var K = window.KAVO;
    var site = K.domain;
    function link(path, key) {
      return html`<a href="${site + path}">${rowLabel(T.t(key))}${rowChevron()}</a>`;
    }
    return html`<h2 class="lbl">${T.t('set.about')}</h2><div class="group">
      <div>${rowIcon('radio')}${rowLabel('Kavo')}<span class="val">${versionText(K)}</span></div>
      ${link('/', 'set.site')}${link('/privacy/', 'set.privacy')}${link('/voorwaarden/', 'set.terms')}
      <a ${outsideLink(K.services.directorySite)}>${rowIcon('wave', ['#10B981', '#84CC16'])}
      ${rowLabel(T.t('set.credit'), T.t('set.credit.p'))}${T.icon('ext', 'ic chev')}</a></div>`;
  }

  function moreApps() {
    var maker = window.KAVO.maker;
    return html`<h2 class="lbl">${T.t('set.discover')}</h2>
      <a class="moreapps" ${outsideLink(maker.url)} aria-label="${T.t('set.moreApps') + '. ' + T.t('set.moreAppsSub')}">
      ${MAKER_MARK}<span class="tx"><b>${T.t('set.moreApps')}</b><small>${T.t('set.moreAppsSub')}</small></span>
      <span class="go"><b>${T.t('set.view')}</b><small>${maker.label}</small></span></a>`;
  }

  function drawSettings(el) {
    el.innerHTML = String(html`<div class="settings">${T.ui.head(T.t('tab.settings'), { noBack: window.innerWidth >= 900 })}
      ${generalGroup()}${dataGroup()}${DOWNLOADS ? T.downloads.settingsGroup() : ''}${privacyGroup()}${aboutGroup()}${moreApps()}</div>`);
  }

  function confirmClear(question, clear, redraw) {
    T.ui.confirm(T.t(question), T.t('lib.clear'), function () {
      clear();
      T.ui.toast(T.t('set.done'));
      redraw();
    });
  }

  // OPML files: the desktop host saves through the system's file chooser when it offers
  // one, titled for what it does; a browser downloads. Either way a toast says where it went.
  var SAVE_LABELS = {
    st: { title: 'opml.save.st', filter: 'opml.filter', type: 'text/x-opml' },
    pod: { title: 'opml.save.pod', filter: 'opml.filter', type: 'text/x-opml' },
    mine: { title: 'list.save', filter: 'list.filter', type: 'audio/x-mpegurl', kind: 'playlist' }
  };

  function saveFile(kind, name, textOut) {
    var host = window.KAVO.files;
    var labels = SAVE_LABELS[kind];
    if (host && host.save) {
      return host.save(name, textOut, { title: T.t(labels.title), filter: T.t(labels.filter), kind: labels.kind }).then(function (path) {
        if (path) T.ui.toast(T.t('opml.saved', { file: path }));
      }, function () { T.ui.toast(T.t('opml.saveErr')); });
    }
    var url = URL.createObjectURL(new Blob([textOut], { type: labels.type }));
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    T.ui.toast(T.t('opml.downloaded', { file: name }));
  }

  // An export with nothing in it says so instead of writing an empty file.
  function exportOpml(kind) {
    var pod = kind === 'pod';
    if (kind === 'mine') return T.mine.all().length ? saveFile('mine', 'kavo-my-stations.m3u', T.mine.exportM3u()) : T.ui.toast(T.t('mine.none'));
    if (!(pod ? T.store.follows() : T.store.favorites()).length) return T.ui.toast(T.t('opml.none.' + (pod ? 'pod' : 'st')));
    if (!pod) return saveFile('st', 'kavo-stations.opml', T.opml.stations());
    return T.opml.podcasts().then(function (textOut) { saveFile('pod', 'kavo-podcasts.opml', textOut); });
  }

  // What each import reads: OPML into favourites and follows, a playlist into My stations.
  var IMPORTS = {
    opml: { open: 'opml.open', filter: 'opml.filter', limit: function () { return T.opml.LIMIT_BYTES; },
      read: function (text) { return T.opml.import(text); }, summary: function (sum) { return summaryMarkup(sum); } },
    list: { open: 'set.importList', filter: 'list.filter', kind: 'playlist', limit: function () { return 20 * 1024 * 1024; },
      read: function (text) { return T.mine.importFile(text); }, summary: function (sum) { return listSummary(sum); } }
  };

  // The host's chooser hands over the file's text; the file input a File. Both read alike.
  function chooseImport(kind, redraw) {
    var host = window.KAVO.files;
    var how = IMPORTS[kind];
    if (!(host && host.open)) return false;
    host.open({ title: T.t(how.open), filter: T.t(how.filter), kind: how.kind }).then(function (f) {
      if (f) importFile(kind, { size: f.size, text: function () { return Promise.resolve(f.text); } }, redraw);
    }, function () { importSheet('opml.done', how.summary({ error: 'bad' })); });
    return true;
  }

  // Added, already there, and what was skipped with its reasons.
  function listSummary(sum) {
    if (sum.error) return html`<p>${T.t('list.bad')}</p>`;
    var why = Object.keys(sum.skipped).filter(function (k) { return sum.skipped[k] > 0; });
    var skipped = why.reduce(function (n, k) { return n + sum.skipped[k]; }, 0);
    return html`<p>${T.t('opml.added', { n: T.num(sum.added) })}</p><p>${T.t('opml.had', { n: T.num(sum.had) })}</p>
      ${skipped > 0 && html`<p>${T.t('list.skipped', { n: T.num(skipped) })}</p><ul class="opmlmiss">${why.map(function (k) {
        return html`<li>${T.t('list.why.' + k, { n: T.num(sum.skipped[k]) })}</li>`;
      })}</ul>`}`;
  }

  var MISSING_SHOWN = 100;

  function summaryMarkup(sum) {
    if (sum.error) return html`<p>${T.t('opml.' + sum.error)}</p>`;
    var missing = sum.missing.slice(0, MISSING_SHOWN).map(function (name) { return html`<li>${name}</li>`; });
    return html`<p>${T.t('opml.added', { n: T.num(sum.added) })}</p><p>${T.t('opml.had', { n: T.num(sum.had) })}</p>
      ${sum.missing.length > 0 && html`<p>${T.t('opml.missing', { n: T.num(sum.missing.length) })}</p><ul class="opmlmiss">${missing}
        ${sum.missing.length > MISSING_SHOWN && html`<li>…</li>`}</ul>`}`;
  }

  function importSheet(heading, body) {
    T.ui.sheet(html`<h3>${T.t(heading)}</h3><div class="opmlsum">${body}</div><div class="row1">
      <button type="button" class="btn" data-x>${T.t('close')}</button></div>`, function (sheet) {
      sheet.querySelector('[data-x]').addEventListener('click', function () { T.ui.closeSheet(); });
    });
  }

  function importFile(kind, file, redraw) {
    var how = IMPORTS[kind];
    if (!file) return;
    if (file.size > how.limit()) return importSheet('opml.done', how.summary({ error: 'big' }));
    importSheet('opml.busy', '');
    file.text().then(how.read).then(function (sum) {
      importSheet('opml.done', how.summary(sum));
      redraw();
    }, function () { importSheet('opml.done', how.summary({ error: 'bad' })); });
  }

  V.settings = function (el) {
    function draw() { drawSettings(el); }
    el.onchange = function (e) {
      if (e.target.id === 'imf' || e.target.id === 'imlf') importFile(e.target.id === 'imf' ? 'opml' : 'list', e.target.files[0], draw);
    };
    // Each switch row flips its own store setting and keeps the focus.
    var SWITCHES = { playlast: 'playLast', songnotice: 'songNotice', epnotice: 'epNotice', playon: 'playOn' };
    function flipSwitch(id) {
      var key = SWITCHES[id];
      T.store[key] = !T.store[key];
      draw();
      el.querySelector('#' + id).focus();
    }
    el.onclick = function (e) {
      var t = e.target.closest ? e.target : null;
      var lang = t && t.closest('[data-lang]');
      var kind = t && t.closest('[data-export]');
      if (kind) {
        exportOpml(kind.getAttribute('data-export'));
      } else if (t && t.closest('#im')) {
        if (!chooseImport('opml', draw)) el.querySelector('#imf').click();
      } else if (t && t.closest('#iml')) {
        if (!chooseImport('list', draw)) el.querySelector('#imlf').click();
      } else if (lang) {
        // The store's lang event redraws the whole document in the new language.
        T.store.lang = lang.getAttribute('data-lang');
      } else if (t && t.closest('#st')) {
        T.store.shareStats = !T.store.shareStats;
        if (T.store.shareStats && T.stats) T.stats.pingIfDue();
        draw();
      } else if (t && t.closest('#tune')) {
        T.store.intro = !T.store.intro;
        draw();
        el.querySelector('#tune').focus();
      } else if (t && t.closest('#playlast, #songnotice, #epnotice, #playon')) {
        flipSwitch(t.closest('[role=switch]').id);
      } else if (t && t.closest('#upauto')) {
        T.upnext.act('auto');
        draw();
        el.querySelector('#upauto').focus();
      } else if (t && t.closest('#cr')) {
        confirmClear('set.confirmR', function () { T.store.clearRecents(); }, draw);
      } else if (t && t.closest('#cf')) {
        confirmClear('set.confirmF', function () { T.store.clearFavs(); }, draw);
      }
    };
    draw();
  };
})();
