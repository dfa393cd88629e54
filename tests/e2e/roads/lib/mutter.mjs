// GNOME's compositor as a Wayland session of its own, nested in a private Xvfb: the program runs
// on its XWayland, a Wayland-native window of the test's lies below, and the pointer and keyboard
// are driven on the outer Xvfb, whose screen shows what mutter composites.
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DESKTOP_COLOUR, Desktop, SCREEN, startXvfb } from './desktop.mjs';
import { WAYLAND_RECORDER } from './paths.mjs';
import { startChild, waitFor } from './tools.mjs';

// Lines of a child's output as they come.
function lines(child, onLine) {
  let text = '';
  child.stdout.on('data', (chunk) => {
    text += chunk;
    let end;
    while ((end = text.indexOf('\n')) >= 0) {
      onLine(text.slice(0, end));
      text = text.slice(end + 1);
    }
  });
}

export class MutterDesktop extends Desktop {
  static async start() {
    const { xvfb, env: outer } = await startXvfb();
    const runtime = mkdtempSync(join(tmpdir(), 'nuvel-e2e-mutter-'));
    // A home of the session's own, for what mutter and the services the bus starts keep.
    const session = { ...outer, XDG_RUNTIME_DIR: runtime, HOME: runtime };
    const children = [xvfb];
    const bus = startChild(['dbus-daemon', '--session', '--nofork', '--print-address=1'], { env: session, stdio: ['ignore', 'pipe', 'ignore'] });
    children.push(bus);
    session.DBUS_SESSION_BUS_ADDRESS = await new Promise((resolve) => lines(bus, resolve));
    // The nested output as large as the outer screen, at its origin: both take the same points.
    const mutter = startChild(['mutter', '--nested', '--wayland', '--wayland-display', 'nuvel-e2e'], {
      env: { ...session, MUTTER_DEBUG_DUMMY_MODE_SPECS: `${SCREEN.width}x${SCREEN.height}` },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    children.push(mutter);
    let xwayland = null;
    const log = [];
    const note = (line) => {
      log.push(line);
      const found = line.match(/Using public X11 display (:\d+)/);
      if (found) xwayland = found[1];
    };
    lines(mutter, note);
    mutter.stderr.on('data', (chunk) => String(chunk).split('\n').forEach(note));
    await waitFor(
      'mutter and its XWayland',
      () => {
        if (mutter.exitCode !== null) throw new Error(`mutter exited with ${mutter.exitCode}`);
        return xwayland;
      },
      { limitMs: 60_000 },
    ).catch(async (error) => {
      for (const child of children.reverse()) child.kill('SIGKILL');
      rmSync(runtime, { recursive: true, force: true });
      throw new Error(`${error.message}\n${log.join('\n')}`);
    });
    const auth = readdirSync(runtime).find((name) => name.startsWith('.mutter-Xwaylandauth'));
    // The program on the session's bus, as in a GNOME session: mutter's idle monitor is on it.
    const env = { ...session, DISPLAY: xwayland, XAUTHORITY: join(runtime, auth) };
    const desktop = new MutterDesktop(xwayland, env, { inputEnv: outer });
    desktop._children.push(...children);
    desktop._runtime = runtime;
    desktop._session = session;
    await waitFor('XWayland to answer', async () => (await desktop.run(['xwininfo', '-root'], { allowFailure: true })).includes('root window'), { limitMs: 30_000 });
    return desktop;
  }

  // A Wayland-native window of the test covering the screen in the desktop's colour, which
  // records the clicks, keys and keyboard focus that reach it.
  async startWaylandRecorder() {
    const env = { ...this._session, WAYLAND_DISPLAY: 'nuvel-e2e', GDK_BACKEND: 'wayland' };
    delete env.DISPLAY;
    const child = startChild([WAYLAND_RECORDER, ...DESKTOP_COLOUR.map(String)], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    this._children.push(child);
    const recorder = { presses: [], keys: [], focused: false, ready: false };
    lines(child, (line) => {
      const [kind, ...values] = line.split(' ');
      if (kind === 'ready') recorder.ready = true;
      if (kind === 'press') recorder.presses.push({ button: Number(values[0]), x: Number(values[1]), y: Number(values[2]) });
      if (kind === 'key') recorder.keys.push(values[0]);
      if (kind === 'focus') recorder.focused = values[0] === 'in';
    });
    await waitFor('the Wayland recorder', () => recorder.ready);
    return recorder;
  }

  async stop() {
    await super.stop();
    rmSync(this._runtime, { recursive: true, force: true });
  }
}
