'use strict';
// The bench driver: Kavo's real window beside Goodvibes, playing the fake world's endless
// live stream, taking turns. Runs inside scripts/bench, which provides the display, the
// window manager, the D-Bus session and the PulseAudio null sink.
//   node bench/run.js [--runs N] [--seconds S] [--out FILE] [--breakdown] [--perf DIR]
// --breakdown logs the largest mappings of each process when the tree's PSS is taken.
// --perf records each of Kavo's CPU windows with perf into DIR, one report per window.

const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const { spawn, execFile, execFileSync } = require('child_process');
const { createWorld } = require('../tests/world/world');
const { startProxy } = require('../tests/world/proxy');
const { json } = require('../tests/world/answers');
const { benchPage } = require('./page');
const { worldGeoAnswer } = require('./geo');

const ROOT = path.join(__dirname, '..');
const BUILD = path.resolve(ROOT, process.env.KAVO_BUILD_DIR || 'build');
const PROBE = path.join(BUILD, 'kavo-shell-test');
const TABLE = path.join(BUILD, 'generated', 'app_assets.cpp');
const STREAM = 'http://media.kavo.test/live.mp3';
const CONTROL = 'http://bench.kavo.test/next';
const ORIGINAL_TABLE = 327503;
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK']).toString()) || 100;
const SETTLE_MS = 3000;

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const RUNS = Math.max(1, Number(option('--runs', 3)));
const SECONDS = Math.max(1, Number(option('--seconds', 30)));
const OUT = path.resolve(ROOT, option('--out', 'bench/results.md'));
const BREAKDOWN = process.argv.includes('--breakdown');
const PERF = option('--perf', null);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const log = (...a) => console.error('bench:', ...a);

/* ---------- Process tree: CPU ticks and PSS ---------- */

function readProc(pid, file) {
  try { return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8'); } catch (e) { return null; }
}

// Fields after the command name, which may itself hold spaces and parentheses.
function statFields(pid) {
  const text = readProc(pid, 'stat');
  return text ? text.slice(text.lastIndexOf(')') + 2).split(' ') : null;
}

function tree(rootPid) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const f = statFields(name);
    if (!f) continue;
    const ppid = Number(f[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(name));
  }
  const all = [];
  for (const queue = [rootPid]; queue.length;) {
    const pid = queue.shift();
    all.push(pid);
    queue.push(...(children.get(pid) || []));
  }
  return all;
}

// utime + stime of every live process of the tree, by pid.
function ticks(rootPid) {
  const out = new Map();
  for (const pid of tree(rootPid)) {
    const f = statFields(pid);
    if (f) out.set(pid, Number(f[11]) + Number(f[12]));
  }
  return out;
}

// Percent of one core the tree used over `seconds`; processes born meanwhile count from 0.
// `split` lists the share of each process, e.g. "kavo-shell-test 1.2, WebKitWebProces 3.4".
async function cpu(rootPid, seconds, tag) {
  const before = ticks(rootPid);
  const recording = PERF ? perfRecord(rootPid, seconds, tag) : null;
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const after = ticks(rootPid);
  const elapsed = (performance.now() - t0) / 1000;
  const percent = (t) => (t / CLK_TCK / elapsed) * 100;
  let used = 0;
  const split = [];
  for (const [pid, t] of after) {
    used += t - (before.get(pid) || 0);
    split.push(`${comm(pid)} ${fmt(percent(t - (before.get(pid) || 0)), 1)}`);
  }
  if (recording) await recording;
  return { percent: percent(used), split: split.join(', ') };
}

// Samples every process of the tree for the window and leaves a report by process, library
// and symbol beside the data (only the libraries' exported symbols without debug packages).
function perfRecord(rootPid, seconds, tag) {
  fs.mkdirSync(PERF, { recursive: true });
  const data = path.join(PERF, tag + '.data');
  const pids = tree(rootPid).join(',');
  return new Promise((resolve) => {
    execFile('perf', ['record', '-q', '-e', 'cpu-clock', '-F', '497', '-g', '-p', pids, '-o', data, '--', 'sleep', String(seconds)], () => {
      execFile('perf', ['report', '-i', data, '--stdio', '--no-children', '--sort', 'comm,dso,sym', '-g', 'none', '--percent-limit', '0.5'],
        { maxBuffer: 64 << 20 }, (e, out) => { fs.writeFileSync(path.join(PERF, tag + '.txt'), out || String(e)); resolve(); });
    });
  });
}

