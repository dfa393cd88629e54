#!/usr/bin/env node
// Serves a release folder for the update road in development (docs/updates.md, "Updates in development").
//   node tools/update-server/main.js <folder> [--port 39118] [--bytes-per-second N]
import { createUpdateServer } from './server.js';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at < 0 ? fallback : args[at + 1];
};
const dir = args.find((arg, i) => !arg.startsWith('--') && !args[i - 1]?.startsWith('--'));
if (!dir) {
  console.error('usage: node tools/update-server/main.js <folder> [--port 39118] [--bytes-per-second N]');
  process.exit(2);
}
const port = Number(option('--port', '39118'));
const bytesPerSecond = Number(option('--bytes-per-second', '0'));
const server = createUpdateServer({ dir, port, bytesPerSecond, log: (line) => console.log(`[update-server] ${line}`) });
try {
  console.log(`[update-server] serving ${dir} on ${await server.listen()}`);
} catch (error) {
  console.error(`[update-server] cannot listen on 127.0.0.1:${port}: ${error.message}`);
  process.exit(1);
}
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close().then(() => process.exit(0)));
