// Whose session is it? Every call made for a signed-in player first confirms that the
// backend client's current session still belongs to that player and carries a usable
// access token; a session that changed under a running operation ends it.

import { isUuid } from '../context/user';
import { backendClient } from './client';

export const MAX_ACCESS_TOKEN_LENGTH = 16384;

/** A non-empty text of at most 16384 characters without white space. */
export function isUsableAccessToken(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0 && value.length <= MAX_ACCESS_TOKEN_LENGTH && !/\s/.test(value);
}

/** The members of a backend session this check looks at. */
export interface SessionLike {
  readonly access_token?: unknown;
  readonly user?: { readonly id?: unknown; readonly email_confirmed_at?: unknown } | null;
}

export interface SessionRequirements {
  /** The player's e-mail address must be confirmed (reports and support conversations). */
  readonly confirmed?: boolean;
}

/**
 * The access token of `session` if it belongs to `userId` (a UUID), meets the requirements
 * and carries a usable token; otherwise null.
 */
export function sessionAccessToken(
  session: SessionLike | null | undefined,
  userId: string | null | undefined,
  requirements: SessionRequirements = {},
): string | null {
  if (!isUuid(userId) || !session || !session.user) return null;
  if (session.user.id !== userId) return null;
  if (requirements.confirmed && !isConfirmedAt(session.user.email_confirmed_at)) return null;
  return isUsableAccessToken(session.access_token) ? session.access_token : null;
}

function isConfirmedAt(value: unknown): boolean {
  return typeof value === 'string' && value.trim() !== '';
}

/** Where the current session comes from: the backend client, or a test's stand-in. */
export interface SessionSource {
  getSession(): Promise<{ data: { session: SessionLike | null }; error?: unknown }>;
}

/**
 * Reads the backend client's current session and returns its access token when it belongs
 * to `userId` (see `sessionAccessToken`); null on any failure.
 */
export async function currentAccessToken(
  userId: string | null | undefined,
  requirements: SessionRequirements = {},
  source: SessionSource = backendClient().auth,
): Promise<string | null> {
  try {
    const { data, error } = await source.getSession();
    if (error) return null;
    return sessionAccessToken(data.session, userId, requirements);
  } catch {
    return null;
  }
}
