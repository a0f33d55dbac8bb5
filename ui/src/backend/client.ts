import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { config } from '../config';
import type { AuthSource } from '../shell/app';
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
 * its body (the abort also ends a body still arriving). The caller's own signal still works.
 * A time-out rejects like a network failure, which the client reports as its error.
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
  const release = () => {
    clock.clearTimeout(timer);
    callerSignal?.removeEventListener('abort', onCallerAbort);
  };
  try {
    const response = await transport(input, { ...init, signal: controller.signal });
    // The limit still holds while the client reads the body; it is released once that ends.
    return withBodyRelease(response, release);
  } catch (error) {
    release();
    if (controller.signal.aborted && controller.signal.reason instanceof DOMException && controller.signal.reason.name === 'TimeoutError') {
      throw new TypeError(controller.signal.reason.message);
    }
    throw error;
  }
};

/** The same answer, calling `release` once its body has been read, cancelled or failed. */
function withBodyRelease(response: Response, release: () => void): Response {
  // `new Response` takes only the statuses 200 to 599; anything else carries no body to wait for.
  if (!response.body || response.status < 200 || response.status > 599) {
    release();
    return response;
  }
  const reader = response.body.getReader();
  const body = new ReadableStream<Uint8Array>({
    async pull(stream) {
      try {
        const { done, value } = await reader.read();
        if (done) {
          release();
          stream.close();
        } else {
          stream.enqueue(value);
        }
      } catch (error) {
        release();
        stream.error(error);
      }
    },
    cancel(reason) {
      release();
      return reader.cancel(reason);
    },
  });
  return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
}

function requestAddress(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  return input instanceof URL ? input.href : input.url;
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
