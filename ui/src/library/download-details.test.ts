import { beforeEach, describe, expect, it } from 'vitest';
import { useFakeBridge } from '../test-support/setup';
import { detailsOutcomeError, detailsRequestBody, usableDetails, type DetailsResult } from './download-details';
import { downloadPlatform, resetDownloadPlatformForTests } from './download-platform';
import { sanitizedErrorText } from './error-text';

const UNAVAILABLE = 'Downloads are temporarily unavailable. Please try again shortly.';
const SESSION = 'Your session has changed. Please sign in again.';
const NOT_PUBLISHED = 'No download is published for this season yet.';
const BAD_REQUEST = 'The download request could not be processed. Please try again.';

const failed = (status: number, code?: string): DetailsResult => ({ success: false, status, details: code ? { code } : null });

describe('outcome of a download-details request', () => {
  it.each([
    [{ success: true, status: 200, details: { download_enabled: true } }, null],
    [{ success: true, status: 200, details: { download_enabled: false } }, UNAVAILABLE],
    [{ success: true, status: 200, details: null }, UNAVAILABLE],
    [failed(403, 'AUTH_REQUIRED'), SESSION],
    [failed(500, 'RELEASE_NOT_PUBLISHED'), NOT_PUBLISHED],
    [failed(404, 'RELEASE_UNAVAILABLE'), UNAVAILABLE],
    [failed(503, 'SIGNING_UNAVAILABLE'), UNAVAILABLE],
    [failed(400, 'INVALID_REQUEST'), BAD_REQUEST],
    [failed(403, 'ORIGIN_NOT_ALLOWED'), BAD_REQUEST],
    [failed(401, 'SOMETHING_NEW'), SESSION],
    [failed(401), SESSION],
    [failed(404), NOT_PUBLISHED],
    [failed(500), UNAVAILABLE],
    [failed(0), UNAVAILABLE],
  ])('%j gives %j', (result, expected) => {
    expect(detailsOutcomeError(result as DetailsResult)).toBe(expected);
  });

  const ok = (details: Record<string, unknown>): DetailsResult => ({
    success: true,
    status: 200,
    details: { download_enabled: true, download_url: 'https://storage.example/a.zip', sha256: 'A'.repeat(64), ...details },
  });

  it('accepts either case of the digest, the platform sent, and no platform only on Windows', () => {
    expect(usableDetails(ok({ platform: 'linux', file_size_bytes: 12 }), 'linux', { needUrl: true })).toEqual({
      url: 'https://storage.example/a.zip',
      sha256: 'A'.repeat(64),
      fileSizeBytes: 12,
    });
    expect(usableDetails(ok({}), 'windows', { needUrl: true }).sha256).toBe('A'.repeat(64));
    expect(() => usableDetails(ok({}), 'linux', { needUrl: true })).toThrow("The download does not match this computer's platform.");
    expect(() => usableDetails(ok({ platform: 'macos' }), 'linux', { needUrl: true })).toThrow("The download does not match this computer's platform.");
  });

  it.each([
    [{ sha256: 'a'.repeat(63) }, 'The server did not provide a valid SHA-256.'],
    [{ sha256: `${'a'.repeat(63)}g` }, 'The server did not provide a valid SHA-256.'],
    [{ download_url: '' }, UNAVAILABLE],
    [{ download_url: null }, UNAVAILABLE],
  ])('refuses %j', (details, message) => {
    expect(() => usableDetails(ok({ platform: 'linux', ...details }), 'linux', { needUrl: true })).toThrow(message);
  });

  it('needs no URL for the second request, and leaves the platform out on Windows only', () => {
    expect(usableDetails(ok({ platform: 'linux', download_url: null }), 'linux', { needUrl: false }).url).toBeNull();
    expect(detailsRequestBody(2, 'windows')).toEqual({ season: 2, channel: 'stable' });
    expect(detailsRequestBody(2, 'macos')).toEqual({ season: 2, channel: 'stable', platform: 'macos' });
  });
});

describe('sanitized error text', () => {
  it.each([
    [new Error('Download request failed: (https://storage.example/x?signature=abc) refused'), 'Download request failed: ([redacted]) refused'],
    ['Authorization: Bearer eyJhbGciOi.payload.sig failed', '[redacted] [redacted] failed'],
    ['rejected Bearer abc.def', 'rejected Bearer [redacted]'],
    ['access_token=abc&x=1 refresh_token: def api_key=ghi token=jkl signature=mno', '[redacted]&x=1 [redacted] [redacted] [redacted] [redacted]'],
    [{ message: 'plain' }, 'plain'],
    [42, 'Download failed: unknown error.'],
    [new Error(''), 'Download failed: unknown error.'],
  ])('%j becomes %j', (error, text) => {
    expect(sanitizedErrorText(error)).toBe(text);
  });

  it('keeps at most 800 characters', () => {
    expect(sanitizedErrorText('x'.repeat(900))).toHaveLength(800);
  });
});

describe('download platform', () => {
  beforeEach(() => resetDownloadPlatformForTests());

  it.each([
    [{ platform: 'linux', architecture: 'x86_64' }, 'linux'],
    [{ platform: 'windows', architecture: 'x86_64' }, 'windows'],
    [{ platform: 'macos', architecture: 'aarch64' }, 'macos'],
    [{ platform: 'linux', architecture: 'aarch64' }, null],
    [{ platform: 'android', architecture: 'aarch64' }, null],
    [{ platform: 'toString', architecture: 'x86_64' }, null],
    ['linux', null],
  ])('%j is %j', async (answer, expected) => {
    useFakeBridge().on('launcher_platform', () => answer);
    if (expected) await expect(downloadPlatform()).resolves.toBe(expected);
    else await expect(downloadPlatform()).rejects.toThrow('Local game downloads are not supported on this platform.');
  });

  it('remembers an accepted platform and asks again after a failure', async () => {
    const bridge = useFakeBridge();
    bridge.fail('launcher_platform', 'bridge not ready');
    await expect(downloadPlatform()).rejects.toThrow('Local game downloads are not supported on this platform.');
    await expect(downloadPlatform()).resolves.toBe('linux');
    await expect(downloadPlatform()).resolves.toBe('linux');
    expect(bridge.callsOf('launcher_platform')).toHaveLength(2);
  });
});
