// The backend client keeps its session in local storage. At start the shell reads it
// directly, so an offline start can still show the player as signed in.

import { isAvatarId } from '../context/avatars';
import { isUuid, type UserRecord } from '../context/user';

const MAX_STORED_LENGTH = 131072;
const MAX_TOKEN_LENGTH = 16384;

/** The backend client's default session key for a project URL. */
export function sessionStorageKey(backendUrl: string): string {
  return `sb-${new URL(backendUrl).hostname.split('.')[0]}-auth-token`;
}

function isToken(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0 && value.length <= MAX_TOKEN_LENGTH && !/\s/.test(value);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Builds a minimal user from the stored session text, or null when anything about it is off.
 */
export function parseCachedSession(stored: string | null): UserRecord | null {
  if (stored === null || stored.length > MAX_STORED_LENGTH) return null;
  let session: unknown;
  try {
    session = JSON.parse(stored);
  } catch {
    return null;
  }
  if (!isObject(session)) return null;
  const { access_token, refresh_token, token_type, expires_at, user } = session;
  if (!isToken(access_token) || !isToken(refresh_token) || token_type !== 'bearer') return null;
  if (typeof expires_at !== 'number' || !Number.isSafeInteger(expires_at) || expires_at <= 0) return null;
  if (!isObject(user) || !isUuid(user.id)) return null;

  const metadata = isObject(user.user_metadata) ? user.user_metadata : {};
  const userMetadata: NonNullable<UserRecord['user_metadata']> = {};
  if (typeof metadata.username === 'string' && metadata.username.length <= 128) userMetadata.username = metadata.username;
  if (isAvatarId(metadata.avatar_id)) userMetadata.avatar_id = metadata.avatar_id;

  const record: UserRecord = {
    id: user.id,
    aud: 'authenticated',
    app_metadata: {},
    user_metadata: userMetadata,
    created_at: typeof user.created_at === 'string' && user.created_at.length <= 64 ? user.created_at : '',
  };
  if (typeof user.email === 'string' && user.email.length <= 320) record.email = user.email;
  return record;
}

/** Reads the cached session synchronously; any failure (storage blocked included) is no user. */
export function readCachedSession(backendUrl: string, storage?: Storage | null): UserRecord | null {
  try {
    const source = storage === undefined ? globalThis.localStorage : storage;
    return parseCachedSession(source?.getItem(sessionStorageKey(backendUrl)) ?? null);
  } catch {
    return null;
  }
}
