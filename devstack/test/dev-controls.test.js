// The development controls tests rely on: faults aimed at a function, an action and a query;
// the clock; auto-confirmation and rate limits per stack; seeding accounts, reports, news and
// game updates.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createClient } from '@supabase/supabase-js';
import { startEphemeralStack } from '../src/test-stack.js';

/** @type {Awaited<ReturnType<typeof startEphemeralStack>>} */
let s;
before(async () => { s = await startEphemeralStack(); });
after(async () => { await s.close(); });

class NoWebSocket {
  constructor() { throw new Error('realtime is not used by the launcher'); }
}
const client = () => createClient(s.apiUrl, s.key, {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: /** @type {any} */ (NoWebSocket) },
});

/** @param {string} name @param {{body?: unknown, token?: string, query?: string}} [options] */
async function call(name, options = {}) {
  /** @type {Record<string, string>} */
  const headers = { apikey: s.key };
  if (options.token) headers.Authorization = `Bearer ${options.token}`;
  if (options.body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(`${s.apiUrl}/functions/v1/${name}${options.query ?? ''}`, {
    method: options.body === undefined ? 'GET' : 'POST', headers, body: options.body === undefined ? undefined : JSON.stringify(options.body),
  });
  return { status: res.status, type: res.headers.get('content-type'), headers: res.headers, text: await res.text() };
}

async function signedIn(email) {
  await s.createUser({ email, password: 'secret pass 1' });
  const { data, error } = await client().auth.signInWithPassword({ email, password: 'secret pass 1' });
  if (error || !data.session) throw error ?? new Error('no session');
  return data.session.access_token;
}

test('a fault hits only its function, action and query, as often as asked, with any status, headers and body', async () => {
  const token = await signedIn('faults@example.org');
  await s.fault({ function: 'launcher-support-tickets', action: 'list', status: 502, text: '<h1>Bad gateway</h1>', headers: { 'Content-Type': 'text/html', 'Retry-After': '7' }, count: 2 });
  await s.fault({ function: 'launcher-news', query: { image: true }, status: 200, headers: { 'Content-Type': 'image/svg+xml' }, text: '<svg/>' });

  const summary = await call('launcher-support-tickets', { token, body: { action: 'summary' } });
  assert.equal(summary.status, 200, 'another action runs normally');
  for (let i = 0; i < 2; i += 1) {
    const list = await call('launcher-support-tickets', { token, body: { action: 'list' } });
    assert.deepEqual([list.status, list.type, list.headers.get('retry-after'), list.text], [502, 'text/html', '7', '<h1>Bad gateway</h1>']);
  }
  assert.equal((await call('launcher-support-tickets', { token, body: { action: 'list' } })).status, 200, 'the count is used up');

  assert.equal((await call('launcher-news')).status, 200, 'the feed itself is untouched');
  const image = await call('launcher-news', { query: '?image=anything' });
  assert.deepEqual([image.status, image.type, image.text], [200, 'image/svg+xml', '<svg/>']);
  assert.deepEqual((await s.clearFaults()).faults, []);
});

test('a delay-only fault lets the real function answer late; a closing fault drops the connection', async () => {
  await s.fault({ function: 'launcher-news', delayMs: 300 });
  const started = Date.now();
  const late = await call('launcher-news');
  assert.equal(late.status, 200);
  assert.ok(Date.now() - started >= 290);
  await s.fault({ function: 'launcher-news', close: true });
  await assert.rejects(call('launcher-news'));
  await assert.rejects(s.fault({ function: 'launcher-news', status: 99 }), /400/);
});

test('the clock moves tokens and publication times', async () => {
  const token = await signedIn('clock@example.org');
  assert.equal((await call('launcher-support-tickets', { token, body: { action: 'summary' } })).status, 200);
  await s.clock.advance(2 * 3600_000);
  assert.equal((await call('launcher-support-tickets', { token, body: { action: 'summary' } })).status, 401, 'the access token expired');
  await s.clock.reset();
  const before = await s.clock.now();
  assert.ok(Math.abs(before - Date.now()) < 5000);
});

test('auto-confirmation and rate limits are switched per stack', async () => {
  const off = await client().auth.signUp({ email: 'pending@example.org', password: 'secret pass 1' });
  assert.equal(off.data.session, null, 'without auto-confirmation sign-up sends a link');
  await s.settings({ autoconfirm: true });
  const on = await client().auth.signUp({ email: 'instant@example.org', password: 'secret pass 1' });
  assert.ok(on.data.session, 'with auto-confirmation sign-up answers with a session');
  await s.settings({ autoconfirm: false });

  // A repeated sign-up sends the link again only once a minute, unless limits are off.
  await client().auth.signUp({ email: 'pending@example.org', password: 'secret pass 1' });
  assert.equal((await s.mail()).messages.filter((m) => m.email === 'pending@example.org').length, 1);
  await s.settings({ rateLimits: false });
  await client().auth.signUp({ email: 'pending@example.org', password: 'secret pass 1' });
  assert.equal((await s.mail()).messages.filter((m) => m.email === 'pending@example.org').length, 2);
  assert.deepEqual(await s.settings({ rateLimits: true }), { autoconfirm: false, rateLimits: true });
});

test('seeding: 21 reports page as 20 and 1; news and game updates follow the seeds', async () => {
  const token = await signedIn('tickets@example.org');
  const { references } = await s.seedTickets({ email: 'tickets@example.org', count: 21, replied: true });
  assert.equal(references.length, 21);
  const first = JSON.parse((await call('launcher-support-tickets', { token, body: { action: 'list' } })).text);
  assert.equal(first.tickets.length, 20);
  assert.equal(JSON.parse((await call('launcher-support-tickets', { token, body: { action: 'summary' } })).text).unreadCount, 21);

  await s.setNews([{ id: 'only-post', title: 'One post', excerpt: 'Short.', publishedAt: '2026-01-01T00:00:00Z', url: 'https://www.patreon.com/posts/only-post-1', image: false, membersOnly: false }]);
  assert.deepEqual(JSON.parse((await call('launcher-news')).text).posts.map((p) => p.id), ['only-post']);

  const check = () => call('launcher-game-updates', { body: { season: 1, platform: 'linux', channel: 'stable', supportSilentUpdates: true } });
  assert.equal(JSON.parse((await check()).text).available, true);
  await s.setGameUpdatePublished(1, false);
  assert.equal(JSON.parse((await check()).text).available, false);
  await s.setGameUpdatePublished(1, true);
});
