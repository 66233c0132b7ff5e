#include "shell_scripts.h"

#include "opener.h"

namespace kavo {

namespace {

constexpr std::string_view kPrefixesMark = "OUTSIDE_PREFIXES";
constexpr std::string_view kReceiverMark = "MEDIA_RECEIVER";

const char* const kScript = R"JS((function () {
  'use strict';
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kavoOpener;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);

  // The host decides what may be opened; a refused address rejects the promise.
  function openUrl(address) {
    return post(String(address));
  }

  // Playback in the host: named operations out, events in through the receiver, which
  // only the host calls.
  var mediaHandler = window.webkit.messageHandlers.kavoMedia;
  var mediaListeners = [];
  function mediaCall(op, arg) {
    return mediaHandler.postMessage({ op: String(op), arg: arg === undefined ? null : arg });
  }
  function mediaListen(fn) {
    if (typeof fn === 'function') mediaListeners.push(fn);
  }
  function receive(message) {
    mediaListeners.forEach(function (fn) {
      try { fn(message.type, message.detail); } catch (e) { console.warn('Kavo: media listener failed', e); }
    });
  }
  Object.defineProperty(window, 'MEDIA_RECEIVER', { value: receive, enumerable: false, configurable: false, writable: false });

  var shell = Object.freeze({
    opener: Object.freeze({ openUrl: openUrl }),
    media: Object.freeze({ call: mediaCall, listen: mediaListen })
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
)JS";

}  // namespace

const char* const kOpenerHandler = "kavoOpener";
const char* const kMediaHandler = "kavoMedia";
const char* const kMediaReceiver = "__KAVO_SHELL_EVENT__";

// The link handler offers the opener exactly what it allows, from the one list.
std::string shell_interface_script() {
  std::string prefixes = "[";
  for (std::string_view prefix : kOutsidePrefixes) {
    if (prefixes.size() > 1) prefixes += ", ";
    prefixes += "'" + std::string(prefix) + "'";
  }
  prefixes += "]";
  std::string script = kScript;
  script.replace(script.find(kPrefixesMark), kPrefixesMark.size(), prefixes);
  script.replace(script.find(kReceiverMark), kReceiverMark.size(), kMediaReceiver);
  return script;
}

}  // namespace kavo
