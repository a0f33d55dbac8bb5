// @ts-check
// launcher-support-tickets: a confirmed player's support conversations. One
// POST address, the `action` member picks the operation: summary, list (20 a
// page, newest activity first, with a paging mark), detail (50 messages after
// a sequence), reply (idempotent by message id), close, read and attachment.
import { sendJson } from '../../http.js';
import { UUID_V4 } from '../../crypto.js';
import {
  ticketJson, messageJson, unreadCount, appendMessage, MAX_SEQUENCE,
} from '../tickets.js';
import { confirmedUser, fail, hasControl, chars, isInt, jsonBody, requireMethod, nowIso } from './common.js';

const PAGE_TICKETS = 20;
const PAGE_MESSAGES = 50;
export const REPLIES_PER_WINDOW = 10;
const REPLY_WINDOW_MS = 10 * 60_000;

/** @type {Record<string, string[]>} members of each action besides `action` */
const ACTIONS = {
  summary: [],
  list: ['before'],
  detail: ['ticketId', 'after'],
  reply: ['ticketId', 'messageId', 'body'],
  close: ['ticketId'],
  read: ['ticketId', 'through'],
  attachment: ['ticketId', 'attachmentId'],
};

const invalid = () => fail(400, 'INVALID_REQUEST');

/** @param {unknown} v @returns {string} */
function uuidArg(v) {
  if (typeof v !== 'string' || !UUID_V4.test(v)) throw invalid();
  return v.toLowerCase();
}

/** @param {string} updatedAt @param {string} id */
const encodeMark = (updatedAt, id) => Buffer.from(JSON.stringify([updatedAt, id])).toString('base64url');

/** @param {unknown} mark @returns {[string, string]} */
function decodeMark(mark) {
  if (typeof mark !== 'string' || mark.length < 1 || mark.length > 200 || !/^[A-Za-z0-9_-]+$/.test(mark)) throw invalid();
  try {
    const value = JSON.parse(Buffer.from(mark, 'base64url').toString('utf8'));
    if (Array.isArray(value) && value.length === 2 && typeof value[0] === 'string' && typeof value[1] === 'string') {
      return [value[0], value[1]];
    }
  } catch { /* invalid below */ }
  throw invalid();
}

