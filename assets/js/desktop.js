/* Desktop bridge: outside links and window-open calls go to the system's browser or mail
   program, never into the application window. Inside the window shell it also keeps the
   web view's context menu to text fields, suppresses zooming, and hands on the shell's
   playback stand-ins. */
(function () {
  var KAVO = window.KAVO;
  var shell = window.__KAVO_SHELL__;
  var savedOpen = window.open;

  // How an outside address begins, in any letter case: the very list the shell's opener
  // allows, so nothing is handed over that the shell would refuse.
  var OUTSIDE = ['https://', 'http://', 'mailto:'];

  function external(href) {
    if (!href) return false;
    var text = String(href);
    var lower = text.toLowerCase();
    return OUTSIDE.some(function (prefix) { return lower.indexOf(prefix) === 0; }) && text.indexOf(location.origin) !== 0;
  }

  function openExternal(url) {
    if (shell && shell.opener && typeof shell.opener.openUrl === 'function') {
      try {
        // A later refusal (an address the shell does not allow) is deliberately not retried.
        return shell.opener.openUrl(url);
      } catch (e) { /* falls back to the web view's own window below */ }
    }
    savedOpen.call(window, url, '_blank', 'noopener');
  }

  // Capture phase, so the dispatcher and the shell's own link handler never see an outside link.
  document.addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    if (!a || !external(a.href)) return;
    e.preventDefault();
    e.stopPropagation();
    openExternal(a.href);
  }, true);

  function isTextField(el) {
    return !!el && (el.isContentEditable || el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');
  }

  if (shell) {
    window.open = function (address) {
      var url;
      try { url = new URL(address, location.href).href; } catch (e) { url = null; }
      if (url && external(url)) {
        openExternal(url);
        return null;
      }
      return savedOpen.apply(window, arguments);
    };
    document.addEventListener('contextmenu', function (e) {
      if (!isTextField(e.target)) e.preventDefault();
    });
    document.addEventListener('wheel', function (e) {
      if (e.ctrlKey) e.preventDefault();
    }, { passive: false });
    document.addEventListener('keydown', function (e) {
      if (e.ctrlKey && ['+', '-', '=', '0'].indexOf(e.key) >= 0) e.preventDefault();
    });
  }

  // In the window the shell plays: its stand-ins for the media element and session, the
  // song on air and the start-up tune.
  var media = (shell && shell.media) || {};
  KAVO.nativeAudio = media.element || null;
  KAVO.nativeSession = media.session || null;
  KAVO.songs = media.songs || null;
  // A desktop notice of the page's own (kind, title, body), such as new episodes.
  KAVO.notice = media.notice || null;
  KAVO.nativeTune = media.tune || null;
  // Tells the host whether closing the window keeps playing, with the words it shows for it.
  KAVO.playOn = media.playOn || null;
  // This window's page follows one that closed while the host played on: it adopts that.
  KAVO.returning = !!window.__KAVO_RETURNING__;
  // The host's copy of the queue, and what it kept while it played alone.
  KAVO.hostQueue = media.queue || null;
  KAVO.handover = media.handover || null;
  KAVO.hostLanguage = media.language || null;

  KAVO.desktop = !!shell;
  KAVO.openExternal = openExternal;
  // The shell's file chooser for saving exports, where the shell offers one.
  KAVO.files = shell && shell.files ? shell.files : null;
  // Episode downloads, which only the window's host offers.
  KAVO.downloads = shell && shell.downloads ? shell.downloads : null;
})();
