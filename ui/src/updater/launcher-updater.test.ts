import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../test-support/fake-bridge';
import { deferred, useFakeBridge } from '../test-support/setup';
import { FakeClock } from '../test-support/fake-clock';
import { DISCOVERY_INTERVAL_MS, LauncherUpdater, TEXTS } from './launcher-updater';

const INFO = { version: '1.0.8', development: false, configured: true, requires_system_authorization: false };

interface Setup {
  info?: unknown;
  preference?: boolean | Error;
  available?: string | null;
  configure?: (bridge: FakeBridge) => void;
}

const updaters: LauncherUpdater[] = [];
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  for (const updater of updaters.splice(0)) updater.dispose();
});

/** An updater on the fake bridge: the channel offers `available` (1.1.0 by default). */
async function start(setup: Setup = {}) {
  const bridge = useFakeBridge();
  const clock = new FakeClock();
  const activity = { busy: false };
  let preference = setup.preference ?? false;
  bridge.on('launcher_update_info', () => ('info' in setup ? setup.info : INFO));
  const available = setup.available === undefined ? '1.1.0' : setup.available;
  bridge.on('check_launcher_update', () => (available ? { available: true, version: available } : { available: false }));
  bridge.on('download_launcher_update', () => null);
  bridge.on('install_launcher_update', () => null);
  bridge.on('discard_launcher_update', () => null);
  setup.configure?.(bridge);
  const updater = new LauncherUpdater();
  updaters.push(updater);
  const focus = new EventTarget();
  await updater.initialize({
    isBusy: () => activity.busy,
    readPreference: async () => {
      if (preference instanceof Error) throw preference;
      return preference;
    },
    clock,
    focusTarget: focus,
    visibilityTarget: null,
  });
  await settle();
  return {
    bridge,
    clock,
    updater,
    activity,
    focus,
    setPreference: (value: boolean | Error) => {
      preference = value;
    },
    phase: () => updater.getState().phase,
  };
}

