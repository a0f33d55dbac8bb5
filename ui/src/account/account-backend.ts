// The account operations the page uses, over the backend client. Tests hand the page their own.

import { backendClient } from '../backend/client';
import { config } from '../config';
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

/** Where the confirmation link of the sign-up mail leads. */
export function confirmationPageUrl(): string {
  return `${config.backendUrl}/auth/email/v1/confirmation.html`;
}

const USER_ENDPOINT_TIMEOUT_MS = 15_000;

/** The service's user endpoint: no credentials, no cache, a redirect is an error, 15 seconds at most. */
export async function requestUserEndpoint(
  method: 'GET' | 'PUT',
  accessToken: string,
  body?: unknown,
  fetcher: typeof fetch = fetch,
): Promise<EndpointAnswer> {
  const response = await fetcher(`${config.backendUrl}/auth/v1/user`, {
    method,
    headers: { Authorization: `Bearer ${accessToken}`, apikey: config.backendKey, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    credentials: 'omit',
    cache: 'no-store',
    redirect: 'error',
    signal: AbortSignal.timeout(USER_ENDPOINT_TIMEOUT_MS),
  });
  let parsed: unknown;
  try {
    parsed = await response.json();
  } catch {
    parsed = undefined;
  }
  return { status: response.status, body: parsed };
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
      check(await auth().signUp({ email, password, options: { data: { username, language }, emailRedirectTo: confirmationPageUrl() } }));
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
