// Runs a varkhold-bridge process with its own data folders, and speaks its line protocol:
// one JSON request, answer or event per line.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repoRoot = resolve(here, '..', '..', '..');

/** The bridge binary to test against: $VARKHOLD_BRIDGE, else the dev build. */
export function bridgeCommand(): string {
  const command = process.env.VARKHOLD_BRIDGE ?? join(repoRoot, 'build', 'dev', 'bin', 'varkhold-bridge');
  if (!existsSync(command)) {
    throw new Error(
      `varkhold-bridge not found at ${command}: build it (cmake --preset dev && cmake --build build/dev --target varkhold-bridge) or set VARKHOLD_BRIDGE.`,
    );
  }
  return command;
}

export type BridgeAnswer = { ok: unknown } | { error: string };
type EventListener = (name: string, payload: unknown) => void;

export class BridgeProcess {
  readonly home: string;
  readonly dataHome: string;
  #child: ChildProcessWithoutNullStreams;
  #nextId = 1;
  #pending = new Map<number, (answer: BridgeAnswer) => void>();
  #listeners = new Set<EventListener>();
  #stderr = '';
  #exited: Promise<number | null>;

  private constructor(root: string, env: Record<string, string>) {
    this.home = join(root, 'home');
    this.dataHome = join(root, 'data');
    this.#child = spawn(bridgeCommand(), [], {
      env: { ...process.env, ...env, HOME: this.home, XDG_DATA_HOME: this.dataHome },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.#child.stderr.setEncoding('utf8').on('data', (chunk: string) => {
      this.#stderr = (this.#stderr + chunk).slice(-8000);
    });
    createInterface({ input: this.#child.stdout }).on('line', (line) => this.#onLine(line));
    this.#exited = new Promise((resolveExit) => this.#child.once('exit', (code) => resolveExit(code)));
    this.#exited.then(() => {
      for (const settle of this.#pending.values()) settle({ error: `varkhold-bridge exited: ${this.#stderr.trim()}` });
      this.#pending.clear();
    });
  }

  /**
   * Starts a bridge whose HOME and XDG_DATA_HOME are fresh temporary folders under `root`,
   * with `env` added to the test's environment (a live stack's overrides, DISPLAY,
   * VARKHOLD_DEV_GAME_START_LIMIT_MS).
   */
  static async start(root?: string, env: Record<string, string> = {}): Promise<BridgeProcess> {
    const folder = root ?? (await mkdtemp(join(tmpdir(), 'varkhold-e2e-')));
    return new BridgeProcess(folder, env);
  }

  /** The application data folder the bridge's store service writes into. */
  get appDataDir(): string {
    return join(this.dataHome, 'com.varkhold.launcher');
  }

  call(cmd: string, args: Record<string, unknown> = {}): Promise<BridgeAnswer> {
    const id = this.#nextId++;
    return new Promise((settle) => {
      this.#pending.set(id, settle);
      this.#child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const answer = await this.call(cmd, args);
    if ('error' in answer) throw new Error(answer.error);
    return answer.ok;
  }

  /** Sends the process a signal (tests that pause the core or kill it in the middle of its work). */
  signal(name: NodeJS.Signals): void {
    this.#child.kill(name);
  }

  /** Resolves with the exit code once the process has ended. */
  get exited(): Promise<number | null> {
    return this.#exited;
  }

  onEvent(listener: EventListener): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  async stop(): Promise<void> {
    this.#child.stdin.end();
    const timer = setTimeout(() => this.#child.kill('SIGTERM'), 5000);
    await this.#exited;
    clearTimeout(timer);
    await rm(dirname(this.home), { recursive: true, force: true });
  }

  #onLine(line: string): void {
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(line) as Record<string, unknown>;
    } catch {
      return;
    }
    if (typeof message.event === 'string') {
      for (const listener of this.#listeners) listener(message.event, message.payload);
      return;
    }
    const id = message.id as number;
    const settle = this.#pending.get(id);
    if (!settle) return;
    this.#pending.delete(id);
    settle('error' in message ? { error: String(message.error) } : { ok: message.ok ?? null });
  }
}
