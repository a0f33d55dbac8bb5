// The error text a season card shows: the failure's own words with addresses and
// credentials taken out, and bounded in length.

import { msg } from '../i18n/i18n';

export const UNKNOWN_DOWNLOAD_ERROR = msg('Download failed: unknown error.');
const MAX_LENGTH = 800;

/** The message of an error or the text thrown; anything else gives the fallback. */
function messageOf(error: unknown, fallback: string): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === 'string') return error || fallback;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message !== '' ? message : fallback;
}

/** Removes URLs, bearer tokens and key-value credentials, and keeps at most 800 characters. */
export function sanitizedErrorText(error: unknown, fallback: string = UNKNOWN_DOWNLOAD_ERROR): string {
  return messageOf(error, fallback)
    .replace(/https?:\/\/[^\s"'<>)]+/gi, '[redacted]')
    .replace(/\bBearer\s+[^\s"',;]+/gi, 'Bearer [redacted]')
    .replace(/\b(?:access_token|refresh_token|api_key|token|signature|authorization)\s*[:=]\s*[^\s"',;&]+/gi, '[redacted]')
    .slice(0, MAX_LENGTH);
}