const comm = (pid) => (readProc(pid, 'comm') || '?').trim();

function pssKiB(pid) {
  const m = /^Pss:\s+(\d+) kB/m.exec(readProc(pid, 'smaps_rollup') || '');
  return m ? Number(m[1]) : 0;
}

// Pages no other process maps: unlike PSS, the same however many other WebKit processes the
// machine runs meanwhile (each one lowers the PSS of the libraries it shares with the tree).
function privateKiB(pid) {
  const text = readProc(pid, 'smaps_rollup') || '';
  const field = (name) => Number((new RegExp('^' + name + ':\\s+(\\d+) kB', 'm').exec(text) || [0, 0])[1]);
  return field('Private_Clean') + field('Private_Dirty');
}

function pssMiB(rootPid) {
  return tree(rootPid).reduce((kb, pid) => kb + pssKiB(pid), 0) / 1024;
}

// PSS by process of the tree with its private part, e.g. "kavo-shell-test 120/95, ...", in MiB.
function pssByProcess(rootPid) {
  return tree(rootPid).map((pid) => `${comm(pid)} ${fmt(pssKiB(pid) / 1024, 0)}/${fmt(privateKiB(pid) / 1024, 0)}`).join(', ');
}

// The mappings that hold most of a process's PSS, grouped by file (anonymous memory as
// [anon], the heap as [heap]): where to look when the tree grows.
function largestMappings(pid, count) {
  const byName = new Map();
  let name = '';
  for (const line of (readProc(pid, 'smaps') || '').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) name = head[1] || '[anon]';
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) byName.set(name, (byName.get(name) || 0) + Number(pss[1]));
  }
  return [...byName].sort((a, b) => b[1] - a[1]).slice(0, count)
    .map(([n, kb]) => `${fmt(kb / 1024, 1)} ${path.basename(n)}`).join(', ');
}

/* ---------- Windows: mapping times, minimise, restore, pointer ---------- */

