import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fakeBackend } from '../test-support/fake-backend';
import type { FakeClock } from '../test-support/fake-clock';
import { answer, type FakeTransport } from '../test-support/fake-transport';
import { fetchChangeHistory, fetchPublishedUpdate, MAX_UPDATE_ANSWER_BYTES } from './update-requests';

const USER = '0b8d5a6e-1f2c-4c3d-9e4f-5a6b7c8d9e0f';
const UPDATES = '/functions/v1/launcher-game-updates';
const HISTORY = '/functions/v1/launcher-change-history';
const texts = { en: 'New', es: 'Nuevo', de: 'Neu' };
const release = {
  release_id: 'season-1-1.2.0',
  revision: '1.2.0',
  title: texts,
  notes: texts,
  requires_new_game: false,
  published_at: '2026-11-18T16:00:00Z',
  manifest: { schemaVersion: 1, season: 1, platform: 'linux', revision: '1.2.0', requiresNewGame: false, identities: [], files: [] },
};
const sessions = (token: string | null, id = USER) => ({
  getSession: async () => ({ data: { session: token === null ? null : { access_token: token, user: { id } } } }),
});
const unchanged = () => false;

describe('game-update requests', () => {
  let transport: FakeTransport;
  let clock: FakeClock;
  let restore: () => void;

  beforeEach(() => {
    ({ transport, clock, restore } = fakeBackend());
  });
  afterEach(() => restore());

  it('asks as a guest with the public key only, and as a player with the session token', async () => {
    transport.on('POST', UPDATES, () => answer.json(200, { ok: true, available: true, release }));
    const guest = await fetchPublishedUpdate(1, 'linux', null, unchanged);
    expect(guest?.release.revision).toBe('1.2.0');
    const [sent] = transport.requests;
    expect(JSON.parse(sent!.body!)).toEqual({ season: 1, platform: 'linux', channel: 'stable', supportSilentUpdates: true });
    expect(sent!.headers.get('apikey')).toBeTruthy();
    expect(sent!.headers.has('authorization')).toBe(false);
    expect(sent!.init).toMatchObject({ credentials: 'omit', cache: 'no-store', redirect: 'manual' });

    await fetchPublishedUpdate(1, 'linux', USER, unchanged, sessions('eyJ.token.sig'));
    expect(transport.requests[1]!.headers.get('authorization')).toBe('Bearer eyJ.token.sig');
  });

  it.each<[string, () => void, string | null, string]>([
    ['a guest gets an error status', () => transport.on('POST', UPDATES, () => answer.json(500, { ok: false })), null, 'Could not check for game updates.'],
    ['a guest gets text', () => transport.on('POST', UPDATES, () => answer.text(200, 'ok')), null, 'Invalid game update response.'],
    [
      'a guest is promised more than 8 MiB',
      () => transport.on('POST', UPDATES, () => answer.bytes(200, new Uint8Array(2), { 'Content-Type': 'application/json', 'Content-Length': String(MAX_UPDATE_ANSWER_BYTES + 1) })),
      null,
      'Invalid game update response.',
    ],
    [
      'a guest is sent more than 8 MiB',
      () => transport.on('POST', UPDATES, () => answer.bytes(200, new Uint8Array(MAX_UPDATE_ANSWER_BYTES + 1), { 'Content-Type': 'application/json' })),
      null,
      'Invalid game update response.',
    ],
    ['a manifest for another revision', () => transport.on('POST', UPDATES, () => answer.json(200, { ok: true, available: true, release: { ...release, revision: '1.2.1' } })), null, 'Invalid game update response.'],
    ['a player gets text', () => transport.on('POST', UPDATES, () => answer.text(200, 'ok')), 'eyJ.token.sig', 'Could not check for game updates.'],
    ['a player’s session belongs to someone else', () => undefined, 'other', 'Your session has changed. Please sign in again.'],
  ])('fails when %s', async (_case, arrange, token, text) => {
    arrange();
    const source = token === 'other' ? sessions('eyJ.token.sig', '1b8d5a6e-1f2c-4c3d-9e4f-5a6b7c8d9e0f') : sessions(token);
    await expect(fetchPublishedUpdate(1, 'linux', token === null ? null : USER, unchanged, source)).rejects.toThrow(text);
  });

  it('drops an answer that arrives for a player who has changed', async () => {
    transport.on('POST', UPDATES, () => answer.json(200, { ok: true, available: false, release: null }));
    await expect(fetchPublishedUpdate(1, 'linux', null, () => true)).rejects.toThrow('Your session has changed. Please sign in again.');
  });

  it('gives up after 20 seconds', async () => {
    transport.on('POST', UPDATES, () => answer.never());
    const pending = expect(fetchPublishedUpdate(1, 'linux', null, unchanged)).rejects.toThrow('Could not check for game updates.');
    await clock.advance(20_000);
    await pending;
  });

  it('reads the change history only as UTF-8 JSON of at most 256 KiB', async () => {
    transport.on('GET', HISTORY, () => answer.json(200, { schemaVersion: 1, entries: [] }), 1);
    expect(await fetchChangeHistory()).toEqual({ schemaVersion: 1, entries: [] });
    expect(transport.requests[0]!.headers.get('apikey')).toBeTruthy();

    transport.on('GET', HISTORY, () => answer.bytes(200, new Uint8Array([0x7b, 0xff, 0x7d]), { 'Content-Type': 'application/json' }), 1);
    await expect(fetchChangeHistory()).rejects.toThrow();
    transport.on('GET', HISTORY, () => answer.bytes(200, new Uint8Array(262_145).fill(0x20), { 'Content-Type': 'application/json' }), 1);
    await expect(fetchChangeHistory()).rejects.toThrow();
    transport.on('GET', HISTORY, () => answer.bytes(200, new Uint8Array(0), { 'Content-Type': 'application/json' }), 1);
    await expect(fetchChangeHistory()).rejects.toThrow();
    transport.on('GET', HISTORY, () => answer.json(503, { schemaVersion: 1, entries: [] }), 1);
    await expect(fetchChangeHistory()).rejects.toThrow();
  });
});
