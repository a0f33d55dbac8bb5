import { defineConfig } from 'vitest/config';

// The real-window tests: one launcher window at a time, each start a few seconds.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e-window/**/*.window.test.ts'],
    testTimeout: 120_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
