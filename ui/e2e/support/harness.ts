// The end-to-end harness: the built page served on loopback with its content-security policy,
// Debian's Chromium driven by playwright-core, and the page's invoke/listen forwarded to a
// varkhold-bridge process with its own temporary data folders.

import { createReadStream } from 'node:fs';
import { mkdir, readFile, stat, writeFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { contentSecurityPolicy, resolveConfig } from '../../build/config.mjs';
import { BridgeProcess } from './bridge-process';
import { pageConfig, type LiveStack } from './live-stack';

const here = dirname(fileURLToPath(import.meta.url));
export const distDir = resolve(here, '..', '..', 'dist');

const CHROMIUM = process.env.VARKHOLD_CHROMIUM ?? '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-quic',
  '--no-first-run',
  '--disable-sync',
];

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
};

/**
 * Serves dist/ with the page's content-security policy; unknown paths are 404. Given a live
 * stack, the policy names the stack's addresses, as a build configured for it would.
 */
export async function serveDist(stack?: LiveStack): Promise<{ origin: string; close(): Promise<void> }> {
  const built = resolveConfig({});
  const csp = contentSecurityPolicy(stack ? { ...built, ...pageConfig(stack) } : built);
  const server: Server = createServer(async (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    const relative = pathname === '/' ? 'index.html' : pathname.replace(/^\/+/, '');
    const file = normalize(join(distDir, relative));
    if (!file.startsWith(distDir + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const info = await stat(file);
      if (!info.isFile()) throw new Error('not a file');
      response.writeHead(200, {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        'Content-Security-Policy': csp,
        'Cache-Control': 'no-store',
      });
      createReadStream(file).pipe(response);
    } catch {
      response.writeHead(404, { 'Content-Security-Policy': csp }).end();
    }
  });
  await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(() => done())),
  };
}

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_FLAGS, headless: true });
}

/** Installed before the page's scripts: the test bridge, and a record of policy violations. */
function pageInitScript(): void {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const target = window as unknown as Record<string, unknown>;
  const forward = target.__varkholdBridgeInvoke as (cmd: string, args: unknown) => Promise<{ ok?: unknown; error?: string }>;
  target.__VARKHOLD_TEST_BRIDGE__ = {
    invoke: async (cmd: string, args: unknown) => {
      const answer = await forward(cmd, args ?? {});
      if (answer && typeof answer.error === 'string') throw new Error(answer.error);
      return answer?.ok ?? null;
    },
    listen: async (event: string, handler: (payload: unknown) => void) => {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  target.__varkholdTestEvent = (name: string, payload: unknown) => {
    for (const handler of [...(listeners.get(name) ?? [])]) handler(payload);
  };
  const violations: string[] = [];
  target.__cspViolations = violations;
  // When the shell first appeared, for the benchmarks.
  const observer = new MutationObserver(() => {
    if (document.querySelector('.launcher-shell')) {
      target.__shellRenderedAt = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { childList: true, subtree: true });
  document.addEventListener('securitypolicyviolation', (event) => {
    violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
}

export interface LauncherPage {
  page: Page;
  context: BrowserContext;
  bridge: BridgeProcess;
  /** Bridge events the desktop-only services recorded (dialogs, opener, window). */
  recorded: Array<{ cmd: string; args: unknown }>;
  consoleErrors: string[];
  close(): Promise<void>;
}

export interface OpenOptions {
  origin: string;
  viewport?: { width: number; height: number };
  /** Key-value files written into the data folder before the page starts. */
  stores?: Record<string, Record<string, unknown>>;
  reducedMotion?: 'reduce' | 'no-preference';
  bridge?: BridgeProcess;
  /**
   * A live devstack: the page is handed its addresses before the main script runs (serve the
   * page with `serveDist(stack)` so the policy allows them) and a bridge started here gets
   * the stack's overrides.
   */
  stack?: LiveStack;
  /** More environment for a bridge started here (DISPLAY, VARKHOLD_DEV_GAME_START_LIMIT_MS…). */
  bridgeEnv?: Record<string, string>;
}

/** Opens the launcher page against a bridge process (a fresh one unless given). */
export async function openLauncher(browser: Browser, options: OpenOptions): Promise<LauncherPage> {
  const bridge = options.bridge ?? (await BridgeProcess.start(undefined, { ...options.stack?.env, ...options.bridgeEnv }));
  await mkdir(bridge.home, { recursive: true });
  await mkdir(bridge.appDataDir, { recursive: true });
  for (const [name, values] of Object.entries(options.stores ?? {})) {
    await writeFile(join(bridge.appDataDir, name), JSON.stringify(values));
  }
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1100, height: 700 },
    reducedMotion: options.reducedMotion ?? 'no-preference',
  });
  const page = await context.newPage();
  const recorded: LauncherPage['recorded'] = [];
  const consoleErrors: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error' && !/Failed to load resource/.test(message.text())) consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  await page.exposeFunction('__varkholdBridgeInvoke', (cmd: string, args: Record<string, unknown>) => bridge.call(cmd, args));
  const stopEvents = bridge.onEvent((name, payload) => {
    if (name === 'bridge-recorded') recorded.push(payload as { cmd: string; args: unknown });
    void page.evaluate(([event, data]) => {
      (window as unknown as { __varkholdTestEvent?: (n: string, p: unknown) => void }).__varkholdTestEvent?.(event as string, data);
    }, [name, payload] as const).catch(() => undefined);
  });
  if (options.stack) {
    await page.addInitScript((override) => {
      (window as unknown as Record<string, unknown>).__VARKHOLD_TEST_CONFIG__ = override;
    }, pageConfig(options.stack));
  }
  await page.addInitScript(pageInitScript);
  await page.goto(`${options.origin}/index.html`);
  await page.waitForSelector('.launcher-shell');
  return {
    page,
    context,
    bridge,
    recorded,
    consoleErrors,
    close: async () => {
      stopEvents();
      await context.close();
      if (!options.bridge) await bridge.stop();
    },
  };
}

/** Reads a key-value file the bridge saved (null when it does not exist yet). */
export async function readStoreFile(bridge: BridgeProcess, name: string): Promise<Record<string, unknown> | null> {
  try {
    return JSON.parse(await readFile(join(bridge.appDataDir, name), 'utf8')) as Record<string, unknown>;
  } catch {
    return null;
  }
}
