// @ts-check
// Shared pieces of the edge functions: the caller (guest or signed-in user),
// JSON bodies with strict members, failure answers and injected faults.
import { HttpError, readBody } from '../../http.js';
import { verifyJwt } from '../../crypto.js';

/** @typedef {import('../context.js').Context} Context */
/** @typedef {import('../auth.js').UserRow} UserRow */

/** A failure answer of a function: `{ok: false, code}`. @param {number} status @param {string} code @param {object} [extra] */
export function fail(status, code, extra = {}) {
  /** @type {Record<string, string>} */
  const headers = {};
  if ('retryAfterSeconds' in extra) headers['Retry-After'] = String(/** @type {any} */ (extra).retryAfterSeconds);
  return new HttpError(status, { ok: false, code, ...extra }, headers);
}

/**
 * The caller: a guest (no Authorization, or the publishable key as bearer) or a
 * signed-in user with a live session. A bearer that is neither is refused.
 * @param {Context} ctx @param {import('node:http').IncomingMessage} req
 * @returns {{user: UserRow | null}}
 */
export function caller(ctx, req) {
  const header = req.headers.authorization;
  if (header === undefined) return { user: null };
  const match = /^Bearer ([^\s]+)$/i.exec(header);
  if (!match) throw fail(401, 'AUTH_REQUIRED');
  if (match[1] === ctx.config.publishableKey) return { user: null };
  const result = verifyJwt(match[1], ctx.secrets.jwtSecret, Math.floor(ctx.config.now() / 1000));
  if (!result.ok) throw fail(401, 'AUTH_REQUIRED');
  const { sub, session_id: sessionId } = result.claims;
  const session = ctx.db.prepare('SELECT id FROM sessions WHERE id = ? AND user_id = ?').get(sessionId, sub);
  const user = session ? /** @type {UserRow | undefined} */ (ctx.db.prepare('SELECT * FROM users WHERE id = ?').get(sub)) : undefined;
  if (!user) throw fail(401, 'AUTH_REQUIRED');
  return { user };
}

/** A signed-in user with a confirmed address. @param {Context} ctx @param {import('node:http').IncomingMessage} req */
export function confirmedUser(ctx, req) {
  const { user } = caller(ctx, req);
  if (!user) throw fail(401, 'AUTH_REQUIRED');
  if (!user.email_confirmed_at) throw fail(403, 'EMAIL_NOT_CONFIRMED');
  return user;
}

/**
 * Reads a JSON object body and refuses members outside `allowed`.
 * @param {import('node:http').IncomingMessage} req @param {number} limit @param {string[]} allowed @param {string} code
 * @returns {Promise<Record<string, unknown>>}
 */
export async function jsonBody(req, limit, allowed, code) {
  const type = req.headers['content-type'] ?? '';
  if (!/^application\/json\b/i.test(type)) throw fail(415, code);
  const raw = await readBody(req, limit, () => fail(413, code));
  let value;
  try { value = JSON.parse(raw.toString('utf8')); } catch { throw fail(400, code); }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw fail(400, code);
  for (const key of Object.keys(value)) if (!allowed.includes(key)) throw fail(400, code);
  return value;
}

/** @param {import('node:http').IncomingMessage} req @param {string} method */
export function requireMethod(req, method) {
  if (req.method !== method) throw fail(405, 'METHOD_NOT_ALLOWED');
}

/** Texts with no control characters, optionally allowing tab, line feed and carriage return. @param {string} text @param {boolean} [multiline] */
export function hasControl(text, multiline = false) {
  return multiline ? /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/.test(text) : /[\u0000-\u001f\u007f]/.test(text);
}

/**
 * Length as the launcher's page measures it (UTF-16 code units), so that a text
 * accepted here is never too long for the page that shows it again.
 * @param {string} text
 */
export const chars = (text) => text.length;

/** @param {unknown} v @param {number} min @param {number} max @returns {v is number} */
export const isInt = (v, min, max) => typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max;

/** @param {Context} ctx */
export const nowIso = (ctx) => new Date(ctx.config.now()).toISOString();
