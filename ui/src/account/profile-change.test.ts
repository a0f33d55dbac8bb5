import { describe, expect, it } from 'vitest';
import {
  AVATAR_FAILED,
  AVATAR_UNAVAILABLE,
  changeProfile,
  SESSION_CHANGED,
  USERNAME_FAILED,
  type EndpointAnswer,
  type ProfileBackend,
  type ProfileChange,
  type SessionLike,
} from './profile-change';
import { USERNAME_RULE } from '../context/username';

const ME = '0b7c1d52-5a0e-4c55-9d3b-6f2e8a1c4d70';
const OTHER = '9e4f3a21-7c6b-4d8e-8f1a-2b3c4d5e6f70';

/**
 * A backend that behaves like the service: it keeps one user's metadata and answers from it.
 * `tweak` lets a case replace one answer; `log` records the steps in order.
 */
class FakeProfileBackend implements ProfileBackend {
  metadata: Record<string, unknown> = { username: 'Edrin', avatar_id: 'raven' };
  session: SessionLike | null = { access_token: 'token-1', user: { id: ME } };
  readonly log: string[] = [];
  tweak: {
    get?: () => EndpointAnswer | Promise<EndpointAnswer>;
    put?: (answer: EndpointAnswer) => EndpointAnswer | Promise<EndpointAnswer>;
    refresh?: (answer: { user: unknown; session: SessionLike | null }) => { user: unknown; session: SessionLike | null };
    sessionAt?: (call: number) => SessionLike | null;
  } = {};
  #sessionCalls = 0;

  user() {
    return { id: ME, email: 'p@example.org', user_metadata: { ...this.metadata } };
  }

