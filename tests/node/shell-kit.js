// The window's shell interface in jsdom, against a scripted host that records every
// operation the page asks of it and answers from a table.
const fs = require('node:fs');
const path = require('node:path');

const SHELL = fs.readFileSync(path.join(__dirname, '../../host/shell_interface.js'), 'utf8')
  .replace('OUTSIDE_PREFIXES', "['https://', 'http://']").replace('MEDIA_RECEIVER', 'fromHost');

function scriptHost(win, answers) {
  const host = { calls: [] };
  const media = ({ op, arg }) => {
    host.calls.push([op, JSON.parse(JSON.stringify(arg))]);
    const answer = answers[op];
    return win.Promise.resolve(typeof answer === 'function' ? answer(arg) : answer === undefined ? null : answer);
  };
  win.webkit = { messageHandlers: { kavoOpener: { postMessage: () => win.Promise.resolve() }, kavoMedia: { postMessage: media } } };
  win.eval(SHELL);
  host.send = (detail) => win.fromHost({ type: 'download', detail });
  host.ops = (name) => host.calls.filter((c) => c[0] === 'downloads.' + name).map((c) => c[1]);
  return host;
}

module.exports = { scriptHost };
