// Support conversations of the current player: the list of reports, the open conversation,
// reply drafts, the unread count and the background poll. One state per user: a change of
// user or of the e-mail confirmation replaces it as a whole and aborts its requests.

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { charCount, hasControlCharacterBesidesLines } from './text-rules';
import { msg } from '../i18n/i18n';
import { isConfirmed, type UserRecord } from '../context/user';
import { ticketDependencies } from './ticket-backend';
import { TicketFailure, ticketFailureText } from './ticket-failures';
import { SummaryPoller, type PollEnvironment } from './ticket-poll';
import {
  IMAGE_TYPES,
  isUnreadCount,
  MAX_IMAGE_BYTES,
  mergeTicket,
  readDetailAnswer,
  readListAnswer,
  readReplyAnswer,
  REQUEST_TIMEOUT_MS,
  type Ticket,
  type TicketMessage,
} from './ticket-records';

export const REPLY_MAX = 6000;
export const REPLY_RULE_TEXT = msg('Write a reply of 1 to 6,000 characters.');
export const REPLY_ADDED_TEXT = msg('Your reply was added to the report.');

export type TicketAction = 'summary' | 'list' | 'detail' | 'reply' | 'close' | 'read' | 'attachment';

/** How the state reaches the support-conversation function (`ticket-backend.ts`; fakes in tests). */
export interface TicketBackend {
  /**
   * Runs an action for `userId` and resolves to the answer object (`ok` true). Rejects with a
   * `TicketFailure` carrying the backend's code, `AUTH_REQUIRED` when the session does not
   * belong to a confirmed `userId`, or with anything else on network failures.
   */
  call(userId: string, action: Exclude<TicketAction, 'attachment'>, fields: Record<string, unknown>, signal: AbortSignal): Promise<Record<string, unknown>>;
  /** A screenshot's bytes with their content type. */
  attachment(userId: string, ticketId: string, attachmentId: string, signal: AbortSignal): Promise<Blob>;
}

export interface TicketDependencies {
  backend: TicketBackend;
  randomUuid(): string;
  /** The launcher updater is downloading or installing. */
  updateBusy(): boolean;
  /** Calls back when the launcher updater's state changes. */
  subscribeUpdater(listener: Listener): Unsubscribe;
  poll: PollEnvironment;
}

export interface ReplyDraft {
  readonly text: string;
  readonly messageId: string;
  readonly attempted: boolean;
}

export interface TicketView {
  readonly userId: string | null;
  readonly confirmed: boolean;
  readonly tickets: readonly Ticket[];
  readonly selectedId: string | null;
  readonly ticket: Ticket | null;
  readonly messages: readonly TicketMessage[];
  readonly nextBefore: string | null;
  readonly nextAfter: number | null;
  readonly loading: boolean;
  readonly loadingDetail: boolean;
  readonly sending: boolean;
  readonly loaded: boolean;
  readonly unreadCount: number;
  readonly error: string | null;
  readonly detailError: string | null;
  readonly feedback: string | null;
  readonly drafts: ReadonlyMap<string, ReplyDraft>;
}

/** The requests and marks of one state; replaced with it. */
interface Bookkeeping {
  readonly controllers: Set<AbortController>;
  list: Promise<void> | null;
  detail: { revision: number; controller: AbortController } | null;
  summary: Promise<void> | null;
  reads: number;
  /** Highest read requested per ticket. */
  readMarks: Map<string, number>;
  detailRevision: number;
  unreadRevision: number;
  /** The result of a reply or close whose conversation was left before it arrived, per ticket. */
  results: Map<string, Pick<TicketView, 'detailError' | 'feedback'>>;
  /**
   * Per ticket: whether its list entry was unread before a detail answer merged into it. The
   * unread count came with the list or a summary, so a reply that arrived since is not in it.
   */
  listUnread: Map<string, boolean>;
}

function freshView(userId: string | null, confirmed: boolean): TicketView {
  return {
    userId,
    confirmed,
    tickets: [],
    selectedId: null,
    ticket: null,
    messages: [],
    nextBefore: null,
    nextAfter: null,
    loading: false,
    loadingDetail: false,
    sending: false,
    loaded: false,
    unreadCount: 0,
    error: null,
    detailError: null,
    feedback: null,
    drafts: new Map(),
  };
}

