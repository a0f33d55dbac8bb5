// @ts-check
// Development-only helpers, as functions (used by the CLI on the database)
// and as endpoints under /dev/v1 (used by tests and browser sessions):
// the outgoing confirmation mail, confirming an address, the reports and the
// support staff's replies, download switches and injected function faults.
import fs from 'node:fs';
import path from 'node:path';
import { readBody, sendJson, HttpError } from '../http.js';
import { getSetting, setSetting } from '../db.js';
import { statePaths } from '../config.js';
import { hashPassword, uuid } from '../crypto.js';
import { confirmUser } from './auth.js';
import { addFault, clearFaults, listFaults } from './faults.js';
import { listAllReports, newReference, postSupportReply } from './tickets.js';

/** @typedef {import('./context.js').Context} Context */

/** Sets the modification time of every file below a folder. @param {string} folder @param {Date} when */
function touchTree(folder, when) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) touchTree(full, when);
    else if (entry.isFile()) fs.utimesSync(full, when, when);
  }
}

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

/** @param {Context} ctx */
function clockJson(ctx) {
  return { now: ctx.config.now(), offsetMs: ctx.config.clockOffsetMs };
}

/** @param {Context} ctx */
function settingsJson(ctx) {
  return { autoconfirm: ctx.config.autoconfirm, rateLimits: ctx.config.rateLimits };
}

/**
 * Creates `count` reports of one player, one minute apart (the newest last), each with the
 * player's first message and, when `replied`, an unread answer of the support staff.
 * @param {Context} ctx @param {string} userId @param {number} count @param {boolean} replied @param {string} subject
 * @returns {string[]} the references, oldest first
 */
