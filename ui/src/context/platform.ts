import { invoke } from '../host/bridge';

export type PlatformKind = 'windows' | 'linux' | 'macos' | 'android' | 'unknown';

const ACCEPTED: Readonly<Record<string, readonly string[]>> = {
  android: ['aarch64', 'arm', 'x86_64', 'x86'],
  windows: ['x86_64'],
  linux: ['x86_64'],
  macos: ['x86_64', 'aarch64'],
};

export const PLATFORM_ERROR = 'Could not identify the launcher platform.';

let kind: PlatformKind = 'unknown';
let pending: Promise<PlatformKind> | null = null;

/** The platform kind; `unknown` until identified, and after a failed identification. */
export function platformKind(): PlatformKind {
  return kind;
}

/** Android and an unknown platform offer online play only. */
export function isOnlineOnly(): boolean {
  return kind === 'android' || kind === 'unknown';
}

/** Maps an answer of `launcher_platform` to a kind, or null when it is not an accepted pair. */
export function platformFromAnswer(answer: unknown): Exclude<PlatformKind, 'unknown'> | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { platform, architecture } = answer as Record<string, unknown>;
  if (typeof platform !== 'string' || typeof architecture !== 'string') return null;
  return ACCEPTED[platform]?.includes(architecture) ? (platform as Exclude<PlatformKind, 'unknown'>) : null;
}

/**
 * Asks the core which platform it runs on. Concurrent callers share one request; a failure
 * leaves the kind `unknown` and is forgotten, so the next call asks again.
 */
export function identifyPlatform(): Promise<PlatformKind> {
  if (pending) return pending;
  const request = (async () => {
    let answer: unknown;
    try {
      answer = await invoke('launcher_platform');
    } catch {
      throw new Error(PLATFORM_ERROR);
    }
    const identified = platformFromAnswer(answer);
    if (!identified) throw new Error(PLATFORM_ERROR);
    kind = identified;
    return identified;
  })();
  pending = request;
  request.catch(() => {
    if (pending === request) pending = null;
  });
  return request;
}

/** Unit tests start from an unidentified platform. */
export function resetPlatformForTests(): void {
  kind = 'unknown';
  pending = null;
}
