// The real-window harness: the dev build of varkhold-launcher, started with --automation by
// Debian's WebKitWebDriver and driven through selenium-webdriver. Each session gets its own
// driver and its own temporary HOME and XDG folders; the X display is the suite's (Xvfb).

import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { By, Capabilities, error as seleniumError, until, WebDriver, type WebElement } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http';

const here = dirname(fileURLToPath(import.meta.url));
const repoRoot = resolve(here, '..', '..', '..');

/** The window program under test: $VARKHOLD_LAUNCHER, or the dev build of this tree. */
export const launcherBinary = process.env.VARKHOLD_LAUNCHER ?? join(repoRoot, 'build', 'dev', 'bin', 'varkhold-launcher');
const DRIVER = process.env.VARKHOLD_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';
const APP_IDENTIFIER = 'com.varkhold.launcher';
const X_WINDOW = join(here, 'x-window.py');
// Debian's own Python, which python3-xlib installs into.
const PYTHON = '/usr/bin/python3';
const execFileAsync = promisify(execFile);

/** Where the page may reach a backend and web builds other than the compiled-in ones. */
export interface PageConfig {
  backendUrl?: string;
  webBuildOrigins?: [string, string, string];
  staticPagesUrl?: string;
}

/** The folders one launcher start uses; a later start may reuse them to see what was kept. */
export interface LauncherFolders {
  root: string;
  home: string;
  dataHome: string;
  /** The application data folder: the key-value files of the settings store live here. */
  appData: string;
}

export interface StartOptions {
  /** Reuse the folders of an earlier start (the caller removes them). */
  folders?: LauncherFolders;
  /** Key-value files written into the application data folder before the start. */
  stores?: Record<string, Record<string, unknown>>;
  /** The page's test configuration (dev builds only): VARKHOLD_DEV_PAGE_CONFIG. */
  page?: PageConfig;
  /** More environment for the launcher (the devstack's overrides, for instance). */
  env?: Record<string, string>;
  /** Another window program than `launcherBinary` (an installed one, for instance). */
  binary?: string;
}

export interface PolicyViolation {
  directive: string;
  blocked: string;
  source: string;
}

export class LauncherWindow {
  private constructor(
    readonly driver: WebDriver,
    /** The launcher's process (WebKitWebDriver started it). */
    readonly pid: number,
    readonly folders: LauncherFolders,
    private readonly webDriverProcess: ChildProcess,
    private readonly ownsFolders: boolean,
  ) {}

  /** Starts the launcher and waits until its shell has rendered. */
  static async start(options: StartOptions = {}): Promise<LauncherWindow> {
    const folders = options.folders ?? (await makeFolders());
    await mkdir(folders.appData, { recursive: true });
    for (const [name, values] of Object.entries(options.stores ?? {})) {
      await writeFile(join(folders.appData, name), JSON.stringify(values));
    }
    const port = await freePort();
    // WebKitWebDriver starts the program with its own environment: the session's folders go there.
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      HOME: folders.home,
      XDG_DATA_HOME: folders.dataHome,
      XDG_CONFIG_HOME: join(folders.root, 'config'),
      XDG_CACHE_HOME: join(folders.root, 'cache'),
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      ...options.env,
    };
    if (options.page) env.VARKHOLD_DEV_PAGE_CONFIG = JSON.stringify(options.page);
    else delete env.VARKHOLD_DEV_PAGE_CONFIG;
    const webDriverProcess = spawn(DRIVER, [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
    const serverUrl = `http://127.0.0.1:${port}`;
    try {
      await waitForDriver(serverUrl, webDriverProcess);
      const capabilities = new Capabilities();
      capabilities.set('webkitgtk:browserOptions', { binary: options.binary ?? launcherBinary, args: ['--automation'] });
      const driver = WebDriver.createSession(new Executor(new HttpClient(serverUrl)), capabilities);
      await driver.getSession();
      const pid = await firstChild(webDriverProcess);
      const launcher = new LauncherWindow(driver, pid, folders, webDriverProcess, !options.folders);
      await driver.wait(until.elementLocated(By.css('.launcher-shell')), 30_000, 'the shell never rendered');
      return launcher;
    } catch (error) {
      webDriverProcess.kill();
      if (!options.folders) await rm(folders.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      throw error;
    }
  }

  /** Runs a script in the page; `arguments[0…]` are the arguments. */
  run<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.driver.executeScript<T>(script, ...args);
  }

  /** Runs a script that calls `arguments[arguments.length - 1]` with its result. */
  runAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.driver.executeAsyncScript<T>(script, ...args);
  }

