// The download details of a season archive as the backend's `launcher-download` function
// answers them, and the rules that turn an answer into a usable URL and digest or into the
// player's error text.

import { msg } from '../i18n/i18n';
import type { DownloadPlatform } from './download-platform';

export const DETAILS_TEXT = {
  sessionChanged: msg('Your session has changed. Please sign in again.'),
  notPublished: msg('No download is published for this season yet.'),
  unavailable: msg('Downloads are temporarily unavailable. Please try again shortly.'),
  badRequest: msg('The download request could not be processed. Please try again.'),
  invalidSha256: msg('The server did not provide a valid SHA-256.'),
  wrongPlatform: msg("The download does not match this computer's platform."),
} as const;

/** The members of the answer this page uses; anything may be missing or of another type. */
export interface DownloadDetails {
  download_enabled?: unknown;
  download_url?: unknown;
  sha256?: unknown;
  file_size_bytes?: unknown;
  platform?: unknown;
  code?: unknown;
}

/** What one request produced: whether it succeeded, its HTTP status and the parsed body. */
export interface DetailsResult {
  success: boolean;
  status: number;
  details: DownloadDetails | null;
}

/** The request body: `platform` is left out on Windows, where the backend assumes it. */
export function detailsRequestBody(season: number, platform: DownloadPlatform): Record<string, unknown> {
  return platform === 'windows' ? { season, channel: 'stable' } : { season, channel: 'stable', platform };
}

const CODE_TEXT: Readonly<Record<string, string>> = {
  AUTH_REQUIRED: DETAILS_TEXT.sessionChanged,
  RELEASE_NOT_PUBLISHED: DETAILS_TEXT.notPublished,
  RELEASE_UNAVAILABLE: DETAILS_TEXT.unavailable,
  SIGNING_UNAVAILABLE: DETAILS_TEXT.unavailable,
  INVALID_REQUEST: DETAILS_TEXT.badRequest,
  ORIGIN_NOT_ALLOWED: DETAILS_TEXT.badRequest,
};

/** The player's error text for a request's outcome, or null when downloads are enabled. */
export function detailsOutcomeError(result: DetailsResult): string | null {
  if (result.success) return result.details?.download_enabled === true ? null : DETAILS_TEXT.unavailable;
  const code = result.details?.code;
  if (typeof code === 'string' && Object.prototype.hasOwnProperty.call(CODE_TEXT, code)) return CODE_TEXT[code]!;
  if (result.status === 401) return DETAILS_TEXT.sessionChanged;
  if (result.status === 404) return DETAILS_TEXT.notPublished;
  return DETAILS_TEXT.unavailable;
}

const SHA256 = /^[0-9a-fA-F]{64}$/;

export function isSha256(value: unknown): value is string {
  return typeof value === 'string' && SHA256.test(value);
}

export interface UsableDetails {
  url: string | null;
  sha256: string;
  /** The archive size the backend announced, for progress without a total. */
  fileSizeBytes: number | null;
}

/**
 * Checks an answer for use: the outcome, the platform, an enabled download, the URL when
 * it is needed, and a 64-digit SHA-256 (either case). Throws the player's error text.
 */
export function usableDetails(result: DetailsResult, platform: DownloadPlatform, options: { needUrl: boolean }): UsableDetails {
  const outcome = detailsOutcomeError(result);
  if (outcome) throw new Error(outcome);
  const details = result.details ?? {};
  if (details.download_enabled === true) {
    const answered = details.platform;
    const matches = answered === platform || ((answered === undefined || answered === null) && platform === 'windows');
    if (!matches) throw new Error(DETAILS_TEXT.wrongPlatform);
  }
  const url = typeof details.download_url === 'string' ? details.download_url : '';
  if (details.download_enabled !== true || (options.needUrl && url === '')) throw new Error(DETAILS_TEXT.unavailable);
  if (!isSha256(details.sha256)) throw new Error(DETAILS_TEXT.invalidSha256);
  const size = details.file_size_bytes;
  return {
    url: url === '' ? null : url,
    sha256: details.sha256,
    fileSizeBytes: typeof size === 'number' && Number.isFinite(size) && size > 0 ? size : null,
  };
}
