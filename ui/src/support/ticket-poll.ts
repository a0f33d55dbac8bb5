// The background poll of the unread count: every 30 seconds and whenever the window wakes
// up (focus, back online, page visible again), but never while the page is hidden or
// offline, and not twice within five seconds.

import type { Listener, Unsubscribe } from '../core/store';

export const POLL_INTERVAL_MS = 30_000;
export const POLL_MIN_GAP_MS = 5_000;

/** The window around the poll; `browserPollEnvironment` is the real one. */
export interface PollEnvironment {
  now(): number;
  every(ms: number, callback: () => void): () => void;
  /** Calls back on window focus, when the browser goes online and when the page becomes visible. */
  onWake(callback: () => void): () => void;
  visible(): boolean;
  online(): boolean;
}

export interface PollHooks {
  poll(): void;
  /** A confirmed user is signed in and the launcher update is not busy. */
  mayPoll(): boolean;
  updateBusy(): boolean;
  subscribeUpdater(listener: Listener): Unsubscribe;
}

export class SummaryPoller {
  #last = Number.NEGATIVE_INFINITY;
  #stops: Array<() => void> = [];

  constructor(
    private readonly env: PollEnvironment,
    private readonly hooks: PollHooks,
  ) {}

  start(): void {
    if (this.#stops.length > 0) return;
    this.#stops.push(this.env.every(POLL_INTERVAL_MS, () => this.#poll(false)));
    this.#stops.push(this.env.onWake(() => this.#poll(false)));
    // The end of a launcher download or installation polls at once.
    let wasBusy = this.hooks.updateBusy();
    this.#stops.push(
      this.hooks.subscribeUpdater(() => {
        const busy = this.hooks.updateBusy();
        if (wasBusy && !busy) this.#poll(true);
        wasBusy = busy;
      }),
    );
  }

  stop(): void {
    for (const stop of this.#stops.splice(0)) stop();
  }

  /** A change of user or confirmation: poll without waiting for the gap. */
  pollNow(): void {
    if (this.#stops.length > 0) this.#poll(true);
  }

  #poll(urgent: boolean): void {
    if (!this.env.visible() || !this.env.online() || !this.hooks.mayPoll()) return;
    const now = this.env.now();
    if (!urgent && now - this.#last < POLL_MIN_GAP_MS) return;
    this.#last = now;
    this.hooks.poll();
  }
}

export const browserPollEnvironment: PollEnvironment = {
  now: () => Date.now(),
  every: (ms, callback) => {
    const id = setInterval(callback, ms);
    return () => clearInterval(id);
  },
  onWake: (callback) => {
    const onVisibility = () => {
      if (document.visibilityState === 'visible') callback();
    };
    window.addEventListener('focus', callback);
    window.addEventListener('online', callback);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('focus', callback);
      window.removeEventListener('online', callback);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  },
  visible: () => document.visibilityState !== 'hidden',
  online: () => navigator.onLine !== false,
};
