import { describe, expect, it } from 'vitest';
import { currentAccessToken, sessionAccessToken, type SessionLike } from './session';

const USER = '0b8d5a6e-1f2c-4c3d-9e4f-5a6b7c8d9e0f';
const OTHER = '1b8d5a6e-1f2c-4c3d-9e4f-5a6b7c8d9e0f';
const session = (extra: Partial<{ access_token: unknown; id: unknown; email_confirmed_at: unknown }> = {}): SessionLike => ({
  access_token: 'access_token' in extra ? extra.access_token : 'eyJ.token.sig',
  user: { id: 'id' in extra ? extra.id : USER, email_confirmed_at: 'email_confirmed_at' in extra ? extra.email_confirmed_at : '2026-01-01T00:00:00Z' },
});

describe('the session check', () => {
  it.each([
    ['the user’s own session', session(), USER, {}, 'eyJ.token.sig'],
    ['a token of exactly 16384 characters', session({ access_token: 'a'.repeat(16384) }), USER, {}, 'a'.repeat(16384)],
    ['no session', null, USER, {}, null],
    ['a session of another user', session({ id: OTHER }), USER, {}, null],
    ['a user id that is not a UUID', session({ id: 'me' }), 'me', {}, null],
    ['an empty token', session({ access_token: '' }), USER, {}, null],
    ['a token that is too long', session({ access_token: 'a'.repeat(16385) }), USER, {}, null],
    ['a token with white space', session({ access_token: 'abc def' }), USER, {}, null],
    ['a token with a line break', session({ access_token: 'abc\n' }), USER, {}, null],
    ['a token that is not text', session({ access_token: 42 }), USER, {}, null],
    ['an unconfirmed address where one is required', session({ email_confirmed_at: null }), USER, { confirmed: true }, null],
    ['an unconfirmed address where none is required', session({ email_confirmed_at: null }), USER, {}, 'eyJ.token.sig'],
  ])('%s', (_name, value, userId, requirements, expected) => {
    expect(sessionAccessToken(value, userId, requirements)).toBe(expected);
  });

  it('reads the current session from its source and treats any failure as no session', async () => {
    const ok = { getSession: async () => ({ data: { session: session() } }) };
    const failing = { getSession: async () => ({ data: { session: session() }, error: new Error('refresh failed') }) };
    const throwing = { getSession: async () => Promise.reject(new Error('storage blocked')) };
    expect(await currentAccessToken(USER, {}, ok)).toBe('eyJ.token.sig');
    expect(await currentAccessToken(OTHER, {}, ok)).toBeNull();
    expect(await currentAccessToken(USER, {}, failing)).toBeNull();
    expect(await currentAccessToken(USER, {}, throwing)).toBeNull();
  });
});
