'use strict';
// Runs the fake world's proxy on its own: node tests/world/serve.js [--port N]
// Prints "World proxy http://127.0.0.1:<port>" and logs every request; Ctrl-C ends it.

const { createWorld } = require('./world');
const { startProxy } = require('./proxy');

async function main() {
  const i = process.argv.indexOf('--port');
  const port = i > 0 ? Number(process.argv[i + 1]) : 0;
  const world = createWorld();
  const proxy = await startProxy(world, { port });
  console.log('World proxy ' + proxy.address);
  const answer = world.answer;
  world.answer = (req, sleep) => {
    console.error(req.method + ' ' + req.url);
    return answer(req, sleep);
  };
  process.on('SIGINT', () => proxy.close().then(() => process.exit(0)));
  process.on('SIGTERM', () => proxy.close().then(() => process.exit(0)));
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
