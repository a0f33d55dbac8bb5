import { defineConfig } from 'vitest/config';
import { resolveConfig } from './build/config.mjs';

export default defineConfig({
  define: { __VARKHOLD_CONFIG__: JSON.stringify(resolveConfig({})) },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    restoreMocks: true,
  },
});
