import { isAvatarId, type AvatarId } from './avatars';
import { validUsername } from './username';

/** The backend user record, as far as this page uses it. */
export interface UserRecord {
  id: string;
  aud?: string;
  email?: string;
  email_confirmed_at?: string | null;
  created_at?: string;
  app_metadata?: Record<string, unknown>;
  user_metadata?: { username?: unknown; avatar_id?: unknown; [key: string]: unknown };
}

export const UUID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isUuid(value: unknown): value is string {
  return typeof value === 'string' && UUID_PATTERN.test(value);
}

/** The username to show: only a stored name that passes the username rule. */
export function displayUsername(user: UserRecord | null): string | null {
  return user ? validUsername(user.user_metadata?.username) : null;
}

/** The avatar to show: only one of the known ids; otherwise the default portrait. */
export function userAvatar(user: UserRecord | null): AvatarId | null {
  const id = user?.user_metadata?.avatar_id;
  return isAvatarId(id) ? id : null;
}

export function isConfirmed(user: UserRecord | null): boolean {
  return Boolean(user?.email_confirmed_at);
}
