// The "My reports" panel of the help page: the list of the player's reports and one
// conversation with its messages, screenshots and reply form. Regions are redrawn only when
// their markup changes, and the reply field is patched, never redrawn, while it is in use.

import { html, type Markup } from '../core/escape';
import type { Hooks } from '../core/hooks';
import { msg, t, ticketDateLocale } from '../i18n/i18n';
import type { Ticket, TicketMessage } from './ticket-records';
import { REPLY_MAX, tickets as defaultTickets, type TicketState, type TicketView } from './ticket-state';

export const PANEL_REFRESH_MS = 30_000;

const STATUS_TEXT = {
  answered: msg('Answered'),
  closed: msg('Closed'),
  open: msg('Awaiting a reply'),
} as const;

export function formatTicketTime(value: string): string {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return value;
  return new Intl.DateTimeFormat(ticketDateLocale(), { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}

export function renderReportsPanel(open: boolean): Markup {
  return html`<section class="panel reports-panel" id="reports-panel" aria-labelledby="reports-title" ${open ? '' : html`hidden`}>
    <header class="reports-heading">
      <div>
        <p class="eyebrow card-eyebrow">${t('VARKHOLD SUPPORT')}</p>
        <h2 class="card-title" id="reports-title">${t('My reports')}</h2>
      </div>
      <button type="button" class="secondary-button" id="refresh-reports" hidden>${t('Refresh reports')}</button>
    </header>
    <p class="card-help">${t('Your conversations with Varkhold. New replies appear here.')}</p>
    <div class="reports-body" id="reports-body"></div>
  </section>`;
}

// --- Regions -------------------------------------------------------------------------------------

function signedOutMarkup(view: TicketView): Markup {
  if (view.userId) return html`<p class="report-prompt">${t('Confirm your Varkhold email address to see your reports.')}</p>`;
  return html`<p class="report-prompt">${t('Sign in with your Varkhold account to see your reports.')}</p>
    <div class="button-row"><button type="button" class="primary-button" data-open-account>${t('Open my account')}</button></div>`;
}

function listMarkup(view: TicketView): Markup {
  let line = '';
  if (view.error) line = t(view.error);
  else if (!view.loaded) line = t('Loading your reports...');
  else if (view.tickets.length === 0) line = t('You have not sent any reports yet.');
  return html`<div class="ticket-list-view">
    <p class="status-line ${view.error ? 'is-error' : ''}" id="reports-result" role="status">${line}</p>
    <ul class="ticket-list">
      ${view.tickets.map(
        (ticket) => html`<li>
          <button type="button" class="ticket-entry ${ticket.unread ? 'is-unread' : ''}" data-ticket-id="${ticket.id}">
            <span class="ticket-subject">${ticket.subject}</span>
            <span class="ticket-status is-${ticket.status}">${t(STATUS_TEXT[ticket.status])}</span>
            <span class="ticket-time">${formatTicketTime(ticket.updatedAt)}</span>
            ${ticket.unread ? html`<span class="badge ticket-new">${t('New reply')}</span>` : ''}
            <span class="ticket-reference">${ticket.reference}</span>
          </button>
        </li>`,
      )}
    </ul>
    ${view.nextBefore !== null
      ? html`<button type="button" class="secondary-button" id="load-more-reports" ${view.loading ? html`disabled` : ''}>${t('Load more reports')}</button>`
      : ''}
  </div>`;
}

function metaLine(ticket: Ticket): string {
  const parts = [ticket.reference, formatTicketTime(ticket.createdAt)];
  if (ticket.season) parts.push(t('Season {season}', { season: ticket.season }));
  if (ticket.chapter) parts.push(ticket.chapter);
  return parts.join(' · ');
}

function headMarkup(view: TicketView): Markup {
  const ticket = view.ticket;
  return html`<h3 class="conversation-subject">${ticket ? ticket.subject : t('Your report')}</h3>
    ${ticket ? html`<span class="ticket-status is-${ticket.status}">${t(STATUS_TEXT[ticket.status])}</span>
      <p class="conversation-meta">${metaLine(ticket)}</p>` : ''}`;
}

function resultLine(view: TicketView): { text: string; error: boolean } {
  if (view.detailError) return { text: t(view.detailError), error: true };
  if (view.feedback) return { text: t(view.feedback), error: false };
  if (view.loadingDetail) return { text: t('Loading conversation...'), error: false };
  return { text: '', error: false };
}

/** What the panel remembers of each screenshot while it is on screen. */
interface ShotState {
  url: string | null;
  shown: boolean;
  failed: boolean;
  loading: boolean;
}

function messageMarkup(message: TicketMessage, shots: ReadonlyMap<string, ShotState>): Markup {
  return html`<li class="message is-${message.author}">
    <p class="message-head"><span class="message-author">${message.author === 'support' ? t('Varkhold Support') : t('You')}</span>
      <span class="message-time">${formatTicketTime(message.createdAt)}</span></p>
    <p class="message-body">${message.body}</p>
    ${message.attachments.map((attachment, index) => {
      const shot = shots.get(attachment.id);
      return html`<div class="message-screenshot">
        <button type="button" class="secondary-button" data-attachment-id="${attachment.id}" aria-expanded="${shot?.shown ? 'true' : 'false'}"
          ${shot?.loading ? html`disabled` : ''}>${t('View screenshot {number}', { number: index + 1 })}</button>
        ${shot?.failed ? html`<p class="status-line is-error">${t('Could not load this screenshot. Try again.')}</p>` : ''}
        ${shot?.shown && shot.url ? html`<img class="screenshot-image" src="${shot.url}" alt="${t('Report screenshot')}">` : ''}
      </div>`;
    })}
  </li>`;
}

function conversationMarkup(): Markup {
  return html`<div class="conversation-view">
    <button type="button" class="secondary-button" id="back-to-reports">${t('Back to my reports')}</button>
    <div class="conversation-head"></div>
    <p class="status-line" id="conversation-result" role="status"></p>
    <ol class="message-list"></ol>
    <button type="button" class="secondary-button" id="load-more-messages" hidden>${t('Load more messages')}</button>
    <form class="reply-form" id="reply-form" hidden novalidate>
      <label class="field-label" for="reply-text">${t('Reply to this report')}</label>
      <textarea class="text-input" id="reply-text" rows="4" maxlength="${REPLY_MAX}" placeholder="${t('Write your reply to Varkhold')}"
        aria-describedby="reply-note"></textarea>
      <p class="field-note" id="reply-note">${t('Replies are saved in this conversation. Do not include passwords or private information.')}</p>
      <div class="button-row">
        <button type="submit" class="primary-button" id="send-reply">${t('Send reply')}</button>
        <button type="button" class="secondary-button" id="close-report">${t('Close report')}</button>
      </div>
    </form>
    <p class="report-prompt" id="report-closed-note" hidden>${t('This report is closed. You can send a new report from Help.')}</p>
  </div>`;
}

// --- Binding -------------------------------------------------------------------------------------

/** Sets an element's markup only when it changed, so focus and scroll survive other updates. */
function patch(element: Element | null, markup: Markup, cache: WeakMap<Element, string>): void {
  if (!element || cache.get(element) === markup.value) return;
  cache.set(element, markup.value);
  element.innerHTML = markup.value;
}

export interface ReportsPanelBinding {
  refresh(): void;
  /** The panel was shown: load the list and the open conversation. */
  opened(): void;
}

export interface ReportsPanelOptions {
  isOpen(): boolean;
  openAccount(): void;
  store?: TicketState;
  pageVisible?: () => boolean;
}

export function bindReportsPanel(root: HTMLElement, hooks: Hooks, options: ReportsPanelOptions): ReportsPanelBinding {
  const store = options.store ?? defaultTickets;
  const panel = root.querySelector<HTMLElement>('#reports-panel');
  const body = panel?.querySelector<HTMLElement>('#reports-body') ?? null;
  if (!panel || !body) return { refresh: () => undefined, opened: () => undefined };
  const visible = options.pageVisible ?? (() => document.visibilityState === 'visible');
  const cache = new WeakMap<Element, string>();
  const shots = new Map<string, ShotState>();
  let mode: 'signed-out' | 'list' | 'conversation' | null = null;
  let shotsTicket: string | null = null;
  hooks.add(() => {
    for (const shot of shots.values()) if (shot.url) URL.revokeObjectURL(shot.url);
  });

  const forgetShots = () => {
    for (const shot of shots.values()) if (shot.url) URL.revokeObjectURL(shot.url);
    shots.clear();
  };

  const refresh = () => {
    const view = store.getState();
    const confirmed = Boolean(view.userId && view.confirmed);
    panel.querySelector<HTMLElement>('#refresh-reports')!.hidden = !confirmed;
    const nextMode = !confirmed ? 'signed-out' : view.selectedId ? 'conversation' : 'list';
    if (nextMode !== mode) {
      mode = nextMode;
      cache.delete(body);
      if (mode === 'conversation') body.innerHTML = conversationMarkup().value;
    }
    if (mode === 'signed-out') return patch(body, signedOutMarkup(view), cache);
    if (mode === 'list') return patch(body, listMarkup(view), cache);

    if (shotsTicket !== view.selectedId) {
      forgetShots();
      shotsTicket = view.selectedId;
    }
    patch(body.querySelector('.conversation-head'), headMarkup(view), cache);
    const result = resultLine(view);
    const line = body.querySelector<HTMLElement>('#conversation-result')!;
    line.textContent = result.text;
    line.classList.toggle('is-error', result.error);
    patch(body.querySelector('.message-list'), html`${view.messages.map((message) => messageMarkup(message, shots))}`, cache);
    body.querySelector<HTMLElement>('#load-more-messages')!.hidden = view.nextAfter === null;

    const ticket = view.ticket;
    const closed = ticket?.status === 'closed';
    const form = body.querySelector<HTMLFormElement>('#reply-form')!;
    form.hidden = !ticket || closed;
    body.querySelector<HTMLElement>('#report-closed-note')!.hidden = !closed;
    const text = form.querySelector<HTMLTextAreaElement>('#reply-text')!;
    const draft = view.selectedId ? view.drafts.get(view.selectedId) : undefined;
    if (text.value !== (draft?.text ?? '')) text.value = draft?.text ?? '';
    text.disabled = view.sending;
    const send = form.querySelector<HTMLButtonElement>('#send-reply')!;
    send.textContent = view.sending ? t('Sending reply...') : t('Send reply');
    send.disabled = view.sending || !draft || draft.text.trim() === '';
    form.querySelector<HTMLButtonElement>('#close-report')!.disabled = view.sending;

    if (options.isOpen()) void store.markShownRead(visible());
  };

  const reload = () => {
    const view = store.getState();
    void store.loadList();
    if (view.selectedId) void store.loadDetail(view.messages.length > 0 ? 'newer' : 'first');
  };

  hooks.listen(panel, 'click', (event) => {
    const target = event.target as Element;
    if (target.closest('[data-open-account]')) return options.openAccount();
    if (target.closest('#refresh-reports')) return reload();
    if (target.closest('#load-more-reports')) return void store.loadList({ more: true });
    const entry = target.closest<HTMLElement>('[data-ticket-id]');
    if (entry?.dataset.ticketId) {
      void store.select(entry.dataset.ticketId);
      body.querySelector<HTMLElement>('#back-to-reports')?.focus();
      return;
    }
    if (target.closest('#back-to-reports')) {
      const id = store.getState().selectedId;
      void store.select(null);
      if (id) body.querySelector<HTMLElement>(`[data-ticket-id="${CSS.escape(id)}"]`)?.focus();
      return;
    }
    if (target.closest('#load-more-messages')) return void store.loadDetail('more');
    if (target.closest('#close-report')) return void store.closeTicket();
    const shotButton = target.closest<HTMLButtonElement>('[data-attachment-id]');
    if (shotButton?.dataset.attachmentId) void toggleShot(shotButton.dataset.attachmentId);
  });
  hooks.listen(panel, 'input', (event) => {
    const target = event.target as HTMLTextAreaElement;
    const id = store.getState().selectedId;
    if (target.id === 'reply-text' && id && !store.editReply(id, target.value)) refresh();
  });
  hooks.listen(panel, 'submit', (event) => {
    event.preventDefault();
    void store.sendReply();
  });

  /** Loads a screenshot once, then shows and hides it. */
  const toggleShot = async (attachmentId: string) => {
    const ticketId = store.getState().selectedId;
    const shot = shots.get(attachmentId) ?? { url: null, shown: false, failed: false, loading: false };
    shots.set(attachmentId, shot);
    if (shot.loading) return;
    if (shot.url) {
      shot.shown = !shot.shown;
      return refresh();
    }
    shot.loading = true;
    shot.failed = false;
    refresh();
    const blob = await store.loadAttachment(attachmentId);
    shot.loading = false;
    if (hooks.disposed || store.getState().selectedId !== ticketId || shots.get(attachmentId) !== shot) return;
    if (blob) {
      shot.url = URL.createObjectURL(blob);
      shot.shown = true;
    } else {
      shot.failed = true;
    }
    refresh();
  };

  hooks.add(store.subscribe(refresh));
  // While the panel is shown it keeps itself current.
  hooks.interval(() => {
    if (options.isOpen() && visible()) reload();
  }, PANEL_REFRESH_MS);
  hooks.listen(document, 'visibilitychange', () => {
    if (!options.isOpen() || !visible()) return;
    reload();
    refresh();
  });
  refresh();
  return {
    refresh,
    opened: () => {
      void store.loadList();
      const view = store.getState();
      if (view.selectedId) void store.loadDetail(view.messages.length > 0 ? 'newer' : 'first');
      refresh();
    },
  };
}
