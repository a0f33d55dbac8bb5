// Screenshots of every page in every language at the two window sizes that matter, for a
// person to look at. Runs only when VARKHOLD_SCREENSHOT_DIR names a folder (outside the repository).

import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, it } from 'vitest';
import { launchBrowser, openLauncher, serveDist } from './support/harness';

const folder = process.env.VARKHOLD_SCREENSHOT_DIR;
const PAGES = ['home', 'library', 'account', 'settings', 'help'] as const;
const SIZES = [
  { width: 1100, height: 700 },
  { width: 800, height: 600 },
];

describe.runIf(Boolean(folder))('screenshots', () => {
  let browser: Browser;
  let server: Awaited<ReturnType<typeof serveDist>>;

  beforeAll(async () => {
    browser = await launchBrowser();
    server = await serveDist();
    await mkdir(folder!, { recursive: true });
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const language of ['en', 'es', 'de'] as const) {
    it(`every page in ${language}`, async () => {
      for (const viewport of SIZES) {
        const launcher = await openLauncher(browser, {
          origin: server.origin,
          viewport,
          stores: { 'launcher-settings.json': { 'launcher-language': language } },
        });
        try {
          for (const page of PAGES) {
            await launcher.page.click(`[data-nav="${page}"]`);
            await launcher.page.waitForTimeout(250);
            await launcher.page.screenshot({ path: join(folder!, `${language}-${viewport.width}-${page}.png`), fullPage: true });
          }
        } finally {
          await launcher.close();
        }
      }
    });
  }
});
