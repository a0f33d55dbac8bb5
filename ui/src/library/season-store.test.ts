import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { config } from '../config';
import { SETTINGS_FILE } from '../settings/settings-store';
import type { FakeBridge } from '../test-support/fake-bridge';
import { deferred, useFakeBridge } from '../test-support/setup';
import type { DetailsResult } from './download-details';
import { resetDownloadPlatformForTests } from './download-platform';
import { replaceBackendEnvironment } from '../backend/environment';
import { FakeClock } from '../test-support/fake-clock';
import { answer, FakeTransport } from '../test-support/fake-transport';
import { replaceLibraryAuth, type LibraryAuth } from './library-backend';
import {
  CANCEL_FAILED,
  resetSeasonStoresForTests,
  seasonActionRunning,
  seasonStores,
  setSeasonActionGuard,
  type OfflinePhase,
  type OfflineState,
} from './season-store';

const USER = '0b7c1d52-5a0e-4c55-9d3b-6f2e8a1c4d70';
const OTHER = '9e4f3a21-7c6b-4d8e-8f1a-2b3c4d5e6f70';
const DEFAULT_ROOT = '/home/player/Games/Varkhold';
const FALLBACK_ROOT = '/home/player/.local/share/com.varkhold.launcher/Games';
const SHA_FIRST = 'a'.repeat(64);
const SHA_SECOND = 'B'.repeat(64);

function enabled(sha256: string, extra: Record<string, unknown> = {}): DetailsResult {
  return {
    success: true,
    status: 200,
    details: {
      download_enabled: true,
      download_url: 'https://storage.varkhold.localhost/varkhold-downloads/s1.zip?signature=x',
      sha256,
      file_size_bytes: 1000,
      platform: 'linux',
      ...extra,
    },
  };
}

type Queued = DetailsResult | (() => Promise<DetailsResult>);

interface Identity {
  sessionUserId: string | null;
  userId: string | null;
}

/** The backend as the library sees it: `launcher-download` through the transport, and the session. */
class FakeBackend implements LibraryAuth {
  readonly transport = new FakeTransport();
  answers: Queued[] = [enabled(SHA_FIRST), enabled(SHA_SECOND)];
  identity: Identity = { sessionUserId: null, userId: null };
  identityChecks = 0;

  constructor() {
    this.transport.on('POST', '/functions/v1/launcher-download', async () => {
      const next = this.answers.shift();
      if (!next) throw new TypeError('Failed to fetch');
      const result = typeof next === 'function' ? await next() : next;
      return result.details === null ? answer.text(result.status, 'not json') : answer.json(result.status, result.details);
    });
  }

  get requests(): Array<{ body: unknown; signedIn: boolean; apikey: string | null }> {
    return this.transport.requests.map((request) => ({
      body: JSON.parse(request.body ?? 'null'),
      signedIn: request.headers.get('Authorization') === 'Bearer token-of-the-session',
      apikey: request.headers.get('apikey'),
    }));
  }

  /** Answers with the identity in force after `identityChecks` completed checks. */
  currentIdentity(): Identity {
    return this.identity;
  }

  async getSession() {
    const { sessionUserId } = this.currentIdentity();
    return { data: { session: sessionUserId === null ? null : { access_token: 'token-of-the-session', user: { id: sessionUserId } } } };
  }

  async getUser() {
    const { userId } = this.currentIdentity();
    this.identityChecks += 1;
    return { data: { user: userId === null ? null : { id: userId } } };
  }
}

let bridge: FakeBridge;
let backend: FakeBackend;
let restoreBackend: () => void;
let restoreAuth: () => void;
let installedRoots: Set<string>;

beforeEach(() => {
  resetSeasonStoresForTests();
  resetDownloadPlatformForTests();
  bridge = useFakeBridge();
  backend = new FakeBackend();
  restoreBackend = replaceBackendEnvironment({ transport: backend.transport.fetch });
  restoreAuth = replaceLibraryAuth(backend);
  installedRoots = new Set();
  bridge.on('is_game_installed', (args) => installedRoots.has(`${String(args.installationRoot)}#${String(args.season)}`));
  bridge.on('download_game', () => '/data/downloads/varkhold-season-1.zip');
  bridge.on('install_game', (args) => `${String(args.installationRoot)}/Season ${String(args.season)}`);
  bridge.on('launch_game', (args) => `Varkhold. Season ${String(args.season)} launched.`);
});

