import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBackend } from '../test-support/fake-backend';
import type { FakeClock } from '../test-support/fake-clock';
import { answer, type FakeTransport } from '../test-support/fake-transport';
import { backendClient, CLIENT_REQUEST_TIMEOUT_MS } from './client';

let transport: FakeTransport;
let clock: FakeClock;
let restore: () => void;

beforeEach(() => {
  ({ transport, clock, restore } = fakeBackend());
});
afterEach(() => {
  restore();
  vi.restoreAllMocks();
});

const encode = (text: string) => new TextEncoder().encode(text);

describe("the backend client's own requests", () => {
  it.each([
    ['no answer arrives', () => answer.never()],
    [
      'the body stops half-way',
      (_: unknown, signal: AbortSignal | null) =>
        answer.stream(200, [encode('{"access_token":')], { 'Content-Type': 'application/json' }, signal, 1),
    ],
  ])('end with an error after their time limit when %s', async (_case, responder) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    transport.on('POST', '/auth/v1/token', responder);
    let settled = false;
    const signIn = backendClient()
      .auth.signInWithPassword({ email: 'player@example.org', password: 'correct horse' })
      .finally(() => (settled = true));
    await clock.advance(CLIENT_REQUEST_TIMEOUT_MS - 1);
    expect(settled).toBe(false);
    await clock.advance(1);
    const { data, error } = await signIn;
    expect(data.session).toBeNull();
    expect(error?.message).toBe('Failed to fetch');
    expect(clock.pending).toBe(0);
  });
});
