import { defineConfig } from 'vitest/config';

// The build output is stored inside the native program and served from its own origin; the native build
// passes --outDir so that every build folder gets its own copy.
export default defineConfig({
  base: '/',
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts'],
    // Style sheets imported as text (`?raw`) keep their content; other CSS is left out of the tests.
    css: { include: [/\.css\?raw$/] },
  },
});