afterEach(() => {
  restoreBackend();
  restoreAuth();
});

/** Records every phase a store passes through. */
function phasesOf(season: 1 | 2 | 3): OfflinePhase[] {
  const phases: OfflinePhase[] = [];
  seasonStores[season].subscribe(() => {
    const phase = seasonStores[season].getState().phase;
    if (phases[phases.length - 1] !== phase) phases.push(phase);
  });
  return phases;
}

function state(season: 1 | 2 | 3 = 1): Readonly<OfflineState> {
  return seasonStores[season].getState();
}

describe('download and installation', () => {
  it('tells speed and time left from two seconds of data on, with the details\' size when events carry no total', async () => {
    const clock = new FakeClock();
    const restoreClock = replaceBackendEnvironment({ clock });
    try {
      backend.answers[0] = enabled(SHA_FIRST, { file_size_bytes: 8_000_000 });
      const seen: Array<OfflineState['transfer']> = [];
      seasonStores[1].subscribe(() => {
        if (state().phase === 'downloading') seen.push(state().transfer);
      });
      bridge.on('download_game', (args) => {
        const report = (downloaded: number, total: number | null, percent: number | null) =>
          bridge.emit('game-download-progress', { operation_id: args.operationId, downloaded_bytes: downloaded, total_bytes: total, percent });
        report(0, null, null);
        clock.set(clock.now() + 1000);
        report(2_000_000, null, null);
        clock.set(clock.now() + 1000);
        report(4_000_000, null, null);
        clock.set(clock.now() + 500);
        report(5_000_000, 8_000_000, 62.5);
        report(8_000_000, 8_000_000, 100);
        return '/data/downloads/varkhold-season-1.zip';
      });

      await seasonStores[1].runAction();

      expect(seen).toEqual([null, null, null, { bytesPerSecond: 2_000_000, secondsLeft: 2 }, { bytesPerSecond: 2_000_000, secondsLeft: 2 }]);
      expect(state().transfer).toBeNull();
    } finally {
      restoreClock();
    }
  });

  it('downloads as a guest, follows its own progress, asks again before installing and installs with the second digest', async () => {
    const phases = phasesOf(1);
    const seen: Array<{ percent: number | null; canCancel: boolean; phase: OfflinePhase }> = [];
    seasonStores[1].subscribe(() => seen.push({ percent: state().percent, canCancel: state().canCancel, phase: state().phase }));
    bridge.on('download_game', (args) => {
      const id = args.operationId;
      bridge.emit('game-download-progress', { operation_id: 'someone-else', downloaded_bytes: 900, total_bytes: 1000, percent: 90 });
      bridge.emit('game-download-progress', { operation_id: id, downloaded_bytes: 0, total_bytes: null, percent: null });
      bridge.emit('game-download-progress', { operation_id: id, downloaded_bytes: 425, total_bytes: null, percent: null });
      bridge.emit('game-download-progress', { operation_id: id, downloaded_bytes: 600, total_bytes: 1000, percent: -3 });
      bridge.emit('game-download-progress', { operation_id: id, downloaded_bytes: 1000, total_bytes: 1000, percent: 100 });
      return '/data/downloads/varkhold-season-1.zip';
    });
    backend.answers[1] = async () => {
      // Installation events before the installation was asked for are not this installation's.
      const id = bridge.callsOf('download_game')[0]!.operationId;
      bridge.emit('game-install-progress', { operation_id: id, phase: 'installing', percent: 55 });
      return enabled(SHA_SECOND);
    };
    bridge.on('install_game', (args) => {
      bridge.emit('game-install-progress', { operation_id: 'other', phase: 'installing', percent: 80 });
      bridge.emit('game-install-progress', { operation_id: args.operationId, phase: 'verifying', percent: null });
      bridge.emit('game-install-progress', { operation_id: args.operationId, phase: 'installing', percent: 40.25 });
      bridge.emit('game-install-progress', { operation_id: args.operationId, phase: 'complete', percent: 100 });
      return `${DEFAULT_ROOT}/Season 1`;
    });

    await seasonStores[1].runAction();

    expect(state()).toMatchObject({ installed: true, phase: 'idle', percent: null, canCancel: false, error: null });
    expect(phases).toEqual(['checking', 'authorizing', 'downloading', 'verifying', 'installing', 'idle']);
    expect(seen.filter((entry) => entry.phase === 'downloading').map(({ percent, canCancel }) => [percent, canCancel])).toEqual([
      [null, false],
      [0, true],
      [42.5, true],
      [0, true],
    ]);
    expect(seen.filter((entry) => entry.phase === 'installing').map((entry) => entry.percent)).toEqual([40.25]);
    expect(seen.find((entry) => entry.phase === 'verifying')).toEqual({ phase: 'verifying', percent: null, canCancel: false });

    const guest = { body: { season: 1, channel: 'stable', platform: 'linux' }, signedIn: false, apikey: config.backendKey };
    expect(backend.requests).toEqual([guest, guest]);
    expect(backend.identityChecks).toBe(0);
    const [download] = bridge.callsOf('download_game');
    expect(download).toMatchObject({ season: 1, url: enabled(SHA_FIRST).details!.download_url, expectedSha256: SHA_FIRST });
    expect(String(download!.operationId)).toMatch(/^[0-9a-f-]{36}$/);
    expect(bridge.callsOf('install_game')).toEqual([
      { installationRoot: DEFAULT_ROOT, season: 1, expectedSha256: SHA_SECOND, operationId: download!.operationId },
    ]);
    expect(seasonActionRunning()).toBe(false);
  });

  it.each([
    ['the backend refuses', [{ success: false, status: 404, details: { code: 'RELEASE_NOT_PUBLISHED' } }], 'No download is published for this season yet.'],
    ['the digest has 63 digits', [enabled('a'.repeat(63))], 'The server did not provide a valid SHA-256.'],
    ['the download is for another platform', [enabled(SHA_FIRST, { platform: 'windows' })], "The download does not match this computer's platform."],
    ['the second answer disables downloads', [enabled(SHA_FIRST), { success: true, status: 200, details: { download_enabled: false } }], 'Downloads are temporarily unavailable. Please try again shortly.'],
  ])('ends in the error phase when %s', async (_case, answers, message) => {
    backend.answers = answers as DetailsResult[];
    await seasonStores[1].runAction();
    expect(state()).toMatchObject({ phase: 'error', error: message, percent: null, canCancel: false });
    expect(bridge.callsOf('install_game')).toEqual([]);
  });

  it('shows a core failure sanitized and does not install', async () => {
    bridge.fail('download_game', 'Download request failed: https://storage.varkhold.localhost/x?signature=abc refused');
    await seasonStores[1].runAction();
    expect(state()).toMatchObject({ phase: 'error', error: 'Download request failed: [redacted] refused' });
    expect(bridge.callsOf('install_game')).toEqual([]);
  });

  it('runs one season action at a time and none while the guard holds', async () => {
    const download = deferred<string>();
    bridge.on('download_game', () => download.promise);
    const first = seasonStores[1].runAction();
    await until(() => state().phase === 'downloading');
    await seasonStores[2].runAction();
    expect(state(2).phase).toBe('idle');
    download.resolve('/data/downloads/varkhold-season-1.zip');
    await first;

    setSeasonActionGuard(() => true);
    await seasonStores[2].runAction();
    await seasonStores[2].refreshInstalled();
    expect(state(2)).toMatchObject({ phase: 'idle', installed: undefined });
  });
});

