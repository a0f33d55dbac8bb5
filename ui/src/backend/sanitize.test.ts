import { describe, expect, it } from 'vitest';
import { sanitizeErrorText } from './sanitize';

describe('sanitized error text', () => {
  it.each([
    ['an address', new Error('Could not fetch https://storage.example/a.zip?X-Sig=abc: 403'), 'Could not fetch [redacted] 403'],
    ['a plain address', 'see http://127.0.0.1:54321/functions/v1/x now', 'see [redacted] now'],
    ['a bearer token', 'Authorization failed for Bearer eyJ.abc.def', 'Authorization failed for Bearer [redacted]'],
    ['a header with a bearer token', 'authorization: Bearer eyJ.abc', '[redacted] [redacted]'],
    ['key-value credentials', 'access_token=abc&refresh_token: def, api_key=k1 token=t signature=s', '[redacted]&[redacted], [redacted] [redacted] [redacted]'],
    ['a JSON credential', '{"access_token":"abc","x":1}', '{"[redacted],"x":1}'],
    ['other token names', 'id_token=a1 sessiontoken: b2 {"accessToken":"c3","refreshToken":"d4"}', '[redacted] [redacted] {"[redacted],"[redacted]}'],
    ['a bare signed token', 'token rejected: eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl!', 'token rejected: [redacted]!'],
    ['text thrown as is', 'Disk full', 'Disk full'],
    ['nothing useful', { code: 5 }, 'Download failed: unknown error.'],
    ['an empty message', new Error(''), 'Download failed: unknown error.'],
  ])('replaces %s', (_name, error, expected) => {
    expect(sanitizeErrorText(error)).toBe(expected);
  });

  it('uses the caller’s fallback and keeps at most 800 characters without splitting a character', () => {
    expect(sanitizeErrorText(undefined, 'Could not update the game.')).toBe('Could not update the game.');
    expect(sanitizeErrorText('x'.repeat(900))).toHaveLength(800);
    const cut = sanitizeErrorText('x'.repeat(799) + '😀 and more');
    expect(cut).toBe('x'.repeat(799));
  });
});
