import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { config } from '../config';
import { backendEnvironment, type HttpTransport } from './environment';

/** How long one of the client's own requests (sign-in, session refresh, user…) may take, body included. */
export const CLIENT_REQUEST_TIMEOUT_MS = 15_000;

let client: SupabaseClient | null = null;

/**
 * The backend client, created on first use; it keeps its session in local storage.
 * Its requests leave through the backend environment's transport, like every other call,
 * and each ends after `CLIENT_REQUEST_TIMEOUT_MS`: a stalled connection must not leave a
 * sign-in, a session refresh or anything waiting on the client's session lock hanging.
 */
export function backendClient(): SupabaseClient {
  client ??= createClient(config.backendUrl, config.backendKey, {
    auth: { persistSession: true, autoRefreshToken: true, detectSessionInUrl: false },
    global: { fetch: (input, init) => timedClientFetch(requestAddress(input), init ?? {}) },
  });
  return client;
}

/**
 * `fetch` through the environment's transport with a time limit that covers the answer and
 * its body. The caller's own signal still works.
 * A time-out rejects like a network failure ("Failed to fetch"), which the client reports as its error.
 */
export const timedClientFetch: HttpTransport = async (input, init) => {
  const { transport, clock } = backendEnvironment();
  const controller = new AbortController();
  const callerSignal = init.signal ?? null;
  const onCallerAbort = () => controller.abort(callerSignal?.reason);
  if (callerSignal?.aborted) onCallerAbort();
  else callerSignal?.addEventListener('abort', onCallerAbort, { once: true });
  const timer = clock.setTimeout(
    () => controller.abort(new DOMException(`The request timed out after ${CLIENT_REQUEST_TIMEOUT_MS} ms.`, 'TimeoutError')),
    CLIENT_REQUEST_TIMEOUT_MS,
  );
  try {
    const response = await transport(input, { ...init, signal: controller.signal });
    // The client's answers are small: the body is read here, under the same limit.
    const body = await response.arrayBuffer();
    const nullBodyStatus = [101, 103, 204, 205, 304].includes(response.status);
    return new Response(nullBodyStatus ? null : body, { status: response.status, statusText: response.statusText, headers: response.headers });
  } catch (error) {
    if (!timedOut(controller.signal)) throw error;
    // Told like any request that got no answer, in the words the interface translates.
    console.warn((controller.signal.reason as DOMException).message);
    throw new TypeError('Failed to fetch');
  } finally {
    clock.clearTimeout(timer);
    callerSignal?.removeEventListener('abort', onCallerAbort);
  }
};

function timedOut(signal: AbortSignal): boolean {
  return signal.aborted && signal.reason instanceof DOMException && signal.reason.name === 'TimeoutError';
}

function requestAddress(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  return input instanceof URL ? input.href : input.url;
}

/** Tells the application when the signed-in session changes. */
export interface AuthSource {
  onAuthStateChange(callback: (event: string, session: { user: unknown } | null) => void): () => void;
}

/** The client's authentication changes, in the shape the shell listens to. */
export function backendAuth(): AuthSource {
  return {
    onAuthStateChange: (callback) => {
      const { data } = backendClient().auth.onAuthStateChange((event, session) => callback(event, session));
      return () => data.subscription.unsubscribe();
    },
  };
}
