// One end-to-end file's world: its own live devstack, a browser, the page served with a policy
// for that stack, and (when the file starts games) a private X display. `useLiveSuite` registers
// the set-up and tear-down with the file's hooks; `withLauncher` opens the page, runs a journey
// and checks what every journey must leave behind.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect } from 'vitest';
import { launchBrowser, openLauncher, serveDist, type LauncherPage, type OpenOptions } from './harness';
import { startLiveStack, type LiveStack, type LiveStackOptions } from './live-stack';
import { startXvfb, type XDisplay } from './xvfb';

export interface LiveSuiteOptions {
  /** How to start the stack; a function when the options are made in the set-up (a game file, say). */
  stack?: LiveStackOptions | (() => Promise<LiveStackOptions>);
  /** A private X display for the games the bridge starts, with this limit on a game's start. */
  games?: { startLimitMs: number };
  /** Beyond the page's policy violations, which every journey checks: */
  checks?: { consoleErrors?: boolean; missingTranslations?: boolean };
}

export interface LiveSuite {
  readonly stack: LiveStack;
  readonly browser: Browser;
  /** Where the page is served. */
  readonly origin: string;
  /** The private X display (only with `games`). */
  readonly display: XDisplay;
  /** Opens the page, runs the journey, checks the page, and closes it even when the journey fails. */
  withLauncher(options: Partial<OpenOptions>, run: (launcher: LauncherPage) => Promise<void>): Promise<void>;
}

export const policyViolations = (page: Page) =>
  page.evaluate(() => (window as unknown as { __cspViolations: string[] }).__cspViolations);

export const missingTranslations = (page: Page) =>
  page.evaluate(() => (window as unknown as { __VARKHOLD_MISSING_TRANSLATIONS__: () => string[] }).__VARKHOLD_MISSING_TRANSLATIONS__());

export function useLiveSuite(options: LiveSuiteOptions = {}): LiveSuite {
  let stack: LiveStack | undefined;
  let browser: Browser | undefined;
  let display: XDisplay | undefined;
  let server: Awaited<ReturnType<typeof serveDist>> | undefined;

  beforeAll(async () => {
    const stackOptions = typeof options.stack === 'function' ? await options.stack() : options.stack;
    [stack, browser, display] = await Promise.all([
      startLiveStack(stackOptions),
      launchBrowser(),
      options.games ? startXvfb() : Promise.resolve(undefined),
    ]);
    server = await serveDist(stack);
  }, 120_000);

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    await stack?.close();
    await display?.stop();
  });

  const ready = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`The suite's ${what} is not set up (used outside a test?)`);
    return value;
  };

  const suite: LiveSuite = {
    get stack() {
      return ready(stack, 'stack');
    },
    get browser() {
      return ready(browser, 'browser');
    },
    get origin() {
      return ready(server, 'page server').origin;
    },
    get display() {
      return ready(display, 'X display');
    },
    async withLauncher(openOptions, run) {
      const gameEnv: Record<string, string> = options.games
        ? { DISPLAY: suite.display.display, VARKHOLD_DEV_GAME_START_LIMIT_MS: String(options.games.startLimitMs) }
        : {};
      const launcher = await openLauncher(suite.browser, {
        origin: suite.origin,
        stack: suite.stack,
        ...openOptions,
        bridgeEnv: { ...gameEnv, ...openOptions.bridgeEnv },
      });
      try {
        await run(launcher);
        expect(await policyViolations(launcher.page)).toEqual([]);
        if (options.checks?.consoleErrors) expect(launcher.consoleErrors).toEqual([]);
        if (options.checks?.missingTranslations) expect(await missingTranslations(launcher.page)).toEqual([]);
      } finally {
        await launcher.close();
      }
    },
  };
  return suite;
}