// The window manager maps a top-level frame for each new window: xev on the root window
// reports it the moment it happens.
function mapWatcher() {
  const xev = spawn('stdbuf', ['-oL', 'xev', '-root', '-event', 'substructure'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const waiting = [];
  let mapLine = false;
  readline.createInterface({ input: xev.stdout }).on('line', (line) => {
    if (line.startsWith('MapNotify event')) mapLine = true;
    else if (mapLine) {
      mapLine = false;
      if (/override NO/.test(line)) for (const w of waiting.splice(0)) w(performance.now());
    }
  });
  return {
    next: () => new Promise((resolve) => waiting.push(resolve)),
    stop: () => xev.kill()
  };
}

// Asynchronous, so the world in this process keeps serving while the pointer moves.
function xdotool(...args) {
  return new Promise((resolve, reject) => {
    execFile('xdotool', args.map(String), (e, out) => (e ? reject(e) : resolve(out.trim())));
  });
}

// The window of a process, or (for programs that do not name their process on their window)
// the window of that title.
async function windowOf(pid, title) {
  const how = title ? ['--name', '^' + title + '$'] : ['--pid', pid];
  for (let i = 0; i < 100; i++) {
    const ids = (await xdotool('search', '--onlyvisible', ...how).catch(() => '')).split('\n').filter(Boolean);
    if (ids.length) return ids[ids.length - 1];
    await sleep(100);
  }
  throw new Error('no window for process ' + pid);
}

// A small window of another program, away from Discover's carousel, takes the focus while
// Kavo's window stays on screen beside it. Resolves with a function that closes it again.
async function focusAnother() {
  const title = 'kavo-bench-other';
  const other = spawn('xmessage', ['-title', title, '-geometry', '220x60+1040+820', 'another program'], { stdio: 'ignore' });
  const wid = await windowOf(other.pid, title);
  await xdotool('windowactivate', '--sync', wid);
  return () => stop(other);
}

async function windowOrigin(wid) {
  const m = /Position: (\d+),(\d+)/.exec(await xdotool('getwindowgeometry', wid));
  return { x: Number(m[1]), y: Number(m[2]) };
}

// Drags and wheel turns over the map area, as a hand would, within a few seconds.
function panAndZoom(origin, rect) {
  const cx = Math.round(origin.x + rect.x + rect.width / 2);
  const cy = Math.round(origin.y + rect.y + rect.height / 2);
  const drag = (dx, dy) => ['mousemove', cx, cy, 'mousedown', '1',
    ...Array.from({ length: 20 }, () => ['mousemove_relative', '--', Math.round(dx / 20), Math.round(dy / 20), 'sleep', '0.03']).flat(),
    'mouseup', '1', 'sleep', '0.3'];
  const wheel = (button) => ['mousemove', cx, cy, ...Array.from({ length: 3 }, () => ['click', button, 'sleep', '0.4']).flat()];
  return xdotool(...drag(300, 120), ...wheel(4), ...drag(-400, -80), ...wheel(5), ...drag(200, -150), ...wheel(4), ...wheel(5));
}

/* ---------- The first splash frame ---------- */

// The corner of the window where the splash's skip button sits, read frame by frame from the
// X server. The splash has been painted once that corner shows its pure black layer beside
// the button's light text: the document's own background is not pure black, and nothing
// else is drawn there before the splash.
const CORNER = { width: 200, height: 80 };
const FRAMES_PER_SECOND = 60;

function splashPainted(frame) {
  let black = 0;
  let light = 0;
  for (let i = 0; i < frame.length; i += 3) {
    const lo = Math.min(frame[i], frame[i + 1], frame[i + 2]);
    const hi = Math.max(frame[i], frame[i + 1], frame[i + 2]);
    if (hi === 0) black++;
    else if (lo >= 100) light++;
  }
  return black >= frame.length / 3 / 2 && light >= 10;
}

function hexColour(frame) {
  return '#' + Array.from(frame.subarray(0, 3), (c) => c.toString(16).padStart(2, '0')).join('');
}

// Resolves with the moment of the first frame that shows the splash and the colour the
// corner had in the first frame read (the window's own paint before the document's);
// the moment is NaN when the very first frame read already showed the splash.
async function splashWatch(wid) {
  // xwininfo gives the client area itself, inside the window manager's frame.
  const info = execFileSync('xwininfo', ['-id', wid]).toString();
  const field = (name) => Number(new RegExp(name + ':\\s+(-?\\d+)').exec(info)[1]);
  const x = field('Absolute upper-left X') + field('Width') - CORNER.width;
  const y = field('Absolute upper-left Y') + field('Height') - CORNER.height;
  const grab = spawn('ffmpeg', ['-loglevel', 'error', '-f', 'x11grab', '-framerate', String(FRAMES_PER_SECOND),
    '-video_size', `${CORNER.width}x${CORNER.height}`, '-i', `${process.env.DISPLAY}+${x},${y}`,
    '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const frameBytes = CORNER.width * CORNER.height * 3;
  let pending = Buffer.alloc(0);
  let first = null;
  const seen = new Promise((resolve) => {
    grab.stdout.on('data', (chunk) => {
      const at = performance.now();
      pending = Buffer.concat([pending, chunk]);
      while (pending.length >= frameBytes) {
        const frame = pending.subarray(0, frameBytes);
        pending = pending.subarray(frameBytes);
        const painted = splashPainted(frame);
        if (first === null) first = { colour: hexColour(frame), painted };
        if (painted) return resolve({ at: first.painted ? NaN : at, before: first.colour });
      }
    });
    grab.once('exit', () => resolve({ at: NaN, before: first ? first.colour : 'none' }));
  });
  const result = await Promise.race([seen, sleep(30000).then(() => ({ at: NaN, before: 'none' }))]);
  grab.kill();
  return result;
}

/* ---------- The world, with a control address for the page ---------- */

// The page asks for its next step at the control address and sends with each request the
// answer to the step before; ask(step) hands out a step and resolves with that answer.
function controlChannel(world) {
  const answers = [];
  let taker = null;
  let give = null;
  world.route('bench.kavo.test', async (req) => {
    const a = JSON.parse(req.body || '{}');
    if (taker) taker(a);
    else answers.push(a);
    taker = null;
    return json({ step: await new Promise((resolve) => { give = resolve; }) });
  });
  const next = () => (answers.length ? Promise.resolve(answers.shift()) : new Promise((resolve) => { taker = resolve; }));
  return {
    ready: next,
    async ask(step) {
      give(step);
      const a = await next();
      if (a.error) throw new Error(step + ': ' + a.error);
      return a.result;
    },
    quit: () => give('quit')
  };
}

function profile(tag) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavo-bench-' + tag + '-'));
  const env = { ...process.env, HOME: path.join(dir, 'home'), XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_DATA_HOME: path.join(dir, 'data'), XDG_CACHE_HOME: path.join(dir, 'cache'), XDG_STATE_HOME: path.join(dir, 'state') };
  for (const k of ['HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) fs.mkdirSync(env[k], { recursive: true });
  return { dir, env, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

async function stop(child) {
  if (child.exitCode !== null) return;
  const gone = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  const t = setTimeout(() => child.kill('SIGKILL'), 10000);
  await gone;
  clearTimeout(t);
}

// What the desktop's media controls say of the program: Playing, Paused, Stopped, or none.
function mprisStatus() {
  try {
    const answer = execFileSync('gdbus', ['call', '--session', '--dest', 'org.mpris.MediaPlayer2.kavo', '--object-path', '/org/mpris/MediaPlayer2',
      '--method', 'org.freedesktop.DBus.Properties.Get', 'org.mpris.MediaPlayer2.Player', 'PlaybackStatus'], { stdio: ['ignore', 'pipe', 'ignore'] });
    return (/'(\w+)'/.exec(answer.toString()) || [])[1] || 'none';
  } catch (e) {
    return 'none';
  }
}

// Closes the window as a user would and waits until it and the web view's processes are
// gone; resolves with whether the program is still running then.
async function closeWindow(child, wid) {
  const ended = new Promise((r) => child.once('exit', () => r(true)));
  await new Promise((r) => execFile('wmctrl', ['-i', '-c', wid], r));
  const webGone = async () => {
    for (let i = 0; i < 300; i++) {
      const visible = (await xdotool('search', '--onlyvisible', '--pid', child.pid).catch(() => '')).trim();
      if (!visible && !tree(child.pid).some((pid) => comm(pid).startsWith('WebKit'))) return false;
      await sleep(100);
    }
    throw new Error('the window or its web processes stayed after closing');
  };
  return !(await Promise.race([ended, webGone()]));
}

async function mapped(watch, t0) {
  const at = await Promise.race([watch, sleep(30000).then(() => NaN)]);
  return (at - t0) / 1000;
}

/* ---------- Podcasts: downloads while playing, many follows refreshed, a long feed ---------- */

// Two downloads at 1 MB/s each, far longer than any CPU window; cancelled after it.
const BIG = 'https://media.kavo.test/enclosures/big.mp3?mb=4096&kbs=1024';
const CROWD = 100;
const LONG_SHOW = '900000001';
const WHEEL_TURNS = 150;

// The largest PSS of the tree while `work` runs, sampled every quarter second, and the
// largest of each process (by name, e.g. "WebKitWebProces 310, ...", in MiB).
async function peakPss(rootPid, work) {
  let peak = 0;
  const byName = new Map();
  const sample = () => {
    let total = 0;
    for (const pid of tree(rootPid)) {
      const kib = pssKiB(pid);
      total += kib;
      byName.set(comm(pid), Math.max(byName.get(comm(pid)) || 0, kib));
    }
    peak = Math.max(peak, total / 1024);
  };
  sample();
  let running = true;
  const sampling = (async () => {
    while (running) {
      await sleep(250);
      sample();
    }
  })();
  let result;
  try {
    result = await work;
  } finally {
    running = false;
    await sampling;
    sample();
  }
  return { result, peak, byProcess: [...byName].map(([name, kib]) => `${name} ${fmt(kib / 1024, 0)}`).join(', ') };
}

async function podcastRows(ctx, child, wid, r) {
  const control = ctx.control;
  await control.ask('downloadsStart');
  await sleep(SETTLE_MS);
  ({ percent: r.downloads, split: r.downloadsSplit } = await cpu(child.pid, SECONDS, `kavo${ctx.run}-downloads`));
  r.downloaded = await control.ask('downloadsStop');

  r.pssBeforeCrowd = pssMiB(child.pid);
  r.pssBeforeCrowdByProcess = pssByProcess(child.pid);
  const crowd = await peakPss(child.pid, control.ask('refreshCrowd'));
  r.crowd = crowd.result;
  r.crowdFirst = r.crowd.first;
  r.crowdPeak = Math.max(crowd.peak, r.pssBeforeCrowd);
  r.crowdPeakByProcess = crowd.byProcess;

  r.longFeed = await control.ask('longFeed');
  r.longFirst = r.longFeed.first;
  const origin = await windowOrigin(wid);
  const x = Math.round(origin.x + r.longFeed.point.x);
  const y = Math.round(origin.y + r.longFeed.point.y);
  await control.ask('framesStart');
  await xdotool('mousemove', x, y, ...Array.from({ length: WHEEL_TURNS }, () => ['click', '5', 'sleep', '0.03']).flat());
  r.longFeedFrame = (await control.ask('framesStop')).longest;
  ({ rows: r.longFeedRows, scrolled: r.longFeedScrolled } = await control.ask('rows'));
}

function podcastReportRows(k, cpuRow) {
  return [
    cpuRow('CPU, playing, Discover showing, two downloads running', 'downloads', k('discover') + 1, '≤ Discover + 1 point'),
    `| Refreshing ${CROWD} followed podcasts: one round, every feed read | ${fmt(k('crowdFirst') / 1000, 2)} s | | | | |`,
    `| same, peak PSS of the tree during the rounds | ${fmt(k('crowdPeak'), 0)} MiB | | | | |`,
    `| 2,000-episode feed: request to the first rows drawn | ${fmt(k('longFirst'), 0)} ms | | | | |`,
    `| same, longest frame scrolling the list | ${fmt(k('longFeedFrame'), 0)} ms | | | | |`
  ];
}

function podcastRunText(r) {
  const c = r.crowd || {};
  const l = r.longFeed || {};
  const d = r.downloaded || {};
  return `; two downloads ${fmt(r.downloads, 1)} % (${d.running} running at the end, ${fmt(d.mb, 0)} MB in all; by process: ${r.downloadsSplit})` +
    `; ${c.follows} follows, ${c.read} read, rounds ${fmt(c.first / 1000, 2)} s then ${fmt(c.again / 1000, 2)} s unchanged, ` +
    `PSS ${fmt(r.pssBeforeCrowd, 0)} MiB before (${r.pssBeforeCrowdByProcess}), ${fmt(r.crowdPeak, 0)} MiB at most (each process at its most: ${r.crowdPeakByProcess})` +
    `; long feed first rows ${fmt(l.first, 0)} ms, all 2,000 counted ${fmt(l.all, 0)} ms, ${l.rows} rows, ${r.longFeedRows} after scrolling ${r.longFeedScrolled} px, frame ${fmt(r.longFeedFrame, 0)} ms`;
}

/* ---------- One run of each program ---------- */

async function runKavo(ctx) {
  const p = profile('kavo');
  const control = ctx.control;
  const script = `return (${benchPage.toString()})(${JSON.stringify({ country: 'BE', stream: STREAM, control: CONTROL, ...ctx.podcasts })});`;
  const watch = ctx.maps.next();
  const t0 = performance.now();
  const child = spawn(PROBE, ['--proxy', ctx.proxy, '--eval', script], { env: p.env, stdio: ['ignore', 'ignore', 'ignore'] });
  const r = {};
  try {
    r.mapped = await mapped(watch, t0);
    const wid = await windowOf(child.pid);
    const splash = await splashWatch(wid);
    r.splash = (splash.at - t0) / 1000;
    r.beforeSplash = splash.before;
    await control.ready();
    const seen = await control.ask('setup');
    log(`kavo: Discover with ${seen.cards} cards, playing`);
    await sleep(SETTLE_MS);
    r.pss = pssMiB(child.pid);
    r.pssByProcess = pssByProcess(child.pid);
    if (BREAKDOWN) for (const pid of tree(child.pid)) log(`${comm(pid)}: ${largestMappings(pid, 12)}`);
    ({ percent: r.discover, split: r.discoverSplit } = await cpu(child.pid, SECONDS, `kavo${ctx.run}-discover`));
    r.pssSettled = pssMiB(child.pid);
    r.pictures = await control.ask('pictures');
    r.pssSettledByProcess = pssByProcess(child.pid);
    if (BREAKDOWN) for (const pid of tree(child.pid)) log(`settled ${comm(pid)}: ${largestMappings(pid, 12)}`);
    const closeOther = await focusAnother();
    await sleep(SETTLE_MS);
    r.unfocusedState = (await control.ask('state')).focus;
    r.unfocused = (await cpu(child.pid, SECONDS, `kavo${ctx.run}-unfocused`)).percent;
    await closeOther();
    await xdotool('windowactivate', '--sync', wid);
    await control.ask('openFull');
    await sleep(SETTLE_MS);
    r.full = (await cpu(child.pid, SECONDS, `kavo${ctx.run}-full`)).percent;
    await control.ask('closeFull');
    await xdotool('windowminimize', '--sync', wid);
    await sleep(SETTLE_MS);
    r.hiddenState = (await control.ask('state')).visibility;
    ({ percent: r.minimised, split: r.minimisedSplit } = await cpu(child.pid, SECONDS, `kavo${ctx.run}-minimised`));
    await xdotool('windowactivate', '--sync', wid);
    await sleep(SETTLE_MS);
    r.shownState = (await control.ask('state')).visibility;
    r.restored = (await cpu(child.pid, SECONDS, `kavo${ctx.run}-restored`)).percent;
    const map = await control.ask('worldMap');
    if (map.map) {
      await control.ask('framesStart');
      await panAndZoom(await windowOrigin(wid), map.rect);
      r.mapFrame = (await control.ask('framesStop')).longest;
      r.mapCount = map.count;
    }
    await podcastRows(ctx, child, wid, r);
    r.playOn = (await control.ask('keepPlaying')).on;
    control.quit();
    r.closedRunning = await closeWindow(child, wid);
    if (r.closedRunning) {
      await sleep(SETTLE_MS);
      r.closedState = mprisStatus();
      r.closedPss = pssMiB(child.pid);
      r.closedPssByProcess = pssByProcess(child.pid);
      ({ percent: r.closed, split: r.closedSplit } = await cpu(child.pid, SECONDS, `kavo${ctx.run}-closed`));
    } else {
      r.closed = r.closedPss = NaN;
    }
  } finally {
    await stop(child);
    p.remove();
  }
  return r;
}

async function runGoodvibes(ctx) {
  const p = profile('goodvibes');
  const env = { ...p.env, http_proxy: ctx.proxy, HTTP_PROXY: ctx.proxy };
  const watch = ctx.maps.next();
  const t0 = performance.now();
  const child = spawn('goodvibes', [STREAM], { env, stdio: ['ignore', 'ignore', 'ignore'] });
  const r = {};
  try {
    r.mapped = await mapped(watch, t0);
    for (let i = 0; i < 100; i++) {
      let playing = '';
      try { playing = execFileSync('goodvibes-client', ['playing'], { env }).toString().trim(); } catch (e) { /* not up yet */ }
      if (playing === 'true') break;
      await sleep(200);
    }
    await sleep(SETTLE_MS);
    r.pss = pssMiB(child.pid);
    r.playing = (await cpu(child.pid, SECONDS, `goodvibes${ctx.run}`)).percent;
  } finally {
    await stop(child);
    p.remove();
  }
  return r;
}

/* ---------- Figures and the table ---------- */

function median(values) {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

// Stored bytes of the embedded table: the Brotli streams the packer wrote, byte by byte.
function tableBytes() {
  const src = fs.readFileSync(TABLE, 'utf8');
  let total = 0;
  for (const m of src.matchAll(/const unsigned char d\d+\[\] = \{([^}]*)\}/g)) total += (m[1].match(/\d+/g) || []).length;
  return total;
}

function fmt(x, digits) {
  return Number.isFinite(x) ? x.toFixed(digits) : 'n/a';
}
function ratio(a, b) {
  return Number.isFinite(a) && Number.isFinite(b) && b > 0 ? (a / b).toFixed(1) + '×' : 'n/a';
}
function verdict(ok) {
  return ok ? 'met' : 'missed';
}

function report(kavo, gv, stored, conditions) {
  const k = (key) => median(kavo.map((r) => r[key]));
  const g = (key) => median(gv.map((r) => r[key]));
  const gvCpu = g('playing');
  const maps = kavo.map((r) => r.mapFrame).filter((x) => x !== undefined);
  const cpuRow = (label, key, limit, goal) => {
    const v = k(key);
    return `| ${label} | ${fmt(v, 1)} % | ${fmt(gvCpu, 1)} % | ${ratio(v, gvCpu)} | ${goal} | ${verdict(v <= limit)} |`;
  };
  const rows = [
    '| Measure | Kavo | Goodvibes | Kavo ÷ Goodvibes | Goal | |',
    '|---|---|---|---|---|---|',
    `| Window mapped after process start | ${fmt(k('mapped'), 3)} s | ${fmt(g('mapped'), 3)} s | ${ratio(k('mapped'), g('mapped'))} | ≤ 0.25 s | ${verdict(k('mapped') <= 0.25)} |`,
    `| First splash frame after process start | ${fmt(k('splash'), 3)} s | | | | |`,
    `| PSS of the tree, Discover drawn, playing | ${fmt(k('pss'), 0)} MiB | ${fmt(g('pss'), 0)} MiB | ${ratio(k('pss'), g('pss'))} | ≤ 260 MiB | ${verdict(k('pss') <= 260)} |`,
    `| same, after the CPU window with Discover showing | ${fmt(k('pssSettled'), 0)} MiB | | | ≤ 230 MiB | ${verdict(k('pssSettled') <= 230)} |`,
    cpuRow('CPU, playing, Discover showing', 'discover', 8, '≤ 8 %'),
    cpuRow('CPU, playing, Discover showing, another window focused', 'unfocused', 4, '≤ 4 %'),
    cpuRow('CPU, playing, full player open', 'full', 6, '≤ 6 %'),
    cpuRow('CPU, playing, minimised', 'minimised', 1.5 * gvCpu, '≤ 1.5 × Goodvibes'),
    cpuRow('CPU, playing, after minimise and restore', 'restored', 8, '≤ 8 %'),
    `| PSS of the tree, window closed, playing | ${fmt(k('closedPss'), 0)} MiB | ${fmt(g('pss'), 0)} MiB | ${ratio(k('closedPss'), g('pss'))} | ≤ 2 × Goodvibes | ${verdict(k('closedPss') <= 2 * g('pss'))} |`,
    cpuRow('CPU, window closed, playing', 'closed', 1.2 * gvCpu, '≤ 1.2 × Goodvibes'),
    maps.length
      ? `| Map, world mode: longest frame panning and zooming | ${fmt(median(maps), 0)} ms | | | | |`
      : '| Map, world mode: longest frame panning and zooming | no map yet | | | | |',
    ...podcastReportRows(k, cpuRow),
    `| Embedded table, stored bytes | ${stored.toLocaleString('en')} | | ${(stored / ORIGINAL_TABLE * 100).toFixed(1)} % of 327,503 | ≤ 327,503 | ${verdict(stored <= ORIGINAL_TABLE)} |`
  ];
  const perRun = kavo.map((r, i) => `- run ${i + 1}: Kavo mapped ${fmt(r.mapped, 3)} s, ` +
    `first splash frame ${fmt(r.splash, 3)} s (the corner showed ${r.beforeSplash} before it), ` +
    `PSS ${fmt(r.pss, 0)} MiB (by process, PSS/private: ${r.pssByProcess}), ${fmt(r.pssSettled, 0)} MiB settled (${r.pssSettledByProcess}; ` +
    `${r.pictures.count} pictures loaded, ${fmt(r.pictures.natural, 1)} MiB decoded as they came, ${fmt(r.pictures.drawn, 1)} MiB at the size drawn), CPU ` +
    `${fmt(r.discover, 1)} / ${fmt(r.unfocused, 1)} / ${fmt(r.full, 1)} / ${fmt(r.minimised, 1)} / ${fmt(r.restored, 1)} % ` +
    `(document ${r.unfocusedState ? 'focused' : 'not focused'} beside another window, ${r.hiddenState} when minimised, ${r.shownState} after restore; ` +
    `by process, Discover: ${r.discoverSplit}; minimised: ${r.minimisedSplit})` +
    (r.mapFrame !== undefined ? `, map frame ${fmt(r.mapFrame, 0)} ms (${r.mapCount})` : '') +
    podcastRunText(r) +
    (r.closedRunning
      ? `, window closed: ${r.closedState}, PSS ${fmt(r.closedPss, 0)} MiB (${r.closedPssByProcess}), CPU ${fmt(r.closed, 1)} % (${r.closedSplit})`
      : `, window closed: the program ended${r.playOn ? '' : ' (the setting to play on was not there)'}`) +
    `; Goodvibes mapped ${fmt(gv[i].mapped, 3)} s, PSS ${fmt(gv[i].pss, 0)} MiB, CPU ${fmt(gv[i].playing, 1)} %`);
  return ['# Kavo bench', '', conditions, '', ...rows, '', 'Each run:', '', ...perRun, ''].join('\n');
}

/* ---------- Main ---------- */

async function main() {
  const world = createWorld();
  world.route((url) => url.pathname === '/json/stations/search', worldGeoAnswer);
  const control = controlChannel(world);
  const proxy = await startProxy(world, { port: 0 });
  const maps = mapWatcher();
  await sleep(500);
  const follows = world.shows.crowd(CROWD).map((h) => ({ id: String(h.collectionId), name: h.collectionName, artist: h.artistName, art: h.artworkUrl600, genre: h.primaryGenreName, feedUrl: h.feedUrl }));
  const podcasts = { big: BIG, crowd: follows, longShow: LONG_SHOW };
  const ctx = { proxy: proxy.address, maps, control, podcasts };
  const load = os.loadavg().map((x) => x.toFixed(2)).join(', ');
  const kavo = [];
  const gv = [];
  try {
    for (let i = 0; i < RUNS; i++) {
      ctx.run = i + 1;
      log(`run ${i + 1} of ${RUNS}: Kavo`);
      kavo.push(await runKavo(ctx));
      log(`run ${i + 1} of ${RUNS}: Goodvibes`);
      gv.push(await runGoodvibes(ctx));
    }
  } finally {
    maps.stop();
    await proxy.close();
  }
  const conditions = `${new Date().toISOString().slice(0, 10)}, ${os.cpus().length} cores, load average at start ${load}. ` +
    `Xvfb, openbox, a PulseAudio null sink and the fake world's endless live MP3; medians of ${RUNS} run(s), ` +
    `CPU of the whole process tree over ${SECONDS} s (100 % = one core), Kavo and Goodvibes taking turns.`;
  const text = report(kavo, gv, tableBytes(), conditions);
  fs.mkdirSync(path.dirname(OUT), { recursive: true });
  fs.writeFileSync(OUT, text);
  console.log(text);
  const stray = world.unanswered.filter((u) => !u.url.startsWith(CONTROL));
  if (stray.length) log('unanswered requests:', stray.slice(0, 10).map((u) => u.url).join(' '));
}

main().catch((e) => {
  console.error('bench failed:', e && e.stack || e);
  process.exit(1);
});
