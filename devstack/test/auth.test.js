// Authentication as the launcher's page uses it, through the official client.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestStack } from './helpers.js';

/** @type {Awaited<ReturnType<typeof startTestStack>>} */
let t;
before(async () => { t = await startTestStack(); });
after(async () => { await t.close(); });

const CONFIRMATION_PAGE = () => `${t.api}/auth/email/v1/confirmation.html`;

test('sign-up, confirmation link, sign-in, profile update, refresh and sign-out', async () => {
  const client = t.client();
  const email = 'mira@example.test';
  const up = await client.auth.signUp({
    email, password: 'harbour-lights',
    options: { data: { username: 'Mira', language: 'es' }, emailRedirectTo: CONFIRMATION_PAGE() },
  });
  assert.equal(up.error, null);
  assert.equal(up.data.session, null);
  assert.equal(up.data.user.email, email);
  assert.equal(up.data.user.user_metadata.username, 'Mira');
  assert.equal(up.data.user.email_confirmed_at, undefined);

  const early = await client.auth.signInWithPassword({ email, password: 'harbour-lights' });
  assert.equal(early.error?.message, 'Email not confirmed');

  const mail = await (await t.fetch('/dev/v1/mail?pending=1')).json();
  assert.equal(mail.messages.length, 1);
  const link = new URL(mail.messages[0].link);
  assert.equal(link.pathname, '/auth/v1/verify');
  assert.equal(link.searchParams.get('redirect_to'), CONFIRMATION_PAGE());

  // The link works without the key, as from a mail program, and ends on the page.
  const verified = await fetch(link, { redirect: 'manual' });
  assert.equal(verified.status, 303);
  const target = new URL(verified.headers.get('location'));
  assert.equal(target.origin + target.pathname, CONFIRMATION_PAGE());
  assert.equal(target.hash, '#type=signup&confirmed=true');
  const page = await fetch(target);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /Your Varkhold account is ready/);
  const reused = await fetch(link, { redirect: 'manual' });
  assert.match(reused.headers.get('location'), /error_code=otp_expired/);

  const signIn = await client.auth.signInWithPassword({ email, password: 'harbour-lights' });
  assert.equal(signIn.error, null);
  const session = signIn.data.session;
  assert.equal(session.token_type, 'bearer');
  assert.ok(session.expires_at > Date.now() / 1000);
  assert.ok(signIn.data.user.email_confirmed_at);

  const got = await client.auth.getUser();
  assert.equal(got.data.user.id, signIn.data.user.id);

  // The profile protocol of the account page: PUT data.username / data.avatar_id directly.
  const headers = { Authorization: `Bearer ${session.access_token}`, 'Content-Type': 'application/json' };
  let put = await t.fetch('/auth/v1/user', { method: 'PUT', headers, body: JSON.stringify({ data: { avatar_id: 'raven' } }) });
  assert.equal(put.status, 200);
  let user = await put.json();
  assert.equal(user.id, signIn.data.user.id);
  assert.deepEqual([user.user_metadata.username, user.user_metadata.avatar_id], ['Mira', 'raven']);
  put = await t.fetch('/auth/v1/user', { method: 'PUT', headers, body: JSON.stringify({ data: { avatar_id: null } }) });
  user = await put.json();
  assert.equal('avatar_id' in user.user_metadata, false);
  const updated = await client.auth.updateUser({ data: { username: 'Mira_2' } });
  assert.equal(updated.data.user.user_metadata.username, 'Mira_2');

  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, session.refresh_token);
  assert.equal(refreshed.data.user.user_metadata.username, 'Mira_2');
  const replay = await t.client().auth.refreshSession({ refresh_token: session.refresh_token });
  assert.equal(replay.error?.message, 'Invalid Refresh Token: Already Used');
  // Reusing a rotated token ends the session it belonged to.
  const after = await t.fetch('/auth/v1/user', { headers: { Authorization: `Bearer ${refreshed.data.session.access_token}` } });
  assert.equal(after.status, 403);
  assert.equal((await after.json()).code, 'session_not_found');

  const again = await client.auth.signInWithPassword({ email, password: 'harbour-lights' });
  assert.equal((await client.auth.signOut()).error, null);
  const gone = await t.fetch('/auth/v1/user', { headers: { Authorization: `Bearer ${again.data.session.access_token}` } });
  assert.equal(gone.status, 403);
});

