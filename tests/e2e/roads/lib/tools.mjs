// Running the X tools and waiting on conditions, shared by every part of the suite.
import { execFile, spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);

// Runs a tool (no shell) on the given display and answers its standard output.
export async function run(env, argv, { encoding = 'utf8', allowFailure = false } = {}) {
  try {
    const { stdout } = await execFileAsync(argv[0], argv.slice(1), {
      env,
      encoding,
      maxBuffer: 64 * 1024 * 1024,
      timeout: 30_000,
    });
    return stdout;
  } catch (error) {
    if (allowFailure) return encoding === 'buffer' ? Buffer.alloc(0) : '';
    throw new Error(`${argv.join(' ')} failed: ${error.stderr || error.message}`);
  }
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls `fn` with each whole line that `stream` gives, without its newline.
export function eachLine(stream, fn) {
  let text = '';
  stream.on('data', (chunk) => {
    text += chunk;
    let end;
    while ((end = text.indexOf('\n')) >= 0) {
      const line = text.slice(0, end);
      text = text.slice(end + 1);
      fn(line);
    }
  });
}

// Polls `check` until it answers something truthy, which it returns; throws with `what` and the
// last answer after `limitMs`.
export async function waitFor(what, check, { limitMs = 30_000, everyMs = 100 } = {}) {
  const deadline = Date.now() + limitMs;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${limitMs} ms waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
    }
    await sleep(everyMs);
  }
}

export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// A background program of the test; it dies with the test's process group at the latest.
export function startChild(argv, { env, stdio = 'ignore' } = {}) {
  const child = spawn(argv[0], argv.slice(1), { env, stdio });
  child.exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal }));
    // A program that cannot start never exits; its failure ends the wait instead.
    child.on('error', (error) => resolve({ code: null, signal: null, error: error.message }));
  });
  return child;
}

export async function stopChild(child, graceMs = 10_000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  const done = await Promise.race([child.exited, sleep(graceMs).then(() => null)]);
  if (!done) {
    child.kill('SIGKILL');
    await child.exited;
  }
}
