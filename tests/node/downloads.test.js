// Episode downloads in the window: the page module against a scripted host that records
// every operation and sends the download states the host sends; in a browser nothing shows.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { boot } = require('./harness');
const { scriptHost } = require('./shell-kit');

const AUDIO = fs.readFileSync(path.join(__dirname, '../../assets/js/audio.js'), 'utf8');
const MODULES = ['brand', 'desktop', 'store', 'strings', 'downloads', 'ui'];

const EP = { kind: 'episode', id: '1000651', pid: '1535809341', title: 'Ep one', pname: 'Show', url: 'https://media.kavo.test/enclosures/ranged.mp3', dur: 180 };
const FILE = 'file:///home/u/.local/share/nl.dovrale.kavo/episodes/1535809341/1000651.mp3';

async function desktop({ answers = {}, local = {} } = {}) {
  let host;
  const env = await boot({ modules: MODULES, storage: { local }, lang: 'en',
    before: (w) => { host = scriptHost(w, { 'downloads.list': [], ...answers }); } });
  await env.window.T.downloads.ready;
  return { env, host, T: env.window.T, doc: env.window.document };
}

const settle = () => new Promise((r) => setImmediate(r));
const state = (over) => ({ podcast: EP.pid, episode: EP.id, ...over });
function control(doc) { return doc.querySelector('[data-dl="' + EP.pid + '/' + EP.id + '"]'); }
function buttons(doc) { return [...control(doc).querySelectorAll('button')].map((b) => b.getAttribute('data-dl-act')); }

test('in a browser no episode offers a download, and Library and Settings have none of it', async () => {
  const env = await boot({ modules: MODULES, storage: { local: {} }, lang: 'en' });
  const T = env.window.T;
  assert.equal(T.downloads.offered, false);
  assert.equal(String(T.downloads.control(EP)), '');
  assert.equal(String(T.downloads.settingsGroup()), '');
  env.window.document.body.insertAdjacentHTML('beforeend', String(T.ui.epList([EP])));
  assert.equal(env.window.document.querySelector('[data-dl]'), null);
  env.close();
});

test('the control asks the host and follows what it tells, in place: download, progress, pause, resume, done, delete', async () => {
  const { env, host, T, doc } = await desktop({ answers: { 'downloads.start': (a) => ({ ...a, state: 'waiting', have: 0, total: -1 }), 'downloads.delete': { freed: 737280 } } });
  doc.body.insertAdjacentHTML('beforeend', String(T.ui.epList([EP])));
  assert.deepEqual(buttons(doc), ['download']);
  const steps = [
    // [what the user presses, what the host then tells, the text shown, the buttons offered]
    ['download', state({ state: 'waiting' }), 'Waiting…', ['cancel']],
    [null, state({ state: 'running', have: 0, total: 737280 }), '0 % · 0 MB', ['pause', 'cancel']],
    [null, state({ state: 'running', have: 310000, total: 737280 }), '42 % · 0.3 MB', ['pause', 'cancel']],
    ['pause', state({ state: 'paused', have: 310000, total: 737280 }), '42 % · 0.3 MB', ['resume', 'cancel']],
    ['resume', state({ state: 'retrying', have: 310000, total: 737280 }), 'Waiting for the network…', ['resume', 'cancel']],
    [null, state({ state: 'done', have: 737280, total: 737280, bytes: 737280, file: FILE }), 'Downloaded', ['remove']],
    ['remove', null, '', ['download']],
  ];
  for (const [press, told, text, offered] of steps) {
    if (press) {
      control(doc).querySelector('[data-dl-act="' + press + '"]').click();
      await settle();
    }
    if (told) host.send(told);
    await settle();
    assert.equal(control(doc).querySelector('.dls') ? control(doc).querySelector('.dls').textContent : '', text, String(press || told.state));
    assert.deepEqual(buttons(doc), offered, String(press || told.state));
  }
  assert.deepEqual(host.ops('start'), [{ podcast: EP.pid, episode: EP.id, url: EP.url }]);
  assert.deepEqual(host.ops('pause'), [{ podcast: EP.pid, episode: EP.id }]);
  assert.deepEqual(host.ops('resume'), [{ podcast: EP.pid, episode: EP.id }]);
  assert.deepEqual(host.ops('delete'), [{ podcast: EP.pid, episode: EP.id }]);
  assert.equal(doc.querySelector('#toast').textContent, '0.7 MB freed');
  env.close();
});

