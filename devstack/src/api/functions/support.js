// @ts-check
// launcher-support: a confirmed player's problem report as a multipart form
// with up to three screenshots. Idempotent by report id: the same submission
// again answers the same reference, different content under a used id is a
// conflict. Each report opens a support conversation.
import crypto from 'node:crypto';
import fs from 'node:fs';
import { sendJson, readBody } from '../../http.js';
import { statePaths } from '../../config.js';
import { UUID_V4, uuid } from '../../crypto.js';
import { newReference } from '../tickets.js';
import { confirmedUser, fail, hasControl, chars, requireMethod, nowIso } from './common.js';

export const FIELDS = ['reportId', 'subject', 'description', 'category', 'season', 'mode', 'chapter', 'language', 'launcherVersion'];
const MAX_ATTACHMENTS = 3;
const MAX_ATTACHMENT_BYTES = 4 * 1024 * 1024;
const MAX_TOTAL_BYTES = 8 * 1024 * 1024;
const FORM_OVERHEAD = 64 * 1024;
export const REPORTS_PER_HOUR = 5;

/** Accepted screenshot types: extension in the part name, and the file's first bytes. */
const IMAGE_KINDS = {
  'image/png': { ext: 'png', magic: (/** @type {Buffer} */ b) => b.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) },
  'image/jpeg': { ext: 'jpg', magic: (/** @type {Buffer} */ b) => b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff },
  'image/webp': { ext: 'webp', magic: (/** @type {Buffer} */ b) => b.subarray(0, 4).toString('latin1') === 'RIFF' && b.subarray(8, 12).toString('latin1') === 'WEBP' },
};

/** @param {Record<string, string>} f */
function validReport(f) {
  const subject = f.subject.trim();
  const description = f.description.trim();
  const chapter = f.chapter.trim();
  return UUID_V4.test(f.reportId)
    && chars(subject) >= 5 && chars(subject) <= 120 && !hasControl(subject)
    && chars(description) >= 20 && chars(description) <= 6000 && !hasControl(description, true)
    && ['launcher', 'game', 'account', 'other'].includes(f.category)
    && ['', '1', '2', '3'].includes(f.season)
    && ['launcher', 'download', 'web'].includes(f.mode)
    && chars(chapter) <= 100 && !hasControl(chapter)
    && ['en', 'es', 'de'].includes(f.language)
    && chars(f.launcherVersion) >= 1 && chars(f.launcherVersion) <= 32 && !hasControl(f.launcherVersion);
}

