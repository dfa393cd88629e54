// One run of the built nuvel-pet on a desktop, in a home of the road's own; a road may stop it
// and start it again over the same home to see what survives a restart.
import { mkdirSync, openSync, closeSync, chmodSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PET_EXE } from './paths.mjs';
import { descendants } from './processes.mjs';
import { freePort, sleep, startChild, stopChild, waitFor } from './tools.mjs';
import { PageDriver } from './webdriver.mjs';

export const PAGES = {
  pet: '/index.html',
  chat: '/chat.html',
  settings: '/settings.html',
  records: '/records.html',
  update: '/update.html',
};
export const TITLES = {
  pet: 'Nuvel Pet',
  chat: 'Nuvel 聊天',
  settings: 'Nuvel 设置',
  records: 'Nuvel · 聊天记录',
  update: 'Nuvel · 软件更新',
};

// Folders of a fresh user: home, XDG data/config/cache/runtime.
export function freshHome(root) {
  const home = {
    root,
    home: join(root, 'home'),
    data: join(root, 'data'),
    config: join(root, 'config'),
    cache: join(root, 'cache'),
    runtime: join(root, 'runtime'),
    bin: join(root, 'bin'),
  };
  for (const dir of Object.values(home)) mkdirSync(dir, { recursive: true });
  chmodSync(home.runtime, 0o700);
  return home;
}

// Links the user's http(s) handler to `command` (an executable path), as a desktop's default
// browser setting does; the program opens web pages through GIO's default handler.
export function setBrowser(home, command) {
  const apps = join(home.data, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(join(apps, 'nuvel-e2e-browser.desktop'), `[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=${command} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`);
  writeFileSync(join(home.config, 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/http=nuvel-e2e-browser.desktop\nx-scheme-handler/https=nuvel-e2e-browser.desktop\n');
}

// The shown pet windows; the tray icon's own little window bears the same name.
export async function petWindows(desktop) {
  const found = [];
  for (const id of await desktop.windows(`^${TITLES.pet}$`)) {
    const g = await desktop.geometry(id).catch(() => null);
    if (g && g.width > 64 && g.height > 64) found.push(id);
  }
  return found;
}

export class PetRun {
  constructor(desktop, child, driver, log, { exe, env }) {
    this.desktop = desktop;
    this.child = child;
    this.driver = driver;
    this.log = log;
    this.exe = exe;
    this.env = env;
    this.petWindow = null;
    // Processes of the tree that the WebDriver session started for its own blank view, not the
    // program for its windows.
    this.automationPids = new Set();
  }

  // Starts the program (`exe`, by default the build's; `env`, more of its environment) and waits
  // until its pet window has stayed mapped and all five windows exist; with `settleMs`, also until
  // its processes have stayed the same that long (a build that starts web processes after the
  // pet's first frame has started them), so that the one WebDriver then starts is told apart.
  static async start(desktop, home, log, { exe = PET_EXE, env: more = {}, settleMs = 0 } = {}) {
    const inspectorPort = await freePort();
    const env = {
      ...desktop.env,
      HOME: home.home,
      XDG_DATA_HOME: home.data,
      XDG_CONFIG_HOME: home.config,
      XDG_CACHE_HOME: home.cache,
      XDG_RUNTIME_DIR: home.runtime,
      PATH: `${home.bin}:${process.env.PATH}`,
      NUVEL_TEST_AUTOMATION: '1',
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      // Several roads draw at once on a shared machine.
      LP_NUM_THREADS: '2',
      ...more,
    };
    const out = openSync(log, 'a');
    const child = startChild([exe], { env, stdio: ['ignore', out, out] });
    closeSync(out);
    const run = new PetRun(desktop, child, null, log, { exe, env });
    let steady = 0;
    let seen = null;
    await waitFor(
      'the pet window and the four hidden ones',
      async () => {
        if (child.exitCode !== null) throw new Error(`nuvel-pet exited with ${child.exitCode}`);
        const shown = await petWindows(desktop);
        const update = await desktop.windows(`^${TITLES.update}$`, { visible: false });
        if (shown.length !== 1 || update.length === 0) {
          steady = 0;
          return false;
        }
        steady = shown[0] === seen ? steady + 1 : 1;
        seen = shown[0];
        return steady >= 5;
      },
      { limitMs: 90_000, everyMs: 200 },
    );
    run.petWindow = seen;
    if (settleMs > 0) {
      let last = '';
      let since = Date.now();
      await waitFor(
        'the program\'s processes to settle',
        () => {
          const now = descendants(child.pid).map(({ pid }) => pid).sort().join(' ');
          if (now !== last) [last, since] = [now, Date.now()];
          return Date.now() - since >= settleMs;
        },
        { limitMs: 60_000, everyMs: 250 },
      );
    }
    const own = new Set(descendants(child.pid).map(({ pid }) => pid));
    run.driver = await PageDriver.attach({ env, inspectorPort, log: `${log}.webdriver` });
    const added = () => descendants(child.pid).filter(({ pid }) => !own.has(pid));
    // Its web process may start a moment after the session answers.
    await waitFor('the WebDriver view\'s process', () => added().length > 0, { limitMs: 5000 }).catch(() => {});
    for (const { pid } of added()) run.automationPids.add(pid);
    return run;
  }

  page(name, script, ...args) {
    return this.driver.run(PAGES[name], script, ...args);
  }

  // The same inside the first iframe of window `name`'s page.
  pageFrame(name, script, ...args) {
    return this.driver.runInFrame(PAGES[name], 0, script, ...args);
  }

  async window(name) {
    if (name === 'pet') return this.petWindow;
    // A search on a loaded X server may come back empty once; the windows live as long as the run.
    const found = await waitFor(`the window named ${TITLES[name]}`, async () => {
      const ids = await this.desktop.windows(`^${TITLES[name]}$`, { visible: false });
      return ids.length === 1 && ids;
    }, { limitMs: 10_000, everyMs: 250 });
    return found[0];
  }

  // Starts the program once more over the same home and desktop with `args`, as a user or the
  // launcher entry's actions do while this run goes on; answers how it ended and what it wrote.
  async startAgain(args = [], { limitMs = 60_000 } = {}) {
    const child = startChild([this.exe, ...args], { env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    const ended = await Promise.race([child.exited, sleep(limitMs).then(() => null)]);
    if (!ended) {
      await stopChild(child, 1000);
      throw new Error(`nuvel-pet ${args.join(' ')} still runs after ${limitMs} ms: ${output}`);
    }
    return { code: ended.code, signal: ended.signal, output };
  }

  running() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  // Ends the run the way a road that is not about stopping does.
  async stop() {
    if (this.driver) await this.driver.detach();
    await stopChild(this.child);
  }
}
