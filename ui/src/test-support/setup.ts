// Shared set-up for unit tests that run modules against the in-memory host.

import { setPathModuleLoader, setTransport } from '../host/bridge';
import { resetStoreFilesForTests } from '../settings/store-file';
import { FakeBridge } from './fake-bridge';

/** Installs a fresh in-memory host and returns it. */
export function useFakeBridge(): FakeBridge {
  const bridge = new FakeBridge();
  setTransport(bridge);
  setPathModuleLoader(() => import('../host/path-service'));
  resetStoreFilesForTests();
  return bridge;
}

/** A promise with its resolve and reject exposed. */
export function deferred<T>(): { promise: Promise<T>; resolve(value: T): void; reject(error: unknown): void } {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
