import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Emitter } from '../core/store';
import { messageRecord, ScriptedBackend, ticketRecord, uuid } from './ticket-fixtures';
import { TicketFailure, TICKET_TEXTS } from './ticket-failures';
import { REPLY_ADDED_TEXT, REPLY_RULE_TEXT, TicketState, type TicketDependencies } from './ticket-state';
import type { PollEnvironment } from './ticket-poll';

const USER = { id: '6d1c1c52-3a59-4d7e-9b51-0c1f3c1f9a11', email_confirmed_at: '2026-01-01T00:00:00Z' };
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

class FakeWindow implements PollEnvironment {
  time = 0;
  isVisible = true;
  isOnline = true;
  readonly ticks = new Set<() => void>();
  readonly wakes = new Set<() => void>();
  now = () => this.time;
  every = (_ms: number, callback: () => void) => {
    this.ticks.add(callback);
    return () => this.ticks.delete(callback);
  };
  onWake = (callback: () => void) => {
    this.wakes.add(callback);
    return () => this.wakes.delete(callback);
  };
  visible = () => this.isVisible;
  online = () => this.isOnline;
  tick(ms = 30_000) {
    this.time += ms;
    for (const callback of this.ticks) callback();
  }
  wake() {
    for (const callback of this.wakes) callback();
  }
}

function setup() {
  const backend = new ScriptedBackend();
  const updater = new Emitter();
  const busy = { value: false };
  const window = new FakeWindow();
  const deps: TicketDependencies = {
    backend,
    randomUuid: () => uuid(),
    updateBusy: () => busy.value,
    subscribeUpdater: (listener) => updater.subscribe(listener),
    poll: window,
  };
  const state = new TicketState(deps);
  state.setUser(USER);
  return { state, backend, updater, busy, window };
}