describe('cancelling a download', () => {
  async function startDownload(): Promise<{ finish(error?: string): void; done: Promise<void>; id: string }> {
    const download = deferred<string>();
    bridge.on('download_game', () => download.promise);
    const done = seasonStores[1].runAction();
    await until(() => state().phase === 'downloading');
    const id = String(bridge.callsOf('download_game')[0]!.operationId);
    return {
      id,
      done,
      finish: (error) => (error ? download.reject(new Error(error)) : download.resolve('/data/downloads/varkhold-season-1.zip')),
    };
  }

  it('is impossible before the first progress event, then ends as cancelled even when the core reports another error', async () => {
    const run = await startDownload();
    await seasonStores[1].cancelDownload();
    expect(bridge.callsOf('cancel_game_download')).toEqual([]);

    bridge.on('cancel_game_download', () => true);
    bridge.emit('game-download-progress', { operation_id: run.id, downloaded_bytes: 10, total_bytes: 1000, percent: 1 });
    const cancelling = seasonStores[1].cancelDownload();
    expect(state()).toMatchObject({ phase: 'cancelling', percent: null, canCancel: false });
    await cancelling;
    expect(bridge.callsOf('cancel_game_download')).toEqual([{ operationId: run.id }]);
    run.finish('Could not remove partial download');
    await run.done;
    expect(state()).toMatchObject({ phase: 'cancelled', installed: false, error: null });
    expect(bridge.callsOf('install_game')).toEqual([]);
  });

  it.each([
    ['fails', (b: FakeBridge) => b.fail('cancel_game_download', 'bridge gone')],
    ['answers something else', (b: FakeBridge) => b.on('cancel_game_download', () => 'yes')],
  ])('goes back to downloading with its percent and an error when the cancel request %s', async (_case, arrange) => {
    const run = await startDownload();
    arrange(bridge);
    bridge.emit('game-download-progress', { operation_id: run.id, downloaded_bytes: 333, total_bytes: 1000, percent: 33.3 });
    await seasonStores[1].cancelDownload();
    expect(state()).toMatchObject({ phase: 'downloading', percent: 33.3, canCancel: true, error: CANCEL_FAILED });
    run.finish();
    await run.done;
    expect(state()).toMatchObject({ phase: 'idle', installed: true, error: null });
  });

  it('pauses: the core keeps the bytes, the card offers to resume, and a refresh after a restart finds them', async () => {
    const run = await startDownload();
    bridge.emit('game-download-progress', { operation_id: run.id, downloaded_bytes: 300, total_bytes: 1000, percent: 30 });
    bridge.emit('game-download-progress', { operation_id: run.id, downloaded_bytes: 300, total_bytes: 1000, percent: 30, reconnecting: true });
    expect(state()).toMatchObject({ phase: 'downloading', percent: 30, reconnecting: true, canCancel: true, transfer: null });
    bridge.emit('game-download-progress', { operation_id: run.id, downloaded_bytes: 415, total_bytes: 1000, percent: 41.5 });
    expect(state()).toMatchObject({ phase: 'downloading', percent: 41.5, reconnecting: false });

    bridge.on('pause_game_download', () => true);
    bridge.on('kept_game_download', () => ({ sha256: SHA_FIRST, kept_bytes: 415, total_bytes: 1000 }));
    const pausing = seasonStores[1].pauseDownload();
    expect(state()).toMatchObject({ phase: 'pausing', canCancel: false });
    await pausing;
    expect(bridge.callsOf('pause_game_download')).toEqual([{ operationId: run.id }]);
    expect(bridge.callsOf('cancel_game_download')).toEqual([]);
    run.finish('DOWNLOAD_CANCELLED');
    await run.done;
    expect(state()).toMatchObject({ phase: 'idle', installed: false, keptPercent: 41, error: null });
    expect(bridge.callsOf('install_game')).toEqual([]);

    resetSeasonStoresForTests();
    await seasonStores[1].refreshInstalled();
    expect(state()).toMatchObject({ phase: 'idle', installed: false, keptPercent: 41 });
    expect(bridge.callsOf('kept_game_download').at(-1)).toEqual({ season: 1 });
  });

  it('goes back to downloading with an error when the pause request fails', async () => {
    const run = await startDownload();
    bridge.fail('pause_game_download', 'bridge gone');
    bridge.emit('game-download-progress', { operation_id: run.id, downloaded_bytes: 333, total_bytes: 1000, percent: 33.3 });
    await seasonStores[1].pauseDownload();
    expect(state()).toMatchObject({ phase: 'downloading', percent: 33.3, canCancel: true, error: 'Could not pause download. Please try again.' });
    run.finish();
    await run.done;
    expect(state()).toMatchObject({ phase: 'idle', installed: true, keptPercent: null });
  });

  it('ends as cancelled when the core reports the cancellation itself', async () => {
    const run = await startDownload();
    run.finish('DOWNLOAD_CANCELLED');
    await run.done;
    expect(state()).toMatchObject({ phase: 'cancelled', installed: false });
  });
});

