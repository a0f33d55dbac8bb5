import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { config } from '../config';
import type { AuthSource } from '../shell/app';

let client: SupabaseClient | null = null;

/** The backend client, created on first use; it keeps its session in local storage. */
export function backendClient(): SupabaseClient {
  client ??= createClient(config.backendUrl, config.backendKey, {
    auth: { persistSession: true, autoRefreshToken: true, detectSessionInUrl: false },
  });
  return client;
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