test('the auth server error texts', async () => {
  const client = t.client();
  await t.signedInUser('taken@example.test', 'secret-enough');
  const cases = [
    [{ email: 'short@example.test', password: '12345' }, 'Password should be at least 6 characters.', 'weak_password'],
    [{ email: 'not-an-address', password: 'secret-enough' }, 'Unable to validate email address: invalid format', 'validation_failed'],
    [{ email: 'nopass@example.test', password: '' }, 'Signup requires a valid password', 'validation_failed'],
  ];
  for (const [credentials, message, code] of cases) {
    const { error } = await client.auth.signUp(credentials);
    assert.equal(error?.message, message, JSON.stringify(credentials));
    assert.equal(error?.code, code);
  }
  for (const [email, password] of [['taken@example.test', 'wrong-password'], ['nobody@example.test', 'secret-enough']]) {
    const { error } = await client.auth.signInWithPassword({ email, password });
    assert.equal(error?.message, 'Invalid login credentials');
    assert.equal(error?.status, 400);
  }

  // A confirmed address signs up "again" without an error and without a mail.
  const before = (await (await t.fetch('/dev/v1/mail')).json()).messages.length;
  const dup = await client.auth.signUp({ email: 'Taken@example.test', password: 'secret-enough' });
  assert.equal(dup.error, null);
  assert.deepEqual(dup.data.user.identities, []);
  assert.equal((await (await t.fetch('/dev/v1/mail')).json()).messages.length, before);
});

test('with sign-up confirmation off a repeated address is "User already registered"', async () => {
  const s = await startTestStack({ autoconfirm: true });
  try {
    const client = s.client();
    const first = await client.auth.signUp({ email: 'auto@example.test', password: 'secret-enough' });
    assert.ok(first.data.session?.access_token);
    const second = await client.auth.signUp({ email: 'auto@example.test', password: 'secret-enough' });
    assert.equal(second.error?.message, 'User already registered');
  } finally {
    await s.close();
  }
});

test('expired access tokens and confirmation links are refused', async () => {
  const { token } = await t.signedInUser('clock@example.test');
  const client = t.client();
  await client.auth.signUp({ email: 'late@example.test', password: 'secret-enough' });
  const mail = await (await t.fetch('/dev/v1/mail?pending=1')).json();
  const link = mail.messages.find((m) => m.email === 'late@example.test').link;
  t.clock.offsetMs = 25 * 3600_000;
  try {
    const res = await t.fetch('/auth/v1/user', { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(res.status, 403);
    const body = await res.json();
    assert.equal(body.code, 'bad_jwt');
    assert.match(body.msg, /token is expired/);
    const verified = await fetch(link, { redirect: 'manual' });
    assert.match(verified.headers.get('location'), /#error=access_denied&error_code=otp_expired/);
  } finally {
    t.clock.offsetMs = 0;
  }
  const tampered = token.slice(0, -3) + (token.endsWith('AAA') ? 'BBB' : 'AAA');
  const res = await t.fetch('/auth/v1/user', { headers: { Authorization: `Bearer ${tampered}` } });
  assert.equal(res.status, 403);
  const missing = await t.fetch('/auth/v1/user');
  assert.equal(missing.status, 401);
});

test('the publishable key is required and CORS answers only the launcher page origins', async () => {
  const none = await fetch(`${t.api}/functions/v1/launcher-news`);
  assert.equal(none.status, 401);
  assert.equal((await none.json()).message, 'No API key found in request');
  const wrong = await fetch(`${t.api}/auth/v1/settings`, { headers: { apikey: 'sb_publishable_someone_else' } });
  assert.equal(wrong.status, 401);
  assert.equal((await wrong.json()).message, 'Invalid API key');

  for (const [origin, allowed] of [
    ['varkhold://app', true], ['http://127.0.0.1:5173', true], ['http://localhost:4000', true],
    ['https://evil.example', false], ['http://127.0.0.1.evil.example', false],
  ]) {
    const pre = await fetch(`${t.api}/functions/v1/launcher-download`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization, apikey, content-type, x-client-info' },
    });
    assert.equal(pre.status, allowed ? 204 : 403, origin);
    assert.equal(pre.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
    if (allowed) assert.match(pre.headers.get('access-control-allow-headers'), /apikey/);
  }
  const refused = await t.call('launcher-news');
  assert.equal(refused.status, 200);
  const foreign = await t.fetch('/functions/v1/launcher-news', { headers: { Origin: 'https://evil.example' } });
  assert.equal(foreign.status, 403);
  assert.deepEqual(await foreign.json(), { ok: false, code: 'ORIGIN_NOT_ALLOWED' });
});
