// @ts-check
// Development-only helpers, as functions (used by the CLI on the database)
// and as endpoints under /dev/v1 (used by tests and browser sessions):
// the outgoing confirmation mail, confirming an address, the reports and the
// support staff's replies, download switches and injected function faults.
import { readBody, sendJson, HttpError } from '../http.js';
import { getSetting, setSetting } from '../db.js';
import { confirmUser } from './auth.js';
import { listAllReports, postSupportReply } from './tickets.js';

/** @typedef {import('./context.js').Context} Context */

/** Confirmation mail, newest first; `pending` keeps only unconfirmed addresses. @param {import('../db.js').Db} db @param {boolean} pending */
export function listMail(db, pending) {
  return /** @type {any[]} */ (db.prepare(`SELECT m.id, m.email, m.kind, m.link, m.created_at,
      u.email_confirmed_at IS NOT NULL AS confirmed
    FROM mails m JOIN users u ON u.id = m.user_id
    ${pending ? 'WHERE u.email_confirmed_at IS NULL' : ''} ORDER BY m.id DESC`).all())
    .map((m) => ({ ...m, confirmed: Boolean(m.confirmed) }));
}

/** @param {Context} ctx @param {string} email @returns {boolean} whether such an account exists */
export function confirmEmail(ctx, email) {
  const user = /** @type {{id: string} | undefined} */ (ctx.db.prepare('SELECT id FROM users WHERE email = ?').get(email.trim().toLowerCase()));
  if (!user) return false;
  confirmUser(ctx, user.id);
  return true;
}

/** @param {import('node:http').IncomingMessage} req */
async function body(req) {
  const raw = await readBody(req, 64 * 1024, () => new HttpError(413, { error: 'too large' }));
  try {
    const v = JSON.parse(raw.toString('utf8') || '{}');
    if (typeof v === 'object' && v !== null && !Array.isArray(v)) return v;
  } catch { /* below */ }
  throw new HttpError(400, { error: 'Send a JSON object.' });
}

/** @type {Record<string, (ctx: Context, req: import('node:http').IncomingMessage, res: import('node:http').ServerResponse, url: URL) => Promise<void>>} */
export const devRoutes = {
  'GET /dev/v1/mail': async (ctx, _req, res, url) => {
    sendJson(res, 200, { messages: listMail(ctx.db, url.searchParams.get('pending') === '1') });
  },

  'POST /dev/v1/confirm': async (ctx, req, res) => {
    const { email } = await body(req);
    if (typeof email !== 'string' || !confirmEmail(ctx, email)) throw new HttpError(404, { error: 'No account with that email address.' });
    sendJson(res, 200, { confirmed: true });
  },

  'GET /dev/v1/reports': async (ctx, _req, res) => {
    sendJson(res, 200, { reports: listAllReports(ctx.db) });
  },

  'POST /dev/v1/reply': async (ctx, req, res) => {
    const { ticket, body: text } = await body(req);
    if (typeof ticket !== 'string' || typeof text !== 'string') throw new HttpError(400, { error: 'Send ticket and body.' });
    try {
      const { ticket: t, sequence } = postSupportReply(ctx.db, ticket, text, new Date(ctx.config.now()).toISOString());
      ctx.log(`support reply to ${t.reference} (#${sequence})`);
      sendJson(res, 200, { reference: t.reference, ticketId: t.id, sequence });
    } catch (err) {
      throw new HttpError(400, { error: /** @type {Error} */ (err).message });
    }
  },

  'POST /dev/v1/downloads': async (ctx, req, res) => {
    const { season, enabled } = await body(req);
    if (![1, 2, 3].includes(season) || typeof enabled !== 'boolean') throw new HttpError(400, { error: 'Send season 1-3 and enabled.' });
    const disabled = new Set(/** @type {number[]} */ (getSetting(ctx.db, 'downloads-disabled') ?? []));
    if (enabled) disabled.delete(season); else disabled.add(season);
    setSetting(ctx.db, 'downloads-disabled', [...disabled].sort());
    sendJson(res, 200, { disabled: [...disabled].sort() });
  },

  'POST /dev/v1/faults': async (ctx, req, res) => {
    const { function: name, status, body: answer, count } = await body(req);
    if (typeof name !== 'string' || !Number.isInteger(status) || status < 200 || status > 599) {
      throw new HttpError(400, { error: 'Send function, status, body and optionally count.' });
    }
    const faults = /** @type {Record<string, unknown>} */ (getSetting(ctx.db, 'faults') ?? {});
    faults[name] = { status, body: answer ?? null, count: Number.isInteger(count) && count > 0 ? count : 1 };
    setSetting(ctx.db, 'faults', faults);
    sendJson(res, 200, { faults });
  },

  'DELETE /dev/v1/faults': async (ctx, _req, res) => {
    setSetting(ctx.db, 'faults', undefined);
    sendJson(res, 200, { faults: {} });
  },
};