describe('ticket list', () => {
  it('loads pages, merges by activity and keeps the unread count', async () => {
    const { state, backend } = setup();
    const older = ticketRecord({ updatedAt: '2026-12-01T09:00:00.000Z' });
    const newer = ticketRecord({ updatedAt: '2026-12-02T09:00:00.000Z' });
    backend.answer('list', { ok: true, tickets: [older, newer], nextBefore: 'mark-1', unreadCount: 2 });
    await state.loadList();
    expect(state.getState().tickets.map((ticket) => ticket.id)).toEqual([newer.id, older.id]);
    expect(state.getState()).toMatchObject({ loaded: true, nextBefore: 'mark-1', unreadCount: 2 });

    const oldest = ticketRecord({ updatedAt: '2026-11-01T09:00:00.000Z' });
    backend.answer('list', { ok: true, tickets: [oldest], nextBefore: null, unreadCount: 2 });
    await state.loadList({ more: true });
    expect(backend.of('list')[1]?.fields).toEqual({ before: 'mark-1' });
    expect(state.getState().tickets).toHaveLength(3);
    expect(state.getState().nextBefore).toBeNull();
    await state.loadList({ more: true });
    expect(backend.of('list')).toHaveLength(2);
  });

  it.each([
    ['21 tickets', { tickets: Array.from({ length: 21 }, () => ticketRecord()), nextBefore: null, unreadCount: 0 }],
    ['a ticket id that is not a version-4 UUID', { tickets: [ticketRecord({ id: '00000000-0000-1000-8000-000000000001' })], nextBefore: null, unreadCount: 0 }],
    ['read beyond last', { tickets: [ticketRecord({ readSequence: 3, lastSequence: 2 })], nextBefore: null, unreadCount: 0 }],
    ['a control character in a subject', { tickets: [ticketRecord({ subject: 'Bell\u0007' })], nextBefore: null, unreadCount: 0 }],
    ['an unparsable date', { tickets: [ticketRecord({ updatedAt: 'yesterday, noon' })], nextBefore: null, unreadCount: 0 }],
    ['a negative count', { tickets: [], nextBefore: null, unreadCount: -1 }],
    ['an empty paging mark', { tickets: [], nextBefore: '', unreadCount: 0 }],
  ])('rejects a list answer with %s', async (_case, answer) => {
    const { state, backend } = setup();
    backend.answer('list', { ok: true, ...answer });
    await state.loadList();
    expect(state.getState()).toMatchObject({ tickets: [], loaded: false, error: TICKET_TEXTS.SUPPORT_UNAVAILABLE });
  });

  it('shows the text of a failure code, and the unavailable text for unknown codes and network failures', async () => {
    const { state, backend } = setup();
    backend.answer('list', new TicketFailure('EMAIL_NOT_CONFIRMED'), new TicketFailure('TEAPOT'), new Error('Failed to fetch'));
    await state.loadList();
    expect(state.getState().error).toBe(TICKET_TEXTS.EMAIL_NOT_CONFIRMED);
    await state.loadList();
    expect(state.getState().error).toBe(TICKET_TEXTS.SUPPORT_UNAVAILABLE);
    await state.loadList();
    expect(state.getState().error).toBe(TICKET_TEXTS.SUPPORT_UNAVAILABLE);
  });

  it('asks nothing for a guest or an unconfirmed player', async () => {
    const { state, backend } = setup();
    state.setUser({ ...USER, email_confirmed_at: null });
    await state.loadList();
    await state.summary();
    expect(backend.requests).toEqual([]);
  });

  it('aborts the requests of a replaced state and drops their results', async () => {
    const { state, backend } = setup();
    const loading = state.loadList();
    const request = backend.of('list')[0]!;
    state.setUser({ ...USER, id: '7d1c1c52-3a59-4d7e-9b51-0c1f3c1f9a11' });
    expect(request.signal.aborted).toBe(true);
    backend.release('list', { ok: true, tickets: [ticketRecord()], nextBefore: null, unreadCount: 1 });
    await loading;
    expect(state.getState()).toMatchObject({ tickets: [], unreadCount: 0, loading: false });
  });

  it('gives up a request after 30 seconds', async () => {
    vi.useFakeTimers();
    try {
      const { state, backend } = setup();
      void state.loadList();
      await vi.advanceTimersByTimeAsync(29_999);
      expect(backend.of('list')[0]!.signal.aborted).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(backend.of('list')[0]!.signal.aborted).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('conversation', () => {
  async function opened(ticket = ticketRecord(), messages = [messageRecord(1), messageRecord(2)]) {
    const h = setup();
    h.backend.answer('list', { ok: true, tickets: [ticket], nextBefore: null, unreadCount: 1 });
    await h.state.loadList();
    h.backend.answer('detail', { ok: true, ticket, messages, nextAfter: null });
    await h.state.select(ticket.id);
    return { ...h, ticket, messages };
  }

  it.each([
    ['a repeated sequence', [messageRecord(1), messageRecord(1)], null],
    ['a sequence above lastSequence', [messageRecord(1), messageRecord(3)], null],
    ['a repeated message id', [messageRecord(1, { id: uuid(900) }), messageRecord(2, { id: uuid(900) })], null],
    ['a paging mark other than the last sequence', [messageRecord(1), messageRecord(2)], 1],
    ['a paging mark without messages', [], 1],
    ['a screenshot of another type', [messageRecord(1, { attachments: [{ id: 'a1', filename: 'x.gif', contentType: 'image/gif', size: 3 }] })], null],
    ['a screenshot name with a folder', [messageRecord(1, { attachments: [{ id: 'a1', filename: 'a/b.png', contentType: 'image/png', size: 3 }] })], null],
  ])('rejects a detail answer with %s as a whole', async (_case, messages, nextAfter) => {
    const h = setup();
    const ticket = ticketRecord();
    h.backend.answer('detail', { ok: true, ticket, messages, nextAfter });
    await h.state.select(ticket.id);
    expect(h.state.getState()).toMatchObject({ ticket: null, messages: [], detailError: TICKET_TEXTS.SUPPORT_UNAVAILABLE });
  });

  it('rejects a detail answer for another ticket', async () => {
    const h = setup();
    h.backend.answer('detail', { ok: true, ticket: ticketRecord(), messages: [], nextAfter: null });
    await h.state.select(uuid());
    expect(h.state.getState().detailError).toBe(TICKET_TEXTS.SUPPORT_UNAVAILABLE);
  });

  it('pages through messages and then loads only newer ones', async () => {
    const h = setup();
    const ticket = ticketRecord({ lastSequence: 4, readSequence: 4, unread: false });
    h.backend.answer('detail', { ok: true, ticket, messages: [messageRecord(1), messageRecord(2)], nextAfter: 2 });
    await h.state.select(ticket.id);
    await h.state.loadDetail('newer');
    expect(h.backend.of('detail')).toHaveLength(1);
    h.backend.answer('detail', { ok: true, ticket, messages: [messageRecord(3)], nextAfter: null });
    await h.state.loadDetail('more');
    expect(h.backend.of('detail')[1]!.fields).toEqual({ ticketId: ticket.id, after: 2 });
    h.backend.answer('detail', { ok: true, ticket, messages: [messageRecord(4)], nextAfter: null });
    await h.state.loadDetail('newer');
    expect(h.backend.of('detail')[2]!.fields.after).toBe(3);
    expect(h.state.getState().messages.map((message) => message.sequence)).toEqual([1, 2, 3, 4]);
  });

  it('drops the answer of a conversation that was left', async () => {
    const h = setup();
    const first = ticketRecord();
    const loading = h.state.select(first.id);
    void h.state.select(null);
    h.backend.release('detail', { ok: true, ticket: first, messages: [messageRecord(1)], nextAfter: null });
    await loading;
    expect(h.state.getState()).toMatchObject({ selectedId: null, ticket: null, messages: [] });
  });

  it('marks a conversation read through its last message once and lowers the count by one', async () => {
    const h = await opened();
    h.backend.answer('read', { ok: true });
    await h.state.markShownRead(false);
    expect(h.backend.of('read')).toHaveLength(0);
    await h.state.markShownRead(true);
    await h.state.markShownRead(true);
    expect(h.backend.of('read').map((request) => request.fields)).toEqual([{ ticketId: h.ticket.id, through: 2 }]);
    expect(h.state.unreadCount()).toBe(0);
    expect(h.state.getState().tickets[0]).toMatchObject({ readSequence: 2, unread: false });
    expect(h.state.getState().ticket).toMatchObject({ readSequence: 2, unread: false });
  });

  it('keeps the count and reloads the list when replies stay unread', async () => {
    const ticket = ticketRecord({ lastSequence: 3, readSequence: 1 });
    const h = await opened(ticket, [messageRecord(1), messageRecord(2)]);
    h.backend.answer('detail');
    h.backend.answer('read', { ok: true });
    h.backend.answer('list', { ok: true, tickets: [{ ...ticket, readSequence: 2 }], nextBefore: null, unreadCount: 1 });
    await h.state.markShownRead(true);
    await flush();
    expect(h.state.unreadCount()).toBe(1);
    expect(h.backend.of('list')).toHaveLength(2);
  });

  it('ignores a summary that started before a read moved the count', async () => {
    const h = await opened();
    const summary = h.state.summary();
    h.backend.answer('read', { ok: true });
    await h.state.markShownRead(true);
    h.backend.release('summary', { ok: true, unreadCount: 1 });
    await summary;
    expect(h.state.unreadCount()).toBe(0);
  });

  it('retries a failed reply under the same message id and draws a new one after an edit', async () => {
    const h = await opened();
    h.state.editReply(h.ticket.id, '  Still broken.  ');
    h.backend.answer('reply', new Error('Failed to fetch'));
    await h.state.sendReply();
    expect(h.state.getState().detailError).toBe(TICKET_TEXTS.SUPPORT_UNAVAILABLE);
    h.backend.answer('reply', new TicketFailure('TOO_MANY_REPORTS'));
    await h.state.sendReply();
    const [first, second] = h.backend.of('reply');
    expect(second!.fields.messageId).toBe(first!.fields.messageId);
    expect(first!.fields.body).toBe('Still broken.');
    expect(h.state.getState().detailError).toBe(TICKET_TEXTS.TOO_MANY_REPORTS);

    h.state.editReply(h.ticket.id, 'Still broken!');
    const messageId = h.state.draftFor(h.ticket.id)!.messageId;
    expect(messageId).not.toBe(first!.fields.messageId);
    h.backend.answer('reply', { ok: true, messageId, sequence: 3 });
    h.backend.answer('list', { ok: true, tickets: [{ ...h.ticket, lastSequence: 3, readSequence: 3, unread: false }], nextBefore: null, unreadCount: 0 });
    h.backend.answer('detail', { ok: true, ticket: { ...h.ticket, lastSequence: 3, readSequence: 3, unread: false }, messages: [messageRecord(3, { id: messageId, author: 'player' })], nextAfter: null });
    await h.state.sendReply();
    await flush();
    expect(h.state.getState()).toMatchObject({ feedback: REPLY_ADDED_TEXT, detailError: null });
    expect(h.state.draftFor(h.ticket.id)).toBeNull();
    expect(h.state.getState().messages.map((message) => message.sequence)).toEqual([1, 2, 3]);
    expect(h.state.isSending()).toBe(false);
  });

  it('refuses a reply whose echo does not match', async () => {
    const h = await opened();
    h.state.editReply(h.ticket.id, 'Hello');
    h.backend.answer('reply', { ok: true, messageId: uuid(), sequence: 3 });
    await h.state.sendReply();
    expect(h.state.getState().detailError).toBe(TICKET_TEXTS.SUPPORT_UNAVAILABLE);
    expect(h.state.draftFor(h.ticket.id)?.text).toBe('Hello');
  });

  it.each([
    ['an empty reply', '   ', false, 'answered', REPLY_RULE_TEXT],
    ['a control character', 'Hi \u0001', false, 'answered', REPLY_RULE_TEXT],
    ['a busy launcher update', 'Hello', true, 'answered', TICKET_TEXTS.UPDATE_BUSY],
    ['a closed report', 'Hello', false, 'closed', TICKET_TEXTS.TICKET_CLOSED],
  ] as const)('refuses %s locally', async (_case, text, busy, status, message) => {
    const h = await opened(ticketRecord({ status }));
    h.busy.value = busy;
    h.state.editReply(h.ticket.id, text);
    await h.state.sendReply();
    expect(h.state.getState().detailError).toBe(message);
    expect(h.backend.of('reply')).toHaveLength(0);
  });

  it('closes a report, counting it as sending until the answer', async () => {
    const h = await opened();
    const closing = h.state.closeTicket();
    expect(h.state.isSending()).toBe(true);
    h.backend.answer('list');
    h.backend.answer('detail');
    h.backend.release('close', { ok: true });
    await closing;
    expect(h.state.isSending()).toBe(false);
    expect(h.state.getState().ticket?.status).toBe('closed');
    expect(h.state.getState().tickets[0]?.status).toBe('closed');
  });

  it.each([
    ['a failed reply', 'reply', new TicketFailure('TOO_MANY_REPORTS'), { detailError: TICKET_TEXTS.TOO_MANY_REPORTS, feedback: null }],
    ['a reply', 'reply', 'confirmed', { detailError: null, feedback: REPLY_ADDED_TEXT }],
    ['a failed close', 'close', new Error('Failed to fetch'), { detailError: TICKET_TEXTS.SUPPORT_UNAVAILABLE, feedback: null }],
  ] as const)('shows the result of %s under its own conversation when the player switched meanwhile', async (_case, action, answer, result) => {
    const h = await opened();
    const other = ticketRecord({ id: uuid(), reference: 'VK-OTHER234' });
    h.state.editReply(h.ticket.id, 'Still broken.');
    const sending = action === 'reply' ? h.state.sendReply() : h.state.closeTicket();
    h.backend.answer('detail', { ok: true, ticket: other, messages: [messageRecord(1)], nextAfter: null });
    await h.state.select(other.id);

    const messageId = h.backend.of('reply')[0]?.fields.messageId;
    h.backend.answer('list');
    h.backend.release(action, answer === 'confirmed' ? { ok: true, messageId, sequence: 3 } : answer);
    await sending;
    await flush();
    expect(h.state.getState()).toMatchObject({ selectedId: other.id, detailError: null, feedback: null });

    h.backend.answer('detail', { ok: true, ticket: h.ticket, messages: h.messages, nextAfter: null });
    await h.state.select(h.ticket.id);
    expect(h.state.getState()).toMatchObject({ selectedId: h.ticket.id, ...result });
  });

  it('accepts only images of the three types up to 4 MiB as screenshots', async () => {
    const attachment = { id: 'att-1', filename: 'capture-1.png', contentType: 'image/png', size: 10 };
    const h = await opened(undefined, [messageRecord(1, { attachments: [attachment] })]);
    expect(await h.state.loadAttachment('att-1')).toBeInstanceOf(Blob);
    expect(await h.state.loadAttachment('other')).toBeNull();
    h.backend.attachmentAnswer = new Blob(['GIF89a'], { type: 'image/gif' });
    expect(await h.state.loadAttachment('att-1')).toBeNull();
    h.backend.attachmentAnswer = new Blob([new Uint8Array(5 * 1024 * 1024)], { type: 'image/png' });
    expect(await h.state.loadAttachment('att-1')).toBeNull();
  });
});

describe('summary polling', () => {
  let h: ReturnType<typeof setup>;
  beforeEach(() => {
    h = setup();
    h.backend.answer('summary', ...Array.from({ length: 10 }, () => ({ ok: true, unreadCount: 3 })));
  });
  afterEach(() => h.state.stopPolling());

  it('polls every 30 seconds and on wake-ups, but not within 5 seconds, hidden or offline', async () => {
    h.state.startPolling();
    h.window.tick();
    await flush();
    expect(h.state.unreadCount()).toBe(3);
    h.window.time += 4_000;
    h.window.wake();
    expect(h.backend.of('summary')).toHaveLength(1);
    h.window.time += 1_000;
    h.window.wake();
    expect(h.backend.of('summary')).toHaveLength(2);
    h.window.isVisible = false;
    h.window.tick();
    h.window.isVisible = true;
    h.window.isOnline = false;
    h.window.tick();
    expect(h.backend.of('summary')).toHaveLength(2);
  });

  it('polls at once for a new user and at the end of a launcher update, never while it runs', async () => {
    h.state.startPolling();
    h.state.setUser({ ...USER, id: '7d1c1c52-3a59-4d7e-9b51-0c1f3c1f9a11' });
    expect(h.backend.of('summary')).toHaveLength(1);
    await flush();
    h.busy.value = true;
    h.updater.notify();
    h.window.tick();
    expect(h.backend.of('summary')).toHaveLength(1);
    h.busy.value = false;
    h.updater.notify();
    expect(h.backend.of('summary')).toHaveLength(2);
  });

  it('shares one poll between starts and stops with the last stop', () => {
    h.state.startPolling();
    h.state.startPolling();
    h.state.stopPolling();
    expect(h.window.ticks.size).toBe(1);
    h.state.stopPolling();
    expect(h.window.ticks.size).toBe(0);
  });

  it('skips the summary while a list runs', async () => {
    void h.state.loadList();
    await h.state.summary();
    expect(h.backend.of('summary')).toHaveLength(0);
  });
});