function freshBookkeeping(): Bookkeeping {
  return { controllers: new Set(), list: null, detail: null, summary: null, reads: 0, readMarks: new Map(), detailRevision: 0, unreadRevision: 0, results: new Map(), listUnread: new Map() };
}

export class TicketState implements Subscribable {
  readonly #emitter = new Emitter();
  #deps: TicketDependencies | null;
  #view: TicketView = freshView(null, false);
  #books: Bookkeeping = freshBookkeeping();
  /** Replies and closes in flight, across states (the ticket-sending interlock). */
  #inFlight = 0;
  #poller: SummaryPoller | null = null;
  #pollUsers = 0;

  constructor(deps: TicketDependencies | null = null) {
    this.#deps = deps;
  }

  configure(deps: TicketDependencies): void {
    this.#deps = deps;
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  getState(): TicketView {
    return this.#view;
  }

  /** Reports with replies the player has not read yet. */
  unreadCount(): number {
    return this.#view.unreadCount;
  }

  /** True while a reply or close is in flight (the ticket-sending interlock). */
  isSending(): boolean {
    return this.#inFlight > 0;
  }

  #active(): { userId: string; deps: TicketDependencies } | null {
    const { userId, confirmed } = this.#view;
    return userId && confirmed && this.#deps ? { userId, deps: this.#deps } : null;
  }

  setUser(user: UserRecord | null): void {
    const id = user?.id ?? null;
    const confirmed = isConfirmed(user);
    if (id === this.#view.userId && confirmed === this.#view.confirmed) return;
    for (const controller of this.#books.controllers) controller.abort();
    this.#books = freshBookkeeping();
    this.#view = freshView(id, confirmed);
    this.#emitter.notify();
    this.#poller?.pollNow();
  }

  #set(changes: Partial<TicketView>): void {
    this.#view = { ...this.#view, ...changes };
    this.#emitter.notify();
  }

  /**
   * Runs one request of the current state with its own abort handle and time-out. Resolves
   * to `null` when the state was replaced meanwhile: such results are dropped.
   */
  async #request<T>(run: (signal: AbortSignal) => Promise<T>, controller = new AbortController()): Promise<{ value: T } | { error: unknown } | null> {
    const books = this.#books;
    books.controllers.add(controller);
    const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
    try {
      const value = await run(controller.signal);
      return books === this.#books ? { value } : null;
    } catch (error) {
      return books === this.#books ? { error } : null;
    } finally {
      clearTimeout(timer);
      books.controllers.delete(controller);
    }
  }

  // --- Summary -----------------------------------------------------------------------------------