test('an episode whose ids make no safe file name, or whose address is no web address, offers no download', async () => {
  const { env, T } = await desktop();
  const cases = [{ pid: '../etc' }, { id: 'a b' }, { id: '' }, { pid: 'x'.repeat(81) }, { url: 'javascript:alert(1)' }, { url: 'file:///etc/passwd' }];
  for (const c of cases) assert.equal(String(T.downloads.control({ ...EP, ...c })), '', JSON.stringify(c));
  assert.notEqual(String(T.downloads.control(EP)), '');
  env.close();
});

test('failures the user caused get a message; the host\'s reason picks it', async () => {
  const { env, host, T, doc } = await desktop();
  doc.body.insertAdjacentHTML('beforeend', String(T.ui.epList([EP])));
  const cases = [['disk-full', 'The disk is full: the download stopped'], ['not-audio', 'This address gives a web page, not sound'],
    ['status', 'The server refuses this download'], ['write', 'The download did not work']];
  for (const [error, message] of cases) {
    host.send(state({ state: 'failed', error }));
    assert.equal(doc.querySelector('#toast').textContent, message);
    assert.deepEqual(buttons(doc), ['download'], 'a failed download can be asked again');
  }
  env.close();
});

test('a part left by closing the program goes on at the next start, unless the user had paused it', async () => {
  const other = { ...EP, id: '2000', title: 'Two' };
  const eps = { [EP.pid + '/' + EP.id]: EP, [EP.pid + '/2000']: { ...other, userPaused: true } };
  const list = [state({ state: 'paused', have: 5000, total: -1 }), { podcast: EP.pid, episode: '2000', state: 'paused', have: 10, total: -1 }];
  const { env, host } = await desktop({ answers: { 'downloads.list': list }, local: { 'kavo.downloads': JSON.stringify({ eps }) } });
  await settle();
  assert.deepEqual(host.ops('start').map((s) => s.episode), [EP.id]);
  env.close();
});

test('a downloaded episode plays its file through the host; its address only when there is none', async () => {
  const done = state({ state: 'done', bytes: 737280, file: FILE });
  const { env, host, T } = await desktop({ answers: { 'downloads.list': [done] } });
  env.window.MediaMetadata = function (init) { Object.assign(this, init); };
  T.api = { click() {} };
  env.window.eval(AUDIO);
  T.player.play(EP);
  await settle();
  T.player.play({ ...EP, id: '3000' });
  await settle();
  assert.deepEqual(host.calls.filter((c) => c[0] === 'load').map((c) => c[1].url), [FILE, EP.url]);
  env.close();
});

test('Settings: played downloads go after the chosen days, over the limit the host picks; unplayed ones only when asked', async () => {
  const day = 86400000;
  const done = state({ state: 'done', bytes: 6e9, file: FILE, doneMs: 1 });
  const pos = { [EP.id]: { t: 180, d: 180, done: true, u: Date.UTC(2026, 0, 10), ep: EP } };
  let unplayed = false;
  const { env, host, T, doc } = await desktop({
    answers: { 'downloads.list': [done], 'downloads.cleanup': () => ({ removed: [], unplayedOverLimit: unplayed }), 'downloads.delete': { freed: 6e9 } },
    local: { 'kavo.pos': JSON.stringify(pos), 'kavo.downloads': JSON.stringify({ eps: { [EP.pid + '/' + EP.id]: EP } }) }
  });
  assert.deepEqual(host.ops('cleanup'), [], 'never and no limit: no cleanup');
  doc.body.insertAdjacentHTML('beforeend', String(T.downloads.settingsGroup()));
  doc.querySelector('[data-dl-age="7"]').click();
  await settle();
  assert.deepEqual(host.ops('cleanup')[0], { played: { [EP.pid + '/' + EP.id]: Date.UTC(2026, 0, 10) }, maxAgeDays: 7, limitBytes: 0 });
  assert.equal(doc.querySelector('[data-dl-age="7"]').getAttribute('aria-pressed'), 'true');
  unplayed = true;
  doc.querySelector('[data-dl-limit="5"]').click();
  await settle();
  assert.equal(host.ops('cleanup')[1].limitBytes, 5e9);
  assert.deepEqual(host.ops('delete'), [], 'an unplayed one is never deleted without asking');
  doc.querySelector('#sheet [data-ok], [data-ok]').click();
  await settle();
  assert.deepEqual(host.ops('delete'), [{ podcast: EP.pid, episode: EP.id }]);
  assert.ok(day > 0);
  env.close();
});
