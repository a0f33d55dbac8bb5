import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { replaceBackendEnvironment } from '../backend/environment';
import { config } from '../config';
import { FakeClock } from '../test-support/fake-clock';
import { answer, FakeTransport } from '../test-support/fake-transport';
import { useFakeBridge } from '../test-support/setup';
import { detailsOutcomeError, detailsRequestBody, usableDetails, type DetailsResult } from './download-details';
import { downloadPlatform, resetDownloadPlatformForTests } from './download-platform';
import { replaceLibraryAuth, requestDownloadDetails } from './library-backend';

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

describe('the download-details request', () => {
  let transport: FakeTransport;
  let restore: () => void;
  beforeEach(() => {
    transport = new FakeTransport();
    restore = replaceBackendEnvironment({ transport: transport.fetch });
  });
  afterEach(() => restore());

  it('sends a guest request with only the public key, no credentials and no cache, and reads any answer by its status', async () => {
    // Later routes answer first.
    transport.on('POST', '/functions/v1/launcher-download', () => answer.text(502, '<html>bad gateway</html>'), 1);
    transport.on('POST', '/functions/v1/launcher-download', () => answer.json(404, { code: 'RELEASE_NOT_PUBLISHED' }), 1);
    await expect(requestDownloadDetails({ season: 1, channel: 'stable' }, null)).resolves.toEqual({
      success: false,
      status: 404,
      details: { code: 'RELEASE_NOT_PUBLISHED' },
    });
    const [request] = transport.requests;
    expect(request!.headers.get('apikey')).toBe(config.backendKey);
    expect(request!.headers.has('Authorization')).toBe(false);
    expect(request!.init).toMatchObject({ credentials: 'omit', cache: 'no-store', redirect: 'manual' });
    expect(JSON.parse(request!.body!)).toEqual({ season: 1, channel: 'stable' });
    await expect(requestDownloadDetails({ season: 1, channel: 'stable' }, null)).resolves.toEqual({ success: false, status: 502, details: null });
  });

  it('fails without an answer, and ends after fifteen seconds', async () => {
    await expect(requestDownloadDetails({ season: 1 }, null)).rejects.toThrow('Failed to fetch');
    transport.on('POST', '/functions/v1/launcher-download', () => answer.never());
    const clock = new FakeClock();
    const restoreClock = replaceBackendEnvironment({ clock });
    const pending = requestDownloadDetails({ season: 1 }, null);
    await clock.advance(14_999);
    expect(clock.pending).toBeGreaterThan(0);
    await clock.advance(1);
    await expect(pending).rejects.toThrow('The download service did not answer in time. Please try again.');
    restoreClock();
  });

  it('refuses a signed-in request when the session is no longer the player’s', async () => {
    const restoreAuth = replaceLibraryAuth({
      getSession: async () => ({ data: { session: { access_token: 'tok', user: { id: '9e4f3a21-7c6b-4d8e-8f1a-2b3c4d5e6f70' } } } }),
      getUser: async () => ({ data: { user: null } }),
    });
    await expect(requestDownloadDetails({ season: 1 }, '0b7c1d52-5a0e-4c55-9d3b-6f2e8a1c4d70')).rejects.toThrow(
      'Your session has changed. Please sign in again.',
    );
    expect(transport.requests).toEqual([]);
    restoreAuth();
  });
});
