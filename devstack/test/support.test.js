// Problem reports and support conversations: the multipart report form, its
// idempotency and limits, and every action of the ticket function.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { startTestStack } from './helpers.js';

/** @type {Awaited<ReturnType<typeof startTestStack>>} */
let t;
before(async () => { t = await startTestStack(); });
after(async () => { await t.close(); });

const PNG = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(64, 1)]);
const JPEG = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), Buffer.alloc(64, 2)]);

function fields(overrides = {}) {
  return {
    reportId: crypto.randomUUID(),
    subject: 'The harbour scene freezes',
    description: 'After the second choice at the harbour the game stops responding.',
    category: 'game', season: '1', mode: 'download', chapter: 'chapter 4',
    language: 'en', launcherVersion: '1.0.8',
    ...overrides,
  };
}

/** The form in the launcher's field order, then the screenshots. */
function form(f, attachments = [], order = Object.keys(f)) {
  const fd = new FormData();
  for (const name of order) fd.append(name, f[name]);
  for (const a of attachments) fd.append('attachment', new Blob([a.data], { type: a.type }), a.name);
  return fd;
}

async function postReport(token, fd) {
  const res = await fetch(`${t.api}/functions/v1/launcher-support`, {
    method: 'POST', headers: { apikey: t.key, Authorization: `Bearer ${token}`, Accept: 'application/json' }, body: fd,
  });
  return { status: res.status, json: await res.json(), headers: res.headers };
}

async function tickets(token, body) {
  return t.call('launcher-support-tickets', body, token);
}

