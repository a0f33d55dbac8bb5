// Speed and time left of a running transfer, from its progress reports.
//
// The core reports a transfer's byte count now and then (each time its whole percent changes),
// so the rate is an exponentially weighted average over time rather than over reports: a
// report after a long gap weighs more than one right after another, and the average forgets
// what happened a few seconds ago. A reading is given only after two seconds of data and then
// changes at most once a second, so the time left does not jump around with every report.

import { backendEnvironment } from '../backend/environment';

export interface TransferReading {
  /** The smoothed rate. */
  bytesPerSecond: number;
  /** Bytes still to come divided by the rate; null while nothing moves. */
  secondsLeft: number | null;
}

/** How quickly old rates are forgotten: the weight of a rate halves in about this × ln 2. */
export const SMOOTHING_MS = 4000;
/** Data needed before the first reading. */
export const WARM_UP_MS = 2000;
/** A reading stays as it is for at least this long. */
export const HOLD_MS = 1000;
/** Reports closer together than this are taken together with the next one. */
const MIN_STEP_MS = 100;

export class TransferRate {
  readonly #now: () => number;
  #startedAt: number | null = null;
  /** The last report the rate was computed up to. */
  #last: { at: number; bytes: number } | null = null;
  #bytes = 0;
  #total: number | null = null;
  #rate: number | null = null;
  #shown: { at: number; reading: TransferReading } | null = null;

  constructor(now: () => number = () => backendEnvironment().clock.now()) {
    this.#now = now;
  }

  /** One progress report: the bytes transferred so far and the total (null or 0 when unknown). */
  sample(bytes: number, total: number | null): void {
    if (!Number.isFinite(bytes) || bytes < 0) return;
    const now = this.#now();
    this.#total = total !== null && Number.isFinite(total) && total > 0 ? total : null;
    this.#bytes = bytes;
    const last = this.#last;
    if (last === null || bytes < last.bytes) {
      // The first report, or a count that went back (a transfer that started over).
      this.#startedAt = now;
      this.#last = { at: now, bytes };
      this.#rate = null;
      this.#shown = null;
      return;
    }
    const elapsed = now - last.at;
    if (elapsed < MIN_STEP_MS) return;
    const current = ((bytes - last.bytes) * 1000) / elapsed;
    const weight = 1 - Math.exp(-elapsed / SMOOTHING_MS);
    this.#rate = this.#rate === null ? current : this.#rate + weight * (current - this.#rate);
    this.#last = { at: now, bytes };
  }

  /** What to show now, or null: total unknown, less than two seconds of data, or no rate yet. */
  reading(): TransferReading | null {
    const now = this.#now();
    if (this.#total === null || this.#rate === null || this.#startedAt === null || now - this.#startedAt < WARM_UP_MS) {
      return null;
    }
    if (this.#shown && now - this.#shown.at < HOLD_MS) return this.#shown.reading;
    const remaining = Math.max(0, this.#total - this.#bytes);
    const reading: TransferReading = {
      bytesPerSecond: this.#rate,
      secondsLeft: this.#rate > 0 ? remaining / this.#rate : null,
    };
    this.#shown = { at: now, reading };
    return reading;
  }
}