/** Lets every queued step (scheduler turns, bridge answers) run. */
async function settle(): Promise<void> {
  for (let turn = 0; turn < 30; turn += 1) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

const count = (bridge: FakeBridge, cmd: string) => bridge.callsOf(cmd).length;

describe('initialisation', () => {
  it.each([
    [{ ...INFO, development: true }, 'development', null],
    [{ ...INFO, configured: false }, 'unconfigured', null],
    [{ ...INFO, version: '1.0' }, 'error', TEXTS.checkFailed],
    [{ ...INFO, development: 'no' }, 'error', TEXTS.checkFailed],
    [{ ...INFO, installation_handoff: 'yes' }, 'error', TEXTS.checkFailed],
    [null, 'error', TEXTS.checkFailed],
  ])('information %j gives %s', async (info, phase, error) => {
    const { updater, bridge, clock } = await start({ info });
    expect(updater.getState()).toMatchObject({ phase, error });
    // Nothing is looked for, now or later, when updates are not possible.
    await clock.advance(DISCOVERY_INTERVAL_MS * 2);
    await settle();
    expect(count(bridge, 'check_launcher_update')).toBe(0);
  });

  it('takes the running version from the core and looks for a release once at start', async () => {
    const { updater, bridge } = await start({ info: { ...INFO, version: '2.3.4-beta.1+7' } });
    expect(updater.getState()).toMatchObject({ currentVersion: '2.3.4-beta.1+7', phase: 'available', availableVersion: '1.1.0', automatic: false });
    expect(count(bridge, 'check_launcher_update')).toBe(1);
    expect(count(bridge, 'download_launcher_update')).toBe(0);
  });

  it('pauses automatic updates when the preference cannot be read, and still discovers', async () => {
    const { updater, bridge } = await start({ preference: new Error('disk') });
    expect(updater.getState()).toMatchObject({ phase: 'available', automatic: false, error: TEXTS.preferenceUnreadable });
    expect(count(bridge, 'download_launcher_update')).toBe(0);
  });
});

describe('checks', () => {
  it.each([
    [{ available: true, version: '1.0' }, 'error', TEXTS.checkFailed],
    [{ available: 'yes' }, 'error', TEXTS.checkFailed],
    [{ available: false }, 'up-to-date', null],
    ['UPDATER_NOT_CONFIGURED', 'error', 'Launcher updates are not configured for this build.'],
    ['UPDATER_CHECK_FAILED', 'error', TEXTS.checkFailed],
  ])('an answer of %j ends in %s', async (answer, phase, error) => {
    const { updater, bridge } = await start({ available: null });
    bridge.on('check_launcher_update', () => {
      if (typeof answer === 'string') throw new Error(answer);
      return answer;
    });
    await updater.checkForUpdates();
    expect(updater.getState()).toMatchObject({ phase, error });
  });

  it('leaves a release that did not start last time to the player: automatic updates skip it', async () => {
    const { updater, bridge } = await start({
      preference: true,
      configure: (fake) => fake.on('check_launcher_update', () => ({ available: true, version: '1.1.0', did_not_start: true })),
    });
    expect(updater.getState()).toMatchObject({ phase: 'idle', availableVersion: null, didNotStart: '1.1.0' });
    expect(count(bridge, 'download_launcher_update')).toBe(0);

    await updater.checkForUpdates();
    expect(updater.getState()).toMatchObject({ phase: 'available', availableVersion: '1.1.0', didNotStart: '1.1.0' });
    await settle();
    expect(count(bridge, 'download_launcher_update')).toBe(0);
    await updater.applyUpdate();
    expect(count(bridge, 'install_launcher_update')).toBe(1);

    // A newer release is offered as usual, and automatic updates take it.
    const fresh = await start({ preference: true, available: '1.2.0' });
    expect(fresh.updater.getState()).toMatchObject({ didNotStart: null });
    expect(count(fresh.bridge, 'install_launcher_update')).toBe(1);
  });

  it('joins a check that is already running', async () => {
    const { updater, bridge, focus, clock } = await start({ available: null });
    const answer = deferred<unknown>();
    bridge.on('check_launcher_update', () => answer.promise);
    await clock.advance(DISCOVERY_INTERVAL_MS);
    focus.dispatchEvent(new Event('focus'));
    await settle();
    expect(updater.getState().phase).toBe('checking');
    const joined = updater.checkForUpdates();
    answer.resolve({ available: true, version: '1.2.0' });
    await joined;
    expect(count(bridge, 'check_launcher_update')).toBe(2);
    expect(updater.getState()).toMatchObject({ phase: 'available', availableVersion: '1.2.0' });
  });
});

describe('discovery', () => {
  it('refreshes on focus only 15 minutes after the last check, and on the timer', async () => {
    const { bridge, clock, focus } = await start({ available: null });
    expect(count(bridge, 'check_launcher_update')).toBe(1);
    clock.set(clock.now() + DISCOVERY_INTERVAL_MS - 1);
    focus.dispatchEvent(new Event('focus'));
    await settle();
    expect(count(bridge, 'check_launcher_update')).toBe(1);
    clock.set(clock.now() + 1);
    focus.dispatchEvent(new Event('focus'));
    await settle();
    expect(count(bridge, 'check_launcher_update')).toBe(2);
    // The timer ticks on its own schedule, a little less than an interval after that check.
    await clock.advance(DISCOVERY_INTERVAL_MS);
    await settle();
    expect(count(bridge, 'check_launcher_update')).toBe(3);
    await clock.advance(DISCOVERY_INTERVAL_MS);
    await settle();
    expect(count(bridge, 'check_launcher_update')).toBe(4);
  });

  it('waits while the launcher is busy and ends once an update is ready', async () => {
    const { updater, bridge, clock, activity } = await start();
    activity.busy = true;
    await clock.advance(DISCOVERY_INTERVAL_MS);
    await settle();
    expect(count(bridge, 'check_launcher_update')).toBe(1);
    activity.busy = false;
    updater.activityChanged();
    await settle();
    expect(count(bridge, 'check_launcher_update')).toBe(2);
    await updater.applyUpdate();
    expect(updater.getState().phase).toBe('installed');
    await clock.advance(DISCOVERY_INTERVAL_MS * 3);
    await settle();
    expect(count(bridge, 'check_launcher_update')).toBe(2);
  });
});

describe('download and installation by the player', () => {
  it('downloads with progress, then installs', async () => {
    const { updater, bridge } = await start();
    const download = deferred<unknown>();
    bridge.on('download_launcher_update', () => download.promise);
    const seen: Array<number | null> = [];
    updater.subscribe(() => seen.push(updater.getState().percent));
    const applying = updater.applyUpdate();
    await settle();
    expect(updater.getState()).toMatchObject({ phase: 'downloading', percent: null });
    bridge.emit('launcher-update-progress', { phase: 'downloading', percent: null, downloaded_bytes: 0, total_bytes: null });
    bridge.emit('launcher-update-progress', { phase: 'downloading', percent: 12.5, downloaded_bytes: 1, total_bytes: 8 });
    bridge.emit('launcher-update-progress', { phase: 'downloading', percent: null, downloaded_bytes: 3, total_bytes: 4 });
    bridge.emit('launcher-update-progress', { phase: 'other', percent: 50 });
    bridge.emit('launcher-update-progress', { phase: 'downloading', percent: 180 });
    expect(seen.filter((value) => value !== null)).toEqual([12.5, 75, 100]);
    download.resolve(null);
    await applying;
    expect(updater.getState()).toMatchObject({ phase: 'installed', percent: null, error: null });
    expect(bridge.calls.map((call) => call.cmd).filter((cmd) => cmd.includes('launcher'))).toEqual([
      'launcher_update_info',
      'check_launcher_update',
      'download_launcher_update',
      'install_launcher_update',
    ]);
  });

  it('keeps the update available after a failed download, and a retry fetches again', async () => {
    const { updater, bridge } = await start({ configure: (b) => b.fail('download_launcher_update', 'UPDATER_DOWNLOAD_FAILED') });
    await updater.applyUpdate();
    expect(updater.getState()).toMatchObject({ phase: 'available', error: TEXTS.downloadFailed, percent: null });
    expect(count(bridge, 'install_launcher_update')).toBe(0);
    await updater.applyUpdate();
    expect(count(bridge, 'download_launcher_update')).toBe(2);
    expect(updater.getState()).toMatchObject({ phase: 'installed', error: null });
  });

  it.each([
    ['UPDATER_GAME_BUSY', 'ready', TEXTS.busy],
    ['UPDATER_NOT_DOWNLOADED', 'available', 'Download the launcher update again before installing.'],
    ['Installer exited', 'ready', TEXTS.installFailed],
  ])('an installation failing with %s returns to %s', async (code, phase, error) => {
    const { updater } = await start({ configure: (b) => b.fail('install_launcher_update', code) });
    await updater.applyUpdate();
    expect(updater.getState()).toMatchObject({ phase, error });
  });

  it('refuses to start while the launcher is busy', async () => {
    const { updater, bridge, activity } = await start();
    activity.busy = true;
    await updater.applyUpdate();
    expect(updater.getState()).toMatchObject({ phase: 'available', error: TEXTS.busy });
    expect(count(bridge, 'download_launcher_update')).toBe(0);
  });

  it('asks the player to confirm where the operating system finishes the installation', async () => {
    const { updater } = await start({ info: { ...INFO, installation_handoff: true } });
    await updater.applyUpdate();
    expect(updater.getState()).toMatchObject({ phase: 'ready', error: TEXTS.confirmInAndroid });
  });
});

describe('automatic updates', () => {
  it('waits while a game runs, then downloads and installs without the player', async () => {
    const check = deferred<unknown>();
    const { updater, bridge, activity } = await start({
      preference: true,
      configure: (b) => b.on('check_launcher_update', () => check.promise),
    });
    expect(updater.getState().phase).toBe('checking');
    activity.busy = true; // a game starts while the check runs
    check.resolve({ available: true, version: '1.1.0' });
    await settle();
    updater.activityChanged();
    await settle();
    expect(updater.getState().phase).toBe('available');
    expect(count(bridge, 'download_launcher_update')).toBe(0);

    activity.busy = false; // the game ends
    updater.activityChanged();
    await settle();
    expect(updater.getState().phase).toBe('installed');
    expect(count(bridge, 'download_launcher_update')).toBe(1);
    expect(count(bridge, 'install_launcher_update')).toBe(1);
  });

  it('installs only once the launcher is idle again after the download', async () => {
    const download = deferred<unknown>();
    const { updater, bridge, activity } = await start({
      preference: true,
      configure: (b) => b.on('download_launcher_update', () => download.promise),
    });
    expect(updater.getState().phase).toBe('downloading');
    activity.busy = true;
    download.resolve(null);
    await settle();
    expect(updater.getState().phase).toBe('ready');
    expect(count(bridge, 'install_launcher_update')).toBe(0);
    activity.busy = false;
    updater.activityChanged();
    await settle();
    expect(count(bridge, 'install_launcher_update')).toBe(1);
  });

  it('tries an installation the core refused for a running game again when the window regains focus', async () => {
    const { updater, bridge, focus } = await start({
      preference: true,
      configure: (b) => b.fail('install_launcher_update', 'UPDATER_GAME_BUSY'),
    });
    expect(updater.getState()).toMatchObject({ phase: 'ready', error: TEXTS.busy });
    await settle();
    expect(count(bridge, 'install_launcher_update')).toBe(1);
    focus.dispatchEvent(new Event('focus'));
    await settle();
    expect(count(bridge, 'install_launcher_update')).toBe(2);
    expect(updater.getState()).toMatchObject({ phase: 'installed', error: null });
  });

  it('finishes a running download when switched off, but installs nothing', async () => {
    const download = deferred<unknown>();
    const { updater, bridge } = await start({
      preference: true,
      configure: (b) => b.on('download_launcher_update', () => download.promise),
    });
    expect(updater.getState().phase).toBe('downloading');
    updater.preferenceChanged(false);
    download.resolve(null);
    await settle();
    expect(updater.getState()).toMatchObject({ phase: 'ready', automatic: false });
    expect(count(bridge, 'install_launcher_update')).toBe(0);
  });

  it('stops when the stored preference says no or cannot be read', async () => {
    const check = deferred<unknown>();
    const { updater, bridge, setPreference } = await start({
      preference: true,
      configure: (b) => b.on('check_launcher_update', () => check.promise),
    });
    setPreference(new Error('disk'));
    check.resolve({ available: true, version: '1.1.0' });
    await settle();
    expect(updater.getState()).toMatchObject({ phase: 'available', error: TEXTS.preferenceUnreadable });
    expect(count(bridge, 'download_launcher_update')).toBe(0);
    // Switching it on again clears the pause and carries on.
    setPreference(true);
    updater.preferenceChanged(true);
    await settle();
    expect(updater.getState()).toMatchObject({ phase: 'installed', error: null });
  });

  it('switching on looks for an update at once', async () => {
    const { updater, bridge } = await start({ available: null });
    expect(count(bridge, 'check_launcher_update')).toBe(1);
    bridge.on('check_launcher_update', () => ({ available: true, version: '1.1.0' }));
    updater.preferenceChanged(true);
    await settle();
    expect(count(bridge, 'check_launcher_update')).toBe(2);
    // The stored value is still false: the gate stops the automatic download.
    expect(updater.getState()).toMatchObject({ phase: 'available', automatic: false });
  });
});

describe('disposal', () => {
  it('discards a ready update at unload', async () => {
    const { updater, bridge } = await start({ configure: (b) => b.on('install_launcher_update', () => new Promise(() => undefined)) });
    void updater.applyUpdate();
    await settle();
    expect(updater.getState().phase).toBe('installing');
    // An installation in flight is not discarded…
    updater.dispose();
    expect(count(bridge, 'discard_launcher_update')).toBe(0);

    const second = await start();
    second.bridge.on('install_launcher_update', () => {
      throw new Error('UPDATER_GAME_BUSY');
    });
    await second.updater.applyUpdate();
    expect(second.phase()).toBe('ready');
    second.updater.dispose();
    await settle();
    expect(count(second.bridge, 'discard_launcher_update')).toBe(1);
    expect(second.clock.pending).toBe(0);
  });

  it('discards a download that finishes after unload', async () => {
    const download = deferred<unknown>();
    const { updater, bridge } = await start({ configure: (b) => b.on('download_launcher_update', () => download.promise) });
    const applying = updater.applyUpdate();
    await settle();
    updater.dispose();
    download.resolve(null);
    await applying;
    expect(count(bridge, 'discard_launcher_update')).toBe(1);
    expect(count(bridge, 'install_launcher_update')).toBe(0);
  });
});
