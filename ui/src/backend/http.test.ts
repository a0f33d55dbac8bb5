import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { config } from '../config';
import { fakeBackend } from '../test-support/fake-backend';
import type { FakeClock } from '../test-support/fake-clock';
import { answer, type FakeTransport } from '../test-support/fake-transport';
import { checkDeclaredLength, functionUrl, httpRequest, IMAGE_TYPES, jsonRequest, type JsonRequest } from './http';

const NEWS = functionUrl('launcher-news');
const encode = (text: string) => new TextEncoder().encode(text);

let transport: FakeTransport;
let clock: FakeClock;
let restore: () => void;

beforeEach(() => {
  ({ transport, clock, restore } = fakeBackend());
});
afterEach(() => restore());

const get = (extra: Partial<JsonRequest> = {}): JsonRequest & { accept: readonly string[] } => ({
  url: NEWS,
  timeoutMs: 15_000,
  maxBytes: 16,
  accept: ['application/json'],
  ...extra,
});

describe('requests', () => {
  it('send the key, the token and no credentials to the backend, bypass caches and do not follow redirects', async () => {
    transport.on('POST', '/functions/v1/launcher-support-tickets', () => answer.json(200, { ok: true }));
    const outcome = await jsonRequest({
      url: functionUrl('launcher-support-tickets'),
      method: 'POST',
      json: { action: 'list' },
      accessToken: 'token-abc',
      headers: { Accept: 'application/json' },
      timeoutMs: 30_000,
      maxBytes: 1024,
    });
    expect(outcome).toMatchObject({ ok: true, status: 200, success: true, json: { ok: true } });
    const [sent] = transport.requests;
    expect(sent!.headers.get('apikey')).toBe(config.backendKey);
    expect(sent!.headers.get('authorization')).toBe('Bearer token-abc');
    expect(sent!.headers.get('content-type')).toBe('application/json');
    expect(sent!.headers.get('accept')).toBe('application/json');
    expect(sent!.body).toBe('{"action":"list"}');
    expect(sent!.init).toMatchObject({ credentials: 'omit', cache: 'no-store', redirect: 'manual' });
    expect(clock.pending).toBe(0);
  });

  it('never send the key or a token to another host', async () => {
    transport.on('GET', '/picture.png', () => answer.bytes(200, encode('png'), { 'Content-Type': 'image/png' }));
    const outcome = await httpRequest({ ...get(), url: 'https://images.example/picture.png', accept: IMAGE_TYPES });
    expect(outcome.ok).toBe(true);
    expect(transport.requests[0]!.headers.has('apikey')).toBe(false);
    await expect(httpRequest({ ...get(), url: 'https://images.example/picture.png', accessToken: 'x' })).rejects.toThrow(
      /only ever sent to the backend/,
    );
  });

  it('build function addresses on the backend host', () => {
    expect(functionUrl('launcher-news', { image: 'post-1' })).toBe(`${config.backendUrl}/functions/v1/launcher-news?image=post-1`);
    expect(() => functionUrl('../auth/v1/user')).toThrow();
  });
});

