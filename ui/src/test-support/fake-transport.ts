// A stand-in for `fetch` in unit tests: answers from a list of routes, records every
// request, honours the abort signal, and can answer slowly, in pieces or never.

import type { HttpTransport } from '../backend/environment';

export interface RecordedRequest {
  readonly url: string;
  readonly method: string;
  readonly headers: Headers;
  readonly init: RequestInit;
  readonly body: string | null;
}

type Responder = (request: RecordedRequest, signal: AbortSignal | null) => Response | Promise<Response>;

interface Route {
  method: string;
  matches: (url: URL) => boolean;
  responder: Responder;
  times: number;
}

export class FakeTransport {
  readonly requests: RecordedRequest[] = [];
  #routes: Route[] = [];

  /**
   * Answers requests whose method matches and whose address matches `where` (a path such as
   * "/functions/v1/launcher-news", a RegExp over the full address, or a predicate), `times`
   * times (default: always). Later routes win over earlier ones.
   */
  on(method: string, where: string | RegExp | ((url: URL) => boolean), responder: Responder, times = Infinity): this {
    const matches =
      typeof where === 'string' ? (url: URL) => url.pathname === where : where instanceof RegExp ? (url: URL) => where.test(url.href) : where;
    this.#routes.unshift({ method: method.toUpperCase(), matches, responder, times });
    return this;
  }

  /** The `fetch` to install with `replaceBackendEnvironment({ transport })`. */
  readonly fetch: HttpTransport = async (input, init) => {
    const url = new URL(input);
    const method = (init.method ?? 'GET').toUpperCase();
    const body = typeof init.body === 'string' ? init.body : init.body == null ? null : '[binary]';
    const recorded: RecordedRequest = { url: url.href, method, headers: new Headers(init.headers), init, body };
    this.requests.push(recorded);
    const signal = init.signal ?? null;
    if (signal?.aborted) throw abortError();
    const route = this.#routes.find((r) => r.times > 0 && r.method === method && r.matches(url));
    if (!route) throw new TypeError(`Failed to fetch (no fake route for ${method} ${url.href})`);
    route.times -= 1;
    return await raceAbort(Promise.resolve(route.responder(recorded, signal)), signal);
  };
}

function abortError(): Error {
  return new DOMException('The operation was aborted.', 'AbortError');
}

function raceAbort<T>(promise: Promise<T>, signal: AbortSignal | null): Promise<T> {
  if (!signal) return promise;
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(abortError());
    signal.addEventListener('abort', onAbort, { once: true });
    promise.then(
      (value) => {
        signal.removeEventListener('abort', onAbort);
        resolve(value);
      },
      (error) => {
        signal.removeEventListener('abort', onAbort);
        reject(error);
      },
    );
  });
}

/** Ready-made answers. */
export const answer = {
  json(status: number, value: unknown, headers: Record<string, string> = {}): Response {
    return new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json', ...headers } });
  },
  text(status: number, text: string, headers: Record<string, string> = {}): Response {
    return new Response(text, { status, headers: { 'Content-Type': 'text/plain', ...headers } });
  },
  bytes(status: number, bytes: Uint8Array, headers: Record<string, string>): Response {
    return new Response(bytes as unknown as BodyInit, { status, headers });
  },
  /** A body that arrives in pieces; `signal` (the request's) errors the stream when aborted. */
  stream(status: number, pieces: Uint8Array[], headers: Record<string, string>, signal?: AbortSignal | null, pauseAfter?: number): Response {
    let index = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (pauseAfter !== undefined && index >= pauseAfter) {
          // Never delivers more: only an abort ends this body.
          return new Promise<void>((_, reject) => signal?.addEventListener('abort', () => reject(abortError()), { once: true }));
        }
        if (index < pieces.length) controller.enqueue(pieces[index++]!);
        else controller.close();
        return undefined;
      },
    });
    return new Response(body, { status, headers });
  },
  /** Never answers; only an abort ends the request. */
  never(): Promise<Response> {
    return new Promise<Response>(() => undefined);
  },
};