/** @param {import('../context.js').Context} ctx @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res */
export async function launcherSupportTickets(ctx, req, res) {
  requireMethod(req, 'POST');
  const user = confirmedUser(ctx, req);
  const body = await jsonBody(req, 64 * 1024, ['action', ...new Set(Object.values(ACTIONS).flat())], 'INVALID_REQUEST');
  const action = typeof body.action === 'string' && Object.hasOwn(ACTIONS, body.action) ? body.action : null;
  if (!action) throw invalid();
  for (const key of Object.keys(body)) if (key !== 'action' && !ACTIONS[action].includes(key)) throw invalid();
  const db = ctx.db;

  /** @returns {import('../tickets.js').TicketRow} */
  const ownTicket = () => {
    const id = uuidArg(body.ticketId);
    const ticket = db.prepare('SELECT * FROM tickets WHERE id = ? AND user_id = ?').get(id, user.id);
    if (!ticket) throw fail(404, 'NOT_FOUND');
    return /** @type {import('../tickets.js').TicketRow} */ (ticket);
  };

  switch (action) {
    case 'summary':
      sendJson(res, 200, { ok: true, unreadCount: unreadCount(db, user.id) });
      return;

    case 'list': {
      let rows;
      if (body.before === undefined || body.before === null) {
        rows = db.prepare('SELECT * FROM tickets WHERE user_id = ? ORDER BY updated_at DESC, id DESC LIMIT ?')
          .all(user.id, PAGE_TICKETS + 1);
      } else {
        const [updatedAt, id] = decodeMark(body.before);
        rows = db.prepare(`SELECT * FROM tickets WHERE user_id = ? AND (updated_at < ? OR (updated_at = ? AND id < ?))
          ORDER BY updated_at DESC, id DESC LIMIT ?`).all(user.id, updatedAt, updatedAt, id, PAGE_TICKETS + 1);
      }
      const tickets = /** @type {import('../tickets.js').TicketRow[]} */ (rows);
      const page = tickets.slice(0, PAGE_TICKETS);
      const last = page[page.length - 1];
      sendJson(res, 200, {
        ok: true,
        tickets: page.map(ticketJson),
        nextBefore: tickets.length > PAGE_TICKETS ? encodeMark(last.updated_at, last.id) : null,
        unreadCount: unreadCount(db, user.id),
      });
      return;
    }

    case 'detail': {
      const ticket = ownTicket();
      if (!isInt(body.after, 0, MAX_SEQUENCE)) throw invalid();
      const rows = /** @type {any[]} */ (db.prepare(
        'SELECT * FROM messages WHERE ticket_id = ? AND sequence > ? ORDER BY sequence LIMIT ?').all(ticket.id, body.after, PAGE_MESSAGES + 1));
      // 50 messages of at most 6000 UTF-16 units stay below the 1 MiB the page reads.
      const messages = rows.slice(0, PAGE_MESSAGES).map((row) => messageJson(db, row));
      sendJson(res, 200, {
        ok: true,
        ticket: ticketJson(ticket),
        messages,
        nextAfter: rows.length > messages.length ? messages[messages.length - 1].sequence : null,
      });
      return;
    }

    case 'reply': {
      const messageId = uuidArg(body.messageId);
      if (typeof body.body !== 'string') throw invalid();
      const text = body.body.trim();
      if (chars(text) < 1 || chars(text) > 6000 || hasControl(text, true)) throw invalid();
      const outcome = db.transaction(() => {
        const ticket = ownTicket();
        const earlier = /** @type {{ticket_id: string, author: string, body: string, sequence: number} | undefined} */ (
          db.prepare('SELECT ticket_id, author, body, sequence FROM messages WHERE id = ?').get(messageId));
        if (earlier) {
          // The same reply sent again (an unconfirmed delivery) answers as before.
          if (earlier.ticket_id === ticket.id && earlier.author === 'player' && earlier.body === text) return { sequence: earlier.sequence };
          return { code: 'REPORT_CONFLICT', status: 409 };
        }
        if (ticket.status === 'closed') return { code: 'TICKET_CLOSED', status: 409 };
        if (ticket.last_sequence >= MAX_SEQUENCE) return { code: 'TICKET_LIMIT', status: 409 };
        const since = new Date(ctx.config.now() - REPLY_WINDOW_MS).toISOString();
        const recent = /** @type {{created_at: string}[]} */ (db.prepare(`SELECT m.created_at FROM messages m JOIN tickets t ON t.id = m.ticket_id
          WHERE t.user_id = ? AND m.author = 'player' AND m.sequence > 1 AND m.created_at > ? ORDER BY m.created_at`).all(user.id, since));
        if (ctx.config.rateLimits && recent.length >= REPLIES_PER_WINDOW) {
          const retry = Math.ceil((Date.parse(recent[0].created_at) + REPLY_WINDOW_MS - ctx.config.now()) / 1000);
          return { code: 'TOO_MANY_REPORTS', status: 429, retryAfterSeconds: Math.max(1, retry) };
        }
        return { sequence: appendMessage(db, ticket, { id: messageId, author: 'player', body: text, at: nowIso(ctx) }) };
      })();
      if ('code' in outcome) {
        throw fail(/** @type {number} */ (outcome.status), /** @type {string} */ (outcome.code),
          outcome.retryAfterSeconds ? { retryAfterSeconds: outcome.retryAfterSeconds } : {});
      }
      sendJson(res, 200, { ok: true, messageId, sequence: outcome.sequence });
      return;
    }

    case 'close': {
      const ticket = ownTicket();
      if (ticket.status !== 'closed') {
        db.prepare("UPDATE tickets SET status = 'closed', updated_at = ? WHERE id = ?").run(nowIso(ctx), ticket.id);
      }
      sendJson(res, 200, { ok: true });
      return;
    }

    case 'read': {
      const ticket = ownTicket();
      if (!isInt(body.through, 0, ticket.last_sequence)) throw invalid();
      db.prepare('UPDATE tickets SET read_sequence = MAX(read_sequence, ?) WHERE id = ?').run(body.through, ticket.id);
      sendJson(res, 200, { ok: true });
      return;
    }

    case 'attachment': {
      const ticket = ownTicket();
      const attachmentId = uuidArg(body.attachmentId);
      const row = /** @type {{content_type: string, data: Buffer} | undefined} */ (
        db.prepare('SELECT content_type, data FROM attachments WHERE id = ? AND ticket_id = ?').get(attachmentId, ticket.id));
      if (!row) throw fail(404, 'NOT_FOUND');
      res.writeHead(200, { 'Content-Type': row.content_type, 'Content-Length': String(row.data.length), 'Cache-Control': 'no-store' });
      res.end(row.data);
      return;
    }
  }
}
