// What the library asks of the backend: the download details of a season, as a guest or as
// the signed-in player, and who the backend's current session belongs to. Tests replace it.

import { FunctionsHttpError } from '@supabase/supabase-js';
import { backendClient } from '../backend/client';
import { config } from '../config';
import type { DetailsResult, DownloadDetails } from './download-details';

export interface SessionIdentity {
  /** The user id of the backend's current session, or null without a session. */
  sessionUserId: string | null;
  /** The id of the backend's current user, or null when it has none. */
  userId: string | null;
}

export interface LibraryBackend {
  requestDownloadDetails(body: Record<string, unknown>, signedIn: boolean): Promise<DetailsResult>;
  sessionIdentity(): Promise<SessionIdentity>;
}

const DOWNLOAD_FUNCTION = 'launcher-download';
const GUEST_TIMEOUT_MS = 15_000;

function asDetails(value: unknown): DownloadDetails | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as DownloadDetails) : null;
}

async function jsonOrNull(response: Response): Promise<DownloadDetails | null> {
  try {
    return asDetails(await response.json());
  } catch {
    return null;
  }
}

/** A guest's request carries only the public key: no session, no cookies, no cache. */
async function guestDetails(body: Record<string, unknown>): Promise<DetailsResult> {
  const response = await fetch(new URL(`/functions/v1/${DOWNLOAD_FUNCTION}`, config.backendUrl).href, {
    method: 'POST',
    headers: { apikey: config.backendKey, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    credentials: 'omit',
    cache: 'no-store',
    redirect: 'error',
    signal: AbortSignal.timeout(GUEST_TIMEOUT_MS),
  });
  return { success: response.ok, status: response.status, details: await jsonOrNull(response) };
}

/** A signed-in request goes through the backend client, which adds the player's token. */
async function signedInDetails(body: Record<string, unknown>): Promise<DetailsResult> {
  const { data, error } = await backendClient().functions.invoke(DOWNLOAD_FUNCTION, { body });
  if (!error) return { success: true, status: 200, details: asDetails(data) };
  if (error instanceof FunctionsHttpError && error.context instanceof Response) {
    return { success: false, status: error.context.status, details: await jsonOrNull(error.context) };
  }
  throw error;
}

const pageBackend: LibraryBackend = {
  requestDownloadDetails: (body, signedIn) => (signedIn ? signedInDetails(body) : guestDetails(body)),
  sessionIdentity: async () => {
    const auth = backendClient().auth;
    const { data: sessionData } = await auth.getSession();
    const { data: userData } = await auth.getUser();
    return { sessionUserId: sessionData.session?.user?.id ?? null, userId: userData.user?.id ?? null };
  },
};

let current: LibraryBackend = pageBackend;

export function libraryBackend(): LibraryBackend {
  return current;
}

/** Replaces the backend until the returned function is called (unit tests). */
export function replaceLibraryBackend(replacement: LibraryBackend): () => void {
  const previous = current;
  current = replacement;
  return () => {
    current = previous;
  };
}
