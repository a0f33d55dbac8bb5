// What the library asks of the backend: the download details of a season, as a guest or as
// the signed-in player, and whether the backend's session still belongs to that player.

import { backendClient } from '../backend/client';
import { functionUrl, isJsonObject, jsonRequest } from '../backend/http';
import { currentAccessToken, sessionAccessToken, type SessionLike } from '../backend/session';
import { msg } from '../i18n/i18n';
import { DETAILS_TEXT, type DetailsResult, type DownloadDetails } from './download-details';

export const DETAILS_TIMEOUT_MS = 15_000;
/** Far above any real answer; only a broken server sends more. */
const DETAILS_MAX_BYTES = 65_536;

export const NETWORK_FAILURE = msg('Failed to fetch');
export const DETAILS_TIMED_OUT = msg('The download service did not answer in time. Please try again.');

/** The two questions the library asks the backend client's authentication. */
export interface LibraryAuth {
  getSession(): Promise<{ data: { session: SessionLike | null }; error?: unknown }>;
  getUser(): Promise<{ data: { user: { id?: unknown } | null }; error?: unknown }>;
}

let auth: () => LibraryAuth = () => backendClient().auth as unknown as LibraryAuth;

/** Replaces the authentication source until the returned function is called (unit tests). */
export function replaceLibraryAuth(source: LibraryAuth): () => void {
  const previous = auth;
  auth = () => source;
  return () => {
    auth = previous;
  };
}

/**
 * Asks `launcher-download` for a season's details. A guest sends only the public key; a
 * signed-in player's call carries the access token of the session that belongs to them.
 * Any answer gives its status and its JSON object (null when the body is not one); a call
 * that got no answer at all throws.
 */
export async function requestDownloadDetails(body: Record<string, unknown>, userId: string | null): Promise<DetailsResult> {
  let accessToken: string | undefined;
  if (userId !== null) {
    const token = await currentAccessToken(userId, {}, auth());
    if (token === null) throw new Error(DETAILS_TEXT.sessionChanged);
    accessToken = token;
  }
  const outcome = await jsonRequest({
    url: functionUrl('launcher-download'),
    method: 'POST',
    json: body,
    accessToken,
    timeoutMs: DETAILS_TIMEOUT_MS,
    maxBytes: DETAILS_MAX_BYTES,
    nonSuccess: 'read',
  });
  if (outcome.ok) {
    return { success: outcome.success, status: outcome.status, details: isJsonObject(outcome.json) ? (outcome.json as DownloadDetails) : null };
  }
  if (outcome.reason === 'timeout') throw new Error(DETAILS_TIMED_OUT);
  if (outcome.status === null || outcome.reason === 'redirect' || outcome.reason === 'aborted') throw new Error(NETWORK_FAILURE);
  // An answer whose body is not a JSON object still counts by its status.
  return { success: outcome.status >= 200 && outcome.status < 300, status: outcome.status, details: null };
}

/**
 * Confirms that the backend's current session and current user both still belong to
 * `userId`; throws `withoutSession` when there is no session, else the session-changed text.
 */
export async function confirmSession(userId: string, withoutSession: string): Promise<void> {
  const source = auth();
  let session: SessionLike | null;
  try {
    session = (await source.getSession()).data.session;
  } catch {
    session = null;
  }
  if (!session) throw new Error(withoutSession);
  if (sessionAccessToken(session, userId) === null) throw new Error(DETAILS_TEXT.sessionChanged);
  let currentUserId: unknown = null;
  try {
    currentUserId = (await source.getUser()).data.user?.id ?? null;
  } catch {
    currentUserId = null;
  }
  if (currentUserId !== userId) throw new Error(DETAILS_TEXT.sessionChanged);
}