describe('session checks', () => {
  it('fails a running download with the session text after a sign-out, without cancelling it', async () => {
    const download = deferred<string>();
    bridge.on('download_game', () => download.promise);
    const run = seasonStores[1].runAction();
    await until(() => state().phase === 'downloading');
    seasonStores[1].setUser(null);
    seasonStores[1].setUser({ id: USER });
    seasonStores[1].setUser(null);
    download.resolve('/data/downloads/varkhold-season-1.zip');
    await run;
    expect(state()).toMatchObject({ phase: 'error', error: 'Your session has changed. Please sign in again.' });
    expect(bridge.callsOf('cancel_game_download')).toEqual([]);
    expect(bridge.callsOf('install_game')).toEqual([]);
  });

  it('asks through the signed-in path and confirms the session three times', async () => {
    seasonStores[1].setUser({ id: USER });
    backend.identity = { sessionUserId: USER, userId: USER };
    await seasonStores[1].runAction();
    expect(state()).toMatchObject({ phase: 'idle', installed: true });
    expect(backend.requests.map((request) => request.signedIn)).toEqual([true, true]);
    expect(backend.identityChecks).toBe(3);
  });

  it.each([
    [{ sessionUserId: OTHER, userId: OTHER }, 0, 'Your session has changed. Please sign in again.'],
    [{ sessionUserId: USER, userId: OTHER }, 0, 'Your session has changed. Please sign in again.'],
    [{ sessionUserId: null, userId: null }, 2, 'Please sign in before installing.'],
    [{ sessionUserId: OTHER, userId: USER }, 2, 'Your session has changed. Please sign in again.'],
  ])('refuses when the backend session is %j (after %i good checks)', async (identity, goodChecks, message) => {
    seasonStores[1].setUser({ id: USER });
    backend.currentIdentity = () => (backend.identityChecks < goodChecks ? { sessionUserId: USER, userId: USER } : identity);
    await seasonStores[1].runAction();
    expect(state()).toMatchObject({ phase: 'error', error: message });
    expect(bridge.callsOf('install_game')).toEqual([]);
    if (goodChecks === 0) expect(bridge.callsOf('download_game')).toEqual([]);
  });
});