test('a report with screenshots becomes a conversation; resending it is idempotent', async () => {
  const { client, token } = await t.signedInUser('reporter@example.test');
  const f = fields();
  const shots = [{ data: PNG, type: 'image/png', name: 'capture-1.png' }, { data: JPEG, type: 'image/jpeg', name: 'capture-2.jpg' }];

  const { data, error } = await client.functions.invoke('launcher-support', { body: form(f, shots) });
  assert.equal(error, null);
  assert.equal(data.ok, true);
  assert.match(data.reference, /^[A-Za-z0-9][A-Za-z0-9-]{3,79}$/);

  const again = await postReport(token, form(f, shots));
  assert.deepEqual(again.json, { ok: true, reference: data.reference });
  const edited = await postReport(token, form({ ...f, subject: 'The harbour scene freezes!' }, shots));
  assert.deepEqual([edited.status, edited.json.code], [409, 'REPORT_CONFLICT']);
  const other = await t.signedInUser('someone-else@example.test');
  const stolen = await postReport(other.token, form(f, shots));
  assert.deepEqual([stolen.status, stolen.json.code], [409, 'REPORT_CONFLICT']);

  const list = await tickets(token, { action: 'list' });
  assert.equal(list.json.tickets.length, 1);
  const ticket = list.json.tickets[0];
  assert.deepEqual(Object.keys(ticket), ['id', 'reference', 'subject', 'category', 'season', 'mode', 'chapter', 'status',
    'createdAt', 'updatedAt', 'lastSequence', 'readSequence', 'unread']);
  assert.deepEqual([ticket.reference, ticket.status, ticket.lastSequence, ticket.readSequence, ticket.unread],
    [data.reference, 'open', 1, 1, false]);
  const detail = await tickets(token, { action: 'detail', ticketId: ticket.id, after: 0 });
  const [first] = detail.json.messages;
  assert.deepEqual([first.sequence, first.author, first.body], [1, 'player', f.description]);
  assert.deepEqual(first.attachments.map((a) => [a.filename, a.contentType, a.size]),
    [['capture-1.png', 'image/png', PNG.length], ['capture-2.jpg', 'image/jpeg', JPEG.length]]);
  const shot = await fetch(`${t.api}/functions/v1/launcher-support-tickets`, {
    method: 'POST',
    headers: { apikey: t.key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', Accept: 'image/png, image/jpeg, image/webp, application/json' },
    body: JSON.stringify({ action: 'attachment', ticketId: ticket.id, attachmentId: first.attachments[1].id }),
  });
  assert.equal(shot.headers.get('content-type'), 'image/jpeg');
  assert.deepEqual(Buffer.from(await shot.arrayBuffer()), JPEG);
  const foreign = await tickets(other.token, { action: 'attachment', ticketId: ticket.id, attachmentId: first.attachments[1].id });
  assert.deepEqual([foreign.status, foreign.json.code], [404, 'NOT_FOUND']);
});

test('launcher-support refusals', async () => {
  const { token } = await t.signedInUser('careful@example.test');
  const big = Buffer.concat([PNG, Buffer.alloc(4 * 1024 * 1024)]);
  const cases = [
    ['subject too short', form(fields({ subject: '  abcd  ' })), 400, 'INVALID_REPORT'],
    ['description with a control character', form(fields({ description: 'twenty characters at least\u0007' })), 400, 'INVALID_REPORT'],
    ['unknown category', form(fields({ category: 'billing' })), 400, 'INVALID_REPORT'],
    ['language outside en/es/de', form(fields({ language: 'fr' })), 400, 'INVALID_REPORT'],
    ['launcher version too long', form(fields({ launcherVersion: '1'.repeat(33) })), 400, 'INVALID_REPORT'],
    ['report id not a UUID', form(fields({ reportId: 'report-1' })), 400, 'INVALID_REPORT'],
    ['fields out of order', form(fields(), [], ['subject', 'reportId', 'description', 'category', 'season', 'mode', 'chapter', 'language', 'launcherVersion']), 400, 'INVALID_REPORT'],
    ['four screenshots', form(fields(), [1, 2, 3, 4].map((i) => ({ data: PNG, type: 'image/png', name: `capture-${i}.png` }))), 400, 'INVALID_REPORT'],
    ['screenshot named wrongly', form(fields(), [{ data: PNG, type: 'image/png', name: 'screen.png' }]), 400, 'INVALID_ATTACHMENT'],
    ['PNG named as JPEG', form(fields(), [{ data: PNG, type: 'image/jpeg', name: 'capture-1.jpg' }]), 400, 'INVALID_ATTACHMENT'],
    ['GIF screenshot', form(fields(), [{ data: Buffer.from('GIF89a....'), type: 'image/gif', name: 'capture-1.gif' }]), 400, 'INVALID_ATTACHMENT'],
    ['empty screenshot', form(fields(), [{ data: Buffer.alloc(0), type: 'image/png', name: 'capture-1.png' }]), 400, 'INVALID_ATTACHMENT'],
    ['screenshot over 4 MiB', form(fields(), [{ data: big, type: 'image/png', name: 'capture-1.png' }]), 413, 'ATTACHMENT_TOO_LARGE'],
    ['screenshots over 8 MiB', form(fields(), [1, 2, 3].map((i) => ({ data: Buffer.concat([PNG, Buffer.alloc(3 * 1024 * 1024)]), type: 'image/png', name: `capture-${i}.png` }))), 413, 'REPORT_TOO_LARGE'],
  ];
  for (const [name, fd, status, code] of cases) {
    const res = await postReport(token, fd);
    assert.deepEqual([res.status, res.json], [status, { ok: false, code }], name);
  }
  const json = await t.call('launcher-support', fields(), token);
  assert.deepEqual([json.status, json.json.code], [415, 'INVALID_CONTENT_TYPE']);
  const guest = await postReport(t.key, form(fields()));
  assert.deepEqual([guest.status, guest.json.code], [401, 'AUTH_REQUIRED']);

  // A session whose address is no longer confirmed.
  const u = await t.signedInUser('unconfirmed@example.test');
  t.stack.ctx.db.prepare('UPDATE users SET email_confirmed_at = NULL WHERE id = ?').run(u.user.id);
  const unconfirmed = await postReport(u.token, form(fields()));
  assert.deepEqual([unconfirmed.status, unconfirmed.json.code], [403, 'EMAIL_NOT_CONFIRMED']);
  const noTickets = await tickets(u.token, { action: 'summary' });
  assert.deepEqual([noTickets.status, noTickets.json.code], [403, 'EMAIL_NOT_CONFIRMED']);
});

test('five reports an hour, then TOO_MANY_REPORTS with the time to wait', async () => {
  const { token, client } = await t.signedInUser('busy@example.test');
  for (let i = 0; i < 5; i++) assert.equal((await postReport(token, form(fields()))).status, 200);
  const sixth = await postReport(token, form(fields()));
  assert.equal(sixth.status, 429);
  assert.equal(sixth.json.code, 'TOO_MANY_REPORTS');
  assert.ok(sixth.json.retryAfterSeconds >= 3590 && sixth.json.retryAfterSeconds <= 3600);
  assert.equal(sixth.headers.get('retry-after'), String(sixth.json.retryAfterSeconds));
  t.clock.offsetMs = 3601_000;
  try {
    const { data } = await client.auth.refreshSession(); // the first token has expired by now
    assert.equal((await postReport(data.session.access_token, form(fields()))).status, 200);
  } finally {
    t.clock.offsetMs = 0;
  }
});

test('a conversation: support replies, unread marks, replies, paging, closing and limits', async () => {
  const { token } = await t.signedInUser('talker@example.test');
  const report = await postReport(token, form(fields()));
  const reference = report.json.reference;

  const reply = await t.fetch('/dev/v1/reply', { method: 'POST', body: JSON.stringify({ ticket: reference, body: 'Thanks! Which save did you load?' }) });
  assert.equal((await reply.json()).sequence, 2);
  assert.deepEqual((await tickets(token, { action: 'summary' })).json, { ok: true, unreadCount: 1 });
  let [ticket] = (await tickets(token, { action: 'list' })).json.tickets;
  assert.deepEqual([ticket.status, ticket.lastSequence, ticket.readSequence, ticket.unread], ['answered', 2, 1, true]);

  assert.deepEqual((await tickets(token, { action: 'read', ticketId: ticket.id, through: 2 })).json, { ok: true });
  assert.equal((await tickets(token, { action: 'summary' })).json.unreadCount, 0);
  assert.equal((await tickets(token, { action: 'read', ticketId: ticket.id, through: 3 })).status, 400);

  const messageId = crypto.randomUUID();
  const sent = await tickets(token, { action: 'reply', ticketId: ticket.id, messageId, body: '  The autosave from chapter 4.  ' });
  assert.deepEqual(sent.json, { ok: true, messageId, sequence: 3 });
  const resent = await tickets(token, { action: 'reply', ticketId: ticket.id, messageId, body: 'The autosave from chapter 4.' });
  assert.deepEqual(resent.json, { ok: true, messageId, sequence: 3 });
  const conflict = await tickets(token, { action: 'reply', ticketId: ticket.id, messageId, body: 'Something else' });
  assert.deepEqual([conflict.status, conflict.json.code], [409, 'REPORT_CONFLICT']);
  [ticket] = (await tickets(token, { action: 'list' })).json.tickets;
  assert.deepEqual([ticket.status, ticket.lastSequence, ticket.readSequence], ['open', 3, 3]);

  // Messages page 50 at a time after a sequence.
  for (let i = 0; i < 55; i++) {
    await t.fetch('/dev/v1/reply', { method: 'POST', body: JSON.stringify({ ticket: ticket.id, body: `note ${i}` }) });
  }
  const page1 = (await tickets(token, { action: 'detail', ticketId: ticket.id, after: 0 })).json;
  assert.equal(page1.messages.length, 50);
  assert.equal(page1.nextAfter, 50);
  assert.equal(page1.ticket.lastSequence, 58);
  const page2 = (await tickets(token, { action: 'detail', ticketId: ticket.id, after: page1.nextAfter })).json;
  assert.deepEqual(page2.messages.map((m) => m.sequence), [51, 52, 53, 54, 55, 56, 57, 58]);
  assert.equal(page2.nextAfter, null);

  assert.deepEqual((await tickets(token, { action: 'close', ticketId: ticket.id })).json, { ok: true });
  const closed = await tickets(token, { action: 'reply', ticketId: ticket.id, messageId: crypto.randomUUID(), body: 'one more thing' });
  assert.deepEqual([closed.status, closed.json.code], [409, 'TICKET_CLOSED']);
  assert.equal((await tickets(token, { action: 'list' })).json.tickets[0].status, 'closed');

  // A conversation ends at 200 messages.
  const full = await postReport(token, form(fields()));
  const fullTicket = (await tickets(token, { action: 'list' })).json.tickets.find((x) => x.reference === full.json.reference);
  t.stack.ctx.db.prepare('UPDATE tickets SET last_sequence = 200 WHERE id = ?').run(fullTicket.id);
  const limit = await tickets(token, { action: 'reply', ticketId: fullTicket.id, messageId: crypto.randomUUID(), body: 'hello' });
  assert.deepEqual([limit.status, limit.json.code], [409, 'TICKET_LIMIT']);
});

test('ticket lists page 20 at a time, newest activity first', async () => {
  const { token, user } = await t.signedInUser('collector@example.test');
  // Older reports, written directly so that the report limit does not apply.
  const db = t.stack.ctx.db;
  for (let i = 0; i < 23; i++) {
    const at = new Date(Date.UTC(2026, 10, 1, 0, i)).toISOString();
    db.prepare(`INSERT INTO tickets VALUES (?, ?, ?, 'h', ?, 'Old report', 'game', '', 'download', '', 'en', '1.0.8', 'open', ?, ?, 1, 1)`)
      .run(crypto.randomUUID(), user.id, crypto.randomUUID(), `VK-OLD${String(i).padStart(3, '0')}`, at, at);
  }
  const first = (await tickets(token, { action: 'list' })).json;
  assert.equal(first.tickets.length, 20);
  assert.equal(first.tickets[0].reference, 'VK-OLD022');
  assert.ok(first.nextBefore.length >= 1 && first.nextBefore.length <= 200);
  const second = (await tickets(token, { action: 'list', before: first.nextBefore })).json;
  assert.deepEqual(second.tickets.map((x) => x.reference), ['VK-OLD002', 'VK-OLD001', 'VK-OLD000']);
  assert.equal(second.nextBefore, null);
});

test('launcher-support-tickets request validation', async () => {
  const { token } = await t.signedInUser('validator@example.test');
  const id = crypto.randomUUID();
  const cases = [
    [{ action: 'delete' }, 400, 'INVALID_REQUEST'],
    [{}, 400, 'INVALID_REQUEST'],
    [{ action: 'summary', ticketId: id }, 400, 'INVALID_REQUEST'],
    [{ action: 'list', before: 'not a mark!' }, 400, 'INVALID_REQUEST'],
    [{ action: 'detail', ticketId: 'x', after: 0 }, 400, 'INVALID_REQUEST'],
    [{ action: 'detail', ticketId: id, after: 0 }, 404, 'NOT_FOUND'],
    [{ action: 'reply', ticketId: id, messageId: crypto.randomUUID(), body: '   ' }, 400, 'INVALID_REQUEST'],
    [{ action: 'reply', ticketId: id, messageId: crypto.randomUUID(), body: 'x'.repeat(6001) }, 400, 'INVALID_REQUEST'],
    [{ action: 'read', ticketId: id, through: 1.5 }, 404, 'NOT_FOUND'],
  ];
  for (const [body, status, code] of cases) {
    const res = await tickets(token, body);
    assert.deepEqual([res.status, res.json], [status, { ok: false, code }], JSON.stringify(body).slice(0, 80));
  }
  const guest = await tickets(undefined, { action: 'summary' });
  assert.deepEqual([guest.status, guest.json.code], [401, 'AUTH_REQUIRED']);
});
