// Changing the username or the avatar. The page never shows a value the service did not
// confirm: the session is checked before and after every step, the user endpoint must answer
// with the same user carrying the new value, and so must the session after a refresh.

import { sessionAccessToken, type SessionLike } from '../backend/session';
import { isUuid, type UserRecord } from '../context/user';
import { isAvatarId, type AvatarId } from '../context/avatars';
import { USERNAME_RULE, validUsername } from '../context/username';
import { msg } from '../i18n/i18n';

export type { SessionLike };

export const SESSION_CHANGED = msg('Your session has changed. Please sign in again.');
export const USERNAME_FAILED = msg('Could not save your username. Please try again.');
export const AVATAR_FAILED = msg('Could not save your avatar. Please try again.');
export const AVATAR_UNAVAILABLE = msg('Choose an available avatar.');

export type ProfileChange = { kind: 'username'; username: string } | { kind: 'avatar'; avatarId: AvatarId | null };

/** An answer of the user endpoint: status and the parsed body (undefined when not JSON). */
export interface EndpointAnswer {
  status: number;
  body: unknown;
}

/** What the protocol needs from the backend; the page hands in the real client, tests a fake. */
export interface ProfileBackend {
  /** The client's current session, or null. */
  currentSession(): Promise<SessionLike | null>;
  /** Asks the client to refresh the session; rejects on failure or an error answer. */
  refreshSession(): Promise<{ user: unknown; session: SessionLike | null }>;
  /** GET or PUT on the user endpoint with the access token; rejects on a network failure. */
  userEndpoint(method: 'GET' | 'PUT', accessToken: string, body?: unknown): Promise<EndpointAnswer>;
}

/** A failure of the protocol; `message` is the English text to show (translated where shown). */
export class ProfileChangeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ProfileChangeError';
  }
}

const fail = (text: string): never => {
  throw new ProfileChangeError(text);
};

/** The current session must exist, belong to `userId` and carry a usable token; returns the token. */
async function confirmSession(backend: ProfileBackend, userId: string): Promise<string> {
  if (!isUuid(userId)) fail(SESSION_CHANGED);
  let session: SessionLike | null;
  try {
    session = await backend.currentSession();
  } catch {
    return fail(SESSION_CHANGED);
  }
  return sessionAccessToken(session, userId) ?? fail(SESSION_CHANGED);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The user of an endpoint answer: its `user` member when present, else the object itself. */
function answeredUser(body: Record<string, unknown>): Record<string, unknown> | null {
  const user = 'user' in body ? body.user : body;
  return isObject(user) ? user : null;
}

/** Whether a user record carries the new value. */
export function carriesChange(user: Record<string, unknown>, change: ProfileChange): boolean {
  const metadata = isObject(user.user_metadata) ? user.user_metadata : {};
  if (change.kind === 'username') return metadata.username === change.username;
  if ('avatar_id' in metadata && metadata.avatar_id !== undefined) return metadata.avatar_id === change.avatarId;
  return change.avatarId === null;
}

/**
 * Saves a new username or avatar for `userId` and returns the refreshed user. Rejects with a
 * `ProfileChangeError` whose message is the session text or the change's failure text.
 */
export async function changeProfile(backend: ProfileBackend, userId: string, change: ProfileChange): Promise<UserRecord> {
  const failure = change.kind === 'username' ? USERNAME_FAILED : AVATAR_FAILED;

  // 1. The new value itself.
  let data: Record<string, unknown>;
  if (change.kind === 'username') {
    const name = validUsername(change.username);
    if (name === null || name !== change.username) fail(USERNAME_RULE);
    data = { username: change.username };
  } else {
    if (change.avatarId !== null && !isAvatarId(change.avatarId)) fail(AVATAR_UNAVAILABLE);
    data = { avatar_id: change.avatarId };
  }

  // 2-3. The session, and the service agreeing on who it belongs to.
  let token = await confirmSession(backend, userId);
  let current: EndpointAnswer;
  try {
    current = await backend.userEndpoint('GET', token);
  } catch {
    return fail(SESSION_CHANGED);
  }
  if (current.status < 200 || current.status > 299 || !isObject(current.body)) fail(SESSION_CHANGED);
  const known = answeredUser(current.body as Record<string, unknown>);
  if (!known || !isUuid(known.id) || known.id !== userId) fail(SESSION_CHANGED);

  // 4-5. The change.
  token = await confirmSession(backend, userId);
  let saved: EndpointAnswer;
  try {
    saved = await backend.userEndpoint('PUT', token, { data });
  } catch {
    return fail(failure);
  }
  if (saved.status === 401 || saved.status === 403) fail(SESSION_CHANGED);
  if (saved.status < 200 || saved.status > 299 || !isObject(saved.body)) fail(failure);
  const returned = answeredUser(saved.body as Record<string, unknown>);
  if (!returned || !isUuid(returned.id)) fail(failure);
  if (returned!.id !== userId) fail(SESSION_CHANGED);
  if (!carriesChange(returned!, change)) fail(failure);

  // 6-7. The session must see the change too.
  await confirmSession(backend, userId);
  let refreshed: { user: unknown; session: SessionLike | null };
  try {
    refreshed = await backend.refreshSession();
  } catch {
    return fail(failure);
  }
  const user = refreshed.user;
  if (!isObject(user) || !refreshed.session) fail(failure);
  if ((user as Record<string, unknown>).id !== userId || refreshed.session!.user?.id !== userId) fail(SESSION_CHANGED);
  if (!carriesChange(user as Record<string, unknown>, change)) fail(failure);

  // 8.
  await confirmSession(backend, userId);
  return user as unknown as UserRecord;
}