  /** Calls a command through the page's own bridge: the answer, or `{ error }` with the failure string. */
  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<{ ok?: unknown; error?: string }> {
    return this.runAsync(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.varkhold.postMessage({ cmd: arguments[0], args: arguments[1] })
         .then((ok) => done({ ok }), (error) => done({ error: String(error && error.message) }));`,
      cmd,
      args,
    );
  }

  /** What the page's content-security policy refused since the page started. */
  policyViolations(): Promise<PolicyViolation[]> {
    return this.run('return window.__VARKHOLD_POLICY_VIOLATIONS__ ?? null;');
  }

  find(css: string): Promise<WebElement> {
    return this.driver.findElement(By.css(css));
  }

  /**
   * Clicks the element a selector names. The shell redraws whole pages (a store change, an
   * authentication event), so an element found a moment ago may be gone: it is found again.
   */
  async click(css: string): Promise<void> {
    for (let attempt = 1; ; attempt += 1) {
      try {
        await (await this.find(css)).click();
        return;
      } catch (error) {
        if (!(error instanceof seleniumError.StaleElementReferenceError) || attempt === 5) throw error;
      }
    }
  }

  /** The text content of the first element a selector names (null when there is none). */
  text(css: string): Promise<string | null> {
    return this.run('return document.querySelector(arguments[0])?.textContent ?? null;', css);
  }

  /** Waits until `check` answers true; fails with `what` after `timeoutMs`. */
  async waitFor(check: () => Promise<boolean>, what: string, timeoutMs = 10_000): Promise<void> {
    await this.driver.wait(check, timeoutMs, `timed out waiting for ${what}`);
  }

  /** Clicks a navigation button and waits until its page is the current one. */
  async goTo(page: string): Promise<void> {
    await this.click(`[data-nav="${page}"]`);
    await this.waitFor(
      async () => (await this.run('return document.querySelector(arguments[0])?.getAttribute("aria-current");', `[data-nav="${page}"]`)) === 'page',
      `the ${page} page`,
    );
  }

  /**
   * A PNG of the window as the X server shows it, written to `path`. (WebDriver's own screenshot
   * is taken by WebKit apart from the screen; it can miss images still decoding and be slow.)
   */
  async screenshot(path: string): Promise<void> {
    await mkdir(dirname(path), { recursive: true });
    const window = await this.xWindow();
    await execFileAsync('import', ['-window', window, path]);
  }

  /** The X window id of the main window. */
  async xWindow(): Promise<string> {
    const { stdout } = await execFileAsync(PYTHON, [X_WINDOW, 'id', String(this.pid)]);
    return stdout.trim();
  }

  /** Closes the window the way the player does, with the window manager's close button. */
  async closeLikeThePlayer(): Promise<void> {
    await execFileAsync(PYTHON, [X_WINDOW, 'close', String(this.pid)]);
  }

  /** Waits until the launcher's process has ended; false if it still runs after `timeoutMs`. */
  async waitForExit(timeoutMs = 15_000): Promise<boolean> {
    const until = Date.now() + timeoutMs;
    while (Date.now() < until) {
      if (!(await processRunning(this.pid))) return true;
      await new Promise((wait) => setTimeout(wait, 50));
    }
    return false;
  }

  /** Reads a key-value file of the settings store (null while it does not exist). */
  async readStore(name: string): Promise<Record<string, unknown> | null> {
    try {
      return JSON.parse(await readFile(join(this.folders.appData, name), 'utf8')) as Record<string, unknown>;
    } catch {
      return null;
    }
  }

  /**
   * Ends the session: the driver closes the window if it is still open. The folders are removed
   * unless they were handed in.
   */
  async quit(): Promise<void> {
    await this.driver.quit().catch(() => undefined);
    await this.waitForExit();
    await stopProcess(this.webDriverProcess);
    // The web processes may still be writing their storage for a moment after the launcher ended.
    if (this.ownsFolders) await rm(this.folders.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

/** Fresh temporary folders for one launcher (or several starts of it). */
export async function makeFolders(): Promise<LauncherFolders> {
  const root = await mkdtemp(join(tmpdir(), 'vk-window-'));
  const dataHome = join(root, 'data');
  const folders = { root, home: join(root, 'home'), dataHome, appData: join(dataHome, APP_IDENTIFIER) };
  await mkdir(folders.home, { recursive: true });
  return folders;
}

/** Whether a process still runs (a zombie counts as ended). */
export async function processRunning(pid: number): Promise<boolean> {
  try {
    const status = await readFile(`/proc/${pid}/status`, 'utf8');
    return !/^State:\s+Z/m.test(status);
  } catch {
    return false;
  }
}

/** The launcher: the one child of the driver that started it. */
async function firstChild(parent: ChildProcess): Promise<number> {
  const pid = parent.pid;
  const children = pid === undefined ? '' : await readFile(`/proc/${pid}/task/${pid}/children`, 'utf8').catch(() => '');
  const first = children.trim().split(/\s+/)[0];
  if (!first) throw new Error('WebKitWebDriver started no launcher');
  return Number(first);
}

async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  const address = server.address();
  await new Promise<void>((done) => server.close(() => done()));
  if (!address || typeof address === 'string') throw new Error('no free port');
  return address.port;
}

async function waitForDriver(serverUrl: string, driver: ChildProcess): Promise<void> {
  const until = Date.now() + 20_000;
  while (Date.now() < until) {
    if (driver.exitCode !== null) throw new Error(`${DRIVER} ended with code ${driver.exitCode}`);
    try {
      const response = await fetch(`${serverUrl}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((wait) => setTimeout(wait, 50));
  }
  throw new Error(`${DRIVER} did not answer on ${serverUrl}`);
}

async function stopProcess(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise<void>((done) => child.once('exit', () => done()));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
  await ended;
  clearTimeout(timer);
}
