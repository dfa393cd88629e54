// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { loadModule } from '../../src/platform/module-loader.js';

const links = () => [...document.head.querySelectorAll('link')].map((l) => [l.rel, new URL(l.href).pathname]);

function fire(path, type) {
  const link = [...document.head.querySelectorAll('link')].find((l) => new URL(l.href).pathname === path);
  link.dispatchEvent(new Event(type));
}

beforeEach(() => {
  document.head.innerHTML = '<link rel="modulepreload" href="/assets/platform-a1.js">';
});

describe('loadModule', () => {
  it('links the dependencies that are not linked yet, then imports', async () => {
    const module = { ready: true };
    const importer = vi.fn(async () => module);
    await expect(loadModule(importer, ['assets/platform-a1.js', 'assets/core-b2.js', 'assets/event-c3.js'])).resolves.toBe(module);
    expect(links()).toEqual([
      ['modulepreload', '/assets/platform-a1.js'],
      ['modulepreload', '/assets/core-b2.js'],
      ['modulepreload', '/assets/event-c3.js'],
    ]);
    expect(document.head.querySelector('link[href$="core-b2.js"]').crossOrigin).toBe('');
    expect(importer).toHaveBeenCalledOnce();
  });

  it('links a style sheet as a style sheet and imports once it has loaded', async () => {
    const importer = vi.fn(async () => 'module');
    const loading = loadModule(importer, ['assets/view-d4.css']);
    await Promise.resolve();
    expect(links()).toContainEqual(['stylesheet', '/assets/view-d4.css']);
    expect(importer).not.toHaveBeenCalled();
    fire('/assets/view-d4.css', 'load');
    await expect(loading).resolves.toBe('module');
  });

  it('rejects without importing when a style sheet fails to load', async () => {
    const importer = vi.fn(async () => 'module');
    const loading = loadModule(importer, ['assets/dialog-e5.css']);
    fire('/assets/dialog-e5.css', 'error');
    await expect(loading).rejects.toThrow('assets/dialog-e5.css');
    expect(importer).not.toHaveBeenCalled();
  });

  it('rejects when the import itself fails', async () => {
    await expect(loadModule(() => Promise.reject(new TypeError('fetch failed')), ['assets/x-f6.js'])).rejects.toThrow('fetch failed');
  });

  it('adds each dependency once across loads', async () => {
    await loadModule(async () => 1, ['assets/g7.js']);
    await loadModule(async () => 2, ['assets/g7.js', '/assets/platform-a1.js']);
    expect(links().filter(([, path]) => path === '/assets/g7.js')).toHaveLength(1);
    expect(links()).toHaveLength(2);
  });

  it('imports at once without dependencies', async () => {
    await expect(loadModule(async () => 'direct')).resolves.toBe('direct');
    expect(links()).toHaveLength(1);
  });
});
