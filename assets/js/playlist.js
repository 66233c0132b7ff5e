/* Playlists: a station address that answers with a list of streams (.pls, plain and
   extended .m3u, .asx, .xspf) is read into its entries, each an address to try with a
   title. The text's own marks decide the format; the content type only speaks for a list
   without marks. HLS is a stream, never a playlist here. Entries are web addresses and
   plain text, never markup or paths. */
(function () {
  'use strict';
  var T = window.T = window.T || {};

  var MAX_BYTES = 1 << 20;
  var MAX_ENTRIES = 1000;
  var TITLE_LIMIT = 200;
  // Enough of an answer's start to tell a playlist from a stream.
  var SNIFF_BYTES = 512;

  var TYPES = {
    pls: ['audio/x-scpls', 'audio/scpls', 'application/pls+xml', 'application/pls'],
    m3u: ['audio/x-mpegurl', 'audio/mpegurl', 'application/x-mpegurl', 'application/mpegurl',
      'application/vnd.apple.mpegurl', 'audio/m3u', 'audio/x-m3u'],
    asx: ['video/x-ms-asf', 'video/x-ms-asx', 'audio/x-ms-asx', 'application/x-ms-asx',
      'application/vnd.ms-asf', 'audio/x-ms-wax', 'video/x-ms-wax', 'video/x-ms-wvx'],
    xspf: ['application/xspf+xml']
  };

  function formatOfType(type) {
    var name = String(type || '').split(';')[0].trim().toLowerCase();
    for (var format in TYPES) if (TYPES[format].indexOf(name) >= 0) return format;
    return null;
  }

  function lines(text) { return text.split(/\r\n?|\n/); }

  // The format the text shows by its first mark; 'hls' for a media playlist or a master.
  function formatOfText(text) {
    var head = text.slice(0, SNIFF_BYTES * 8).replace(/^\uFEFF?\s*/, '');
    if (/^\[playlist\]/i.test(head)) return 'pls';
    if (/^#EXTM3U/i.test(head)) return /^[ \t]*#EXT-X-/im.test(text) ? 'hls' : 'm3u';
    var root = head.replace(/^<\?xml[^>]*\?>\s*/i, '').replace(/^(<!--[\s\S]*?-->\s*)+/, '');
    if (/^<asx[\s>]/i.test(root)) return 'asx';
    if (/^<playlist[\s>]/i.test(root)) return 'xspf';
    return null;
  }

  // A list without marks: web addresses, one a line, comments between them.
  function isBareList(text) {
    var found = false;
    var all = lines(text).every(function (line) {
      line = line.trim();
      if (!line || line[0] === '#') return true;
      found = true;
      return /^https?:\/\//i.test(line);
    });
    return found && all;
  }

  // ---- the formats, each to raw {url, title}

  function readPls(text) {
    var files = {};
    var titles = {};
    lines(text).forEach(function (line) {
      var m = /^\s*(file|title)(\d{1,6})\s*=(.*)$/i.exec(line);
      if (m) (m[1].toLowerCase() === 'file' ? files : titles)[Number(m[2])] = m[3];
    });
    return Object.keys(files).map(Number).sort(function (a, b) { return a - b; }).map(function (n) {
      return { url: files[n], title: titles[n] };
    });
  }

  // "#EXTINF:<length> [key="value" …],<title>": the title follows the first comma outside quotes.
  function extinfTitle(line) {
    var quoted = false;
    for (var i = 0; i < line.length; i++) {
      if (line[i] === '"') quoted = !quoted;
      else if (line[i] === ',' && !quoted) return line.slice(i + 1);
    }
    return '';
  }

  function readM3u(text) {
    var out = [];
    var title = '';
    lines(text).forEach(function (line) {
      line = line.trim();
      if (!line) return;
      if (line[0] !== '#') {
        out.push({ url: line, title: title });
        title = '';
      } else if (/^#EXTINF:/i.test(line)) {
        title = extinfTitle(line);
      }
    });
    return out;
  }

  var NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: '\'' };

  // An element's text or an attribute's value: a CDATA section as it stands, else
  // without tags and with its character references read.
  function xmlText(s) {
    var cdata = /^\s*<!\[CDATA\[([\s\S]*?)\]\]>\s*$/.exec(s);
    if (cdata) return cdata[1];
    return s.replace(/<[^<>]*>/g, '').replace(/&(#x[0-9a-f]{1,6}|#\d{1,7}|[a-z]{2,4});/gi, function (all, ref) {
      if (ref[0] !== '#') return NAMED.hasOwnProperty(ref.toLowerCase()) ? NAMED[ref.toLowerCase()] : all;
      var n = /^#x/i.test(ref) ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      return n > 0 && n <= 0x10ffff ? String.fromCodePoint(n) : '';
    });
  }

  // Every element <name …> of a piece of markup, in any letter case, as {at, tag, inner}
  // (inner: its content, null for an element left open or closed at once). Plain searches,
  // so that any text, however malformed, takes linear time.
  function elements(markup, name, withContent) {
    var lower = markup.toLowerCase();
    var out = [];
    for (var at = lower.indexOf('<' + name); at >= 0; at = lower.indexOf('<' + name, at + 1)) {
      if (!/[\s\/>]/.test(lower.charAt(at + name.length + 1))) continue;
      var end = lower.indexOf('>', at);
      if (end < 0) break;
      var found = { at: at, tag: markup.slice(at, end + 1), inner: null };
      if (withContent && markup[end - 1] !== '/') {
        var close = lower.indexOf('</' + name, end);
        if (close < 0) break;
        found.inner = markup.slice(end + 1, close);
      }
      out.push(found);
    }
    return out;
  }

  function textOf(markup, name) {
    var first = elements(markup, name, true).filter(function (x) { return x.inner !== null; })[0];
    return first ? xmlText(first.inner) : '';
  }

  function href(tag) {
    var m = /\shref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/i.exec(tag);
    return m ? xmlText(m[1] || m[2] || m[3] || '') : '';
  }

  // <entry> holds a title and its <ref> addresses, alternatives tried in order;
  // <entryref> names a further playlist.
  function readAsx(text) {
    var found = elements(text, 'entry', true).concat(elements(text, 'entryref', false));
    found.sort(function (a, b) { return a.at - b.at; });
    var out = [];
    found.forEach(function (x) {
      if (x.inner === null) {
        if (/^<entryref/i.test(x.tag)) out.push({ url: href(x.tag) });
        return;
      }
      var title = textOf(x.inner, 'title');
      elements(x.inner, 'ref', false).forEach(function (ref) { out.push({ url: href(ref.tag), title: title }); });
    });
    return out;
  }

  function readXspf(text) {
    var out = [];
    elements(text, 'track', true).forEach(function (track) {
      if (track.inner === null) return;
      var title = textOf(track.inner, 'title');
      elements(track.inner, 'location', true).forEach(function (location) {
        if (location.inner !== null) out.push({ url: xmlText(location.inner), title: title });
      });
    });
    return out;
  }

  var READERS = { pls: readPls, m3u: readM3u, asx: readAsx, xspf: readXspf };

  function cleanTitle(t) {
    return String(t || '').replace(/[\u0000-\u001f\u007f-\u009f]+/g, ' ').replace(/\s+/g, ' ').trim().slice(0, TITLE_LIMIT);
  }

  // Web addresses only, each once, in order, at most MAX_ENTRIES; what was left out is
  // counted in `skipped` by its reason (bad, twice, limit).
  function entries(raw, skipped) {
    var out = [];
    var seen = {};
    skipped = skipped || {};
    function skip(why) { skipped[why] = (skipped[why] || 0) + 1; }
    for (var i = 0; i < raw.length; i++) {
      var url = T.safeUrl(raw[i].url);
      if (!url) skip('bad');
      else if (seen[url]) skip('twice');
      else if (out.length >= MAX_ENTRIES) skip('limit');
      else {
        seen[url] = true;
        out.push({ url: url, title: cleanTitle(raw[i].title) });
      }
    }
    return out;
  }

  // The entries of a playlist, given as text or as its bytes, or null when it is no
  // playlist (HLS included).
  function read(content, contentType) {
    var file = readFile(content, contentType);
    return file && file.entries;
  }

  // As read, with the count of entries left out by reason: {entries, skipped}.
  function readFile(content, contentType) {
    var bytes = content instanceof Uint8Array;
    var text = bytes ? decode(content.subarray(0, MAX_BYTES), true) : String(content == null ? '' : content);
    // What was cut at the limit ends with its last whole line.
    if ((bytes ? content.length : text.length) >= MAX_BYTES) {
      text = text.slice(0, MAX_BYTES);
      text = text.slice(0, text.lastIndexOf('\n') + 1);
    }
    var format = formatOfText(text) || formatOfType(contentType) || (isBareList(text) ? 'm3u' : null);
    if (!READERS[format]) return null;
    var skipped = {};
    return { entries: entries(READERS[format](text), skipped), skipped: skipped };
  }

  // Whether an answer's start may be a playlist; a stream is told apart by its first bytes.
  function mayBe(head, contentType) {
    if (formatOfType(contentType)) return true;
    var format = formatOfText(head);
    if (format) return format !== 'hls';
    return /^\uFEFF?(\s*#[^\n]*\n)*\s*https?:\/\//i.test(head);
  }

  // A character cut at the end of what was read is left out.
  function decode(bytes, fatal) {
    try {
      return new TextDecoder('utf-8', { fatal: fatal }).decode(bytes, { stream: true });
    } catch (e) {
      // Older playlists are in the Windows code page.
      return new TextDecoder('windows-1252').decode(bytes);
    }
  }

  function joined(chunks, size) {
    var all = new Uint8Array(size);
    var at = 0;
    for (var i = 0; i < chunks.length && at < size; i++) {
      var part = chunks[i].subarray(0, size - at);
      all.set(part, at);
      at += part.length;
    }
    return all;
  }

  // Reads what an address answers when that may be a playlist: {bytes, type} of its first
  // MAX_BYTES, or null when it fails or its start shows a stream (left at once).
  function fetchAnswer(url, signal) {
    return fetch(url, { signal: signal, credentials: 'omit', cache: 'no-store' }).then(function (answer) {
      if (!answer.ok || !answer.body) return null;
      var type = answer.headers.get('content-type') || '';
      var reader = answer.body.getReader();
      var chunks = [];
      var size = 0;
      var looked = false;
      function leave(result) {
        reader.cancel().catch(function () { /* already closed */ });
        return result;
      }
      function next() {
        return reader.read().then(function (step) {
          if (!step.done) {
            chunks.push(step.value);
            size += step.value.length;
          }
          var full = step.done || size >= MAX_BYTES;
          if (!looked && (full || size >= SNIFF_BYTES)) {
            looked = true;
            if (!mayBe(decode(joined(chunks, Math.min(size, SNIFF_BYTES)), false), type)) return leave(null);
          }
          if (!full) return next();
          var got = { bytes: joined(chunks, Math.min(size, MAX_BYTES)), type: type };
          return step.done ? got : leave(got);
        });
      }
      return next();
    }).catch(function () { return null; });
  }

  T.playlist = {
    read: read,
    readFile: readFile,
    fetch: fetchAnswer,
    MAX_BYTES: MAX_BYTES,
    MAX_ENTRIES: MAX_ENTRIES
  };
})();
