// A private X desktop for one road: Xvfb on a display number it picks itself, openbox,
// xcompmgr (unless the road wants a desktop without a compositing manager), an XEMBED system tray
// and a wallpaper of a known colour.
import { spawn } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { X_HELPER } from './paths.mjs';
import { eachLine, run, sleep, startChild, stopChild, waitFor } from './tools.mjs';

export const SCREEN = { width: 1280, height: 800 };
export const DESKTOP_COLOUR = [32, 96, 192];
// The tray sits in the top-left corner, away from where the pet stands.
export const TRAY_HEIGHT = 24;
// A user's pointer rests a moment before pressing; the pet's click-through follows the pointer
// every 16 ms, so a press at once on arrival could still fall through to the desktop.
const REST_MS = 250;

// Xvfb on a display number it picks itself; answers the child and the display name.
export async function startXvfb(screen = SCREEN) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${screen.width}x${screen.height}x24`, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  xvfb.exited = new Promise((resolve) => xvfb.on('exit', (code, signal) => resolve({ code, signal })));
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('exit', () => reject(new Error('Xvfb ended before it reported its display')));
  });
  const env = { ...process.env, DISPLAY: `:${number}` };
  delete env.WAYLAND_DISPLAY;
  // No session bus unless the road starts its own (startKeyring): the program then treats the
  // secret service as absent rather than autolaunching one.
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return { xvfb, display: `:${number}`, env };
}

export class Desktop {
  // `env` reaches the desktop's X server, the one the program's windows are on; `inputEnv` the one
  // that takes the pointer and keyboard and shows the screen (another one under a nested
  // compositor).
  constructor(display, env, { inputEnv = env, screen = SCREEN } = {}) {
    this.display = display;
    this.env = env;
    this.inputEnv = inputEnv;
    // The screen's size.
    this.screen = { ...screen };
    this._children = [];
  }

  // `resources`: X resources for the programs, as a desktop's session sets them ("Xft.dpi: 192").
  static async start({ tray = true, compositor = true, screen = SCREEN, resources = null } = {}) {
    const { xvfb, display, env } = await startXvfb(screen);
    const desktop = new Desktop(display, env, { screen });
    desktop._children.push(xvfb);
    if (resources) await desktop._mergeResources(resources);
    await desktop._startWindowManager();
    if (compositor) {
      desktop._children.push(startChild(['xcompmgr'], { env }));
      await waitFor('xcompmgr', async () => (await desktop.x('owner', '_NET_WM_CM_S0')).trim() !== '0');
    }
    await desktop.x('wallpaper', ...DESKTOP_COLOUR.map(String));
    if (tray) await desktop._startTray();
    return desktop;
  }

  async _mergeResources(text) {
    const file = join(tmpdir(), `nuvel-e2e-resources-${process.pid}-${this.display.slice(1)}`);
    writeFileSync(file, `${text}\n`);
    try {
      await this.run(['xrdb', '-nocpp', '-merge', file]);
    } finally {
      rmSync(file, { force: true });
    }
  }

  async _startWindowManager() {
    this._children.push(startChild(['openbox', '--sm-disable'], { env: this.env }));
    await waitFor('openbox', async () => (await this.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], { allowFailure: true })).includes('window id'));
  }

  async _startTray() {
    this._children.push(
      startChild(
        ['trayer', '--edge', 'top', '--align', 'left', '--widthtype', 'request', '--height', String(TRAY_HEIGHT), '--SetDockType', 'true', '--SetPartialStrut', 'false', '--expand', 'false', '--transparent', 'false', '--tint', '0xffffff'],
        { env: this.env },
      ),
    );
    await waitFor('the system tray', async () => (await this.x('owner', '_NET_SYSTEM_TRAY_S0')).trim() !== '0');
  }

  // A window of the test below everything else, painted like the wallpaper, that records every
  // click reaching it.
  async startClickRecorder() {
    const child = startChild([X_HELPER, 'desktop', ...DESKTOP_COLOUR.map(String)], { env: this.env, stdio: ['ignore', 'pipe', 'ignore'] });
    this._children.push(child);
    const recorder = { presses: [], ready: false };
    eachLine(child.stdout, (line) => {
      const [kind, ...values] = line.split(' ');
      if (kind === 'ready') recorder.ready = true;
      if (kind === 'press') recorder.presses.push({ button: Number(values[0]), x: Number(values[1]), y: Number(values[2]) });
    });
    await waitFor('the click recorder', () => recorder.ready);
    return recorder;
  }

  // A private session bus with a fresh, unlocked keyring, for roads that keep a token.
  async startKeyring(home) {
    const bus = startChild(['dbus-daemon', '--session', '--nofork', '--print-address=1'], { env: { ...this.env, HOME: home.home, XDG_RUNTIME_DIR: home.runtime }, stdio: ['ignore', 'pipe', 'ignore'] });
    this._children.push(bus);
    const address = await new Promise((resolve) => {
      let text = '';
      bus.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.trim());
      });
    });
    this.env.DBUS_SESSION_BUS_ADDRESS = address;
    const env = { ...this.env, HOME: home.home, XDG_RUNTIME_DIR: home.runtime, XDG_DATA_HOME: home.data, XDG_CONFIG_HOME: home.config };
    const keyring = startChild(['gnome-keyring-daemon', '--foreground', '--unlock', '--components=secrets'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
    keyring.stdin.end('e2e-password');
    this._children.push(keyring);
    await waitFor('the keyring on the session bus', async () => (await this.run(['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], { allowFailure: true })).includes('true'));
  }

  run(argv, options) {
    return run(this.env, argv, options);
  }

  x(...args) {
    return this.run([X_HELPER, ...args]);
  }

  // Visible top-level windows whose name matches `pattern` (a regular expression for xdotool).
  async windows(pattern, { visible = true } = {}) {
    const argv = ['xdotool', 'search'];
    if (visible) argv.push('--onlyvisible');
    argv.push('--name', pattern);
    const out = await this.run(argv, { allowFailure: true });
    return out.split(/\s+/).filter(Boolean);
  }

  async geometry(id) {
    const info = await this.run(['xwininfo', '-id', id]);
    const value = (key) => Number(info.match(new RegExp(`${key}\\s*(-?\\d+)`))[1]);
    return {
      x: value('Absolute upper-left X:'),
      y: value('Absolute upper-left Y:'),
      width: value('Width:'),
      height: value('Height:'),
      viewable: info.includes('Map State: IsViewable'),
    };
  }

  async property(id, name) {
    return this.run(['xprop', '-id', id, name], { allowFailure: true });
  }

  // The whole screen as a PNG file (kept as an artefact) and its RGB pixels.
  async screenshot(file) {
    await this.input(['import', '-window', 'root', file]);
    const rgb = await this.run(['convert', file, '-depth', '8', 'rgb:-'], { encoding: 'buffer' });
    return new Screenshot(rgb, this.screen.width, this.screen.height, file);
  }

  // Real input through the X server, as a user's mouse and keyboard give it.
  async pointer(x, y) {
    await this.input(['xdotool', 'mousemove', '--sync', String(Math.round(x)), String(Math.round(y))]);
  }

  // A tool on the X server that takes the input and shows the screen.
  input(argv, options) {
    return run(this.inputEnv, argv, options);
  }

  // The pointer brought to (x, y) and left there a moment, as before a press.
  async rest(x, y) {
    await this.pointer(x, y);
    await sleep(REST_MS);
  }

  // A click where the pointer is.
  async clickHere(button = 1) {
    await this.input(['xdotool', 'click', String(button)]);
  }

  async click(x, y, button = 1) {
    await this.rest(x, y);
    await this.clickHere(button);
  }

  async press(button = 1) {
    await this.input(['xdotool', 'mousedown', String(button)]);
  }

  async release(button = 1) {
    await this.input(['xdotool', 'mouseup', String(button)]);
  }

  // A pointer path from (x0, y0) to (x1, y1) in `steps` moves, `stepMs` apart.
  async glide(x0, y0, x1, y1, { steps = 20, stepMs = 16 } = {}) {
    for (let i = 1; i <= steps; i += 1) {
      await this.pointer(x0 + ((x1 - x0) * i) / steps, y0 + ((y1 - y0) * i) / steps);
      if (stepMs) await sleep(stepMs);
    }
  }

  async drag(x0, y0, x1, y1, options) {
    await this.pointer(x0, y0);
    await sleep(REST_MS);
    await this.press(1);
    await this.glide(x0, y0, x1, y1, options);
    await this.release(1);
  }

  async key(...keys) {
    await this.input(['xdotool', 'key', '--delay', '60', ...keys]);
  }

  async type(text) {
    await this.input(['xdotool', 'type', '--delay', '20', text]);
  }

  async stop() {
    for (const child of this._children.reverse()) await stopChild(child, 3000);
  }
}

export class Screenshot {
  constructor(rgb, width, height, file) {
    this.rgb = rgb;
    this.width = width;
    this.height = height;
    this.file = file;
  }

  // Paints the rectangles in the desktop's colour: windows that are not the pet's.
  mask(rects) {
    for (const { x, y, width, height } of rects) {
      for (let j = Math.max(0, y); j < Math.min(this.height, y + height); j += 1) {
        for (let i = Math.max(0, x); i < Math.min(this.width, x + width); i += 1) {
          const at = (j * this.width + i) * 3;
          [this.rgb[at], this.rgb[at + 1], this.rgb[at + 2]] = DESKTOP_COLOUR;
        }
      }
    }
    return this;
  }

  pixel(x, y) {
    const at = (Math.round(y) * this.width + Math.round(x)) * 3;
    return [this.rgb[at], this.rgb[at + 1], this.rgb[at + 2]];
  }

  isDesktop(x, y) {
    const [r, g, b] = this.pixel(x, y);
    return Math.abs(r - DESKTOP_COLOUR[0]) + Math.abs(g - DESKTOP_COLOUR[1]) + Math.abs(b - DESKTOP_COLOUR[2]) <= 6;
  }

  // Share of the pixels in the rectangle that are not the desktop's colour.
  drawnShare({ x, y, width, height }) {
    let drawn = 0;
    let total = 0;
    for (let j = Math.max(0, y); j < Math.min(this.height, y + height); j += 2) {
      for (let i = Math.max(0, x); i < Math.min(this.width, x + width); i += 2) {
        total += 1;
        if (!this.isDesktop(i, j)) drawn += 1;
      }
    }
    return total ? drawn / total : 0;
  }

  // Bounding box of the drawn (non-desktop) pixels inside the rectangle, or null.
  drawnBox({ x, y, width, height }) {
    let box = null;
    for (let j = Math.max(0, y); j < Math.min(this.height, y + height); j += 1) {
      for (let i = Math.max(0, x); i < Math.min(this.width, x + width); i += 1) {
        if (this.isDesktop(i, j)) continue;
        if (!box) box = { left: i, top: j, right: i, bottom: j };
        box.left = Math.min(box.left, i);
        box.right = Math.max(box.right, i);
        box.top = Math.min(box.top, j);
        box.bottom = Math.max(box.bottom, j);
      }
    }
    return box;
  }

  // Mean colours of an n x n grid of cells over the box: her picture without the detail that
  // blinking and breathing change from frame to frame.
  cells(box, n = 12) {
    const out = [];
    const w = (box.right - box.left + 1) / n;
    const h = (box.bottom - box.top + 1) / n;
    for (let row = 0; row < n; row += 1) {
      for (let col = 0; col < n; col += 1) {
        const sum = [0, 0, 0];
        let count = 0;
        for (let j = Math.floor(box.top + row * h); j < box.top + (row + 1) * h; j += 2) {
          for (let i = Math.floor(box.left + col * w); i < box.left + (col + 1) * w; i += 2) {
            const p = this.pixel(i, j);
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            count += 1;
          }
        }
        out.push(sum.map((v) => v / Math.max(1, count)));
      }
    }
    return out;
  }
}
