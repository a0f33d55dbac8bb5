// @ts-check
// Support tickets and their messages: the storage side shared by the two
// support functions and the support-staff helpers.
import crypto from 'node:crypto';
import { uuid } from '../crypto.js';

export const MAX_SEQUENCE = 200;

/**
 * @typedef {object} TicketRow
 * @property {string} id
 * @property {string} user_id
 * @property {string} report_id
 * @property {string} report_hash
 * @property {string} reference
 * @property {string} subject
 * @property {string} category
 * @property {string} season
 * @property {string} mode
 * @property {string} chapter
 * @property {string} language
 * @property {string} launcher_version
 * @property {string} status
 * @property {string} created_at
 * @property {string} updated_at
 * @property {number} last_sequence
 * @property {number} read_sequence
 */

/** @param {TicketRow} t */
export function ticketJson(t) {
  return {
    id: t.id,
    reference: t.reference,
    subject: t.subject,
    category: t.category,
    season: t.season,
    mode: t.mode,
    chapter: t.chapter,
    status: t.status,
    createdAt: t.created_at,
    updatedAt: t.updated_at,
    lastSequence: t.last_sequence,
    readSequence: t.read_sequence,
    unread: t.read_sequence < t.last_sequence,
  };
}

/** @param {import('../db.js').Db} db @param {string} messageId */
function attachmentsOf(db, messageId) {
  return /** @type {{id: string, filename: string, content_type: string, size: number}[]} */ (
    db.prepare('SELECT id, filename, content_type, size FROM attachments WHERE message_id = ? ORDER BY position').all(messageId))
    .map((a) => ({ id: a.id, filename: a.filename, contentType: a.content_type, size: a.size }));
}

/** @param {import('../db.js').Db} db @param {{id: string, sequence: number, author: string, body: string, created_at: string}} m */
export function messageJson(db, m) {
  return { id: m.id, sequence: m.sequence, author: m.author, body: m.body, createdAt: m.created_at, attachments: attachmentsOf(db, m.id) };
}

/** A reference players quote: "VK-" and eight letters or digits. @param {import('../db.js').Db} db */
export function newReference(db) {
  const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
  for (;;) {
    const bytes = crypto.randomBytes(8);
    const ref = 'VK-' + [...bytes].map((b) => alphabet[b % alphabet.length]).join('');
    if (!db.prepare('SELECT 1 FROM tickets WHERE reference = ?').get(ref)) return ref;
  }
}

/** @param {import('../db.js').Db} db @param {string} userId */
export function unreadCount(db, userId) {
  const row = /** @type {{n: number}} */ (db.prepare('SELECT COUNT(*) AS n FROM tickets WHERE user_id = ? AND read_sequence < last_sequence').get(userId));
  return row.n;
}

/**
 * Adds a message to a ticket and moves the ticket's sequence, status and time.
 * @param {import('../db.js').Db} db
 * @param {TicketRow} ticket
 * @param {{id?: string, author: 'player' | 'support', body: string, at: string}} message
 * @returns {number} the new message's sequence
 */
export function appendMessage(db, ticket, message) {
  const sequence = ticket.last_sequence + 1;
  const id = message.id ?? uuid();
  db.prepare('INSERT INTO messages(id, ticket_id, sequence, author, body, created_at) VALUES (?, ?, ?, ?, ?, ?)')
    .run(id, ticket.id, sequence, message.author, message.body, message.at);
  if (message.author === 'player') {
    db.prepare("UPDATE tickets SET last_sequence = ?, read_sequence = ?, status = 'open', updated_at = ? WHERE id = ?")
      .run(sequence, sequence, message.at, ticket.id);
  } else {
    db.prepare("UPDATE tickets SET last_sequence = ?, status = 'answered', updated_at = ? WHERE id = ?")
      .run(sequence, message.at, ticket.id);
  }
  return sequence;
}

/** @param {import('../db.js').Db} db @param {string} idOrReference @returns {TicketRow | undefined} */
export function findTicket(db, idOrReference) {
  return /** @type {TicketRow | undefined} */ (
    db.prepare('SELECT * FROM tickets WHERE id = ? OR reference = ? COLLATE NOCASE').get(idOrReference.toLowerCase(), idOrReference));
}

/**
 * Posts a reply of the support staff.
 * @param {import('../db.js').Db} db @param {string} idOrReference @param {string} body @param {string} at
 * @returns {{ticket: TicketRow, sequence: number}}
 */
export function postSupportReply(db, idOrReference, body, at) {
  const text = body.trim();
  if (!text || text.length > 6000) throw new Error('A reply has 1 to 6000 characters.');
  return db.transaction(() => {
    const ticket = findTicket(db, idOrReference);
    if (!ticket) throw new Error(`No report with the id or reference ${idOrReference}.`);
    if (ticket.last_sequence >= MAX_SEQUENCE) throw new Error('This conversation has reached its limit of 200 messages.');
    const sequence = appendMessage(db, ticket, { author: 'support', body: text, at });
    return { ticket: /** @type {TicketRow} */ (findTicket(db, ticket.id)), sequence };
  })();
}

/** All reports, newest activity first, for the support staff. @param {import('../db.js').Db} db */
export function listAllReports(db) {
  return /** @type {any[]} */ (db.prepare(`SELECT t.id, t.reference, t.subject, t.category, t.season, t.mode, t.chapter, t.status,
      t.language, t.launcher_version, t.created_at, t.updated_at, t.last_sequence, t.read_sequence, u.email,
      (SELECT body FROM messages m WHERE m.ticket_id = t.id ORDER BY sequence DESC LIMIT 1) AS last_message,
      (SELECT author FROM messages m WHERE m.ticket_id = t.id ORDER BY sequence DESC LIMIT 1) AS last_author,
      (SELECT COUNT(*) FROM attachments a WHERE a.ticket_id = t.id) AS attachments
    FROM tickets t JOIN users u ON u.id = t.user_id ORDER BY t.updated_at DESC, t.id DESC`).all());
}
