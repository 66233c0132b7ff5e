// The document skeleton, read as markup (no script runs): the regions and their fixed
// attributes in document order, the splash markup the splash timeline animates, the
// module load order and the directory preconnect hint.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { JSDOM } = require('jsdom');
const { ORDER } = require('../common/modules');

const ROOT = path.join(__dirname, '../..');
const HTML = fs.readFileSync(path.join(ROOT, 'assets/index.html'), 'utf8');
const doc = new JSDOM(HTML).window.document;

function attrs(el) {
  const out = {};
  for (const a of el.attributes) out[a.name] = a.value;
  return out;
}

function brandRecord() {
  const sandbox = { window: {} };
  vm.runInNewContext(fs.readFileSync(path.join(ROOT, 'assets/js/brand.js'), 'utf8'), sandbox);
  return sandbox.window.KAVO;
}

test('head carries the charset, viewport, title, theme colour, icon, preconnect and style sheet', () => {
  assert.equal(doc.documentElement.getAttribute('lang'), 'nl');
  assert.equal(doc.characterSet.toLowerCase(), 'utf-8');
  assert.equal(doc.title, 'Kavo');
  const cases = [
    ['meta[name="viewport"]', { name: 'viewport', content: 'width=device-width, initial-scale=1, viewport-fit=cover' }],
    ['meta[name="theme-color"]', { name: 'theme-color', content: '#0A0A0C' }],
    ['link[rel="icon"]', { rel: 'icon', href: 'assets/img/icon-512.png' }],
    ['link[rel="stylesheet"]', { rel: 'stylesheet', href: 'assets/css/player.css' }]
  ];
  for (const [sel, want] of cases) {
    const found = doc.head.querySelectorAll(sel);
    assert.equal(found.length, 1, sel);
    assert.deepEqual(attrs(found[0]), want, sel);
  }
  const meta = doc.head.querySelector('meta[charset]');
  assert.equal(doc.head.firstElementChild, meta, 'the charset comes first');
});

test('the preconnect hint names the directory host the modules use, with crossorigin', () => {
  const hints = doc.head.querySelectorAll('link[rel="preconnect"]');
  assert.equal(hints.length, 1);
  assert.ok(hints[0].hasAttribute('crossorigin'));
  const url = new URL(hints[0].getAttribute('href'));
  assert.equal(url.protocol, 'https:');
  assert.equal(url.host, brandRecord().services.directory);
});

test('body holds the regions in document order with their fixed attributes', () => {
  assert.equal(doc.body.className, 'solo');
  const regions = [...doc.body.children].filter((el) => el.tagName !== 'SCRIPT');
  assert.deepEqual(regions.map((el) => el.tagName.toLowerCase() + '#' + el.id),
    ['div#splash', 'div#app', 'section#full', 'div#toast']);
  const app = doc.getElementById('app');
  assert.deepEqual([...app.children].map((el) => el.tagName.toLowerCase() + '#' + el.id),
    ['aside#', 'main#view', 'nav#tabs', 'div#mini', 'div#mini-live']);
  const side = app.querySelector('aside');
  assert.deepEqual([...side.children].map((el) => el.tagName.toLowerCase() + '#' + el.id),
    ['a#side-logo', 'nav#side-nav', 'div#side-foot']);

  const cases = [
    ['#splash', { id: 'splash', hidden: '', 'aria-hidden': 'true' }],
    ['#app', { id: 'app' }],
    ['aside', { class: 'side', 'aria-label': 'Hoofdmenu' }],
    ['#side-logo', { id: 'side-logo', href: '#/discover', 'aria-label': 'Kavo' }],
    ['#side-nav', { id: 'side-nav' }],
    ['#side-foot', { class: 'foot', id: 'side-foot' }],
    ['#view', { id: 'view', tabindex: '-1' }],
    ['#tabs', { class: 'tabs', id: 'tabs', 'aria-label': 'Hoofdmenu' }],
    ['#mini', { id: 'mini', hidden: '' }],
    ['#full', { id: 'full', role: 'dialog', 'aria-modal': 'true', 'aria-hidden': 'true', 'aria-label': 'Speler', hidden: '' }],
    ['#toast', { id: 'toast', role: 'status', 'aria-live': 'polite' }],
    ['#mini-live', { id: 'mini-live', class: 'sr', 'aria-live': 'polite' }],
    ['#full-live', { id: 'full-live', class: 'sr', 'aria-live': 'polite' }]
  ];
  for (const [sel, want] of cases) assert.deepEqual(attrs(doc.querySelector(sel)), want, sel);
  const ids = [...doc.querySelectorAll('[id]')].map((el) => el.id);
  assert.equal(new Set(ids).size, ids.length, 'ids are unique');
  for (const id of ['view', 'tabs', 'side-nav', 'side-foot', 'mini', 'toast', 'mini-live', 'full-live']) {
    assert.equal(doc.getElementById(id).childNodes.length, 0, id + ' starts empty');
  }
  assert.deepEqual([...doc.getElementById('full').childNodes].map((n) => n.id), ['full-live'], 'the full player starts with its live region alone');
});

test('the splash holds the word, the dial and the skip button', () => {
  const sp = doc.getElementById('splash');
  assert.equal(sp.children.length, 2);
  const stage = sp.children[0];
  assert.equal(stage.className, 'stage');
  assert.deepEqual([...stage.children].map((el) => el.className), ['word', 'scale']);
  assert.deepEqual([...stage.querySelectorAll('.word > span')].map((s) => s.textContent), ['K', 'A', 'V', 'O']);
  const scale = stage.querySelector('.scale');
  assert.deepEqual([...scale.children].map((el) => el.className), ['ticks', 'ticks major', 'nums', 'bar', 'needle', 'waves']);
  assert.deepEqual([...scale.querySelectorAll('.nums > span')].map((s) => s.textContent), ['88', '92', '96', '100', '104', '108']);
  assert.equal(scale.querySelectorAll('.waves > i').length, 3);
  const skip = sp.children[1];
  assert.deepEqual(attrs(skip), { class: 'skip', type: 'button', 'data-t': 'splash.skip' });
  assert.equal(skip.tagName, 'BUTTON');
  assert.equal(skip.textContent, 'Overslaan');
});

test('the twelve modules load as classic scripts at the end of body in the fixed order', () => {
  const all = [...doc.querySelectorAll('script')];
  assert.equal(doc.head.querySelectorAll('script').length, 0);
  assert.deepEqual(all.map((s) => s.getAttribute('src')), ORDER.map((m) => 'assets/js/' + m + '.js'));
  for (const s of all) {
    assert.equal(s.parentElement, doc.body);
    assert.ok(!s.hasAttribute('type') && !s.async && !s.defer, s.src + ' is a plain classic script');
    assert.equal(s.textContent.trim(), '');
  }
  const tail = [...doc.body.children].slice(-ORDER.length);
  assert.deepEqual(tail, all, 'nothing follows the scripts');
  // The content policy refuses inline handlers; a missing build-config fails quietly anyway.
  const handlers = [...doc.querySelectorAll('*')].flatMap((el) => el.getAttributeNames().filter((n) => /^on/i.test(n)));
  assert.deepEqual(handlers, [], 'no inline event handlers');
});
