// The only module that talks to the launcher host. Everything else reaches the core
// and the platform services through the functions exported here.

import { errorText } from '../core/errors';
import { createEventListeners } from './event-listeners';
import type { EventHandler, Transport, Unlisten } from './transport';
import { type WebView2Channel, webview2Transport } from './webview2-channel';

export type { EventHandler, Transport, Unlisten } from './transport';

/** A failed command: `message` is exactly the failure string the host answered with. */
export class CommandError extends Error {
  constructor(
    readonly command: string,
    message: string,
  ) {
    super(message);
    this.name = 'CommandError';
  }
}

interface HostWindow {
  webkit?: { messageHandlers?: { varkhold?: { postMessage(message: unknown): Promise<unknown> } } };
  chrome?: { webview?: WebView2Channel };
  __varkholdDispatchEvent?: (name: string, payload: unknown) => void;
  __VARKHOLD_TEST_BRIDGE__?: Transport;
}

/**
 * WebKitGTK (Linux): the host answers `postMessage` with a promise and delivers events by
 * calling `window.__varkholdDispatchEvent(name, payload)`, which fans them out here.
 */
function webkitTransport(target: HostWindow): Transport | null {
  const handler = target.webkit?.messageHandlers?.varkhold;
  if (!handler) return null;
  const events = createEventListeners();
  target.__varkholdDispatchEvent = events.dispatch;
  return {
    invoke: (cmd, args) => handler.postMessage({ cmd, args }),
    listen: events.listen,
  };
}

/** The channel of the web view the page runs in: WebKitGTK's or WebView2's, or none. */
export function hostTransport(target: HostWindow): Transport | null {
  if (target.webkit?.messageHandlers?.varkhold) return webkitTransport(target);
  if (target.chrome?.webview) return webview2Transport(target.chrome.webview);
  return null;
}

/** Without a host (the page opened in a plain browser) every call fails plainly. */
const detachedTransport: Transport = {
  invoke: async () => {
    throw new Error('The launcher host is not available.');
  },
  listen: async () => () => undefined,
};

let transport: Transport | null = null;

function currentTransport(): Transport {
  if (transport) return transport;
  const target = (typeof window === 'undefined' ? {} : window) as HostWindow;
  transport = target.__VARKHOLD_TEST_BRIDGE__ ?? hostTransport(target) ?? detachedTransport;
  return transport;
}

// The host may deliver events as soon as the page has loaded, so the dispatcher is installed now.
if (typeof window !== 'undefined') currentTransport();

/** Replaces the transport (unit tests); `null` goes back to detecting the host. */
export function setTransport(next: Transport | null): void {
  transport = next;
  pathServicePromise = null;
}

/** Invokes a launcher command or platform service; rejects with a `CommandError`. */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await currentTransport().invoke(cmd, args)) as T;
  } catch (error) {
    if (error instanceof CommandError) throw error;
    throw new CommandError(cmd, errorText(error));
  }
}

/** Listens to a host event; resolves to the function that stops listening. */
export function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  return currentTransport().listen(event, handler);
}

// ---------------------------------------------------------------------------------------------
// Platform services

/** One key-value file of the settings store service, named by its file name. */
export interface KeyValueFile {
  readonly path: string;
  get(key: string): Promise<unknown>;
  has(key: string): Promise<boolean>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

/** Opens (loads) a key-value file; `autoSave` saves after every change. */
export async function openStore(path: string, options: { autoSave: boolean }): Promise<KeyValueFile> {
  await invoke('store.load', { path, autoSave: options.autoSave });
  return {
    path,
    get: async (key) => (await invoke('store.get', { path, key })) ?? undefined,
    has: async (key) => (await invoke('store.has', { path, key })) === true,
    set: async (key, value) => {
      await invoke('store.set', { path, key, value });
    },
    delete: async (key) => (await invoke('store.delete', { path, key })) === true,
    save: async () => {
      await invoke('store.save', { path });
    },
  };
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
}

export const dialogs = {
  /** The native message box (the page's alert). */
  message: async (message: string, options: { title?: string; kind?: 'info' | 'warning' | 'error' } = {}) => {
    await invoke('dialog.message', { message, ...options });
  },
  /** The native confirmation box: true for OK. */
  confirm: async (message: string, options: { title?: string } = {}) =>
    (await invoke('dialog.confirm', { message, ...options })) === true,
  /** The file or folder chooser: the chosen path, or null when cancelled. */
  open: async (options: OpenDialogOptions): Promise<string | string[] | null> => {
    const args: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(options)) if (value !== undefined) args[key] = value;
    return ((await invoke('dialog.open', args)) ?? null) as string | string[] | null;
  },
};

export const opener = {
  openUrl: async (url: string) => {
    await invoke('opener.open_url', { url });
  },
};

export const appWindow = {
  minimize: async () => {
    await invoke('window.minimize');
  },
  close: async () => {
    await invoke('window.close');
  },
};

export const appInfo = {
  version: () => invoke<string>('app.version'),
};

// ---------------------------------------------------------------------------------------------
// Path service: a small module of its own, fetched the first time a path is needed.

export interface PathService {
  homeDir(): Promise<string>;
  appLocalDataDir(): Promise<string>;
  join(...parts: string[]): Promise<string>;
}

type PathModule = { createPathService(call: typeof invoke): PathService };

let loadPathModule: () => Promise<PathModule> = () =>
  import(/* @vite-ignore */ new URL('./path-service.js', import.meta.url).href) as Promise<PathModule>;
let pathServicePromise: Promise<PathService> | null = null;

export function pathService(): Promise<PathService> {
  if (!pathServicePromise) {
    pathServicePromise = loadPathModule().then((module) => module.createPathService(invoke));
    pathServicePromise.catch(() => {
      pathServicePromise = null;
    });
  }
  return pathServicePromise;
}

/** Unit tests load the path module from source instead of the built file. */
export function setPathModuleLoader(loader: () => Promise<PathModule>): void {
  loadPathModule = loader;
  pathServicePromise = null;
}
