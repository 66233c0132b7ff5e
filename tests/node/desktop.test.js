'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { boot } = require('./harness');

const MODULES = ['brand', 'build-config', 'desktop'];

// A stand-in for the window shell's script interface that records what it was asked to open.
function shell(opened, { throws = false } = {}) {
  return (window) => {
    window.__KAVO_SHELL__ = {
      opener: {
        openUrl(url) {
          if (throws) throw new Error('refused at once');
          opened.push(url);
          return Promise.resolve();
        }
      }
    };
  };
}

function recordOpen(opened) {
  return (window) => {
    window.open = (...args) => { opened.push(args); return 'own window'; };
  };
}

function clickLink(env, href, attrs = {}) {
  const a = env.document.createElement('a');
  a.href = href;
  Object.assign(a, attrs);
  a.innerHTML = '<span>link</span>';
  env.document.body.appendChild(a);
  let later = 0;
  env.document.addEventListener('click', () => { later += 1; });
  const ev = new env.window.MouseEvent('click', { bubbles: true, cancelable: true });
  a.firstChild.dispatchEvent(ev);
  a.remove();
  return { cancelled: ev.defaultPrevented, reachedOthers: later > 0 };
}

test('outside links go to the shell once; inside links stay in the document', async () => {
  const opened = [];
  const env = await boot({ modules: MODULES, before: shell(opened) });
  const cases = [
    ['https://kavo.dovrale.nl/privacy/', true],
    ['HTTP://example.com/', true],
    ['mailto:someone@example.com', true],
    ['#/settings', false],
    [env.window.location.origin + '/assets/img/icon-512.png', false],
    ['tel:+31201234567', false]
  ];
  for (const [href, outside] of cases) {
    const seen = clickLink(env, href, { target: '_blank' });
    assert.strictEqual(seen.cancelled, outside, href);
    assert.strictEqual(seen.reachedOthers, !outside, href);
  }
  assert.deepStrictEqual(opened, ['https://kavo.dovrale.nl/privacy/', 'http://example.com/', 'mailto:someone@example.com']);
  assert.strictEqual(env.KAVO.desktop, true);
  env.close();
});

test('window.open: outside addresses to the shell with null, inside ones to the own operation', async () => {
  const opened = [];
  const own = [];
  const env = await boot({ modules: MODULES, before: (w) => { recordOpen(own)(w); shell(opened)(w); } });
  assert.strictEqual(env.window.open('https://example.com/a'), null);
  assert.strictEqual(env.window.open('#/map', '_self'), 'own window');
  assert.deepStrictEqual(opened, ['https://example.com/a']);
  assert.deepStrictEqual(own, [['#/map', '_self']]);
  env.close();
});

test('a shell that throws at once falls back to the own window-open operation', async () => {
  const own = [];
  const env = await boot({ modules: MODULES, before: (w) => { recordOpen(own)(w); shell([], { throws: true })(w); } });
  env.KAVO.openExternal('https://example.com/b');
  assert.deepStrictEqual(own, [['https://example.com/b', '_blank', 'noopener']]);
  env.close();
});

test('in a plain browser: outside links open a new tab; menus and zoom are left alone', async () => {
  const own = [];
  const env = await boot({ modules: MODULES, before: recordOpen(own) });
  assert.strictEqual(env.KAVO.desktop, false);
  assert.strictEqual(clickLink(env, 'https://example.com/c').cancelled, true);
  assert.deepStrictEqual(own, [['https://example.com/c', '_blank', 'noopener']]);
  const menu = new env.window.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  env.document.body.dispatchEvent(menu);
  assert.strictEqual(menu.defaultPrevented, false);
  env.close();
});

test('in the shell: context menu only in text fields; Ctrl zoom keys and wheel are cancelled', async () => {
  const env = await boot({ modules: MODULES, before: shell([]) });
  const { document, window } = env;
  const input = document.createElement('input');
  document.body.appendChild(input);
  const fire = (target, ev) => { target.dispatchEvent(ev); return ev.defaultPrevented; };
  assert.strictEqual(fire(document.body, new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true })), true);
  assert.strictEqual(fire(input, new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true })), false);
  for (const key of ['+', '-', '=', '0']) {
    assert.strictEqual(fire(document.body, new window.KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true })), true, key);
  }
  assert.strictEqual(fire(document.body, new window.KeyboardEvent('keydown', { key: '0', bubbles: true, cancelable: true })), false);
  assert.strictEqual(fire(document.body, new window.WheelEvent('wheel', { ctrlKey: true, bubbles: true, cancelable: true })), true);
  assert.strictEqual(fire(document.body, new window.WheelEvent('wheel', { bubbles: true, cancelable: true })), false);
  env.close();
});
