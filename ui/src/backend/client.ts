import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { config } from '../config';
import type { AuthSource } from '../shell/app';
import { backendEnvironment } from './environment';

let client: SupabaseClient | null = null;

/**
 * The backend client, created on first use; it keeps its session in local storage.
 * Its requests leave through the backend environment's transport, like every other call.
 */
export function backendClient(): SupabaseClient {
  client ??= createClient(config.backendUrl, config.backendKey, {
    auth: { persistSession: true, autoRefreshToken: true, detectSessionInUrl: false },
    global: { fetch: (input, init) => backendEnvironment().transport(requestAddress(input), init ?? {}) },
  });
  return client;
}

function requestAddress(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  return input instanceof URL ? input.href : input.url;
}

/** The client's authentication changes, in the shape the shell listens to. */
export function backendAuth(): AuthSource {
  return {
    onAuthStateChange: (callback) => {
      const { data } = backendClient().auth.onAuthStateChange((event, session) => callback(event, session));
      return () => data.subscription.unsubscribe();
    },
  };
}
