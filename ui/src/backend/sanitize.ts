// The text of a failure as the page may show it: addresses, bearer tokens and credential
// values are blotted out (a signed download address or a token must never reach the screen
// or a screenshot in a report), and the text is cut to a readable length.

import { errorText } from '../core/errors';

export const SANITIZED_MAX_LENGTH = 800;
export const DEFAULT_FAILURE_TEXT = 'Download failed: unknown error.';

const URL_PATTERN = /\bhttps?:\/\/[^\s"'<>]*/gi;
const BEARER_PATTERN = /\bBearer\s+(?!\[redacted\])[^\s"',;]+/gi;
// Snake and camel case alike: access_token, accessToken, id_token, sessiontoken, apiKey…
const CREDENTIAL_PATTERN =
  /\b(?:(?:access|refresh|id|session)_?token|api_?key|token|signature|authorization)["']?\s*[:=]\s*(?:"[^"]*"|'[^']*'|[^\s"',;&}]+)/gi;
/** A bare signed token (header and payload start with an encoded "{"), wherever it stands. */
const JWT_PATTERN = /\beyJ[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]*){0,2}/g;

/**
 * The sanitized text of `error`: its message (or the text thrown), `fallback` when it
 * carries none.
 */
export function sanitizeErrorText(error: unknown, fallback: string = DEFAULT_FAILURE_TEXT): string {
  const raw = failureText(error);
  const text = raw === null || raw.trim() === '' ? fallback : raw;
  const cleaned = text
    .replace(URL_PATTERN, '[redacted]')
    .replace(BEARER_PATTERN, 'Bearer [redacted]')
    .replace(CREDENTIAL_PATTERN, '[redacted]')
    .replace(JWT_PATTERN, '[redacted]');
  return cutAt(cleaned, SANITIZED_MAX_LENGTH);
}

function failureText(error: unknown): string | null {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return errorText(error);
  }
  return null;
}

/** At most `max` UTF-16 units, never splitting a surrogate pair. */
function cutAt(text: string, max: number): string {
  if (text.length <= max) return text;
  const end = /[\uD800-\uDBFF]/.test(text[max - 1]!) ? max - 1 : max;
  return text.slice(0, end);
}