describe('installation lookup and launch', () => {
  it.each([
    ['the default folder', {}, [`${DEFAULT_ROOT}#1`], DEFAULT_ROOT, [DEFAULT_ROOT]],
    ['the local-data Games folder without a custom folder', {}, [`${FALLBACK_ROOT}#1`], FALLBACK_ROOT, [DEFAULT_ROOT, FALLBACK_ROOT]],
    ['a custom folder', { 'game-install-directory': '/srv/games' }, ['/srv/games#1'], '/srv/games', ['/srv/games']],
  ])('launches a season installed under %s', async (_case, stored, installed, root, asked) => {
    bridge.seed(SETTINGS_FILE, stored);
    for (const entry of installed) installedRoots.add(entry);
    const phases = phasesOf(1);
    await seasonStores[1].runAction();
    expect(bridge.callsOf('is_game_installed').map((args) => args.installationRoot)).toEqual(asked);
    expect(bridge.callsOf('launch_game')).toEqual([{ installationRoot: root, season: 1 }]);
    expect(state()).toMatchObject({ installed: true, phase: 'idle', launchWarning: null });
    expect(phases).toEqual(['checking', 'launching', 'idle']);
  });

  it('does not look under the local-data folder when a custom folder is set', async () => {
    bridge.seed(SETTINGS_FILE, { 'game-install-directory': '/srv/games' });
    installedRoots.add(`${FALLBACK_ROOT}#1`);
    await seasonStores[1].refreshInstalled();
    expect(state()).toMatchObject({ installed: false, phase: 'idle' });
    expect(bridge.callsOf('is_game_installed').map((args) => args.installationRoot)).toEqual(['/srv/games']);
  });

  it.each([
    ['keep-open', 'Varkhold. Season 1 launched.', [], null],
    ['minimize', 'Varkhold. Season 1 launched.', ['window.minimize'], null],
    ['close', 'Varkhold. Season 1 launched.', ['window.close'], null],
    ['minimize', 'GAME_START_TIMEOUT', [], 'The game is still starting. The launcher will stay open.'],
    ['close', 'GAME_START_TIMEOUT', [], 'The game is still starting. The launcher will stay open.'],
  ])('with the preference %s and the answer %s touches %j', async (behavior, answer, windowCalls, warning) => {
    bridge.seed(SETTINGS_FILE, { 'game-launch-behavior': behavior });
    installedRoots.add(`${DEFAULT_ROOT}#1`);
    bridge.on('launch_game', () => answer);
    await seasonStores[1].runAction();
    expect(bridge.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith('window.'))).toEqual(windowCalls);
    expect(state()).toMatchObject({ phase: 'idle', installed: true, launchWarning: warning });
  });

  it('warns when the window cannot be minimised or closed, or the preference cannot be read', async () => {
    installedRoots.add(`${DEFAULT_ROOT}#1`);
    bridge.seed(SETTINGS_FILE, { 'game-launch-behavior': 'minimize' });
    bridge.fail('window.minimize', 'no window manager');
    await seasonStores[1].runAction();
    expect(state().launchWarning).toBe('The game started, but the launcher could not be minimised.');

    bridge.seed(SETTINGS_FILE, { 'game-launch-behavior': 'close' });
    bridge.fail('window.close', 'refused');
    await seasonStores[1].runAction();
    expect(state().launchWarning).toBe('The game started, but the launcher could not be closed.');

    const unreadable = 'The game started, but your launcher preference could not be read. The launcher will stay open.';
    bridge.fail('store.get', 'unreadable', { when: (args) => args.key === 'game-launch-behavior' });
    await seasonStores[1].runAction();
    expect(state().launchWarning).toBe(unreadable);
    bridge.seed(SETTINGS_FILE, { 'game-launch-behavior': 'hide' });
    await seasonStores[1].runAction();
    expect(state().launchWarning).toBe(unreadable);
    expect(bridge.callsOf('window.close')).toHaveLength(1);
  });

  it('passes the launcher language to the third season only, and shows a failed launch as an error', async () => {
    bridge.seed(SETTINGS_FILE, { 'launcher-language': 'de' });
    const { setLanguageForTests } = await import('../i18n/i18n');
    setLanguageForTests('de');
    installedRoots.add(`${DEFAULT_ROOT}#3`);
    await seasonStores[3].runAction();
    expect(bridge.callsOf('launch_game')).toEqual([{ installationRoot: DEFAULT_ROOT, season: 3, language: 'de' }]);
    setLanguageForTests('en');

    bridge.fail('launch_game', 'GAME_UPDATE_RECOVERY_REQUIRED');
    await seasonStores[3].runAction();
    expect(state(3)).toMatchObject({ phase: 'error', error: 'GAME_UPDATE_RECOVERY_REQUIRED', installed: true });
  });
});

