// The pages inside WebKitGTK, read and driven through the engine's own automation: WebKitWebDriver
// attached to the program's remote-inspector port, one WebDriver session per run of the program.
import { openSync } from 'node:fs';
import { freePort, sleep, startChild, stopChild, waitFor } from './tools.mjs';

export class PageDriver {
  constructor(child, base, session) {
    this._child = child;
    this._base = base;
    this._session = session;
    this._handles = new Map();
    this._current = null;
  }

  static async attach({ env, inspectorPort, log }) {
    const port = await freePort();
    const out = openSync(log, 'a');
    const child = startChild(['WebKitWebDriver', `--port=${port}`, `--target=127.0.0.1:${inspectorPort}`], {
      env,
      stdio: ['ignore', out, out],
    });
    const base = `http://127.0.0.1:${port}`;
    await waitFor('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok, { limitMs: 15_000 });
    const created = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: {} } });
    return new PageDriver(child, base, created.sessionId);
  }

  _call(method, path, body) {
    return request(this._base, method, `/session/${this._session}${path}`, body);
  }

  // The view whose page path is `page` (e.g. "/index.html"), found among the session's handles.
  async _switchTo(page) {
    if (this._current === page) return;
    if (!this._handles.has(page)) await this._mapHandles();
    const handle = this._handles.get(page);
    if (!handle) throw new Error(`no view shows ${page}; views: ${[...this._handles.keys()].join(', ')}`);
    await this._call('POST', '/window', { handle });
    this._current = page;
  }

  async _mapHandles() {
    const handles = await this._call('GET', '/window/handles');
    this._handles.clear();
    for (const handle of handles) {
      await this._call('POST', '/window', { handle });
      // A view whose page is gone with its web process shows nothing to map.
      const path = await this._call('POST', '/execute/sync', { script: 'return location.pathname', args: [] }).catch(() => null);
      if (path) this._handles.set(path, handle);
    }
    this._current = null;
  }

  // Runs `script` (a function body; `arguments` holds `args`) in the top frame of the view showing
  // `page`, and answers its value; a returned promise is awaited. WebKit ends the automation
  // session when the web process of a page it drives ends (a crash), and the program gives a
  // hidden page's view up with its process and makes a new one when the window is shown again: a
  // run that finds its session or its view gone looks again and runs once more.
  async run(page, script, ...args) {
    try {
      return await this._run(page, script, args);
    } catch (error) {
      if (/invalid session id/.test(error.message)) {
        const created = await request(this._base, 'POST', '/session', { capabilities: { alwaysMatch: {} } });
        this._session = created.sessionId;
      } else if (!/no such window/.test(error.message)) {
        throw error;
      }
      this._handles.clear();
      this._current = null;
      return this._run(page, script, args);
    }
  }

  async _run(page, script, args) {
    await this._switchTo(page);
    return this._execute(page, script, args);
  }

  _execute(page, script, args) {
    return this._call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (async function () { ${script} }).apply(null, Array.from(arguments).slice(0, -1)))
          .then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`,
      args,
    }).then((answer) => {
      if (answer && answer.error) throw new Error(`${page}: ${answer.error}`);
      return answer?.value;
    });
  }

  // Runs `script` as `run` does, inside the frame of the `index`th iframe of the view's top page
  // (a cross-origin frame included), then goes back to the top page.
  async runInFrame(page, index, script, ...args) {
    await this._switchTo(page);
    await this._call('POST', '/frame', { id: index });
    try {
      return await this._execute(page, script, args);
    } finally {
      await this._call('POST', '/frame', { id: null });
    }
  }

  async detach() {
    try {
      await Promise.race([this._call('DELETE', ''), sleep(3000)]);
    } catch {
      // The program may already be gone.
    }
    await stopChild(this._child, 3000);
  }
}

async function request(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${response.status} ${JSON.stringify(answer.value ?? answer)}`);
  return answer.value ?? answer;
}
