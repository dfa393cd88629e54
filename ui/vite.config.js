import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));

// Entry chunks are named after their modules, not their pages.
const pages = {
  main: here('./index.html'),
  chat: here('./chat.html'),
  settings: here('./settings.html'),
  records: here('./records.html'),
  update: here('./update.html'),
  bubble: here('./bubble.html'),
};

// Dynamic imports go through the platform layer's module loader instead of
// Vite's own preload helper; the build still supplies the dependency lists.
export function platformModuleLoader() {
  const helperId = '\0vite/preload-helper.js';
  const loader = here('./src/platform/moduleLoader.js');
  return {
    name: 'nuvel:platform-module-loader',
    enforce: 'pre',
    apply: 'build',
    load(id) {
      if (id === helperId) return `export { loadModule as __vitePreload } from ${JSON.stringify(loader)};`;
      return null;
    },
  };
}

export default defineConfig({
  plugins: [platformModuleLoader()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    modulePreload: { polyfill: true },
    rollupOptions: { input: pages },
  },
  test: {
    include: ['test/**/*.test.js'],
    environment: 'node',
    // CI machines may have two cores and run every suite at once.
    testTimeout: 30000,
    hookTimeout: 180000,
  },
});
