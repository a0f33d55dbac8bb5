import { afterEach, describe, expect, it, vi } from 'vitest';
import { useFakeBridge } from '../test-support/setup';
import { SETTINGS_FILE, settings, UPDATE_PREFERENCE_CHANGED_EVENT } from './settings-store';

const read = {
  language: () => settings.readLanguage(),
  launch: () => settings.readLaunchBehavior(),
  automatic: () => settings.readAutomaticUpdates(),
  folder: () => settings.readInstallDirectory(),
};

describe('settings store reads', () => {
  it.each([
    ['language', { 'launcher-language': 'fr' }, 'en'],
    ['language', { 'launcher-language': 7 }, 'en'],
    ['language', {}, 'en'],
    ['language', { 'launcher-language': 'de' }, 'de'],
    ['launch', { 'game-launch-behavior': 'hide' }, 'keep-open'],
    ['launch', { 'game-launch-behavior': 'minimize' }, 'minimize'],
    ['automatic', { 'automatic-updates-enabled': 'true' }, false],
    ['automatic', { 'automatic-updates-enabled': true }, true],
    ['folder', { 'game-install-directory': '   ' }, null],
    ['folder', { 'game-install-directory': 42 }, null],
    ['folder', { 'game-install-directory': '/games/vk' }, '/games/vk'],
  ] as const)('%s from %j gives %j', async (which, stored, expected) => {
    useFakeBridge().seed(SETTINGS_FILE, stored);
    expect(await read[which]()).toEqual(expected);
  });
});

describe('settings store writes', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [() => settings.writeLanguage('fr'), 'Unsupported launcher language.'],
    [() => settings.writeLaunchBehavior('hide'), 'Unsupported game launch behavior.'],
    [() => settings.writeAutomaticUpdates('true'), 'Automatic updates must be a boolean.'],
  ])('refuses an invalid value before touching the file (%#)', async (write, message) => {
    const bridge = useFakeBridge();
    await expect(write()).rejects.toThrow(message);
    expect(bridge.callsOf('store.set')).toEqual([]);
  });

  it('puts the previous value back when saving fails and reports the first failure', async () => {
    const bridge = useFakeBridge().seed(SETTINGS_FILE, { 'launcher-language': 'es' });
    bridge.fail('store.save', 'disk full');
    await expect(settings.writeLanguage('de')).rejects.toThrow('disk full');
    expect(bridge.saved.get(SETTINGS_FILE)).toEqual({ 'launcher-language': 'es' });
    expect(await settings.readLanguage()).toBe('es');
  });

  it('deletes the key when there was no previous value, and ignores a failing restore', async () => {
    const bridge = useFakeBridge();
    bridge.fail('store.set', 'cannot set');
    bridge.fail('store.delete', 'cannot delete either');
    await expect(settings.writeLaunchBehavior('close')).rejects.toThrow('cannot set');

    const clean = useFakeBridge();
    clean.fail('store.save', 'disk full');
    await expect(settings.writeLaunchBehavior('close')).rejects.toThrow('disk full');
    expect(clean.files.get(SETTINGS_FILE)?.has('game-launch-behavior')).toBe(false);
  });

  it('runs reads and writes one after another, and a failure does not block the next step', async () => {
    const bridge = useFakeBridge();
    bridge.fail('store.save', 'transient');
    const first = settings.writeLanguage('es');
    const second = settings.writeLanguage('de');
    const readBack = settings.readLanguage();
    await expect(first).rejects.toThrow('transient');
    await expect(second).resolves.toBeUndefined();
    expect(await readBack).toBe('de');
    const order = bridge.calls.filter((call) => call.cmd !== 'store.load').map((call) => `${call.cmd}:${String(call.args.value ?? '')}`);
    // The second write starts only after the first one has restored its previous state.
    expect(order.indexOf('store.set:de')).toBeGreaterThan(order.indexOf('store.delete:'));
  });

  it('announces a saved automatic-updates preference with its value', async () => {
    useFakeBridge();
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener(UPDATE_PREFERENCE_CHANGED_EVENT, listener);
    await settings.writeAutomaticUpdates(true);
    window.removeEventListener(UPDATE_PREFERENCE_CHANGED_EVENT, listener);
    expect(seen).toEqual([true]);
  });

  it('writes the installation folder directly and restores the default by deleting it', async () => {
    const bridge = useFakeBridge();
    await settings.chooseInstallDirectory('/srv/games');
    expect(bridge.saved.get(SETTINGS_FILE)).toEqual({ 'game-install-directory': '/srv/games' });
    await settings.restoreDefaultInstallDirectory();
    expect(bridge.saved.get(SETTINGS_FILE)).toEqual({});
  });
});
