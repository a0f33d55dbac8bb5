// The two backend requests of game updates: the published update of a season
// (`launcher-game-updates`) and the change history (`launcher-change-history`).

import { functionUrl, jsonRequest, type JsonOutcome } from '../backend/http';
import { backendClient } from '../backend/client';
import { sessionAccessToken, type SessionSource } from '../backend/session';
import { msg } from '../i18n/i18n';
import type { SeasonNumber } from '../library/seasons';
import { INVALID_RESPONSE, parseUpdateAnswer, type PublishedUpdate, type UpdatePlatform } from './release';
import { MAX_HISTORY_BYTES } from './change-history-data';

export const COULD_NOT_CHECK = msg('Could not check for game updates.');
export const SESSION_CHANGED = msg('Your session has changed. Please sign in again.');
export const REQUEST_TIMEOUT_MS = 20_000;
export const MAX_UPDATE_ANSWER_BYTES = 8 * 1024 * 1024;

/**
 * Asks which update the backend publishes for a season and platform. A guest's request
 * carries only the public key; a signed-in player's also the session's token, and only while
 * the session still belongs to that player. Null: nothing is published.
 */
export async function fetchPublishedUpdate(
  season: SeasonNumber,
  platform: UpdatePlatform,
  userId: string | null,
  userChanged: () => boolean,
  sessions?: SessionSource,
): Promise<PublishedUpdate | null> {
  const request = {
    url: functionUrl('launcher-game-updates'),
    method: 'POST' as const,
    json: { season, platform, channel: 'stable', supportSilentUpdates: true },
    timeoutMs: REQUEST_TIMEOUT_MS,
    maxBytes: MAX_UPDATE_ANSWER_BYTES,
  };
  let outcome: JsonOutcome;
  if (userId === null) {
    outcome = await jsonRequest(request);
  } else {
    const accessToken = await accessTokenOf(userId, sessions ?? backendClient().auth);
    if (userChanged()) throw new Error(SESSION_CHANGED);
    outcome = await jsonRequest({ ...request, accessToken });
  }
  if (userChanged()) throw new Error(SESSION_CHANGED);
  if (!outcome.ok) {
    const unreadable = outcome.reason === 'length' || outcome.reason === 'too-large' || outcome.reason === 'content-type' || outcome.reason === 'invalid-body';
    // A signed-in call reports every failure of the request the same way.
    throw new Error(unreadable && userId === null ? INVALID_RESPONSE : COULD_NOT_CHECK);
  }
  return parseUpdateAnswer(outcome.json, season, platform);
}

/**
 * The player's access token. Only a session that no longer belongs to the player is a
 * changed session; a session that could not be read or refreshed (offline with an expired
 * token) is a failed check like any other.
 */
async function accessTokenOf(userId: string, sessions: SessionSource): Promise<string> {
  let answer: Awaited<ReturnType<SessionSource['getSession']>>;
  try {
    answer = await sessions.getSession();
  } catch {
    throw new Error(COULD_NOT_CHECK);
  }
  if (answer.error) throw new Error(COULD_NOT_CHECK);
  const session = answer.data.session;
  if (!session || session.user?.id !== userId) throw new Error(SESSION_CHANGED);
  const token = sessionAccessToken(session, userId);
  if (token === null) throw new Error(COULD_NOT_CHECK);
  return token;
}

/** The raw change history; rejects unless it is a success with a JSON body of at most 256 KiB. */
export async function fetchChangeHistory(): Promise<unknown> {
  const outcome = await jsonRequest({
    url: functionUrl('launcher-change-history'),
    method: 'GET',
    timeoutMs: REQUEST_TIMEOUT_MS,
    maxBytes: MAX_HISTORY_BYTES,
  });
  if (!outcome.ok) throw new Error(`Could not load the change history: ${outcome.message}`);
  return outcome.json;
}
