import { beforeEach, describe, expect, it } from 'vitest';
import { useFakeBridge } from '../test-support/setup';
import { identifyPlatform, isOnlineOnly, platformFromAnswer, platformKind, resetPlatformForTests } from './platform';

beforeEach(() => resetPlatformForTests());

describe('platform identification', () => {
  it.each([
    [{ platform: 'windows', architecture: 'x86_64' }, 'windows'],
    [{ platform: 'linux', architecture: 'x86_64' }, 'linux'],
    [{ platform: 'macos', architecture: 'aarch64' }, 'macos'],
    [{ platform: 'android', architecture: 'arm' }, 'android'],
    [{ platform: 'windows', architecture: 'aarch64' }, null],
    [{ platform: 'linux', architecture: 'aarch64' }, null],
    [{ platform: 'freebsd', architecture: 'x86_64' }, null],
    [{ platform: 'linux' }, null],
    ['linux', null],
    [null, null],
  ])('%j → %s', (answer, expected) => {
    expect(platformFromAnswer(answer)).toBe(expected);
  });

  it('falls back to online-only mode on failure and asks again next time', async () => {
    const bridge = useFakeBridge().fail('launcher_platform', 'bridge down');
    await expect(identifyPlatform()).rejects.toThrow('Could not identify the launcher platform.');
    expect(platformKind()).toBe('unknown');
    expect(isOnlineOnly()).toBe(true);

    bridge.on('launcher_platform', () => ({ platform: 'ios', architecture: 'aarch64' }));
    await expect(identifyPlatform()).rejects.toThrow('Could not identify the launcher platform.');

    bridge.on('launcher_platform', () => ({ platform: 'linux', architecture: 'x86_64' }));
    await expect(identifyPlatform()).resolves.toBe('linux');
    expect(isOnlineOnly()).toBe(false);
    expect(bridge.callsOf('launcher_platform')).toHaveLength(3);
  });

  it('shares one request between concurrent callers', async () => {
    const bridge = useFakeBridge();
    await Promise.all([identifyPlatform(), identifyPlatform()]);
    expect(bridge.callsOf('launcher_platform')).toHaveLength(1);
  });
});
