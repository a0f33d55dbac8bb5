// The platform word sent with download and update requests. Only desktop platforms that have
// season builds are accepted; the answer is remembered once accepted, a failure is not.

import { invoke } from '../host/bridge';

export type DownloadPlatform = 'windows' | 'linux' | 'macos';

export const DOWNLOAD_PLATFORM_ERROR = 'Local game downloads are not supported on this platform.';

const ACCEPTED: Readonly<Record<DownloadPlatform, readonly string[]>> = {
  windows: ['x86_64'],
  linux: ['x86_64'],
  macos: ['x86_64', 'aarch64'],
};

let accepted: DownloadPlatform | null = null;

/** Maps an answer of `launcher_platform` to a download platform, or null when it has no builds. */
export function downloadPlatformFromAnswer(answer: unknown): DownloadPlatform | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { platform, architecture } = answer as Record<string, unknown>;
  if (typeof platform !== 'string' || typeof architecture !== 'string') return null;
  if (!Object.prototype.hasOwnProperty.call(ACCEPTED, platform)) return null;
  return ACCEPTED[platform as DownloadPlatform].includes(architecture) ? (platform as DownloadPlatform) : null;
}

/** The accepted download platform; throws "Local game downloads are not supported…" otherwise. */
export async function downloadPlatform(): Promise<DownloadPlatform> {
  if (accepted) return accepted;
  let answer: unknown;
  try {
    answer = await invoke('launcher_platform');
  } catch {
    throw new Error(DOWNLOAD_PLATFORM_ERROR);
  }
  const platform = downloadPlatformFromAnswer(answer);
  if (!platform) throw new Error(DOWNLOAD_PLATFORM_ERROR);
  accepted = platform;
  return platform;
}

/** Unit tests start without a remembered platform. */
export function resetDownloadPlatformForTests(): void {
  accepted = null;
}
