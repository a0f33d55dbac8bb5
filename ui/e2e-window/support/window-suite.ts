// One real-window file's world: a live devstack of its own, and launcher windows started on it
// that are closed after each test, whatever the test did.

import { afterAll, afterEach, beforeAll } from 'vitest';
import { pageConfig, startLiveStack, type LiveStack, type LiveStackOptions } from '../../e2e/support/live-stack';
import { LauncherWindow, type StartOptions } from './launcher-window';

export interface WindowSuite {
  readonly stack: LiveStack;
  /** Starts the launcher window on the stack (its overrides and page configuration, then `options`). */
  open(options?: StartOptions): Promise<LauncherWindow>;
}

export function useWindowSuite(stackOptions: LiveStackOptions = {}): WindowSuite {
  let stack: LiveStack | undefined;
  const windows: LauncherWindow[] = [];

  beforeAll(async () => {
    stack = await startLiveStack(stackOptions);
  }, 120_000);

  afterEach(async () => {
    for (const window of windows.splice(0)) await window.quit();
  });

  afterAll(async () => {
    await stack?.close();
  });

  const suite: WindowSuite = {
    get stack() {
      if (!stack) throw new Error("The suite's stack is not set up (used outside a test?)");
      return stack;
    },
    async open(options = {}) {
      const window = await LauncherWindow.start({
        page: pageConfig(suite.stack),
        ...options,
        env: { ...suite.stack.env, ...options.env },
      });
      windows.push(window);
      return window;
    },
  };
  return suite;
}
