// A live local backend for one end-to-end file: the devstack on ports the system picks, with
// its own state folder, and its development controls. The page is pointed at it through
// `pageConfig` (see harness.ts), the bridge through `env`.

import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import type { TestConfigOverride } from '../../src/config';

const here = dirname(fileURLToPath(import.meta.url));
const repoRoot = resolve(here, '..', '..', '..');

export interface FaultSpec {
  function: string;
  action?: string;
  query?: Record<string, string | true>;
  status?: number;
  headers?: Record<string, string>;
  body?: unknown;
  text?: string;
  close?: boolean;
  delayMs?: number;
  count?: number;
}

/** What devstack/src/test-stack.js answers (kept by hand: that file is checked by the devstack's own settings). */
export interface LiveStack {
  apiUrl: string;
  key: string;
  stateDir: string;
  ports: { api: number; storage: number; releases: number; web1: number; web2: number; web3: number };
  webBuildOrigins: [string, string, string];
  /** The overrides a dev build of the core needs for this stack (what `devstack env` prints). */
  env: Record<string, string>;
  fault(spec: FaultSpec): Promise<unknown>;
  clearFaults(): Promise<unknown>;
  clock: { advance(ms: number): Promise<unknown>; set(now: number): Promise<unknown>; reset(): Promise<unknown>; now(): Promise<number> };
  settings(values: { autoconfirm?: boolean; rateLimits?: boolean }): Promise<unknown>;
  createUser(user: { email: string; password: string; confirmed?: boolean; username?: string; avatarId?: string }): Promise<{ id: string }>;
  confirm(email: string): Promise<unknown>;
  mail(options?: { pending?: boolean }): Promise<{ messages: Array<{ email: string; link: string; confirmed: boolean }> }>;
  seedTickets(spec: { email: string; count?: number; replied?: boolean; subject?: string }): Promise<{ references: string[] }>;
  reply(ticket: string, body: string): Promise<unknown>;
  reports(): Promise<{ reports: unknown[] }>;
  setNews(posts: unknown[]): Promise<unknown>;
  setGameUpdatePublished(season: 1 | 2 | 3, published: boolean): Promise<unknown>;
  setDownloads(season: 1 | 2 | 3, enabled: boolean): Promise<unknown>;
  /** Slows each answer of the storage host to this many bytes a second (0: no limit). */
  throttleStorage(bytesPerSecond: number): Promise<unknown>;
  /** The storage host's faults: the next `drops` answers break after `dropAfterBytes` body bytes, ranges ignored, objects changed. */
  storageFaults(faults: { dropAfterBytes?: number; drops?: number; ignoreRanges?: boolean; changeObjects?: boolean }): Promise<unknown>;
  clearStorageFaults(): Promise<unknown>;
  close(): Promise<void>;
}

export interface LiveStackOptions {
  /** Put the demo game (a real program that opens a window) into the season archives. */
  demoGame?: boolean;
  /** Put this file into the season archives as the game instead (a large one makes a download last). */
  gameBinary?: string;
  autoconfirm?: boolean;
  rateLimits?: boolean;
  /**
   * A state folder of the caller's (created and removed by the caller), for instance one
   * prepared with the release-signing keys the bridge under test trusts.
   */
  stateDir?: string;
  /** The launcher release's installer the release host serves (a .run file); a stand-in otherwise. */
  launcherInstaller?: string;
}

/** The demo game of the dev build: $VARKHOLD_DEMO_GAME, else beside the bridge. */
export function demoGameCommand(): string {
  const bridge = process.env.VARKHOLD_BRIDGE ?? join(repoRoot, 'build', 'dev', 'bin', 'varkhold-bridge');
  const command = process.env.VARKHOLD_DEMO_GAME ?? join(dirname(bridge), 'varkhold-demo-game');
  if (!existsSync(command)) {
    throw new Error(`varkhold-demo-game not found at ${command}: build it (cmake --build build/dev --target varkhold-demo-game) or set VARKHOLD_DEMO_GAME.`);
  }
  return command;
}

export async function startLiveStack(options: LiveStackOptions = {}): Promise<LiveStack> {
  // Loaded by address so the interface's type check leaves the devstack's sources alone.
  const module = (await import(pathToFileURL(join(repoRoot, 'devstack', 'src', 'test-stack.js')).href)) as {
    startEphemeralStack(overrides: Record<string, unknown>): Promise<LiveStack>;
  };
  const overrides: Record<string, unknown> = {};
  if (options.demoGame) overrides.gameBinary = demoGameCommand();
  else if (options.gameBinary !== undefined) overrides.gameBinary = options.gameBinary;
  if (options.autoconfirm !== undefined) overrides.autoconfirm = options.autoconfirm;
  if (options.rateLimits !== undefined) overrides.rateLimits = options.rateLimits;
  if (options.stateDir !== undefined) overrides.stateDir = options.stateDir;
  if (options.launcherInstaller !== undefined) overrides.launcherInstaller = options.launcherInstaller;
  return module.startEphemeralStack(overrides);
}

/** The addresses the page is handed before its main script runs. */
export function pageConfig(stack: LiveStack): TestConfigOverride {
  return { backendUrl: stack.apiUrl, webBuildOrigins: stack.webBuildOrigins, staticPagesUrl: stack.apiUrl };
}

/** Signs in at the stack with a password, as the page's backend client does; the session it answers. */
export async function passwordSession(stack: LiveStack, email: string, password: string): Promise<{ access_token: string; user: Record<string, unknown> }> {
  const response = await fetch(`${stack.apiUrl}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: stack.key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  if (response.status !== 200) throw new Error(`Signing in ${email} at the stack answered ${response.status}: ${await response.text()}`);
  return (await response.json()) as { access_token: string; user: Record<string, unknown> };
}

/** What the stack stores for an account (its user metadata), read with the account's own session. */
export async function storedMetadata(stack: LiveStack, email: string, password: string): Promise<Record<string, unknown>> {
  const session = await passwordSession(stack, email, password);
  const response = await fetch(`${stack.apiUrl}/auth/v1/user`, {
    headers: { apikey: stack.key, Authorization: `Bearer ${session.access_token}` },
  });
  return ((await response.json()) as { user_metadata: Record<string, unknown> }).user_metadata;
}

/** Calls one of the stack's launcher functions as a guest would (public key only); its JSON answer. */
export async function callFunction(stack: LiveStack, name: string, body: unknown): Promise<Record<string, unknown>> {
  const response = await fetch(`${stack.apiUrl}/functions/v1/${name}`, {
    method: 'POST',
    headers: { apikey: stack.key, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (response.status !== 200) throw new Error(`The stack's ${name} answered ${response.status}: ${await response.text()}`);
  return (await response.json()) as Record<string, unknown>;
}
