// The one way the page talks HTTP. Every request sends no credentials, bypasses caches,
// treats a redirect as a failure and ends after its own time-out; every answer's declared
// length must be digits within the limit, its body is read only up to that limit, and its
// content type must be one the caller accepts. Failures are values, never exceptions.

import { config } from '../config';
import { backendEnvironment, type BackendEnvironment } from './environment';

export type HttpFailureReason =
  /** The request never got an answer: offline, refused, TLS or CORS failure. */
  | 'network'
  /** The call's own time-out ran out (before the answer or while its body arrived). */
  | 'timeout'
  /** The caller's abort signal fired. */
  | 'aborted'
  /** The server answered with a redirect. */
  | 'redirect'
  /** A non-success status, with `nonSuccess: 'fail'` (the default); the body is not read. */
  | 'status'
  /** The declared Content-Length is not a plain run of digits. */
  | 'length'
  /** The declared length or the bytes received exceed the limit. */
  | 'too-large'
  /** The content type is not one the caller accepts. */
  | 'content-type'
  /** The body is not valid UTF-8 or not JSON (JSON requests only). */
  | 'invalid-body';

export interface HttpFailure {
  readonly ok: false;
  readonly reason: HttpFailureReason;
  /** The HTTP status when an answer arrived, else null. */
  readonly status: number | null;
  /** An English description for the console; pages show their own texts. */
  readonly message: string;
}

export interface HttpResponse {
  readonly ok: true;
  readonly status: number;
  /** Whether the status is 2xx. */
  readonly success: boolean;
  readonly headers: Headers;
  /** The media type without parameters, lower case ('' when none was sent). */
  readonly contentType: string;
  readonly body: Uint8Array;
}

export type HttpOutcome = HttpResponse | HttpFailure;

export interface HttpRequest {
  readonly url: string | URL;
  readonly method?: 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  readonly headers?: Readonly<Record<string, string>>;
  readonly body?: BodyInit | null;
  /** Serialised as the JSON body, with `Content-Type: application/json`. */
  readonly json?: unknown;
  /** Sent as `Authorization: Bearer …`; only ever to the backend's own origin. */
  readonly accessToken?: string;
  readonly timeoutMs: number;
  /** The most body bytes accepted, declared or received. */
  readonly maxBytes: number;
  /** Media types the body may have (`'any'` skips the check). */
  readonly accept: readonly string[] | 'any';
  /** 'fail' (default): a non-2xx status is a failure; 'read': its body is read like any other. */
  readonly nonSuccess?: 'fail' | 'read';
  readonly signal?: AbortSignal;
}

export const JSON_TYPES: readonly string[] = ['application/json'];
export const IMAGE_TYPES: readonly string[] = ['image/jpeg', 'image/png', 'image/webp', 'image/gif'];

/** The backend's origin, the only place the public key and access tokens are sent to. */
export function backendOrigin(): string {
  return new URL(config.backendUrl).origin;
}

/** The address of a backend edge function, with an optional query. */
export function functionUrl(name: string, query?: Readonly<Record<string, string>>): string {
  if (!/^[a-z0-9][a-z0-9-]*$/.test(name)) throw new Error(`Not a function name: ${name}`);
  const url = new URL(`/functions/v1/${name}`, backendOrigin());
  for (const [key, value] of Object.entries(query ?? {})) url.searchParams.set(key, value);
  return url.href;
}

/** The media type of a Content-Type header value, without parameters, in lower case. */
export function mediaType(header: string | null): string {
  return (header ?? '').split(';', 1)[0]!.trim().toLowerCase();
}

/** Asked after every await: a time-out or the caller's abort, else (given an error) a network failure. */
type Interruption = (error: unknown) => HttpFailure | null;
const NO_ERROR = Symbol('no error');

function failure(reason: HttpFailureReason, status: number | null, message: string): HttpFailure {
  return { ok: false, reason, status, message };
}

/**
 * Checks a declared Content-Length against the limit. A header of anything but digits
 * (signs, spaces, lists, an empty value) is refused; no header means the length is unknown.
 */
export function checkDeclaredLength(header: string | null, maxBytes: number): 'ok' | 'length' | 'too-large' {
  if (header === null) return 'ok';
  if (!/^[0-9]+$/.test(header)) return 'length';
  const digits = header.replace(/^0+(?=.)/, '');
  if (digits.length > 15 || Number(digits) > maxBytes) return 'too-large';
  return 'ok';
}

function buildHeaders(request: HttpRequest, url: URL): Headers {
  const headers = new Headers(request.headers ?? {});
  const toBackend = url.origin === backendOrigin();
  if (toBackend) headers.set('apikey', config.backendKey);
  if (request.accessToken !== undefined) {
    // A programming error, not a network outcome: tokens never leave for another host.
    if (!toBackend) throw new Error('An access token is only ever sent to the backend.');
    headers.set('Authorization', `Bearer ${request.accessToken}`);
  }
  if (request.json !== undefined) headers.set('Content-Type', 'application/json');
  return headers;
}

/**
 * Sends one request under the rules above and reads its body.
 * The time-out covers the whole call, body included.
 */