  /** The background count: quiet, and never over a list, send or read that moved the count. */
  summary(): Promise<void> {
    const active = this.#active();
    const books = this.#books;
    if (!active || active.deps.updateBusy()) return Promise.resolve();
    if (books.summary) return books.summary;
    if (books.list || this.#view.sending || books.reads > 0) return Promise.resolve();
    const revision = books.unreadRevision;
    const run = (async () => {
      const result = await this.#request((signal) => active.deps.backend.call(active.userId, 'summary', {}, signal));
      if (!result || 'error' in result || books.unreadRevision !== revision) return;
      const count = result.value.unreadCount;
      if (isUnreadCount(count) && count !== this.#view.unreadCount) this.#set({ unreadCount: count });
    })().finally(() => {
      books.summary = null;
    });
    books.summary = run;
    return run;
  }

  // --- List --------------------------------------------------------------------------------------

  /** The first page of reports, or with `more` the next older page. */
  loadList(options: { more?: boolean } = {}): Promise<void> {
    const active = this.#active();
    const books = this.#books;
    const before = this.#view.nextBefore;
    if (!active || books.list || (options.more && before === null)) return books.list ?? Promise.resolve();
    books.unreadRevision += 1;
    this.#set({ loading: true, error: null });
    const run = (async () => {
      const fields = options.more ? { before } : {};
      const result = await this.#request((signal) => active.deps.backend.call(active.userId, 'list', fields, signal));
      if (!result) return;
      const answer = 'value' in result ? readListAnswer(result.value) : null;
      if (!answer) {
        this.#set({ loading: false, error: ticketFailureText('error' in result ? result.error : null) });
        return;
      }
      let tickets = options.more ? [...this.#view.tickets] : [];
      for (const ticket of answer.tickets) tickets = mergeTicket(tickets, ticket);
      // The entries and the count agree again.
      books.listUnread.clear();
      this.#set({ loading: false, loaded: true, tickets, nextBefore: answer.nextBefore, unreadCount: answer.unreadCount });
    })().finally(() => {
      books.list = null;
    });
    books.list = run;
    return run;
  }

  // --- Conversation ------------------------------------------------------------------------------

  /** Opens a conversation (and loads it), or with null returns to the list. */
  select(ticketId: string | null): Promise<void> {
    const books = this.#books;
    books.detailRevision += 1;
    books.detail?.controller.abort();
    books.detail = null;
    this.#set({ selectedId: ticketId, ticket: null, messages: [], nextAfter: null, loadingDetail: false, detailError: null, feedback: null });
    const loading = ticketId ? this.loadDetail('first') : Promise.resolve();
    // A reply or close that ended while this conversation was not open shows its result now.
    const result = ticketId ? books.results.get(ticketId) : undefined;
    if (ticketId && result) {
      books.results.delete(ticketId);
      this.#set(result);
    }
    return loading;
  }

  /**
   * Loads the open conversation: from the start, the next page after the paging mark, or the
   * messages newer than the last one shown (only when no paging mark is pending).
   */
  loadDetail(mode: 'first' | 'more' | 'newer'): Promise<void> {
    const active = this.#active();
    const books = this.#books;
    const view = this.#view;
    const ticketId = view.selectedId;
    if (!active || !ticketId) return Promise.resolve();
    let after: number;
    let append = true;
    if (mode === 'more') {
      if (view.nextAfter === null) return Promise.resolve();
      after = view.nextAfter;
    } else if (mode === 'newer' && view.messages.length > 0) {
      if (view.nextAfter !== null) return Promise.resolve();
      after = (view.messages.at(-1) as TicketMessage).sequence;
    } else {
      after = 0;
      append = false;
    }
    const revision = books.detailRevision;
    if (books.detail) {
      if (books.detail.revision === revision) return Promise.resolve();
      books.detail.controller.abort();
    }
    const controller = new AbortController();
    books.detail = { revision, controller };
    this.#set({ loadingDetail: true, detailError: append ? view.detailError : null });
    return (async () => {
      const result = await this.#request(
        (signal) => active.deps.backend.call(active.userId, 'detail', { ticketId, after }, signal),
        controller,
      );
      if (books.detail?.controller === controller) books.detail = null;
      if (!result || books.detailRevision !== revision) return;
      const known = new Set(append ? this.#view.messages.map((message) => message.id) : []);
      const answer = 'value' in result ? readDetailAnswer(result.value, { ticketId, after, knownIds: known }) : null;
      if (!answer) {
        this.#set({ loadingDetail: false, detailError: ticketFailureText('error' in result ? result.error : null) });
        return;
      }
      const entry = this.#view.tickets.find((listed) => listed.id === ticketId);
      if (entry && !books.listUnread.has(ticketId)) books.listUnread.set(ticketId, entry.unread);
      this.#set({
        loadingDetail: false,
        ticket: answer.ticket,
        messages: append ? [...this.#view.messages, ...answer.messages] : answer.messages,
        nextAfter: answer.nextAfter,
        tickets: mergeTicket(this.#view.tickets, answer.ticket),
      });
    })();
  }

  // --- Reading -----------------------------------------------------------------------------------

  /**
   * Marks the open conversation read through its last shown message. The view calls this
   * whenever the conversation is on screen; `visible` is whether the page can be seen.
   */
  markShownRead(visible: boolean): Promise<void> {
    const active = this.#active();
    const books = this.#books;
    const { ticket, messages, loadingDetail } = this.#view;
    if (!active || !ticket || messages.length === 0 || loadingDetail || !visible) return Promise.resolve();
    const through = (messages.at(-1) as TicketMessage).sequence;
    const requested = books.readMarks.get(ticket.id) ?? -1;
    if (through <= ticket.readSequence || through > ticket.lastSequence || through <= requested) return Promise.resolve();
    books.readMarks.set(ticket.id, through);
    books.unreadRevision += 1;
    books.reads += 1;
    const ticketId = ticket.id;
    return (async () => {
      const result = await this.#request((signal) => active.deps.backend.call(active.userId, 'read', { ticketId, through }, signal));
      books.reads -= 1;
      if (!result) return;
      if ('error' in result) {
        // Quietly allow a later attempt.
        if (books.readMarks.get(ticketId) === through) books.readMarks.set(ticketId, requested);
        return;
      }
      this.#applyRead(ticketId, through);
    })();
  }

  #applyRead(ticketId: string, through: number): void {
    const view = this.#view;
    const known = view.ticket?.id === ticketId ? view.ticket : view.tickets.find((entry) => entry.id === ticketId);
    if (!known) return;
    const listed = this.#books.listUnread.get(ticketId);
    const wasUnread = listed ?? (view.tickets.find((entry) => entry.id === ticketId) ?? known).unread;
    const raise = (ticket: Ticket): Ticket => {
      const readSequence = Math.max(ticket.readSequence, Math.min(through, ticket.lastSequence));
      return { ...ticket, readSequence, unread: ticket.unread && readSequence < ticket.lastSequence };
    };
    const readToEnd = through >= known.lastSequence;
    if (readToEnd) this.#books.listUnread.set(ticketId, false);
    const unreadCount = wasUnread && readToEnd ? Math.max(0, view.unreadCount - 1) : view.unreadCount;
    this.#set({
      unreadCount,
      tickets: view.tickets.map((entry) => (entry.id === ticketId ? raise(entry) : entry)),
      ticket: view.ticket?.id === ticketId ? raise(view.ticket) : view.ticket,
    });
    if (!readToEnd) void this.loadList();
  }

