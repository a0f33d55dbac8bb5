import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A live stack on a busy machine can take more than a second to answer: a poll waits up to
    // ten (a poll that will succeed ends as soon as it does).
    expect: { poll: { timeout: 10_000 } },
  },
});
