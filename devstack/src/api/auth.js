// @ts-check
// Authentication endpoints under /auth/v1, speaking the protocol of the
// hosted service's auth server as its JavaScript client expects it: e-mail
// sign-up with a confirmation link, password sign-in, rotating refresh
// tokens, sign-out and the user endpoint.
import fs from 'node:fs';
import { HttpError, readBody, sendJson, isAllowedOrigin } from '../http.js';
import {
  hashPassword, verifyPassword, burnPasswordCheck, signJwt, verifyJwt, uuid, sha256Hex, randomToken,
} from '../crypto.js';
import { statePaths } from '../config.js';

const API_VERSION = '2024-01-01';
const BODY_LIMIT = 64 * 1024;
// The metadata travels inside every access token, which the page accepts up to 16384 characters.
const METADATA_LIMIT = 4096;
const MIN_PASSWORD = 6;
const MAILS_PER_HOUR = 30;
const RESEND_INTERVAL_MS = 60_000;
export const CONFIRMATION_PAGE = '/auth/email/v1/confirmation.html';

/** @typedef {import('./context.js').Context} Context */
/**
 * @typedef {object} UserRow
 * @property {string} id
 * @property {string} email
 * @property {string} password_hash
 * @property {string} user_metadata
 * @property {string | null} email_confirmed_at
 * @property {string | null} confirmation_token_hash
 * @property {string | null} confirmation_sent_at
 * @property {string | null} last_sign_in_at
 * @property {string} created_at
 * @property {string} updated_at
 */

/** An error in the auth server's shape. @param {number} status @param {string} code @param {string} message @param {object} [extra] */
export function authError(status, code, message, extra = {}) {
  return new HttpError(status, { code, error_code: code, msg: message, ...extra }, { 'X-Supabase-Api-Version': API_VERSION });
}

/** @param {Context} ctx */
const iso = (ctx) => new Date(ctx.config.now()).toISOString();

/** @param {import('node:http').IncomingMessage} req */
async function readJson(req) {
  const raw = await readBody(req, BODY_LIMIT, () => authError(413, 'request_too_large', 'Request body too large'));
  if (raw.length === 0) return {};
  try {
    const value = JSON.parse(raw.toString('utf8'));
    if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error('not an object');
    return value;
  } catch {
    throw authError(400, 'bad_json', 'Could not parse request body as JSON');
  }
}

/** The user record as the auth server returns it. @param {UserRow} row */
export function userJson(row) {
  const meta = JSON.parse(row.user_metadata);
  return {
    id: row.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: row.email,
    email_confirmed_at: row.email_confirmed_at ?? undefined,
    phone: '',
    confirmation_sent_at: row.confirmation_sent_at ?? undefined,
    confirmed_at: row.email_confirmed_at ?? undefined,
    last_sign_in_at: row.last_sign_in_at ?? undefined,
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: meta,
    identities: [{
      identity_id: row.id,
      id: row.id,
      user_id: row.id,
      identity_data: { email: row.email, email_verified: Boolean(row.email_confirmed_at), phone_verified: false, sub: row.id },
      provider: 'email',
      last_sign_in_at: row.last_sign_in_at ?? row.created_at,
      created_at: row.created_at,
      updated_at: row.updated_at,
      email: row.email,
    }],
    created_at: row.created_at,
    updated_at: row.updated_at,
    is_anonymous: false,
  };
}

/** @param {Context} ctx @param {string} id @returns {UserRow | undefined} */
function userById(ctx, id) {
  return /** @type {UserRow | undefined} */ (ctx.db.prepare('SELECT * FROM users WHERE id = ?').get(id));
}

/** @param {Context} ctx @param {string} email @returns {UserRow | undefined} */
function userByEmail(ctx, email) {
  return /** @type {UserRow | undefined} */ (ctx.db.prepare('SELECT * FROM users WHERE email = ?').get(email));
}

