// A short synthesised chime when something new reaches the bell. Every item chimes once per
// page life; a chime the browser's autoplay rules hold back sounds at the next user gesture.
// Without audio support, or after a failure while playing, the bell stays silent for good.

import { backendEnvironment } from '../backend/environment';
import type { Subscribable, Unsubscribe } from '../core/store';
import type { NotificationSummary } from './notification-summary';

/** The part of an audio context the chime uses (a test passes a recording stand-in). */
export interface ChimeAudioContext {
  readonly state: string;
  readonly currentTime: number;
  readonly destination: AudioNode;
  createOscillator(): OscillatorNode;
  createGain(): GainNode;
  resume(): Promise<void>;
  close(): Promise<void>;
}

export interface ChimeOptions {
  summaries: Subscribable & { getSummary(): NotificationSummary };
  /** Creates the audio context; null or a throw means there is no audio. */
  createContext?: () => ChimeAudioContext | null;
  setTimer?: (callback: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
  /** Where user gestures are heard. */
  gestureTarget?: EventTarget;
}

/** Gathers a short burst of changes into one chime. */
export const CHIME_DELAY_MS = 180;

const STRIKES = [
  { offset: 0.01, peak: 0.09 },
  { offset: 0.17, peak: 0.045 },
] as const;

const PARTIALS = [
  { frequency: 1046.5, factor: 1, decay: 0.85 },
  { frequency: 2093, factor: 0.3, decay: 0.55 },
  { frequency: 2920, factor: 0.12, decay: 0.35 },
] as const;

const SILENCE = 0.0001;
const ATTACK = 0.008;
const RELEASE_PAD = 0.02;

/** Two strikes of three sine partials each, scheduled on the context's own clock. */
export function soundChime(context: ChimeAudioContext): void {
  const now = context.currentTime;
  for (const strike of STRIKES) {
    const start = now + strike.offset;
    for (const partial of PARTIALS) {
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = 'sine';
      oscillator.frequency.setValueAtTime(partial.frequency, start);
      gain.gain.setValueAtTime(SILENCE, start);
      gain.gain.exponentialRampToValueAtTime(strike.peak * partial.factor, start + ATTACK);
      gain.gain.exponentialRampToValueAtTime(SILENCE, start + partial.decay);
      oscillator.connect(gain);
      gain.connect(context.destination);
      oscillator.addEventListener(
        'ended',
        () => {
          oscillator.disconnect();
          gain.disconnect();
        },
        { once: true },
      );
      oscillator.start(start);
      oscillator.stop(start + partial.decay + RELEASE_PAD);
    }
  }
}

function browserAudioContext(): ChimeAudioContext | null {
  const scope = globalThis as { AudioContext?: new () => ChimeAudioContext; webkitAudioContext?: new () => ChimeAudioContext };
  const Context = scope.AudioContext ?? scope.webkitAudioContext;
  return typeof Context === 'function' ? new Context() : null;
}

const GESTURES = ['pointerdown', 'pointerup', 'click', 'keydown'] as const;

export class NotificationChime {
  readonly #options: Required<Omit<ChimeOptions, 'summaries'>> & Pick<ChimeOptions, 'summaries'>;
  #summary: NotificationSummary | null = null;
  #userId: string | null = null;
  #lastTicketCount = 0;
  #ticketPending = false;
  #updatePending: string | null = null;
  readonly #newsPending = new Set<string>();
  readonly #gamePending = new Set<string>();
  readonly #newsChimed = new Set<string>();
  readonly #gameChimed = new Set<string>();
  readonly #updatesChimed = new Set<string>();
  #timer: unknown = null;
  #context: ChimeAudioContext | null = null;
  #disabled = false;
  #disposed = false;
  #unsubscribe: Unsubscribe | null = null;
  readonly #onGesture = (event: Event) => {
    if (!event.isTrusted) return;
    if (event.type === 'keydown' && (event as KeyboardEvent).repeat) return;
    this.#wake();
  };

