/* Injected by the shell into the window's document before its own scripts: the shell's
   script interface (window.__KAVO_SHELL__: the opener, and stand-ins through which the
   page's playback engine and players drive the host's player and media controls), the
   shell's own link handler and the app-scheme media fix. The host fills in the list of
   outside prefixes and the receiver's name (the two upper-case marks below). */
(function () {
  'use strict';
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kavoOpener;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);

  // The host decides what may be opened; a refused address rejects the promise.
  function openUrl(address) {
    return post(String(address));
  }

  // The system's file chooser, titled and filtered in the document's words (labels:
  // { title, filter, kind }; kind "playlist" shows playlist files, else OPML ones). save: the
  // path once written, false when the user cancels. open: the chosen file as
  // { name, size, text } (no text past 20 MB), null when the user cancels.
  var files = window.webkit.messageHandlers.kavoFiles;
  function words(labels) {
    return { title: String((labels && labels.title) || ''), filter: String((labels && labels.filter) || ''),
      kind: String((labels && labels.kind) || '') };
  }
  function save(name, text, labels) {
    return files.postMessage(Object.assign({ op: 'save', name: String(name), text: String(text) }, words(labels)));
  }
  function open(labels) {
    return files.postMessage(Object.assign({ op: 'open' }, words(labels)));
  }

  // Playback in the host: named operations out, events in through the receiver, which
  // only the host calls. Operations leave in the order they were asked for, each once the
  // script that asked has run: the host hears a stream let go before the next item's name.
  var mediaHandler = window.webkit.messageHandlers.kavoMedia;
  var mediaListeners = [];
  var media = {
    call: function (op, arg) {
      return Promise.resolve().then(function () {
        return mediaHandler.postMessage({ op: String(op), arg: arg === undefined ? null : arg });
      });
    },
    listen: function (fn) { mediaListeners.push(fn); }
  };
  function receive(message) {
    mediaListeners.forEach(function (fn) {
      try { fn(message.type, message.detail); } catch (e) { console.warn('Kavo: media listener failed', e); }
    });
  }
  Object.defineProperty(window, 'MEDIA_RECEIVER', { value: receive, enumerable: false, configurable: false, writable: false });

  function bytesOf(base64) {
    var raw = atob(String(base64 || ''));
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // ---- playback in the host

  // Answers the playback engine like a media element; the host plays. Events of an
  // earlier source carry its serial and are dropped.
  function nativeAudio(media, songs) {
    var target = new EventTarget();
    var serial = 0;
    var src = '';
    var paused = true;
    var ended = false;
    var readyState = 0;
    var volume = 1;
    var rate = 1;
    var length = NaN;
    var error = null;
    var answer = null;
    var reportedTime = 0;
    var reportedAt = 0;
    var startAt = 0;  // where the next source begins; the host prerolls there before it plays

    function fire(type) { target.dispatchEvent(new Event(type)); }
    function later(type) { setTimeout(function () { fire(type); }, 0); }
    function quietly(op, arg) { media.call(op, arg).catch(function () { /* the host refused; nothing to undo */ }); }
    function report(t) {
      reportedTime = Number(t) || 0;
      reportedAt = Date.now();
    }
    function now() {
      if (paused || readyState < 4) return reportedTime;
      return reportedTime + (Date.now() - reportedAt) / 1000 * rate;
    }

    // What the host played on with while no window was there, taken on as this source:
    // its serial, so that the events of that load count here.
    function adopted(r) {
      serial = Number(r.serial) || 0;
      src = String(r.url);
      paused = r.state !== 'playing';
      ended = false;
      readyState = 4;
      length = r.duration > 0 ? Number(r.duration) : Infinity;
      error = null;
      answer = null;
      if (r.volume >= 0 && r.volume <= 1) volume = Number(r.volume);
      report(r.time);
      songs.take(r.song);
    }

    function fresh() {
      serial++;
      paused = true;
      ended = false;
      readyState = 0;
      length = NaN;
      error = null;
      answer = null;
      report(0);
      songs.clear();
    }

    function open(address) {
      fresh();
      src = address;
      var mine = serial;
      var start = startAt;
      startAt = 0;
      report(start);
      media.call('load', { url: src, serial: mine, start: start }).catch(function (e) {
        if (mine !== serial) return;
        error = { code: 4, message: String(e && e.message || e) };
        fire('error');
      });
    }

    var events = {
      playing: function (d) {
        if (paused) return;
        readyState = 4;
        report(d.time);
        fire('playing');
      },
      waiting: function () {
        if (paused) return;
        readyState = 2;
        fire('waiting');
      },
      ended: function () {
        report(now());
        ended = true;
        paused = true;
        fire('pause');
        fire('ended');
      },
      error: function (d) {
        error = { code: 4, message: d.message };
        fire('error');
      },
      // An answer that was no sound but may be a playlist: its first bytes, for the page to read.
      playlist: function (d) {
        answer = { bytes: bytesOf(d.bytes), type: String(d.type || '') };
        error = { code: 4, message: 'not sound' };
        fire('error');
      },
      loadedmetadata: function (d) {
        length = d.duration == null ? Infinity : d.duration;
        readyState = Math.max(readyState, 1);
        fire('durationchange');
        fire('loadedmetadata');
      },
      durationchange: function (d) {
        if (!(d.duration > 0)) return;
        length = d.duration;
        fire('durationchange');
      },
      seeked: function (d) {
        report(d.time);
        fire('seeked');
        fire('timeupdate');
      },
      time: function (d) {
        report(d.time);
        fire('timeupdate');
      },
      title: function (d) { songs.take(d.title); }
    };
    media.listen(function (type, detail) {
      if (!events[type] || !detail || detail.serial !== serial) return;
      events[type](detail);
    });

    return {
      preload: 'none',
      setAttribute: function (name, value) { if (name === 'src') open(String(value)); },
      getAttribute: function (name) { return name === 'src' && src ? src : null; },
      removeAttribute: function (name) { if (name === 'src') src = ''; },
      load: function () {
        if (src) return open(src);
        fresh();
        quietly('stop');
      },
      // A new window's page takes on what the host plays instead of loading it again:
      // resolves with the host's account ({url, state, time, item, ...}) or null.
      adopt: function () {
        return media.call('adopt').then(function (r) {
          if (!r || typeof r.url !== 'string' || !r.url) return null;
          adopted(r);
          return r;
        });
      },
      canPlayType: function (type) { return /^(audio\/|application\/vnd\.apple\.mpegurl)/i.test(type) ? 'maybe' : ''; },
      play: function () {
        if (!src) return Promise.reject(new DOMException('no source', 'NotSupportedError'));
        if (paused) later('play');
        paused = false;
        ended = false;
        return media.call('play').then(function () {});
      },
      pause: function () {
        if (paused) return;
        report(now());
        paused = true;
        quietly('pause');
        later('pause');
      },
      addEventListener: target.addEventListener.bind(target),
      removeEventListener: target.removeEventListener.bind(target),
      get src() { return src; },
      set src(address) { open(String(address)); },
      get currentSrc() { return src; },
      set startAt(t) { startAt = Math.max(0, Number(t) || 0); },
      get paused() { return paused; },
      get ended() { return ended; },
      get readyState() { return readyState; },
      get error() { return error; },
      get answer() { return answer; },
      get duration() { return length; },
      get currentTime() { return now(); },
      set currentTime(t) {
        report(t);
        quietly('seek', { value: Number(t) || 0 });
      },
      get volume() { return volume; },
      set volume(v) {
        volume = Math.max(0, Math.min(1, Number(v) || 0));
        quietly('volume', { value: volume });
      },
      get playbackRate() { return rate; },
      set playbackRate(r) {
        r = Number(r) || 1;
        if (r === rate) return;
        rate = r;
        report(now());
        quietly('rate', { value: rate });
        later('ratechange');
      }
    };
  }

  // Stands in for the web view's media session: the host publishes the media controls and
  // hands their commands back here. Only changes travel.
  function nativeSession(media) {
    var actions = {};
    var metadata = null;
    var playbackState = 'none';
    var sent = {};

    function once(op, arg) {
      var text = JSON.stringify(arg);
      if (sent[op] === text) return;
      sent[op] = text;
      media.call(op, arg).catch(function () { /* the controls are a convenience */ });
    }

    // The first picture a desktop can load: a web address, else the app's own.
    function picture(artwork) {
      var list = (artwork || []).map(function (a) { return String(a.src || ''); });
      return list.filter(function (a) { return /^https?:/i.test(a); })[0] || list[0] || '';
    }

    function act(name, detail) {
      if (typeof actions[name] === 'function') actions[name](detail || { action: name });
    }

    var commands = {
      play: function () { act('play'); },
      pause: function () { act('pause'); },
      playpause: function () { act(playbackState === 'playing' ? 'pause' : 'play'); },
      stop: function () { act('stop'); },
      next: function () { act('nexttrack'); },
      previous: function () { act('previoustrack'); },
      seekto: function (value) { act('seekto', { action: 'seekto', seekTime: value }); },
      // No media session action carries a volume or a speed; the engine's own setters do.
      volume: function (value) { if (window.T && T.player) T.player.setVolume(value); },
      rate: function (value) { if (window.T && T.player) T.player.setRate(value); }
    };
    media.listen(function (type, detail) {
      if (type === 'action' && detail && commands[detail.action]) commands[detail.action](Number(detail.value) || 0);
    });

    return {
      get metadata() { return metadata; },
      set metadata(m) {
        metadata = m || null;
        if (!m) return;
        once('track', { title: String(m.title || ''), artist: String(m.artist || ''), album: String(m.album || ''), art: picture(m.artwork) });
      },
      get playbackState() { return playbackState; },
      set playbackState(s) {
        playbackState = s;
        once('status', { value: s });
      },
      setActionHandler: function (name, fn) { actions[name] = fn || null; },
      setPositionState: function (p) {
        once('length', { value: p && p.duration > 0 && isFinite(p.duration) ? p.duration : null });
      },
      // Beyond the Media Session: whether previous and next change the item, and the speeds.
      setControls: function (c) {
        once('controls', { step: !!c.step, rate: Number(c.rate), minRate: Number(c.minRate), maxRate: Number(c.maxRate) });
      }
    };
  }

  // A desktop notification through the host: kind 'song' or 'episodes', a title and a body.
  function noticeOf(media) {
    return function (kind, title, body) {
      return media.call('notice', { kind: String(kind), title: String(title || ''), body: String(body || '') });
    };
  }

  // The song on air as the stream names it; an empty title means none is known.
  function songFeed(media) {
    var listeners = [];
    var title = '';
    function tell() {
      listeners.forEach(function (fn) {
        try { fn(title); } catch (e) { console.warn('Kavo: song listener failed', e); }
      });
    }
    return {
      on: function (fn) { listeners.push(fn); },
      get title() { return title; },
      take: function (t) {
        t = String(t || '');
        if (t === title) return;
        title = t;
        tell();
      },
      clear: function () { this.take(''); },
      // Saves the song on air under the user's music folder: {file, fromStart}.
      keep: function (station) { return media.call('keep', { station: String(station || '') }); },
      // A desktop notification of a new song: {title, station}.
      notice: function (n) { return noticeOf(media)('song', n.title, n.station); }
    };
  }

  // The start-up tune in the host, answering the splash like its Web Audio pair {ctx, gain}:
  // the web view would offer any sound of its own to the desktop's media controls.
  function nativeTune(media) {
    return function (volume) {
      var state = 'running';
      var level = volume;
      media.call('tune', { value: level }).catch(function () { state = 'closed'; });
      return {
        ctx: {
          get state() { return state; },
          close: function () {
            state = 'closed';
            return media.call('tune', { value: 0 });
          }
        },
        gain: {
          gain: {
            get value() { return level; },
            set value(v) {
              level = v;
              if (state !== 'closed') media.call('tune', { value: level }).catch(function () {});
            }
          }
        }
      };
    };
  }

  // Episode downloads in the host: the page asks (start, pause, resume, cancel, delete,
  // list, cleanup) and hears each download's state through `listen`.
  function downloadsOf(media) {
    return {
      call: function (op, arg) { return media.call('downloads.' + String(op), arg); },
      listen: function (fn) {
        media.listen(function (type, detail) { if (type === 'download' && detail) fn(detail); });
      }
    };
  }

  // Whether closing the window keeps the program playing, and the words the host shows for
  // it (why the machine stays awake; that a new window could not open).
  function playOnOf(media) {
    return function (on, words) {
      return media.call('background', { on: !!on, reason: String((words && words.reason) || ''),
        notShown: String((words && words.notShown) || '') });
    };
  }

  // Checks a station address in the host: {sound, headers, type}, {playlist: bytes, type}
  // (for the page's reader) or {error, type}; rejects an address the host refuses.
  function checkAddress(url) {
    return media.call('check', { url: String(url) }).then(function (r) {
      if (r && r.playlist != null) r.playlist = bytesOf(r.playlist);
      return r;
    });
  }

  var songs = songFeed(media);
  var shell = Object.freeze({
    opener: Object.freeze({ openUrl: openUrl }),
    files: files ? Object.freeze({ save: save, open: open }) : null,
    // What the page's playback engine and players use in place of the web view's own.
    media: Object.freeze({
      element: nativeAudio(media, songs),
      session: nativeSession(media),
      songs: songs,
      notice: noticeOf(media),
      // The page's language, for what the host shows by itself (its status icon).
      language: function (code) { return media.call('language', { value: String(code) }); },
      tune: nativeTune(media),
      playOn: playOnOf(media),
      check: checkAddress,
      // The copy of the queue the host plays on with when the window closes, and what the
      // host kept meanwhile (once: read, then gone).
      queue: function (copy) { return media.call('queue', copy); },
      handover: function () { return media.call('handover', null); }
    }),
    downloads: Object.freeze(downloadsOf(media))
  });
  Object.defineProperty(window, '__KAVO_SHELL__', { value: shell, enumerable: false, configurable: false, writable: false });

  // The media framework of this web view cannot read the app scheme, so a media element
  // whose source lies on the app origin plays the same bytes from a blob instead.
  var play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    var element = this;
    var source = element.currentSrc || element.src;
    if (!/^kavo:/i.test(source)) {
      return play.apply(element, arguments);
    }
    return fetch(source)
      .then(function (answer) { return answer.blob(); })
      .then(function (blob) {
        element.src = URL.createObjectURL(blob);
        return play.call(element);
      });
  };

  function linkOnPath(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof HTMLAnchorElement) return path[i];
    }
    return null;
  }

  var outside = OUTSIDE_PREFIXES;
  function isOutside(address) {
    var lower = address.toLowerCase();
    return outside.some(function (prefix) { return lower.indexOf(prefix) === 0; });
  }

  // Links meant for a new window (target _blank, Ctrl or Shift) leave the app window.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = linkOnPath(event);
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    if (!isOutside(link.href)) return;
    event.preventDefault();
    openUrl(link.href).catch(function () {});
  }, false);
})();
