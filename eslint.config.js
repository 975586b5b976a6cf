// Lint for every workspace: type-aware TypeScript rules, the rules of React hooks (with the React
// compiler's checks), and no import cycles. `npm run lint` runs it; any finding fails the run.
import js from '@eslint/js';
import { defineConfig, globalIgnores } from 'eslint/config';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import { importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default defineConfig(
  globalIgnores(['**/node_modules/', '**/dist/', 'build/', 'packages/*/lib/', '**/.vite/']),

  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },

  {
    files: ['**/*.{js,mjs,cjs,ts,tsx,mts,cts}'],
    extends: [js.configs.recommended],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.mts', '.cts', '.js', '.mjs', '.cjs'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx', '.mts', '.cts'] },
      'import-x/resolver-next': [
        createTypeScriptImportResolver({ project: 'packages/*/tsconfig.json', noWarnOnMultipleProjects: true }),
      ],
    },
    rules: {
      'import-x/no-cycle': 'error',
      'import-x/no-self-import': 'error',
    },
  },

  {
    files: ['**/*.{ts,tsx,mts,cts}'],
    extends: [tseslint.configs.strictTypeChecked, tseslint.configs.stylisticTypeChecked],
    languageOptions: {
      parserOptions: {
        projectService: true,
        tsconfigRootDir: import.meta.dirname,
      },
    },
    rules: {
      // `onClick={() => setOpen(false)}` and `if (done) return reply(res)` in a function that
      // returns nothing are common shapes that hide no value.
      '@typescript-eslint/no-confusing-void-expression': [
        'error',
        { ignoreArrowShorthand: true, ignoreVoidReturningFunctions: true },
      ],
      // Counts and ports are printed in messages and URLs all the time.
      '@typescript-eslint/restrict-template-expressions': ['error', { allowNumber: true }],
      // The code writes `T[]` or `Array<{ ... }>`, whichever reads better at the place.
      '@typescript-eslint/array-type': 'off',
      // `const { secret: _dropped, ...rest } = value` is how a member is left out of a copy.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // An empty text falls back to the default like a missing one: `name || 'User'`.
      '@typescript-eslint/prefer-nullish-coalescing': ['error', { ignorePrimitives: { string: true } }],
      // `invoke<void>(...)` names a shell command that answers nothing.
      '@typescript-eslint/no-invalid-void-type': 'off',
    },
  },

  // Tests, their doubles and helpers.
  {
    files: [
      '**/*.test.{ts,tsx}',
      '**/testing/**/*.{ts,tsx}',
      'packages/*/test/**/*.ts',
      'packages/desktop-win/e2e/**/*.{ts,tsx}',
      'packages/shell-api/src/double.ts',
      'bench/**/*.{ts,tsx,mts}',
    ],
    rules: {
      // With noUncheckedIndexedAccess, `calls[0]!` is the plain way to read what a test recorded;
      // a wrong guess fails the test at once.
      '@typescript-eslint/no-non-null-assertion': 'off',
      // The shell rejects a command with a bare message string; doubles and tests reproduce that.
      '@typescript-eslint/only-throw-error': 'off',
      '@typescript-eslint/prefer-promise-reject-errors': 'off',
      // Doubles of async functions are written `async () => value`.
      '@typescript-eslint/require-await': 'off',
      // `expect(double.method)` inspects a mock; it never calls it without its object.
      '@typescript-eslint/unbound-method': 'off',
      // Teardown guards against a setup that failed half-way, which the types cannot see.
      '@typescript-eslint/no-unnecessary-condition': 'off',
      // Assertions walk loosely typed JSON answers, and vitest types its asymmetric matchers `any`.
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
      '@typescript-eslint/no-unsafe-argument': 'off',
    },
  },

  // React code: the client, the pages the end-to-end tests open, and the benches that render it.
  {
    files: [
      'packages/desktop-win/src/**/*.{ts,tsx}',
      'packages/desktop-win/e2e/*/page/**/*.{ts,tsx}',
      'bench/**/*.tsx',
    ],
    extends: [reactHooks.configs.flat['recommended-latest']],
    rules: {
      // A missing dependency is a stale closure, not a matter of taste.
      'react-hooks/exhaustive-deps': 'error',
    },
  },

  {
    files: ['**/*.{js,mjs,cjs}'],
    ignores: ['packages/desktop-win/public/**'],
    languageOptions: { globals: globals.node },
  },
  // Scripts the client's pages load as they are, in the browser.
  {
    files: ['packages/desktop-win/public/**/*.js'],
    ignores: ['packages/desktop-win/public/**/*.worklet.js'],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['packages/desktop-win/public/**/*.worklet.js'],
    languageOptions: { globals: globals.audioWorklet },
  },
);
