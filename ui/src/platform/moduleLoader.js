// Loads a module after linking the files it depends on, so they download in
// parallel with it. The build routes every dynamic import through here, with
// the dependency list it computed (paths relative to the bundle root).

const inFlight = new WeakMap();

function absolute(doc, path) {
  return new URL(path, new URL('/', doc.baseURI)).href;
}

function alreadyLinked(doc, href, isCss) {
  for (const link of doc.querySelectorAll('link[href]')) {
    if (link.href !== href) continue;
    if (!isCss || link.rel === 'stylesheet') return true;
  }
  return false;
}

function linkDependency(doc, path) {
  let started = inFlight.get(doc);
  if (!started) {
    started = new Map();
    inFlight.set(doc, started);
  }
  const href = absolute(doc, path);
  if (started.has(href)) return started.get(href);
  const isCss = href.endsWith('.css');
  let ready = Promise.resolve();
  if (!alreadyLinked(doc, href, isCss)) {
    const link = doc.createElement('link');
    link.rel = isCss ? 'stylesheet' : 'modulepreload';
    link.crossOrigin = '';
    link.href = href;
    // A script that fails to load fails the import itself; a style sheet
    // would not, so its failure is waited for here.
    if (isCss) {
      ready = new Promise((resolve, reject) => {
        link.addEventListener('load', () => resolve());
        link.addEventListener('error', () => reject(new Error(`failed to load ${path}`)));
      });
    }
    doc.head.appendChild(link);
  }
  started.set(href, ready);
  return ready;
}

export function loadModule(importModule, dependencies = [], doc = globalThis.document) {
  if (!doc || !dependencies?.length) return importModule();
  let linked;
  try {
    linked = Promise.all(dependencies.map((path) => linkDependency(doc, path)));
  } catch (err) {
    return Promise.reject(err);
  }
  return linked.then(() => importModule());
}