/** @param {unknown} email */
function normaliseEmail(email) {
  if (typeof email !== 'string') return null;
  const e = email.trim().toLowerCase();
  if (e.length > 254 || !/^[^\s@"<>()\[\],;:\\]+@[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)+$/.test(e)) return null;
  return e;
}

/** @param {unknown} password */
function checkNewPassword(password) {
  if (typeof password !== 'string' || password.length === 0) {
    throw authError(422, 'validation_failed', 'Signup requires a valid password');
  }
  if ([...password].length < MIN_PASSWORD) {
    throw authError(422, 'weak_password', `Password should be at least ${MIN_PASSWORD} characters.`,
      { weak_password: { reasons: ['length'] } });
  }
}

/** Where the confirmation link sends the browser: the requested page when it is one of ours. @param {Context} ctx @param {string | null} requested */
function confirmationTarget(ctx, requested) {
  const fallback = ctx.config.apiUrl + CONFIRMATION_PAGE;
  if (!requested) return fallback;
  try {
    const url = new URL(requested);
    if (url.origin === new URL(ctx.config.apiUrl).origin || isAllowedOrigin(url.origin)) return url.href;
  } catch { /* fall through */ }
  return fallback;
}

/**
 * Sends (that is: logs and stores) a fresh confirmation link for the user.
 * @param {Context} ctx @param {UserRow} user @param {string} redirectTo
 */
function sendConfirmation(ctx, user, redirectTo) {
  const hourAgo = new Date(ctx.config.now() - 3600_000).toISOString();
  const recent = /** @type {{n: number}} */ (ctx.db.prepare('SELECT COUNT(*) AS n FROM mails WHERE created_at > ?').get(hourAgo));
  if (ctx.config.rateLimits && recent.n >= MAILS_PER_HOUR) throw authError(429, 'over_email_send_rate_limit', 'Email rate limit exceeded');
  const token = randomToken(24);
  const now = iso(ctx);
  const link = `${ctx.config.apiUrl}/auth/v1/verify?token=${token}&type=signup&redirect_to=${encodeURIComponent(redirectTo)}`;
  ctx.db.prepare('UPDATE users SET confirmation_token_hash = ?, confirmation_sent_at = ?, updated_at = ? WHERE id = ?')
    .run(sha256Hex(token), now, now, user.id);
  ctx.db.prepare('INSERT INTO mails(user_id, email, kind, link, created_at) VALUES (?, ?, ?, ?, ?)')
    .run(user.id, user.email, 'signup', link, now);
  const line = `${now} confirmation for ${user.email}: ${link}\n`;
  fs.appendFileSync(statePaths(ctx.config).mailLog, line, { mode: 0o600 });
  ctx.log(`confirm ${user.email}: ${link}`);
}

/** Issues a new session with an access and a refresh token. @param {Context} ctx @param {UserRow} user */
function issueSession(ctx, user) {
  const sessionId = uuid();
  const now = iso(ctx);
  ctx.db.prepare('INSERT INTO sessions(id, user_id, created_at) VALUES (?, ?, ?)').run(sessionId, user.id, now);
  ctx.db.prepare('UPDATE users SET last_sign_in_at = ? WHERE id = ?').run(now, user.id);
  return sessionAnswer(ctx, /** @type {UserRow} */ (userById(ctx, user.id)), sessionId, 'password');
}

/** @param {Context} ctx @param {UserRow} user @param {string} sessionId @param {string} method */
function sessionAnswer(ctx, user, sessionId, method) {
  const nowSeconds = Math.floor(ctx.config.now() / 1000);
  const expiresAt = nowSeconds + ctx.config.accessTokenSeconds;
  const refresh = randomToken(24);
  ctx.db.prepare('INSERT INTO refresh_tokens(token_hash, session_id, created_at) VALUES (?, ?, ?)')
    .run(sha256Hex(refresh), sessionId, iso(ctx));
  const accessToken = signJwt({
    aud: 'authenticated',
    exp: expiresAt,
    iat: nowSeconds,
    iss: `${ctx.config.apiUrl}/auth/v1`,
    sub: user.id,
    email: user.email,
    phone: '',
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: JSON.parse(user.user_metadata),
    role: 'authenticated',
    aal: 'aal1',
    amr: [{ method, timestamp: nowSeconds }],
    session_id: sessionId,
    is_anonymous: false,
  }, ctx.secrets.jwtSecret);
  return {
    access_token: accessToken,
    token_type: 'bearer',
    expires_in: ctx.config.accessTokenSeconds,
    expires_at: expiresAt,
    refresh_token: refresh,
    user: userJson(user),
  };
}

/**
 * The signed-in user behind an Authorization header, or the auth server's error.
 * @param {Context} ctx @param {import('node:http').IncomingMessage} req
 * @returns {{user: UserRow, sessionId: string}}
 */
export function requireUser(ctx, req) {
  const header = req.headers.authorization ?? '';
  const match = /^Bearer ([^\s]+)$/i.exec(header);
  if (!match) throw authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
  const result = verifyJwt(match[1], ctx.secrets.jwtSecret, Math.floor(ctx.config.now() / 1000));
  if (!result.ok) throw authError(403, 'bad_jwt', result.reason);
  const { sub, session_id: sessionId } = result.claims;
  const session = ctx.db.prepare('SELECT id FROM sessions WHERE id = ? AND user_id = ?').get(sessionId, sub);
  if (!session) throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
  const user = userById(ctx, sub);
  if (!user) throw authError(403, 'user_not_found', 'User from sub claim in JWT does not exist');
  return { user, sessionId };
}

/** @type {Record<string, (ctx: Context, req: import('node:http').IncomingMessage, res: import('node:http').ServerResponse, url: URL) => Promise<void>>} */
export const authRoutes = {
  'GET /auth/v1/health': async (_ctx, _req, res) => {
    sendJson(res, 200, { version: 'devstack', name: 'GoTrue', description: 'Varkhold devstack auth' });
  },

  'GET /auth/v1/settings': async (ctx, _req, res) => {
    sendJson(res, 200, {
      external: { email: true, phone: false },
      disable_signup: false,
      mailer_autoconfirm: ctx.config.autoconfirm,
      phone_autoconfirm: false,
      sms_provider: '',
    });
  },

  'POST /auth/v1/signup': async (ctx, req, res, url) => {
    const body = await readJson(req);
    const email = normaliseEmail(body.email);
    if (!email) throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    checkNewPassword(body.password);
    const data = body.data ?? {};
    if (typeof data !== 'object' || data === null || Array.isArray(data)) {
      throw authError(400, 'validation_failed', 'User data must be an object');
    }
    if (JSON.stringify(data).length > METADATA_LIMIT) throw authError(400, 'validation_failed', 'User data is too large');
    const redirectTo = confirmationTarget(ctx, url.searchParams.get('redirect_to'));

    const existing = userByEmail(ctx, email);
    if (existing) {
      if (ctx.config.autoconfirm) throw authError(422, 'user_already_exists', 'User already registered');
      if (!existing.email_confirmed_at) {
        // A repeated sign-up of an unconfirmed address sends the link again,
        // at most once a minute; it never changes the stored password.
        const last = existing.confirmation_sent_at ? Date.parse(existing.confirmation_sent_at) : 0;
        if (!ctx.config.rateLimits || ctx.config.now() - last >= RESEND_INTERVAL_MS) sendConfirmation(ctx, existing, redirectTo);
        sendJson(res, 200, userJson(/** @type {UserRow} */ (userById(ctx, existing.id))));
        return;
      }
      // A confirmed address answers like a new one, so that sign-up does not
      // tell who has an account.
      const now = iso(ctx);
      sendJson(res, 200, {
        id: uuid(), aud: 'authenticated', role: 'authenticated', email, phone: '',
        confirmation_sent_at: now, app_metadata: { provider: 'email', providers: ['email'] },
        user_metadata: {}, identities: [], created_at: now, updated_at: now, is_anonymous: false,
      });
      return;
    }

    const now = iso(ctx);
    const id = uuid();
    ctx.db.prepare(`INSERT INTO users(id, email, password_hash, user_metadata, email_confirmed_at, created_at, updated_at)
      VALUES (?, ?, ?, ?, ?, ?, ?)`)
      .run(id, email, await hashPassword(body.password), JSON.stringify(data), ctx.config.autoconfirm ? now : null, now, now);
    const user = /** @type {UserRow} */ (userById(ctx, id));
    ctx.log(`sign-up ${email}`);
    if (ctx.config.autoconfirm) {
      sendJson(res, 200, issueSession(ctx, user));
      return;
    }
    sendConfirmation(ctx, user, redirectTo);
    sendJson(res, 200, userJson(/** @type {UserRow} */ (userById(ctx, id))));
  },

  'GET /auth/v1/verify': async (ctx, _req, res, url) => {
    const redirectTo = confirmationTarget(ctx, url.searchParams.get('redirect_to'));
    const token = url.searchParams.get('token') ?? '';
    const type = url.searchParams.get('type');
    const user = type === 'signup' && token
      ? /** @type {UserRow | undefined} */ (ctx.db.prepare('SELECT * FROM users WHERE confirmation_token_hash = ?').get(sha256Hex(token)))
      : undefined;
    const sentAt = user?.confirmation_sent_at ? Date.parse(user.confirmation_sent_at) : 0;
    const target = new URL(redirectTo);
    if (!user || ctx.config.now() - sentAt > ctx.config.confirmationSeconds * 1000) {
      target.hash = new URLSearchParams({
        error: 'access_denied', error_code: 'otp_expired', error_description: 'Email link is invalid or has expired',
      }).toString();
    } else {
      confirmUser(ctx, user.id);
      target.hash = 'type=signup&confirmed=true';
    }
    res.writeHead(303, { Location: target.href, 'Content-Length': '0', 'Cache-Control': 'no-store' });
    res.end();
  },

  'POST /auth/v1/token': async (ctx, req, res, url) => {
    const grant = url.searchParams.get('grant_type');
    const body = await readJson(req);
    if (grant === 'password') {
      const email = typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';
      const password = typeof body.password === 'string' ? body.password : '';
      const user = email ? userByEmail(ctx, email) : undefined;
      if (!user) {
        await burnPasswordCheck(password);
        throw authError(400, 'invalid_credentials', 'Invalid login credentials');
      }
      if (!(await verifyPassword(password, user.password_hash))) {
        throw authError(400, 'invalid_credentials', 'Invalid login credentials');
      }
      if (!user.email_confirmed_at) throw authError(400, 'email_not_confirmed', 'Email not confirmed');
      ctx.log(`sign-in ${user.email}`);
      sendJson(res, 200, issueSession(ctx, user));
      return;
    }
    if (grant === 'refresh_token') {
      const token = typeof body.refresh_token === 'string' ? body.refresh_token : '';
      const row = /** @type {{session_id: string, revoked: number} | undefined} */ (
        ctx.db.prepare('SELECT session_id, revoked FROM refresh_tokens WHERE token_hash = ?').get(sha256Hex(token)));
      if (!row) throw authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
      if (row.revoked) {
        // A rotated token used again: end the whole session.
        ctx.db.prepare('DELETE FROM sessions WHERE id = ?').run(row.session_id);
        throw authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
      }
      const session = /** @type {{user_id: string} | undefined} */ (
        ctx.db.prepare('SELECT user_id FROM sessions WHERE id = ?').get(row.session_id));
      const user = session && userById(ctx, session.user_id);
      if (!user) throw authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
      ctx.db.prepare('UPDATE refresh_tokens SET revoked = 1 WHERE token_hash = ?').run(sha256Hex(token));
      sendJson(res, 200, sessionAnswer(ctx, user, row.session_id, 'password'));
      return;
    }
    throw authError(400, 'unsupported_grant_type', 'unsupported_grant_type');
  },

  'POST /auth/v1/logout': async (ctx, req, res, url) => {
    const { user, sessionId } = requireUser(ctx, req);
    const scope = url.searchParams.get('scope') ?? 'global';
    if (scope === 'local') ctx.db.prepare('DELETE FROM sessions WHERE id = ?').run(sessionId);
    else if (scope === 'others') ctx.db.prepare('DELETE FROM sessions WHERE user_id = ? AND id <> ?').run(user.id, sessionId);
    else if (scope === 'global') ctx.db.prepare('DELETE FROM sessions WHERE user_id = ?').run(user.id);
    else throw authError(400, 'validation_failed', 'Unsupported logout scope');
    res.writeHead(204, { 'Content-Length': '0' });
    res.end();
  },

  'GET /auth/v1/user': async (ctx, req, res) => {
    const { user } = requireUser(ctx, req);
    sendJson(res, 200, userJson(user));
  },

  'PUT /auth/v1/user': async (ctx, req, res) => {
    const { user } = requireUser(ctx, req);
    const body = await readJson(req);
    if (body.email !== undefined && body.email !== user.email) {
      throw authError(422, 'validation_failed', 'Changing the email address is not available on this server');
    }
    let passwordHash = user.password_hash;
    if (body.password !== undefined) {
      checkNewPassword(body.password);
      if (await verifyPassword(body.password, user.password_hash)) {
        throw authError(422, 'same_password', 'New password should be different from the old password.');
      }
      passwordHash = await hashPassword(body.password);
    }
    const meta = JSON.parse(user.user_metadata);
    if (body.data !== undefined) {
      if (typeof body.data !== 'object' || body.data === null || Array.isArray(body.data)) {
        throw authError(400, 'validation_failed', 'User data must be an object');
      }
      // A null value removes the member, as the hosted service does.
      for (const [key, value] of Object.entries(body.data)) {
        if (value === null) delete meta[key];
        else meta[key] = value;
      }
      if (JSON.stringify(meta).length > METADATA_LIMIT) throw authError(400, 'validation_failed', 'User data is too large');
    }
    ctx.db.prepare('UPDATE users SET user_metadata = ?, password_hash = ?, updated_at = ? WHERE id = ?')
      .run(JSON.stringify(meta), passwordHash, iso(ctx), user.id);
    sendJson(res, 200, userJson(/** @type {UserRow} */ (userById(ctx, user.id))));
  },
};

/** Marks an address confirmed (the link, or the dev helpers). @param {Context} ctx @param {string} userId */
export function confirmUser(ctx, userId) {
  const now = iso(ctx);
  ctx.db.prepare(`UPDATE users SET email_confirmed_at = COALESCE(email_confirmed_at, ?), confirmation_token_hash = NULL,
    updated_at = ? WHERE id = ?`).run(now, now, userId);
  const user = userById(ctx, userId);
  if (user) ctx.log(`confirmed ${user.email}`);
}

/** The page the confirmation link ends on. */
export function confirmationPage() {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Varkhold account</title>
<style>
body{margin:0;min-height:100vh;display:grid;place-items:center;background:#120d16;color:#f3e9d2;font:16px/1.5 system-ui,sans-serif}
main{max-width:32rem;padding:2rem;border:1px solid #5a4632;border-radius:12px;background:#1d1522}
h1{margin-top:0;font-size:1.5rem;color:#e7c27d}
</style>
</head>
<body>
<main>
<h1 id="title">Varkhold account</h1>
<p id="text">Open the link in your confirmation email to confirm your address.</p>
</main>
<script>
const params = new URLSearchParams(location.hash.slice(1));
if (params.get('confirmed') === 'true') {
  document.getElementById('title').textContent = 'Email address confirmed';
  document.getElementById('text').textContent =
    'Your Varkhold account is ready. Return to the launcher and log in with your email address and password.';
} else if (params.get('error')) {
  document.getElementById('title').textContent = 'This link cannot be used';
  document.getElementById('text').textContent =
    'The confirmation link is invalid or has expired. Create your account again in the launcher to receive a new link.';
}
</script>
</body>
</html>
`;
}
