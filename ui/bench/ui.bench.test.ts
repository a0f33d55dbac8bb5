// Measures the page in Chromium against the real bridge: bundle sizes (raw and brotli, as the
// host embeds them), time to the first rendered shell, one full render, a language switch with
// its save, and the script heap after start. Prints numbers; asserts nothing about speed.

import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync } from 'node:zlib';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { BridgeProcess } from '../e2e/support/bridge-process';
import { distDir, launchBrowser, openLauncher, serveDist } from '../e2e/support/harness';

let browser: Browser;
let server: Awaited<ReturnType<typeof serveDist>>;
let bridge: BridgeProcess;

beforeAll(async () => {
  browser = await launchBrowser();
  server = await serveDist();
  bridge = await BridgeProcess.start();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await bridge?.stop();
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;
const ms = (value: number) => `${value.toFixed(1)} ms`;
const kib = (bytes: number) => `${(bytes / 1024).toFixed(1)} KiB`;

it('bundle sizes', () => {
  const assets = join(distDir, 'assets');
  for (const name of readdirSync(assets)) {
    const bytes = readFileSync(join(assets, name));
    console.log(`${name.padEnd(18)} ${kib(bytes.length).padStart(10)} raw ${kib(brotliCompressSync(bytes).length).padStart(10)} brotli`);
  }
});

it('start-up, render, language switch and heap', async () => {
  const startups: number[] = [];
  const heaps: number[] = [];
  for (let run = 0; run < 5; run += 1) {
    const launcher = await openLauncher(browser, { origin: server.origin, bridge });
    startups.push(await launcher.page.evaluate(() => (window as unknown as { __shellRenderedAt: number }).__shellRenderedAt));
    const session = await launcher.context.newCDPSession(launcher.page);
    await session.send('Performance.enable');
    const { metrics } = await session.send('Performance.getMetrics');
    heaps.push(metrics.find((metric) => metric.name === 'JSHeapUsedSize')?.value ?? NaN);
    await launcher.close();
  }

  const launcher = await openLauncher(browser, { origin: server.origin, bridge });
  const renders = await launcher.page.evaluate(() => {
    const pages = ['library', 'settings', 'help', 'account', 'home'];
    const times: number[] = [];
    for (let index = 0; index < 100; index += 1) {
      const button = document.querySelector<HTMLButtonElement>(`[data-nav="${pages[index % pages.length]}"]`)!;
      const start = performance.now();
      button.click();
      times.push(performance.now() - start);
    }
    return times;
  });

  await launcher.page.click('[data-nav="settings"]');
  const switches: number[] = [];
  for (const language of ['de', 'es', 'en', 'de', 'es', 'en', 'de', 'es', 'en']) {
    switches.push(
      await launcher.page.evaluate(async (code) => {
        const select = document.querySelector<HTMLSelectElement>('#language-select')!;
        const start = performance.now();
        select.value = code;
        select.dispatchEvent(new Event('change', { bubbles: true }));
        await new Promise<void>((done) => {
          const check = () => {
            const current = document.querySelector<HTMLSelectElement>('#language-select');
            if (document.documentElement.lang === code && current && !current.disabled) done();
            else requestAnimationFrame(check);
          };
          check();
        });
        return performance.now() - start;
      }, language),
    );
  }
  await launcher.close();

  console.log(`first shell after navigation start (median of 5): ${ms(median(startups))}`);
  console.log(`full render of a page (median of 100):            ${ms(median(renders))}`);
  console.log(`language switch, saved and redrawn (median of 9): ${ms(median(switches))}`);
  console.log(`script heap after start (median of 5):            ${kib(median(heaps))}`);
});
