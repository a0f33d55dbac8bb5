// The two outside dependencies of every backend call: how requests leave the page (the
// transport, `fetch` in the page) and the clock. Unit tests swap both, so no test reaches a
// network or waits for real time; everything else reads them through `backendEnvironment()`.

import { systemClock, type Clock } from './clock';

/** The shape of `fetch`: the only way a backend request leaves the page. */
export type HttpTransport = (input: string, init: RequestInit) => Promise<Response>;

export interface BackendEnvironment {
  readonly transport: HttpTransport;
  readonly clock: Clock;
}

// Looked up at call time, so a test's (or the end-to-end harness's) fetch replacement applies.
const pageTransport: HttpTransport = (input, init) => globalThis.fetch(input, init);

let current: BackendEnvironment = { transport: pageTransport, clock: systemClock };

export function backendEnvironment(): BackendEnvironment {
  return current;
}

/**
 * Replaces the transport and/or the clock until the returned function is called
 * (unit tests only; the page never calls it).
 */
export function replaceBackendEnvironment(replacement: Partial<BackendEnvironment>): () => void {
  const previous = current;
  current = { ...current, ...replacement };
  return () => {
    current = previous;
  };
}
