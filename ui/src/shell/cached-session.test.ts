import { createClient } from '@supabase/supabase-js';
import { describe, expect, it } from 'vitest';
import { config } from '../config';
import { parseCachedSession, readCachedSession, sessionStorageKey } from './cached-session';

const USER_ID = '6f1c2a9e-3b7d-4c1e-9a2f-0d8e7b6c5a41';

function session(patch: Record<string, unknown> = {}, user: Record<string, unknown> = {}) {
  return {
    access_token: 'eyJhbGciOiJIUzI1NiJ9.access',
    refresh_token: 'refresh-token-1',
    token_type: 'bearer',
    expires_at: 1_900_000_000,
    expires_in: 3600,
    user: {
      id: USER_ID,
      email: 'player@example.org',
      created_at: '2026-01-02T03:04:05Z',
      email_confirmed_at: '2026-01-02T03:05:00Z',
      user_metadata: { username: 'Edrin', avatar_id: 'raven', language: 'es' },
      ...user,
    },
    ...patch,
  };
}

describe('cached session', () => {
  it('builds a minimal user from a valid session', () => {
    expect(parseCachedSession(JSON.stringify(session()))).toEqual({
      id: USER_ID,
      aud: 'authenticated',
      app_metadata: {},
      user_metadata: { username: 'Edrin', avatar_id: 'raven' },
      created_at: '2026-01-02T03:04:05Z',
      email: 'player@example.org',
    });
  });

  it.each<[string, unknown]>([
    ['not JSON', '{'],
    ['an array', '[]'],
    ['an empty access token', session({ access_token: '' })],
    ['a token with white space', session({ refresh_token: 'abc def' })],
    ['an overlong token', session({ access_token: 'a'.repeat(16385) })],
    ['another token type', session({ token_type: 'mac' })],
    ['a fractional expiry', session({ expires_at: 1.5 })],
    ['a zero expiry', session({ expires_at: 0 })],
    ['an expiry given as text', session({ expires_at: '1900000000' })],
    ['a user id that is no UUID', session({}, { id: 'player-1' })],
    ['no user', session({ user: null })],
  ])('refuses %s', (_, stored) => {
    expect(parseCachedSession(typeof stored === 'string' ? stored : JSON.stringify(stored))).toBeNull();
  });

  it('refuses a stored text over 131072 characters', () => {
    const padded = JSON.stringify(session({ padding: 'x'.repeat(131072) }));
    expect(parseCachedSession(padded)).toBeNull();
  });

  it('drops members that fail their own checks but keeps the user', () => {
    const user = parseCachedSession(
      JSON.stringify(session({}, { email: 'x'.repeat(321), created_at: 'y'.repeat(65), user_metadata: { username: 'n'.repeat(129), avatar_id: 'dragon' } })),
    );
    expect(user).toEqual({ id: USER_ID, aud: 'authenticated', app_metadata: {}, user_metadata: {}, created_at: '' });
  });

  it('reads the key the backend client itself uses', () => {
    const client = createClient(config.backendUrl, config.backendKey, { auth: { persistSession: false, autoRefreshToken: false } });
    expect(sessionStorageKey(config.backendUrl)).toBe((client as unknown as { storageKey: string }).storageKey);
    localStorage.setItem(sessionStorageKey(config.backendUrl), JSON.stringify(session()));
    expect(readCachedSession(config.backendUrl)?.id).toBe(USER_ID);
    localStorage.clear();
    expect(readCachedSession(config.backendUrl)).toBeNull();
  });
});