  constructor(options: ChimeOptions) {
    this.#options = {
      createContext: browserAudioContext,
      setTimer: (callback, ms) => backendEnvironment().clock.setTimeout(callback, ms),
      clearTimer: (handle) => backendEnvironment().clock.clearTimeout(handle),
      gestureTarget: window,
      ...options,
    };
  }

  start(): void {
    if (this.#unsubscribe || this.#disposed) return;
    const { summaries, gestureTarget } = this.#options;
    this.#unsubscribe = summaries.subscribe(() => this.#onSummary(summaries.getSummary()));
    for (const type of GESTURES) gestureTarget.addEventListener(type, this.#onGesture, true);
    this.#onSummary(summaries.getSummary());
  }

  /** Stops for good: closes the audio context and forgets the gesture listeners. */
  dispose(): void {
    if (this.#disposed) return;
    this.#disposed = true;
    this.#unsubscribe?.();
    this.#unsubscribe = null;
    for (const type of GESTURES) this.#options.gestureTarget.removeEventListener(type, this.#onGesture, true);
    this.#cancelTimer();
    const context = this.#context;
    this.#context = null;
    if (context) void context.close().catch(() => undefined);
  }

  /** False once there is no audio, or playing failed. */
  get enabled(): boolean {
    return !this.#disabled && !this.#disposed;
  }

  #onSummary(summary: NotificationSummary): void {
    if (this.#disposed) return;
    this.#summary = summary;
    if (summary.confirmedUserId !== this.#userId) {
      this.#userId = summary.confirmedUserId;
      this.#lastTicketCount = 0;
      this.#ticketPending = false;
    }
    if (summary.confirmedUserId !== null && summary.ticketUnreadCount > this.#lastTicketCount) this.#ticketPending = true;
    this.#lastTicketCount = summary.ticketUnreadCount;
    if (summary.updateUnread && summary.updateVersion !== null && !this.#updatesChimed.has(summary.updateVersion)) {
      this.#updatePending = summary.updateVersion;
    }
    for (const id of summary.unreadNewsIds) if (!this.#newsChimed.has(id)) this.#newsPending.add(id);
    for (const id of summary.unreadGameUpdateIds) if (!this.#gameChimed.has(id)) this.#gamePending.add(id);
    if (this.#anythingPending()) {
      if (this.#timer === null) this.#timer = this.#options.setTimer(() => this.#onTimer(), CHIME_DELAY_MS);
    } else {
      this.#cancelTimer();
    }
  }

  /** Drops marks that no longer hold, then tells whether anything is left to chime for. */
  #anythingPending(): boolean {
    const summary = this.#summary;
    if (!summary) return false;
    if (this.#ticketPending && !(summary.confirmedUserId === this.#userId && summary.ticketUnreadCount > 0)) this.#ticketPending = false;
    if (this.#updatePending !== null && !(summary.updateUnread && summary.updateVersion === this.#updatePending)) this.#updatePending = null;
    const unreadNews = new Set(summary.unreadNewsIds);
    for (const id of this.#newsPending) if (!unreadNews.has(id) || this.#newsChimed.has(id)) this.#newsPending.delete(id);
    const unreadGames = new Set(summary.unreadGameUpdateIds);
    for (const id of this.#gamePending) if (!unreadGames.has(id) || this.#gameChimed.has(id)) this.#gamePending.delete(id);
    return this.#ticketPending || this.#updatePending !== null || this.#newsPending.size > 0 || this.#gamePending.size > 0;
  }

  #cancelTimer(): void {
    if (this.#timer === null) return;
    this.#options.clearTimer(this.#timer);
    this.#timer = null;
  }

  #onTimer(): void {
    this.#timer = null;
    if (this.#disposed || !this.#anythingPending()) return;
    this.#wake();
  }

  /** Creates or resumes the audio context and plays what is pending once it runs. */
  #wake(): void {
    const context = this.#audioContext();
    if (!context) return;
    if (context.state === 'running') {
      this.#play();
      return;
    }
    context.resume().then(
      () => this.#play(),
      () => undefined,
    );
  }

  #audioContext(): ChimeAudioContext | null {
    if (this.#disabled || this.#disposed) return null;
    if (this.#context) return this.#context;
    try {
      this.#context = this.#options.createContext();
    } catch {
      this.#context = null;
    }
    if (!this.#context) this.#disabled = true;
    return this.#context;
  }

  #play(): void {
    const context = this.#context;
    if (this.#disposed || this.#disabled || this.#timer !== null || !context || context.state !== 'running') return;
    if (!this.#anythingPending()) return;
    try {
      soundChime(context);
    } catch (error) {
      console.warn('The notification chime failed; notifications stay silent:', error);
      this.#disabled = true;
      return;
    }
    if (this.#updatePending !== null) this.#updatesChimed.add(this.#updatePending);
    for (const id of this.#newsPending) this.#newsChimed.add(id);
    for (const id of this.#gamePending) this.#gameChimed.add(id);
    this.#ticketPending = false;
    this.#updatePending = null;
    this.#newsPending.clear();
    this.#gamePending.clear();
  }
}
