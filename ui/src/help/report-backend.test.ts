import { describe, expect, it } from 'vitest';
import { systemClock } from '../backend/clock';
import type { SessionSource } from '../backend/session';
import { config } from '../config';
import { postReport } from './report-backend';

const USER = '6d1c1c52-3a59-4d7e-9b51-0c1f3c1f9a11';
const session = (confirmed: boolean): SessionSource => ({
  getSession: async () => ({
    data: { session: { access_token: 'token-1', user: { id: USER, email_confirmed_at: confirmed ? '2026-01-01T00:00:00Z' : null } } },
  }),
});

function run(answer: () => Response | Promise<Response>, confirmed = true) {
  const requests: Array<{ url: string; init: RequestInit }> = [];
  const transport = async (url: string, init: RequestInit) => {
    requests.push({ url, init });
    return answer();
  };
  const form = new FormData();
  form.append('reportId', 'r');
  const result = postReport(USER, form, { environment: { transport, clock: systemClock }, session: session(confirmed) });
  return { result, requests };
}

describe('report request', () => {
  it('posts the form with the player token and reads a failure code from an error status', async () => {
    const { result, requests } = run(
      () => new Response(JSON.stringify({ ok: false, code: 'TOO_MANY_REPORTS', retryAfterSeconds: 60 }), { status: 429, headers: { 'Content-Type': 'application/json' } }),
    );
    expect(await result).toEqual({ ok: false, code: 'TOO_MANY_REPORTS', retryAfterSeconds: 60 });
    const { url, init } = requests[0]!;
    expect(url).toBe(`${config.backendUrl}/functions/v1/launcher-support`);
    expect(init.body).toBeInstanceOf(FormData);
    const headers = new Headers(init.headers);
    expect([headers.get('authorization'), headers.get('apikey'), headers.get('accept')]).toEqual(['Bearer token-1', config.backendKey, 'application/json']);
  });

  it('answers AUTH_REQUIRED without a request for an unconfirmed session', async () => {
    const { result, requests } = run(() => new Response('{}'), false);
    expect(await result).toEqual({ ok: false, code: 'AUTH_REQUIRED' });
    expect(requests).toHaveLength(0);
  });

  it('gives null for a network failure, a redirect or a body that is not JSON', async () => {
    for (const answer of [
      () => Promise.reject(new TypeError('Failed to fetch')),
      () => new Response(null, { status: 302, headers: { Location: 'https://elsewhere.example/' } }),
      () => new Response('<html>', { status: 502, headers: { 'Content-Type': 'text/html' } }),
    ]) {
      expect(await run(answer).result).toBeNull();
    }
  });
});
