/* Anonymous usage ping: one small message to the statistics function at most every twelve
   hours, counting installs by a random number. Nothing is sent without an endpoint in the
   product record or with the user's switch off; failures stay silent and are retried at the
   next start or return of the window, never on a timer. */
(function () {
  var T = window.T = window.T || {};

  var HALF_DAY = 12 * 60 * 60 * 1000;
  var UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

  var windows = '';        // "11", "10", or unknown until the platform answers
  var sending = false;     // keeps one ping in flight

  /* ---------- Platform ---------- */

  // Only a Windows platform's version names a Windows release; the web view of other
  // systems reports its kernel version there.
  function windowsRelease(v) {
    if (!v || v.platform !== 'Windows') return '';
    var major = Number(String(v.platformVersion || '').split('.')[0]);
    return major >= 13 ? '11' : major >= 1 && major <= 12 ? '10' : '';
  }

  // Settles once the release is known or cannot be known.
  function askWindowsRelease() {
    var uad = window.navigator.userAgentData;
    if (!uad || typeof uad.getHighEntropyValues !== 'function') return Promise.resolve();
    try {
      return Promise.resolve(uad.getHighEntropyValues(['platformVersion'])).then(function (v) {
        windows = windowsRelease(v);
      }, function () { /* refused: the release stays unknown */ });
    } catch (e) {
      return Promise.resolve();
    }
  }

  /* ---------- Install number ---------- */

  function randomBytes() {
    var bytes = new Array(16);
    var c = window.crypto;
    if (c && typeof c.getRandomValues === 'function') {
      var arr = c.getRandomValues(new Uint8Array(16));
      for (var i = 0; i < 16; i++) bytes[i] = arr[i];
    } else {
      for (var j = 0; j < 16; j++) bytes[j] = Math.floor(Math.random() * 256);
    }
    return bytes;
  }

  function newUuid() {
    var c = window.crypto;
    if (c && typeof c.randomUUID === 'function') return c.randomUUID();
    var b = randomBytes();
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    var hex = b.map(function (x) { return (x + 0x100).toString(16).slice(1); }).join('');
    return [hex.slice(0, 8), hex.slice(8, 12), hex.slice(12, 16), hex.slice(16, 20), hex.slice(20)].join('-');
  }

  function installId() {
    var key = T.store.keys.installId;
    var id = String(T.store.readText(key) || '').toLowerCase();
    if (UUID.test(id)) return id;
    id = newUuid().toLowerCase();
    T.store.writeText(key, id);
    return id;
  }

  /* ---------- The ping ---------- */

  function record() { return window.KAVO || {}; }

  function endpoint() {
    var stats = record().stats || {};
    return String(stats.url || '').trim().replace(/\/+$/, '');
  }

  function buildNumber(b) {
    var n = Math.floor(Number(b));
    return isFinite(n) ? Math.min(99999, Math.max(0, n)) : 0;
  }

  function countryCode() {
    var c = T.store.country;
    var cc = c && c.cc ? String(c.cc).toUpperCase() : '';
    return /^[A-Z]{2}$/.test(cc) ? cc : '';
  }

  // The platform fields name the system the program runs on, as the settings text does.
  function message() {
    var K = record();
    var system = T.systemName();
    return {
      id: installId(),
      platform: system.toLowerCase(),
      device: system === 'macOS' ? 'Mac' : 'PC',
      model: system,
      os: windows,
      version: K.version || '1.0.0',
      build: buildNumber(K.build),
      country: countryCode(),
      lang: T.store.lang === 'nl' ? 'nl' : 'en',
      carplay: false
    };
  }

  // A stored time in the future (a clock set back) does not block the ping.
  function due(now) {
    var last = Number(T.store.readText(T.store.keys.statsLastPing));
    if (!isFinite(last)) last = 0;
    return !(last > 0 && last <= now && now - last < HALF_DAY);
  }

  function send(base) {
    var K = record();
    return window.fetch(base + '/functions/v1/ping', {
      method: 'POST',
      headers: { apikey: (K.stats && K.stats.key) || '', 'Content-Type': 'application/json' },
      body: JSON.stringify(message()),
      mode: 'cors',
      credentials: 'omit',
      keepalive: true
    }).then(function (res) {
      if (res.status === 200) T.store.writeText(T.store.keys.statsLastPing, String(Date.now()));
    });
  }

  function pingIfDue() {
    var base = endpoint();
    if (!base || !T.store.shareStats || sending || typeof window.fetch !== 'function') return;
    if (!due(Date.now())) return;
    sending = true;
    var done = function () { sending = false; };
    try {
      send(base).then(done, done);
    } catch (e) {
      done();
    }
  }

  T.stats = { pingIfDue: pingIfDue };

  // The start's ping waits for the platform's answer; sent before it, the first ping of
  // every start would go without the Windows release.
  askWindowsRelease().then(pingIfDue);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'visible') pingIfDue();
  });
})();
