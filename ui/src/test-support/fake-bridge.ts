// An in-memory stand-in for the launcher host, for unit tests. It keeps key-value files
// like the real store service does and records the desktop-only services.

import type { EventHandler, Transport, Unlisten } from '../host/bridge';

type Handler = (args: Record<string, unknown>) => unknown;

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeBridge implements Transport {
  readonly files = new Map<string, Map<string, unknown>>();
  readonly saved = new Map<string, Record<string, unknown>>();
  readonly calls: RecordedCall[] = [];
  readonly dialogAnswers: unknown[] = [];
  readonly handlers = new Map<string, Handler>();
  readonly #autoSave = new Map<string, boolean>();
  #failures: Array<{ cmd: string; when: (args: Record<string, unknown>) => boolean; message: string; times: number }> = [];
  #listeners = new Map<string, Set<EventHandler>>();

  constructor() {
    this.handlers.set('launcher_platform', () => ({ platform: 'linux', architecture: 'x86_64' }));
    this.handlers.set('path.home_dir', () => '/home/player');
    this.handlers.set('path.app_local_data_dir', () => '/home/player/.local/share/com.varkhold.launcher');
    this.handlers.set('path.join', (args) => (args.parts as string[]).join('/'));
    this.handlers.set('app.version', () => '1.0.8');
    // A build whose launcher updates are not configured: the updater stays quiet.
    this.handlers.set('launcher_update_info', () => ({ version: '1.0.8', development: false, configured: false }));
  }

  /** Seeds a key-value file as if it had been saved earlier. */
  seed(path: string, values: Record<string, unknown>): this {
    this.files.set(path, new Map(Object.entries(values)));
    this.saved.set(path, { ...values });
    return this;
  }

  /** Makes the next `times` calls of `cmd` (matching `when`) fail with `message`. */
  fail(cmd: string, message: string, options: { when?: (args: Record<string, unknown>) => boolean; times?: number } = {}): this {
    this.#failures.push({ cmd, message, when: options.when ?? (() => true), times: options.times ?? 1 });
    return this;
  }

  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  callsOf(cmd: string): Array<Record<string, unknown>> {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  emit(event: string, payload: unknown): void {
    for (const listener of [...(this.#listeners.get(event) ?? [])]) listener(payload);
  }

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    await Promise.resolve();
    const failure = this.#failures.find((entry) => entry.cmd === cmd && entry.times > 0 && entry.when(args));
    if (failure) {
      failure.times -= 1;
      throw new Error(failure.message);
    }
    const handler = this.handlers.get(cmd);
    if (handler) return handler(args);
    if (cmd.startsWith('store.')) return this.#store(cmd.slice(6), args);
    if (cmd.startsWith('dialog.')) return this.dialogAnswers.length > 0 ? this.dialogAnswers.shift() : cmd === 'dialog.confirm' ? false : null;
    if (cmd.startsWith('window.') || cmd.startsWith('opener.')) return null;
    throw new Error(`Unknown command ${cmd}`);
  }

  async listen(event: string, handler: EventHandler): Promise<Unlisten> {
    let set = this.#listeners.get(event);
    if (!set) this.#listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set.delete(handler);
  }

  #store(operation: string, args: Record<string, unknown>): unknown {
    const path = String(args.path);
    if (operation === 'load') {
      this.files.set(path, new Map(Object.entries(this.saved.get(path) ?? {})));
      this.#autoSave.set(path, args.autoSave !== false);
      return null;
    }
    const file = this.files.get(path);
    if (!file) throw new Error(`Store ${path} is not loaded`);
    const key = String(args.key);
    switch (operation) {
      case 'get':
        return file.has(key) ? file.get(key) : null;
      case 'has':
        return file.has(key);
      case 'set':
        file.set(key, args.value);
        if (this.#autoSave.get(path)) this.saved.set(path, Object.fromEntries(file));
        return null;
      case 'delete': {
        const existed = file.delete(key);
        if (this.#autoSave.get(path)) this.saved.set(path, Object.fromEntries(file));
        return existed;
      }
      case 'save':
        this.saved.set(path, Object.fromEntries(file));
        return null;
      default:
        throw new Error(`Unsupported store operation ${operation}`);
    }
  }
}
