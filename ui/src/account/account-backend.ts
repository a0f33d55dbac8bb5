// The account operations the page uses, over the backend client. Tests hand the page their own.

import { backendClient } from '../backend/client';
import { backendOrigin, jsonRequest } from '../backend/http';
import { CONFIRMATION_PAGE_URL } from '../config';
import type { EndpointAnswer, ProfileBackend, SessionLike } from './profile-change';

export interface SignUpRequest {
  email: string;
  password: string;
  username: string;
  language: string;
}

export interface AccountBackend extends ProfileBackend {
  /** Resolves when the service accepted the sign-up (whether or not the address was new). */
  signUp(request: SignUpRequest): Promise<void>;
  signIn(email: string, password: string): Promise<void>;
  signOut(): Promise<void>;
}

const USER_ENDPOINT_TIMEOUT_MS = 15_000;
const USER_RECORD_MAX_BYTES = 256 * 1024;

/**
 * The service's user endpoint under the page's request rules (no credentials, no cache, a
 * redirect is a failure), 15 seconds at most. A network failure rejects; any status resolves,
 * with the body when it is a JSON object (anything else gives no body).
 */
export async function requestUserEndpoint(method: 'GET' | 'PUT', accessToken: string, body?: unknown): Promise<EndpointAnswer> {
  const outcome = await jsonRequest({
    url: new URL('/auth/v1/user', backendOrigin()).href,
    method,
    accessToken,
    json: body,
    timeoutMs: USER_ENDPOINT_TIMEOUT_MS,
    maxBytes: USER_RECORD_MAX_BYTES,
    nonSuccess: 'read',
  });
  if (outcome.ok) return { status: outcome.status, body: outcome.json };
  if (outcome.status !== null) return { status: outcome.status, body: undefined };
  throw new Error(outcome.message);
}

/** Throws the client's error (its message is the service's text). */
function check<T extends { error: unknown }>(answer: T): T {
  if (answer.error) throw answer.error;
  return answer;
}

export function supabaseAccountBackend(): AccountBackend {
  const auth = () => backendClient().auth;
  return {
    signUp: async ({ email, password, username, language }) => {
      check(await auth().signUp({ email, password, options: { data: { username, language }, emailRedirectTo: CONFIRMATION_PAGE_URL } }));
    },
    signIn: async (email, password) => {
      check(await auth().signInWithPassword({ email, password }));
    },
    signOut: async () => {
      check(await auth().signOut());
    },
    currentSession: async () => check(await auth().getSession()).data.session as SessionLike | null,
    refreshSession: async () => {
      const { data } = check(await auth().refreshSession());
      return { user: data.user, session: data.session as SessionLike | null };
    },
    userEndpoint: (method, token, body) => requestUserEndpoint(method, token, body),
  };
}
