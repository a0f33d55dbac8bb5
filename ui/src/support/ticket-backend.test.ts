import { describe, expect, it } from 'vitest';
import { systemClock } from '../backend/clock';
import type { SessionSource } from '../backend/session';
import { config } from '../config';
import { ticketBackend } from './ticket-backend';
import { TicketFailure } from './ticket-failures';

const USER = '6d1c1c52-3a59-4d7e-9b51-0c1f3c1f9a11';
const session = (overrides: Record<string, unknown> = {}): SessionSource => ({
  getSession: async () => ({
    data: { session: { access_token: 'token-1', user: { id: USER, email_confirmed_at: '2026-01-01T00:00:00Z' }, ...overrides } },
  }),
});

function backend(answer: (init: RequestInit) => Response, source = session()) {
  const requests: Array<{ url: string; init: RequestInit }> = [];
  const transport = async (url: string, init: RequestInit) => {
    requests.push({ url, init });
    return answer(init);
  };
  return { api: ticketBackend({ environment: { transport, clock: systemClock }, session: source }), requests };
}

const json = (status: number, body: unknown, headers: Record<string, string> = {}) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json', ...headers } });
const signal = () => new AbortController().signal;

describe('support-conversation requests', () => {
  it('posts the action as JSON with the player token and the public key', async () => {
    const { api, requests } = backend(() => json(200, { ok: true, unreadCount: 2 }));
    expect(await api.call(USER, 'list', { before: 'm' }, signal())).toEqual({ ok: true, unreadCount: 2 });
    const { url, init } = requests[0]!;
    expect(url).toBe(`${config.backendUrl}/functions/v1/launcher-support-tickets`);
    expect(JSON.parse(init.body as string)).toEqual({ action: 'list', before: 'm' });
    const headers = new Headers(init.headers);
    expect([headers.get('authorization'), headers.get('apikey'), headers.get('accept'), headers.get('content-type')]).toEqual([
      'Bearer token-1',
      config.backendKey,
      'application/json',
      'application/json',
    ]);
    expect([init.credentials, init.cache, init.redirect]).toEqual(['omit', 'no-store', 'manual']);
  });

  it.each([
    ['a failure code in an error status', () => json(409, { ok: false, code: 'TICKET_CLOSED' }), 'TICKET_CLOSED'],
    ['an answer without ok', () => json(200, { unreadCount: 1 }), 'SUPPORT_UNAVAILABLE'],
    ['an array', () => json(200, [1]), 'SUPPORT_UNAVAILABLE'],
  ])('fails with %s', async (_case, answer, code) => {
    const { api } = backend(answer);
    await expect(api.call(USER, 'summary', {}, signal())).rejects.toEqual(new TicketFailure(code));
  });

  it('refuses locally without a confirmed session of the player', async () => {
    for (const source of [
      session({ user: { id: USER, email_confirmed_at: null } }),
      session({ user: { id: '7d1c1c52-3a59-4d7e-9b51-0c1f3c1f9a11', email_confirmed_at: '2026-01-01' } }),
      session({ access_token: 'has space' }),
    ]) {
      const { api, requests } = backend(() => json(200, { ok: true }), source);
      await expect(api.call(USER, 'summary', {}, signal())).rejects.toEqual(new TicketFailure('AUTH_REQUIRED'));
      expect(requests).toHaveLength(0);
    }
  });

  it('reads JSON answers only up to 1 MiB, checking the declared length first', async () => {
    const big = backend(() => json(200, { ok: true, pad: 'x'.repeat(1024 * 1024) }));
    await expect(big.api.call(USER, 'list', {}, signal())).rejects.toThrow();
    const declared = backend(() => json(200, { ok: true }, { 'Content-Length': '+12' }));
    await expect(declared.api.call(USER, 'list', {}, signal())).rejects.toThrow();
  });

  it('returns a screenshot with its type and turns a JSON answer into its failure', async () => {
    const image = backend(() => new Response(new Uint8Array([137, 80, 78, 71]), { headers: { 'Content-Type': 'image/png' } }));
    const blob = await image.api.attachment(USER, 't', 'a', signal());
    expect([blob.type, blob.size]).toEqual(['image/png', 4]);
    expect(JSON.parse(image.requests[0]!.init.body as string)).toEqual({ action: 'attachment', ticketId: 't', attachmentId: 'a' });
    const missing = backend(() => json(404, { ok: false, code: 'NOT_FOUND' }));
    await expect(missing.api.attachment(USER, 't', 'a', signal())).rejects.toEqual(new TicketFailure('NOT_FOUND'));
    const large = backend(() => new Response(new Uint8Array(4 * 1024 * 1024 + 1), { headers: { 'Content-Type': 'image/png' } }));
    await expect(large.api.attachment(USER, 't', 'a', signal())).rejects.toThrow();
  });
});