describe('refresh of the installed state', () => {
  it('drops a result that a newer refresh overtook, and shows a failure as an error', async () => {
    const slow = deferred<boolean>();
    let calls = 0;
    bridge.on('is_game_installed', () => (calls++ === 0 ? slow.promise : true));
    const first = seasonStores[1].refreshInstalled();
    expect(state().phase).toBe('checking');
    await seasonStores[1].refreshInstalled();
    expect(state()).toMatchObject({ installed: true, phase: 'idle' });
    slow.resolve(false);
    await first;
    expect(state()).toMatchObject({ installed: true, phase: 'idle' });

    resetDownloadPlatformForTests();
    bridge.on('launcher_platform', () => ({ platform: 'android', architecture: 'aarch64' }));
    await seasonStores[1].refreshInstalled();
    expect(state()).toMatchObject({ installed: undefined, phase: 'error', error: 'Local game downloads are not supported on this platform.' });
  });

  it('keeps a cancelled or failed phase until the next action', async () => {
    backend.answers = [{ success: false, status: 503, details: null }];
    await seasonStores[1].runAction();
    await seasonStores[1].refreshInstalled();
    expect(state()).toMatchObject({ phase: 'error', installed: false, error: 'Downloads are temporarily unavailable. Please try again shortly.' });
  });
});

async function until(condition: () => boolean): Promise<void> {
  for (let attempt = 0; attempt < 200; attempt += 1) {
    if (condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  throw new Error('condition never held');
}