/** @param {import('../context.js').Context} ctx @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res */
export async function launcherSupport(ctx, req, res) {
  requireMethod(req, 'POST');
  const user = confirmedUser(ctx, req);
  const type = req.headers['content-type'] ?? '';
  if (!/^multipart\/form-data;.*boundary=/i.test(type)) throw fail(415, 'INVALID_CONTENT_TYPE');
  const raw = await readBody(req, MAX_TOTAL_BYTES + FORM_OVERHEAD, () => fail(413, 'REPORT_TOO_LARGE'));

  /** @type {FormData} */
  let form;
  try {
    form = await new Request('http://form.invalid/', { method: 'POST', headers: { 'content-type': type }, body: new Uint8Array(raw) }).formData();
  } catch {
    throw fail(400, 'INVALID_REPORT');
  }
  const parts = [...form.entries()];
  const names = parts.map(([name]) => name);
  if (names.length < FIELDS.length || FIELDS.some((name, i) => names[i] !== name)) throw fail(400, 'INVALID_REPORT');
  /** @type {Record<string, string>} */
  const f = {};
  for (const [name, value] of parts.slice(0, FIELDS.length)) {
    if (typeof value !== 'string') throw fail(400, 'INVALID_REPORT');
    f[name] = value;
  }
  const files = parts.slice(FIELDS.length);
  if (files.length > MAX_ATTACHMENTS || files.some(([name]) => name !== 'attachment')) throw fail(400, 'INVALID_REPORT');
  if (!validReport(f)) throw fail(400, 'INVALID_REPORT');
  f.reportId = f.reportId.toLowerCase();

  /** @type {{filename: string, contentType: string, data: Buffer}[]} */
  const attachments = [];
  let total = 0;
  for (const [i, [, value]] of files.entries()) {
    if (typeof value === 'string') throw fail(400, 'INVALID_ATTACHMENT');
    const kind = IMAGE_KINDS[/** @type {keyof typeof IMAGE_KINDS} */ (value.type)];
    if (value.size > MAX_ATTACHMENT_BYTES) throw fail(413, 'ATTACHMENT_TOO_LARGE');
    total += value.size;
    if (total > MAX_TOTAL_BYTES) throw fail(413, 'REPORT_TOO_LARGE');
    const data = Buffer.from(await value.arrayBuffer());
    if (!kind || value.name !== `capture-${i + 1}.${kind.ext}` || data.length === 0 || !kind.magic(data)) {
      throw fail(400, 'INVALID_ATTACHMENT');
    }
    attachments.push({ filename: value.name, contentType: value.type, data });
  }

  /** @type {Record<string, string>} */
  const clean = { ...f, subject: f.subject.trim(), description: f.description.trim(), chapter: f.chapter.trim() };
  const hash = crypto.createHash('sha256').update(JSON.stringify([
    FIELDS.map((k) => clean[k]),
    attachments.map((a) => [a.filename, a.contentType, crypto.createHash('sha256').update(a.data).digest('hex')]),
  ])).digest('hex');

  const now = nowIso(ctx);
  const outcome = ctx.db.transaction(() => {
    const existing = /** @type {{user_id: string, report_hash: string, reference: string} | undefined} */ (
      ctx.db.prepare('SELECT user_id, report_hash, reference FROM tickets WHERE report_id = ?').get(clean.reportId));
    if (existing) {
      if (existing.user_id !== user.id || existing.report_hash !== hash) return { conflict: true };
      return { reference: existing.reference, repeated: true };
    }
    const hourAgo = new Date(ctx.config.now() - 3600_000).toISOString();
    const recent = /** @type {{created_at: string}[]} */ (ctx.db.prepare(
      'SELECT created_at FROM tickets WHERE user_id = ? AND created_at > ? ORDER BY created_at').all(user.id, hourAgo));
    if (ctx.config.rateLimits && recent.length >= REPORTS_PER_HOUR) {
      const retry = Math.ceil((Date.parse(recent[0].created_at) + 3600_000 - ctx.config.now()) / 1000);
      return { retryAfterSeconds: Math.min(3600, Math.max(1, retry)) };
    }
    const ticketId = uuid();
    const reference = newReference(ctx.db);
    ctx.db.prepare(`INSERT INTO tickets(id, user_id, report_id, report_hash, reference, subject, category, season, mode, chapter,
        language, launcher_version, status, created_at, updated_at, last_sequence, read_sequence)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'open', ?, ?, 1, 1)`)
      .run(ticketId, user.id, clean.reportId, hash, reference, clean.subject, clean.category, clean.season, clean.mode,
        clean.chapter, clean.language, clean.launcherVersion, now, now);
    const messageId = uuid();
    ctx.db.prepare("INSERT INTO messages(id, ticket_id, sequence, author, body, created_at) VALUES (?, ?, 1, 'player', ?, ?)")
      .run(messageId, ticketId, clean.description, now);
    attachments.forEach((a, position) => {
      ctx.db.prepare(`INSERT INTO attachments(id, message_id, ticket_id, position, filename, content_type, size, data)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?)`).run(uuid(), messageId, ticketId, position, a.filename, a.contentType, a.data.length, a.data);
    });
    return { reference, repeated: false };
  })();

  if ('conflict' in outcome) throw fail(409, 'REPORT_CONFLICT');
  if ('retryAfterSeconds' in outcome) throw fail(429, 'TOO_MANY_REPORTS', { retryAfterSeconds: outcome.retryAfterSeconds });
  if (!outcome.repeated) {
    // The team's notification: one line in the mail log and the stack log.
    const line = `${now} report ${outcome.reference} from ${user.email} (${clean.language}, launcher ${clean.launcherVersion}): `
      + `${clean.subject} [${attachments.length} screenshot(s)]\n`;
    fs.appendFileSync(statePaths(ctx.config).mailLog, line, { mode: 0o600 });
    ctx.log(`report ${outcome.reference} from ${user.email}: ${clean.subject}`);
  }
  sendJson(res, 200, { ok: true, reference: outcome.reference });
}
