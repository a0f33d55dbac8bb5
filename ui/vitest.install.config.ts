import { defineConfig } from 'vitest/config';

// The installer and the launcher's own update with the packaged artefacts, in a temporary HOME
// (scripts/tests.d/50-packaging makes the artefacts and runs these under Xvfb).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e-window/**/*.install.test.ts'],
    testTimeout: 240_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