  // --- Replies and closing -----------------------------------------------------------------------

  draftFor(ticketId: string): ReplyDraft | null {
    return this.#view.drafts.get(ticketId) ?? null;
  }

  /**
   * Keeps the typed reply. The message id stays while the draft has not been sent, so an
   * unchanged retry is recognised by the backend; editing a sent-once draft draws a new id.
   */
  editReply(ticketId: string, text: string): boolean {
    if (this.#view.sending || charCount(text) > REPLY_MAX || !this.#deps) return false;
    const previous = this.#view.drafts.get(ticketId);
    if (previous && previous.text === text) return true;
    const messageId = !previous || previous.attempted ? this.#deps.randomUuid() : previous.messageId;
    const drafts = new Map(this.#view.drafts);
    drafts.set(ticketId, { text, messageId, attempted: false });
    this.#set({ drafts });
    return true;
  }

  async sendReply(): Promise<void> {
    const active = this.#active();
    const view = this.#view;
    const ticket = view.ticket;
    if (!active || !ticket || view.sending) return;
    const draft = view.drafts.get(ticket.id);
    const body = (draft?.text ?? '').trim();
    const length = charCount(body);
    if (!draft || length < 1 || length > REPLY_MAX || hasControlCharacterBesidesLines(body)) {
      this.#set({ detailError: REPLY_RULE_TEXT, feedback: null });
      return;
    }
    if (active.deps.updateBusy()) return this.#refuse('UPDATE_BUSY');
    if (ticket.status === 'closed') return this.#refuse('TICKET_CLOSED');
    const drafts = new Map(view.drafts);
    drafts.set(ticket.id, { ...draft, attempted: true });
    this.#books.unreadRevision += 1;
    const outcome = await this.#sending({ drafts }, (signal) =>
      active.deps.backend.call(active.userId, 'reply', { ticketId: ticket.id, messageId: draft.messageId, body }, signal),
    );
    if (!outcome) return;
    const confirmed = 'value' in outcome ? readReplyAnswer(outcome.value, draft.messageId) : null;
    if (!confirmed) {
      this.#result(ticket.id, { detailError: ticketFailureText('error' in outcome ? outcome.error : null), feedback: null });
      return;
    }
    const remaining = new Map(this.#view.drafts);
    remaining.delete(ticket.id);
    this.#set({ drafts: remaining });
    this.#result(ticket.id, { feedback: REPLY_ADDED_TEXT, detailError: null });
    void this.loadList();
    if (this.#view.selectedId === ticket.id) void this.loadDetail('newer');
  }

  async closeTicket(): Promise<void> {
    const active = this.#active();
    const ticket = this.#view.ticket;
    if (!active || !ticket || this.#view.sending || ticket.status === 'closed') return;
    if (active.deps.updateBusy()) return this.#refuse('UPDATE_BUSY');
    const outcome = await this.#sending({}, (signal) => active.deps.backend.call(active.userId, 'close', { ticketId: ticket.id }, signal));
    if (!outcome) return;
    if ('error' in outcome) {
      this.#result(ticket.id, { detailError: ticketFailureText(outcome.error), feedback: null });
      return;
    }
    const close = (entry: Ticket): Ticket => (entry.id === ticket.id ? { ...entry, status: 'closed' } : entry);
    const view = this.#view;
    this.#set({ ticket: view.ticket ? close(view.ticket) : null, tickets: view.tickets.map(close) });
    this.#result(ticket.id, { detailError: null, feedback: null });
    void this.loadList();
    if (this.#view.selectedId === ticket.id) void this.loadDetail('newer');
  }

  /**
   * A reply's or close's result belongs to its conversation: shown there when it is open,
   * otherwise kept until the player opens it again.
   */
  #result(ticketId: string, result: Pick<TicketView, 'detailError' | 'feedback'>): void {
    if (this.#view.selectedId === ticketId) this.#set(result);
    else this.#books.results.set(ticketId, result);
  }

  #refuse(code: string): void {
    this.#set({ detailError: ticketFailureText(new TicketFailure(code)), feedback: null });
  }

  /** A reply or close: counted in flight and flagged as sending for its duration. */
  async #sending(
    changes: Partial<TicketView>,
    run: (signal: AbortSignal) => Promise<Record<string, unknown>>,
  ): Promise<{ value: Record<string, unknown> } | { error: unknown } | null> {
    const books = this.#books;
    this.#inFlight += 1;
    this.#set({ ...changes, sending: true, detailError: null, feedback: null });
    try {
      return await this.#request(run);
    } finally {
      this.#inFlight -= 1;
      if (books === this.#books) this.#set({ sending: false });
      else this.#emitter.notify();
    }
  }

  // --- Screenshots -------------------------------------------------------------------------------

  /** A screenshot of a message shown in the open conversation; null on any failure. */
  async loadAttachment(attachmentId: string): Promise<Blob | null> {
    const active = this.#active();
    const { ticket, messages } = this.#view;
    if (!active || !ticket || !messages.some((message) => message.attachments.some((entry) => entry.id === attachmentId))) return null;
    const result = await this.#request((signal) => active.deps.backend.attachment(active.userId, ticket.id, attachmentId, signal));
    if (!result || 'error' in result) return null;
    const blob = result.value;
    return IMAGE_TYPES.includes(blob.type) && blob.size >= 1 && blob.size <= MAX_IMAGE_BYTES ? blob : null;
  }

  // --- Polling -----------------------------------------------------------------------------------

  /** Starts the background poll; calls are counted, the last `stopPolling` ends it. */
  startPolling(): void {
    this.#pollUsers += 1;
    const deps = this.#deps;
    if (this.#poller || !deps) return;
    this.#poller = new SummaryPoller(deps.poll, {
      poll: () => void this.summary(),
      mayPoll: () => this.#active() !== null && !deps.updateBusy(),
      updateBusy: () => deps.updateBusy(),
      subscribeUpdater: (listener) => deps.subscribeUpdater(listener),
    });
    this.#poller.start();
  }

  stopPolling(): void {
    this.#pollUsers = Math.max(0, this.#pollUsers - 1);
    if (this.#pollUsers > 0) return;
    this.#poller?.stop();
    this.#poller = null;
  }
}

export const tickets = new TicketState(ticketDependencies());