export async function httpRequest(
  request: HttpRequest,
  environment: BackendEnvironment = backendEnvironment(),
): Promise<HttpOutcome> {
  const url = new URL(request.url);
  const headers = buildHeaders(request, url);
  const { clock, transport } = environment;

  const controller = new AbortController();
  let timedOut = false;
  let callerAborted = false;
  const onCallerAbort = () => {
    callerAborted = true;
    controller.abort();
  };
  if (request.signal?.aborted) return failure('aborted', null, 'The request was cancelled.');
  request.signal?.addEventListener('abort', onCallerAbort, { once: true });
  const timer = clock.setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, request.timeoutMs);

  // Whatever interrupted the call decides the reason, not the error the transport raised.
  const interrupted: Interruption = (error) => {
    if (timedOut) return failure('timeout', null, `The request timed out after ${request.timeoutMs} ms.`);
    if (callerAborted) return failure('aborted', null, 'The request was cancelled.');
    return error === NO_ERROR ? null : failure('network', null, `The request failed: ${describe(error)}`);
  };

  try {
    let response: Response;
    try {
      response = await transport(url.href, {
        method: request.method ?? 'GET',
        headers,
        body: request.json !== undefined ? JSON.stringify(request.json) : (request.body ?? null),
        credentials: 'omit',
        cache: 'no-store',
        redirect: 'manual',
        signal: controller.signal,
      });
    } catch (error) {
      return interrupted(error) as HttpFailure;
    }
    const early = interrupted(NO_ERROR);
    if (early) {
      void response.body?.cancel().catch(() => undefined);
      return early;
    }
    return await readResponse(response, request, interrupted);
  } finally {
    clock.clearTimeout(timer);
    request.signal?.removeEventListener('abort', onCallerAbort);
  }
}

async function readResponse(
  response: Response,
  request: HttpRequest,
  interrupted: Interruption,
): Promise<HttpOutcome> {
  const status = response.status;
  const discard = () => void response.body?.cancel().catch(() => undefined);
  if (response.type === 'opaqueredirect' || (status >= 300 && status < 400)) {
    discard();
    return failure('redirect', status || null, 'The server answered with a redirect.');
  }
  const success = status >= 200 && status < 300;
  if (!success && (request.nonSuccess ?? 'fail') === 'fail') {
    discard();
    return failure('status', status, `The server answered with status ${status}.`);
  }
  const declared = checkDeclaredLength(response.headers.get('content-length'), request.maxBytes);
  if (declared !== 'ok') {
    discard();
    return failure(declared, status, declared === 'length' ? 'The declared length is malformed.' : 'The answer is too large.');
  }
  const contentType = mediaType(response.headers.get('content-type'));
  if (request.accept !== 'any' && !request.accept.includes(contentType)) {
    discard();
    return failure('content-type', status, `Unexpected content type: ${contentType || 'none'}.`);
  }
  const body = await readLimited(response, request.maxBytes, interrupted);
  if (!(body instanceof Uint8Array)) return { ...body, status };
  return { ok: true, status, success, headers: response.headers, contentType, body };
}

/** Reads the body piece by piece and stops as soon as it passes the limit. */
async function readLimited(
  response: Response,
  maxBytes: number,
  interrupted: Interruption,
): Promise<Uint8Array | HttpFailure> {
  if (!response.body) return new Uint8Array(0);
  const reader = response.body.getReader();
  const pieces: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > maxBytes) {
        void reader.cancel().catch(() => undefined);
        return failure('too-large', null, 'The answer is too large.');
      }
      pieces.push(value);
    }
  } catch (error) {
    return interrupted(error) as HttpFailure;
  }
  const early = interrupted(NO_ERROR);
  if (early) return early;
  const body = new Uint8Array(total);
  let offset = 0;
  for (const piece of pieces) {
    body.set(piece, offset);
    offset += piece.byteLength;
  }
  return body;
}

function describe(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

// ---- JSON answers -------------------------------------------------------------------------

export interface JsonResponse {
  readonly ok: true;
  readonly status: number;
  readonly success: boolean;
  readonly headers: Headers;
  readonly json: unknown;
}

export type JsonOutcome = JsonResponse | HttpFailure;

/** The text of a body that must be UTF-8; null for anything else. */
export function decodeUtf8(body: Uint8Array): string | null {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(body);
  } catch {
    return null;
  }
}

export function isJsonObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Turns a read answer into its JSON value; malformed text or JSON is an `invalid-body` failure. */
export function parseJsonBody(response: HttpResponse): JsonOutcome {
  const text = decodeUtf8(response.body);
  if (text === null) return failure('invalid-body', response.status, 'The answer is not UTF-8 text.');
  try {
    const json: unknown = JSON.parse(text);
    return { ok: true, status: response.status, success: response.success, headers: response.headers, json };
  } catch {
    return failure('invalid-body', response.status, 'The answer is not JSON.');
  }
}

export type JsonRequest = Omit<HttpRequest, 'accept'> & { readonly accept?: readonly string[] };

/** `httpRequest` for JSON answers (`accept` defaults to application/json). */
export async function jsonRequest(
  request: JsonRequest,
  environment?: BackendEnvironment,
): Promise<JsonOutcome> {
  const outcome = await httpRequest({ ...request, accept: request.accept ?? JSON_TYPES }, environment);
  return outcome.ok ? parseJsonBody(outcome) : outcome;
}
