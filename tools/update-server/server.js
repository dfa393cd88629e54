// A development update server: serves a release folder as the update facility and the pages'
// update check expect it, on 127.0.0.1 only. No packages, no state but the folder.
//   GET /latest.json            the release manifest (the facility's endpoint)
//   GET /<file>                 a file of the folder, by its plain name (the installer)
//   GET /api/check?platform=&version=
//                               the update-check service's answer for the pages, from
//                               check.json when the folder has one, else from latest.json
// Options: dir (the folder), port (0 = a free one), bytesPerSecond (downloads this slow, so
// the progress shows), log(line) for each request.
import { createReadStream } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import http from 'node:http';
import { basename, join } from 'node:path';

const FILE_NAME = /^[A-Za-z0-9._-]+$/;
const CHUNK_BYTES = 64 * 1024;

function isNewer(a, b) {
  const parts = (text) =>
    String(text)
      .replace(/^v/i, '')
      .split(/[.+-]/)
      .slice(0, 3)
      .map((part) => Number.parseInt(part, 10) || 0);
  const [x, y] = [parts(a), parts(b)];
  for (let i = 0; i < 3; i += 1) if (x[i] !== y[i]) return x[i] > y[i];
  return false;
}

async function readJson(file) {
  try {
    return JSON.parse(await readFile(file, 'utf8'));
  } catch {
    return null;
  }
}

export function createUpdateServer({ dir, port = 0, bytesPerSecond = 0, log = () => {} }) {
  function send(res, status, type, body) {
    res.writeHead(status, { 'content-type': type, 'content-length': Buffer.byteLength(body), 'access-control-allow-origin': '*' });
    res.end(body);
  }

  async function check(res, query) {
    const version = query.get('version') ?? '';
    const manifest = (await readJson(join(dir, 'check.json'))) ?? (await readJson(join(dir, 'latest.json')));
    if (!manifest || typeof manifest.version !== 'string') return send(res, 404, 'application/json', '{"error":"no release"}');
    const answer = {
      updateAvailable: isNewer(manifest.version, version),
      mandatory: manifest.mandatory === true,
      current: version,
      latest: manifest.version,
      notes: typeof manifest.notes === 'string' ? manifest.notes : undefined,
      publishedAt: typeof manifest.pub_date === 'string' ? manifest.pub_date : undefined,
    };
    send(res, 200, 'application/json', JSON.stringify(answer));
  }

  async function file(res, name) {
    const path = join(dir, name);
    let size;
    try {
      size = (await stat(path)).size;
    } catch {
      return send(res, 404, 'text/plain', 'not found');
    }
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': size });
    log(`sending ${name} (${size} bytes)`);
    const stream = createReadStream(path, { highWaterMark: CHUNK_BYTES });
    const pause = bytesPerSecond > 0 ? (CHUNK_BYTES / bytesPerSecond) * 1000 : 0;
    stream.on('data', (chunk) => {
      if (!res.write(chunk) || pause > 0) {
        stream.pause();
        const resume = () => stream.resume();
        if (pause > 0) setTimeout(resume, pause);
        else res.once('drain', resume);
      }
    });
    stream.on('end', () => {
      res.end();
      log(`sent ${name}`);
    });
    stream.on('error', () => res.destroy());
  }

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    log(`${req.method} ${url.pathname}${url.search}`);
    if (req.method !== 'GET') return send(res, 405, 'text/plain', 'GET only');
    if (url.pathname === '/api/check') return void check(res, url.searchParams);
    const name = basename(url.pathname);
    // Plain names of the folder's own files: nothing outside it, no hidden files.
    if (url.pathname !== `/${name}` || !FILE_NAME.test(name) || name.startsWith('.')) return send(res, 404, 'text/plain', 'not found');
    return void file(res, name);
  });

  return {
    listen: () =>
      new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`));
      }),
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