describe('answers', () => {
  const cases: Array<[string, () => Response | Promise<Response>, Partial<JsonRequest>, object]> = [
    ['a refused connection', () => Promise.reject(new TypeError('Failed to fetch')), {}, { reason: 'network', status: null }],
    ['a redirect', () => new Response(null, { status: 302, headers: { Location: 'https://elsewhere.example/' } }), {}, { reason: 'redirect', status: 302 }],
    ['a failure status', () => answer.json(503, { code: 'X' }), {}, { reason: 'status', status: 503 }],
    ['a declared length with a sign', () => answer.json(200, {}, { 'Content-Length': '+2' }), {}, { reason: 'length' }],
    ['a declared length that is a list', () => answer.json(200, {}, { 'Content-Length': '2, 2' }), {}, { reason: 'length' }],
    ['an empty declared length', () => answer.json(200, {}, { 'Content-Length': '' }), {}, { reason: 'length' }],
    ['a declared length over the limit', () => answer.json(200, {}, { 'Content-Length': '17' }), {}, { reason: 'too-large', status: 200 }],
    ['a huge declared length', () => answer.json(200, {}, { 'Content-Length': '99999999999999999999999' }), {}, { reason: 'too-large' }],
    ['more bytes than the limit without a declared length', () => answer.stream(200, [encode('{"a":"12'), encode('3456789"}')], { 'Content-Type': 'application/json' }), {}, { reason: 'too-large' }],
    ['another content type', () => answer.text(200, '{}'), {}, { reason: 'content-type', status: 200 }],
    ['no content type', () => answer.bytes(200, encode('{}'), {}), {}, { reason: 'content-type' }],
    ['text that is not JSON', () => answer.text(200, '{oops', { 'Content-Type': 'application/json' }), {}, { reason: 'invalid-body' }],
    ['bytes that are not UTF-8', () => answer.bytes(200, new Uint8Array([0x22, 0xff, 0x22]), { 'Content-Type': 'application/json' }), {}, { reason: 'invalid-body' }],
  ];
  it.each(cases)('%s is a failure', async (_name, respond, extra, expected) => {
    transport.on('GET', '/functions/v1/launcher-news', respond);
    const outcome = await jsonRequest(get(extra));
    expect(outcome).toMatchObject({ ok: false, ...expected });
    expect(clock.pending).toBe(0);
  });

  it('accept a body of exactly the limit, with parameters and any case in the content type', async () => {
    transport.on('GET', '/functions/v1/launcher-news', () =>
      answer.stream(200, [encode('{"a":"12'), encode('34567"}')], { 'Content-Type': 'Application/JSON; charset=utf-8', 'Content-Length': '016' }),
    );
    expect(await jsonRequest(get())).toMatchObject({ ok: true, json: { a: '1234567' } });
  });

  it('read the body of a failure status when asked to', async () => {
    transport.on('POST', '/functions/v1/launcher-download', () => answer.json(404, { code: 'RELEASE_NOT_PUBLISHED' }));
    const outcome = await jsonRequest({ ...get(), url: functionUrl('launcher-download'), method: 'POST', json: {}, maxBytes: 1024, nonSuccess: 'read' });
    expect(outcome).toMatchObject({ ok: true, status: 404, success: false, json: { code: 'RELEASE_NOT_PUBLISHED' } });
  });

  it('pass any content type when the caller accepts any', async () => {
    transport.on('GET', '/functions/v1/launcher-news', () => answer.text(200, 'hello'));
    const outcome = await httpRequest({ ...get(), accept: 'any' });
    expect(outcome.ok && new TextDecoder().decode(outcome.body)).toBe('hello');
  });
});

describe('time-outs and cancellation', () => {
  it('end a request that gets no answer after its own time-out', async () => {
    transport.on('GET', '/functions/v1/launcher-news', () => answer.never());
    const pending = httpRequest(get({ timeoutMs: 12_000 }));
    let settled = false;
    void pending.then(() => (settled = true));
    await clock.advance(11_999);
    expect(settled).toBe(false);
    await clock.advance(1);
    expect(await pending).toMatchObject({ ok: false, reason: 'timeout' });
  });

  it('count the body into the time-out', async () => {
    transport.on('GET', '/functions/v1/launcher-news', (_request, signal) =>
      answer.stream(200, [encode('{"a":')], { 'Content-Type': 'application/json' }, signal, 1),
    );
    const pending = httpRequest(get());
    await clock.advance(15_000);
    expect(await pending).toMatchObject({ ok: false, reason: 'timeout' });
  });

  it("stop at the caller's abort, before or during the request", async () => {
    transport.on('GET', '/functions/v1/launcher-news', () => answer.never());
    const controller = new AbortController();
    const pending = httpRequest(get({ signal: controller.signal }));
    await clock.advance(10);
    controller.abort();
    expect(await pending).toMatchObject({ ok: false, reason: 'aborted' });
    expect(await httpRequest(get({ signal: controller.signal }))).toMatchObject({ ok: false, reason: 'aborted' });
    expect(clock.pending).toBe(0);
  });
});

describe('declared lengths', () => {
  it.each([
    [null, 'ok'],
    ['0', 'ok'],
    ['16', 'ok'],
    ['0000016', 'ok'],
    ['17', 'too-large'],
    ['1e3', 'length'],
    ['-1', 'length'],
    [' 16', 'length'],
    ['١٦', 'length'],
  ] as const)('%j with a limit of 16 is %s', (header, expected) => {
    expect(checkDeclaredLength(header, 16)).toBe(expected);
  });
});