export function seedTickets(ctx, userId, count, replied, subject) {
  const { db } = ctx;
  const start = ctx.config.now() - count * 60_000;
  return db.transaction(() => {
    /** @type {string[]} */
    const references = [];
    for (let i = 1; i <= count; i += 1) {
      const at = new Date(start + i * 60_000).toISOString();
      const id = uuid();
      const reference = newReference(db);
      db.prepare(`INSERT INTO tickets(id, user_id, report_id, report_hash, reference, subject, category, season, mode, chapter,
          language, launcher_version, status, created_at, updated_at, last_sequence, read_sequence)
        VALUES (?, ?, ?, ?, ?, ?, 'launcher', '', 'launcher', '', 'en', '1.0.8', 'open', ?, ?, 1, 1)`)
        .run(id, userId, uuid(), `seeded-${id}`, reference, `${subject} ${i}`, at, at);
      db.prepare("INSERT INTO messages(id, ticket_id, sequence, author, body, created_at) VALUES (?, ?, 1, 'player', ?, ?)")
        .run(uuid(), id, `Seeded report number ${i}, written by a test.`, at);
      if (replied) postSupportReply(db, id, `An answer to report ${i}.`, at);
      references.push(reference);
    }
    return references;
  })();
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

  'GET /dev/v1/faults': async (ctx, _req, res) => {
    sendJson(res, 200, { faults: listFaults(ctx) });
  },

  'POST /dev/v1/faults': async (ctx, req, res) => {
    const fault = addFault(ctx, await body(req));
    sendJson(res, 200, { fault, faults: listFaults(ctx) });
  },

  'DELETE /dev/v1/faults': async (ctx, _req, res) => {
    clearFaults(ctx);
    sendJson(res, 200, { faults: [] });
  },

  'GET /dev/v1/clock': async (ctx, _req, res) => {
    sendJson(res, 200, clockJson(ctx));
  },

  'POST /dev/v1/clock': async (ctx, req, res) => {
    const { advanceMs, offsetMs, now } = await body(req);
    const given = [advanceMs, offsetMs, now].filter((v) => v !== undefined);
    if (given.length !== 1 || !Number.isSafeInteger(given[0])) throw new HttpError(400, { error: 'Send one of advanceMs, offsetMs or now (integers).' });
    if (advanceMs !== undefined) ctx.config.clockOffsetMs += /** @type {number} */ (advanceMs);
    else if (offsetMs !== undefined) ctx.config.clockOffsetMs = /** @type {number} */ (offsetMs);
    else ctx.config.clockOffsetMs += /** @type {number} */ (now) - ctx.config.now();
    sendJson(res, 200, clockJson(ctx));
  },

  'GET /dev/v1/settings': async (ctx, _req, res) => {
    sendJson(res, 200, settingsJson(ctx));
  },

  'POST /dev/v1/settings': async (ctx, req, res) => {
    const { autoconfirm, rateLimits, ...rest } = await body(req);
    if (Object.keys(rest).length || (autoconfirm !== undefined && typeof autoconfirm !== 'boolean')
      || (rateLimits !== undefined && typeof rateLimits !== 'boolean')) {
      throw new HttpError(400, { error: 'Send autoconfirm and/or rateLimits (booleans).' });
    }
    if (autoconfirm !== undefined) ctx.config.autoconfirm = autoconfirm;
    if (rateLimits !== undefined) ctx.config.rateLimits = rateLimits;
    sendJson(res, 200, settingsJson(ctx));
  },

  'POST /dev/v1/users': async (ctx, req, res) => {
    const { email, password, confirmed = true, username, avatarId } = await body(req);
    if (typeof email !== 'string' || !/^[^\s@]+@[^\s@]+$/.test(email.trim()) || typeof password !== 'string' || password.length < 6
      || typeof confirmed !== 'boolean' || (username !== undefined && typeof username !== 'string')
      || (avatarId !== undefined && typeof avatarId !== 'string')) {
      throw new HttpError(400, { error: 'Send email, password (6+ characters), and optionally confirmed, username, avatarId.' });
    }
    const normalised = email.trim().toLowerCase();
    if (ctx.db.prepare('SELECT 1 FROM users WHERE email = ?').get(normalised)) throw new HttpError(409, { error: 'That account exists already.' });
    const now = new Date(ctx.config.now()).toISOString();
    const id = uuid();
    /** @type {Record<string, string>} */
    const metadata = {};
    if (username !== undefined) metadata.username = username;
    if (avatarId !== undefined) metadata.avatar_id = avatarId;
    ctx.db.prepare(`INSERT INTO users(id, email, password_hash, user_metadata, email_confirmed_at, created_at, updated_at)
      VALUES (?, ?, ?, ?, ?, ?, ?)`).run(id, normalised, await hashPassword(password), JSON.stringify(metadata), confirmed ? now : null, now, now);
    sendJson(res, 200, { id, email: normalised, confirmed });
  },

  'POST /dev/v1/tickets': async (ctx, req, res) => {
    const { email, count = 1, replied = false, subject = 'Seeded report' } = await body(req);
    if (typeof email !== 'string' || !Number.isInteger(count) || count < 1 || count > 500 || typeof replied !== 'boolean'
      || typeof subject !== 'string' || subject.length < 5 || subject.length > 100) {
      throw new HttpError(400, { error: 'Send email, and optionally count (1-500), replied (boolean), subject (5-100 characters).' });
    }
    const user = /** @type {{id: string} | undefined} */ (ctx.db.prepare('SELECT id FROM users WHERE email = ?').get(email.trim().toLowerCase()));
    if (!user) throw new HttpError(404, { error: 'No account with that email address.' });
    const references = seedTickets(ctx, user.id, /** @type {number} */ (count), replied, subject);
    sendJson(res, 200, { references });
  },

  'POST /dev/v1/storage-throttle': async (ctx, req, res) => {
    const { bytesPerSecond } = await body(req);
    if (!Number.isSafeInteger(bytesPerSecond) || bytesPerSecond < 0) {
      throw new HttpError(400, { error: 'Send bytesPerSecond (an integer, 0 for no limit).' });
    }
    ctx.config.storageBytesPerSecond = bytesPerSecond;
    sendJson(res, 200, { bytesPerSecond });
  },

  'POST /dev/v1/storage-faults': async (ctx, req, res) => {
    const { dropAfterBytes, drops = 1, ignoreRanges = false, changeObjects = false } = await body(req);
    if ((dropAfterBytes !== undefined && (!Number.isSafeInteger(dropAfterBytes) || dropAfterBytes < 0)) ||
        !Number.isSafeInteger(drops) || drops < 0 || typeof ignoreRanges !== 'boolean' || typeof changeObjects !== 'boolean') {
      throw new HttpError(400, { error: 'Send dropAfterBytes and drops (integers), ignoreRanges and changeObjects (booleans).' });
    }
    ctx.config.storageFaults = dropAfterBytes === undefined
      ? { drops: 0, ignoreRanges }
      : { dropAfterBytes, drops, ignoreRanges };
    // A changed object keeps its bytes but gets new validators, as a fresh upload of it would.
    if (changeObjects) touchTree(statePaths(ctx.config).bucket, new Date(ctx.config.now() + 1000));
    sendJson(res, 200, ctx.config.storageFaults);
  },

  'DELETE /dev/v1/storage-faults': async (ctx, _req, res) => {
    ctx.config.storageFaults = { drops: 0, ignoreRanges: false };
    sendJson(res, 200, ctx.config.storageFaults);
  },

  'GET /dev/v1/news': async (ctx, _req, res) => {
    sendJson(res, 200, ctx.news());
  },

  'POST /dev/v1/news': async (ctx, req, res) => {
    const { posts } = await body(req);
    if (!Array.isArray(posts) || posts.length > 100) throw new HttpError(400, { error: 'Send posts (an array of at most 100).' });
    // Written as given: the function leaves out malformed posts, as the real one would not
    // publish them; tests that need a malformed answer use a fault.
    fs.writeFileSync(statePaths(ctx.config).news, `${JSON.stringify({ posts }, null, 2)}\n`);
    sendJson(res, 200, { posts: posts.length });
  },

  'POST /dev/v1/game-updates': async (ctx, req, res) => {
    const { season, published } = await body(req);
    if (![1, 2, 3].includes(season) || typeof published !== 'boolean') throw new HttpError(400, { error: 'Send season 1-3 and published.' });
    const hidden = new Set(/** @type {number[]} */ (getSetting(ctx.db, 'game-updates-hidden') ?? []));
    if (published) hidden.delete(season); else hidden.add(season);
    setSetting(ctx.db, 'game-updates-hidden', [...hidden].sort());
    sendJson(res, 200, { hidden: [...hidden].sort() });
  },
};