  async currentSession() {
    this.#sessionCalls += 1;
    this.log.push('session');
    return this.tweak.sessionAt ? this.tweak.sessionAt(this.#sessionCalls) : this.session;
  }

  async refreshSession() {
    this.log.push('refresh');
    const answer = { user: this.user(), session: { access_token: 'token-2', user: { id: ME } } };
    return this.tweak.refresh ? this.tweak.refresh(answer) : answer;
  }

  async userEndpoint(method: 'GET' | 'PUT', token: string, body?: unknown): Promise<EndpointAnswer> {
    this.log.push(`${method} ${token}${body === undefined ? '' : ` ${JSON.stringify(body)}`}`);
    if (method === 'GET') return this.tweak.get ? this.tweak.get() : { status: 200, body: this.user() };
    const data = (body as { data: Record<string, unknown> }).data;
    for (const [key, value] of Object.entries(data)) {
      if (value === null) delete this.metadata[key];
      else this.metadata[key] = value;
    }
    const answer = { status: 200, body: this.user() };
    return this.tweak.put ? this.tweak.put(answer) : answer;
  }
}

const username = (name: string): ProfileChange => ({ kind: 'username', username: name });
const avatar = (id: string | null): ProfileChange => ({ kind: 'avatar', avatarId: id as never });

describe('profile change', () => {
  it('checks the session around every step and returns the refreshed user', async () => {
    const backend = new FakeProfileBackend();
    const user = await changeProfile(backend, ME, username('Mireth'));
    expect(user.user_metadata?.username).toBe('Mireth');
    expect(backend.log).toEqual([
      'session',
      'GET token-1',
      'session',
      'PUT token-1 {"data":{"username":"Mireth"}}',
      'session',
      'refresh',
      'session',
    ]);
  });

  it('sends null for the default avatar and accepts a user without the member', async () => {
    const backend = new FakeProfileBackend();
    const user = await changeProfile(backend, ME, avatar(null));
    expect(backend.log).toContain('PUT token-1 {"data":{"avatar_id":null}}');
    expect(user.user_metadata).not.toHaveProperty('avatar_id');
    // …and one that keeps the member as null.
    backend.tweak.put = (answer) => ({ ...answer, body: { user: { id: ME, user_metadata: { avatar_id: null } } } });
    await expect(changeProfile(backend, ME, avatar(null))).resolves.toBeTruthy();
  });

  it('refuses a user id that is no UUID before asking anything', async () => {
    const backend = new FakeProfileBackend();
    backend.session = { access_token: 'token-1', user: { id: 'me' } };
    await expect(changeProfile(backend, 'me', username('Mireth'))).rejects.toThrow(SESSION_CHANGED);
    expect(backend.log).toEqual([]);
  });

  type Case = [string, ProfileChange, (backend: FakeProfileBackend) => void, string];
  const wrapped = (body: unknown) => (answer: EndpointAnswer) => ({ ...answer, body });
  it.each<Case>([
    ['a name breaking the rule', username('.x'), () => undefined, USERNAME_RULE],
    ['an avatar outside the list', avatar('dragon'), () => undefined, AVATAR_UNAVAILABLE],
    ['no session', username('Mireth'), (b) => (b.session = null), SESSION_CHANGED],
    ['a session of another user', username('Mireth'), (b) => (b.session = { access_token: 't', user: { id: OTHER } }), SESSION_CHANGED],
    ['a token with white space', username('Mireth'), (b) => (b.session = { access_token: 'a b', user: { id: ME } }), SESSION_CHANGED],
    ['a token too long', username('Mireth'), (b) => (b.session = { access_token: 'x'.repeat(16385), user: { id: ME } }), SESSION_CHANGED],
    ['a GET that fails', username('Mireth'), (b) => (b.tweak.get = () => Promise.reject(new TypeError('Failed to fetch'))), SESSION_CHANGED],
    ['a GET answering 500', username('Mireth'), (b) => (b.tweak.get = () => ({ status: 500, body: {} })), SESSION_CHANGED],
    ['a GET answering 401', username('Mireth'), (b) => (b.tweak.get = () => ({ status: 401, body: {} })), SESSION_CHANGED],
    ['a GET naming another user', username('Mireth'), (b) => (b.tweak.get = () => ({ status: 200, body: { user: { id: OTHER } } })), SESSION_CHANGED],
    ['a session that changes before the PUT', username('Mireth'), (b) => (b.tweak.sessionAt = (n) => (n >= 2 ? null : b.session)), SESSION_CHANGED],
    ['a PUT answering 401', username('Mireth'), (b) => (b.tweak.put = () => ({ status: 401, body: {} })), SESSION_CHANGED],
    ['a PUT answering 403', avatar('ash'), (b) => (b.tweak.put = () => ({ status: 403, body: {} })), SESSION_CHANGED],
    ['a PUT answering 500', username('Mireth'), (b) => (b.tweak.put = () => ({ status: 500, body: {} })), USERNAME_FAILED],
    ['a PUT that fails', avatar('ash'), (b) => (b.tweak.put = () => Promise.reject(new TypeError('Failed to fetch'))), AVATAR_FAILED],
    ['a PUT answering no object', username('Mireth'), (b) => (b.tweak.put = wrapped([1])), USERNAME_FAILED],
    ['a PUT answering a user without UUID', username('Mireth'), (b) => (b.tweak.put = wrapped({ id: 'x' })), USERNAME_FAILED],
    ['a PUT answering another user', username('Mireth'), (b) => (b.tweak.put = wrapped({ user: { id: OTHER } })), SESSION_CHANGED],
    ['a PUT answering the old name', username('Mireth'), (b) => (b.tweak.put = wrapped({ id: ME, user_metadata: { username: 'Edrin' } })), USERNAME_FAILED],
    ['a PUT answering another avatar', avatar('ash'), (b) => (b.tweak.put = wrapped({ id: ME, user_metadata: { avatar_id: 'raven' } })), AVATAR_FAILED],
    ['a PUT answering no avatar for a chosen one', avatar('ash'), (b) => (b.tweak.put = wrapped({ id: ME, user_metadata: {} })), AVATAR_FAILED],
    ['a refresh that fails', username('Mireth'), (b) => (b.tweak.refresh = () => { throw new Error('offline'); }), USERNAME_FAILED],
    ['a refresh without session', avatar('ash'), (b) => (b.tweak.refresh = (a) => ({ ...a, session: null })), AVATAR_FAILED],
    ['a refresh of another user', username('Mireth'), (b) => (b.tweak.refresh = (a) => ({ ...a, session: { user: { id: OTHER } } })), SESSION_CHANGED],
    ['a refreshed user without the new name', username('Mireth'), (b) => (b.tweak.refresh = (a) => ({ ...a, user: { id: ME, user_metadata: {} } })), USERNAME_FAILED],
    ['a session gone after the refresh', username('Mireth'), (b) => (b.tweak.sessionAt = (n) => (n >= 4 ? null : b.session)), SESSION_CHANGED],
  ])('%s ends in its text', async (_name, change, arrange, text) => {
    const backend = new FakeProfileBackend();
    arrange(backend);
    await expect(changeProfile(backend, ME, change)).rejects.toThrow(text);
  });
});
