// What the backend publishes about a game update, checked before anything of it is used:
// the release record, the answer of `launcher-game-updates`, and the few manifest members the
// page compares before it hands the manifest to the core unchanged (the core checks the rest).

import { msg } from '../i18n/i18n';
import type { SeasonNumber } from '../library/seasons';

export type UpdatePlatform = 'windows' | 'linux' | 'macos' | 'web';
export const UPDATE_PLATFORMS: readonly UpdatePlatform[] = ['windows', 'linux', 'macos', 'web'];

export const INVALID_RESPONSE = msg('Invalid game update response.');

export type LanguageTexts = Readonly<Record<'en' | 'es' | 'de', string>>;

export interface ReleaseRecord {
  release_id: string;
  revision: string;
  /** Absent means announced. */
  announce?: boolean;
  title: LanguageTexts;
  notes: LanguageTexts;
  requires_new_game: boolean;
  published_at: string;
}

/** A published update: the release, and for local platforms the manifest for the core. */
export interface PublishedUpdate {
  release: ReleaseRecord;
  manifest: Record<string, unknown> | null;
}

const IDENTIFIER = /^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$/;
// Tab, line feed and carriage return may appear in notes; other C0 controls may not.
const FORBIDDEN_CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F]/;

/** A release id or revision: 1 to 128 characters, a letter or digit first, then letters, digits, ".", "_", "-". */
export function isIdentifier(value: unknown): value is string {
  return typeof value === 'string' && IDENTIFIER.test(value);
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;
}

function languageTexts(value: unknown, maxLength: number, mayBeEmpty: boolean): LanguageTexts | null {
  if (!isRecord(value)) return null;
  const texts: Record<string, string> = {};
  for (const language of ['en', 'es', 'de'] as const) {
    const text = value[language];
    if (typeof text !== 'string' || text.length > maxLength || FORBIDDEN_CONTROL.test(text)) return null;
    if (!mayBeEmpty && text.trim() === '') return null;
    texts[language] = text;
  }
  return texts as LanguageTexts;
}

/** The release record of a backend answer, or null when any member is out of shape. */
export function parseRelease(value: unknown): ReleaseRecord | null {
  if (!isRecord(value)) return null;
  const { release_id, revision, announce, requires_new_game, published_at } = value;
  if (!isIdentifier(release_id) || !isIdentifier(revision)) return null;
  if (announce !== undefined && typeof announce !== 'boolean') return null;
  // A release that is never announced may carry empty texts.
  const quiet = announce === false;
  const title = languageTexts(value.title, 200, quiet);
  const notes = languageTexts(value.notes, 6000, quiet);
  if (!title || !notes || typeof requires_new_game !== 'boolean') return null;
  if (typeof published_at !== 'string' || published_at.length > 64 || Number.isNaN(Date.parse(published_at))) return null;
  const release: ReleaseRecord = { release_id, revision, title, notes, requires_new_game, published_at };
  if (announce !== undefined) release.announce = announce;
  return release;
}

/**
 * Checks the answer of `launcher-game-updates` for one season and platform. Null means that
 * nothing is published; a malformed answer throws "Invalid game update response.".
 */
export function parseUpdateAnswer(answer: unknown, season: SeasonNumber, platform: UpdatePlatform): PublishedUpdate | null {
  const invalid = () => new Error(INVALID_RESPONSE);
  if (!isRecord(answer) || answer.ok !== true || typeof answer.available !== 'boolean') throw invalid();
  if (!answer.available) {
    if (answer.release !== null) throw invalid();
    return null;
  }
  const release = parseRelease(answer.release);
  if (!release) throw invalid();
  if (platform === 'web') return { release, manifest: null };
  const manifest = (answer.release as Record<string, unknown>).manifest;
  if (
    !isRecord(manifest) ||
    manifest.schemaVersion !== 1 ||
    manifest.season !== season ||
    manifest.platform !== platform ||
    manifest.revision !== release.revision ||
    manifest.requiresNewGame !== release.requires_new_game ||
    !Array.isArray(manifest.identities) ||
    !Array.isArray(manifest.files)
  ) {
    throw invalid();
  }
  return { release, manifest };
}

export interface Inspection {
  revision: string;
  installed_revision: string | null;
  available: boolean;
  changed_files: number;
  download_bytes: number;
  requires_new_game: boolean;
}

/** The answer of `inspect_game_update` for a release, or a throw of "Invalid game update response.". */
export function parseInspection(answer: unknown, release: ReleaseRecord): Inspection {
  if (
    !isRecord(answer) ||
    answer.revision !== release.revision ||
    typeof answer.available !== 'boolean' ||
    !isCount(answer.changed_files) ||
    !isCount(answer.download_bytes) ||
    typeof answer.requires_new_game !== 'boolean' ||
    !(answer.installed_revision === null || isIdentifier(answer.installed_revision))
  ) {
    throw new Error(INVALID_RESPONSE);
  }
  return {
    revision: answer.revision,
    installed_revision: answer.installed_revision,
    available: answer.available,
    changed_files: answer.changed_files,
    download_bytes: answer.download_bytes,
    requires_new_game: answer.requires_new_game,
  };
}

export interface ApplyOutcome {
  revision: string;
  updated_files: number;
  downloaded_bytes: number;
}

/** The answer of `apply_game_update` for a release, or a throw of "Invalid game update response.". */
export function parseApplyOutcome(answer: unknown, release: ReleaseRecord): ApplyOutcome {
  if (!isRecord(answer) || answer.revision !== release.revision || !isCount(answer.updated_files) || !isCount(answer.downloaded_bytes)) {
    throw new Error(INVALID_RESPONSE);
  }
  return { revision: answer.revision, updated_files: answer.updated_files, downloaded_bytes: answer.downloaded_bytes };
}
