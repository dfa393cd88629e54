// Lint rules for the web application and the Node tools beside it (../tools), run from the
// repository root by `./dev lint`. Layout is Prettier's job, so its conflicting rules are off.
import js from '@eslint/js';
import prettier from 'eslint-config-prettier';
import { importX } from 'eslint-plugin-import-x';
import globals from 'globals';

export default [
  { ignores: ['**/node_modules/', '**/dist/', 'ui/public/', 'build/'] },
  js.configs.recommended,
  importX.flatConfigs.recommended,
  {
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module' },
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', ignoreRestSiblings: true }],
      // Imports point down: the platform first, then packages, then this module's parents, then its siblings.
      'import-x/order': ['error', { groups: ['builtin', 'external', 'parent', 'sibling', 'index'] }],
      // A reply provider is a generator by contract, and one that fails at once never yields.
      'require-yield': 'off',
    },
  },
  { files: ['ui/src/**', 'ui/test/browser/fixture/**', 'ui/test/pet/harness/**'], languageOptions: { globals: globals.browser } },
  // Tests run under jsdom and reach Node's modules; the tools and the build config run on Node.
  { files: ['ui/test/**'], languageOptions: { globals: { ...globals.browser, ...globals.node } } },
  { files: ['ui/*.js', 'tools/**'], languageOptions: { globals: globals.node } },
  // These tools hand functions to a headless browser page, where they run.
  { files: ['tools/character/browser.mjs', 'tools/character/contact-sheet.mjs'], languageOptions: { globals: globals.browser } },
  // The harness page is served by Vite, which resolves paths from the web application's root.
  { files: ['ui/test/pet/harness/**'], rules: { 'import-x/no-unresolved': ['error', { ignore: ['^/src/'] }] } },
  // Every export of the web application is imported somewhere: by the application, its tests, the
  // tools or the end-to-end roads. The pages' entry modules are loaded by the pages themselves.
  {
    files: ['ui/src/**/*.js'],
    rules: {
      'import-x/no-unused-modules': [
        'error',
        { unusedExports: true, src: ['ui/src', 'ui/test', 'ui/vite.config.js', 'tools', 'tests'], ignoreExports: ['ui/src/*/main.js'] },
      ],
    },
  },
  // The renderer marks its placeholders with NUL characters on purpose.
  { files: ['ui/src/renderer/**'], rules: { 'no-control-regex': 'off' } },
  prettier,
];
