/**
 * The change-history dialog of the library page.
 *
 * - `bindChangeHistory(root)`: binds the heading's "Change history" button
 *   (`#change-history-button`); the clean-up closes an open dialog, so a re-render (a language
 *   switch, a page change) never leaves one behind.
 * - `openChangeHistory()`: opens it (a no-op while it is open); the notification centre's
 *   "View game updates" goes to the library and calls this.
 * - `closeChangeHistory()`: closes it; false when none was open. The shell calls it when the
 *   page, the player or the language changes; a redraw of the same view keeps the dialog open.
 *
 * The dialog is modal: focus moves into it and stays there (Tab wraps), Escape, the × button
 * and a click outside its box close it, and focus returns to the button.
 */

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { currentLanguage, formattingLocale, t } from '../i18n/i18n';
import { registerOverlay } from '../context/overlays';
import { ChangeHistoryLoader, type ChangeHistoryEntry } from './change-history-data';
import { fetchChangeHistory } from './update-requests';

const BUTTON_ID = 'change-history-button';
const BODY_CLASS = 'change-history-open';
const FOCUSABLE = 'button:not([disabled]):not([hidden]), [href], [tabindex]:not([tabindex="-1"])';

let loader = new ChangeHistoryLoader(fetchChangeHistory);
let open: { close(options: { returnFocus: boolean }): void } | null = null;

function formatDate(entry: ChangeHistoryEntry): string {
  return new Intl.DateTimeFormat(formattingLocale(), { year: 'numeric', month: '2-digit', day: '2-digit' }).format(entry.publishedAt);
}

/** One list item: the date and what changed, then the title in the current language. */
export function renderChangeHistoryEntry(entry: ChangeHistoryEntry): Markup {
  const what = entry.kind === 'launcher' ? t('Launcher {version}', { version: entry.version }) : t('Season {season}', { season: entry.season });
  return html`<li class="change-history-entry">
    <p class="change-history-meta"><time datetime="${entry.published_at}">${formatDate(entry)}</time> · ${what}</p>
    <h3 class="change-history-entry-title">${entry.title[currentLanguage()]}</h3>
  </li>`;
}

function renderDialog(): Markup {
  return html`<div class="modal-backdrop" data-change-history-backdrop>
    <div class="dialog-box change-history" role="dialog" aria-modal="true" aria-labelledby="change-history-title">
      <div class="dialog-header">
        <h2 id="change-history-title">${t('Change history')}</h2>
        <button type="button" class="icon-button dialog-close" aria-label="${t('Close')}" title="${t('Close')}">×</button>
      </div>
      <p class="status-line change-history-status" role="status" aria-live="polite"></p>
      <ol class="change-history-list"></ol>
      <button type="button" class="secondary-button change-history-retry" hidden>${t('Retry')}</button>
    </div>
  </div>`;
}

export function openChangeHistory(): void {
  if (open || typeof document === 'undefined') return;
  const hooks = new Hooks();
  const holder = document.createElement('div');
  holder.innerHTML = renderDialog().value;
  const backdrop = holder.firstElementChild as HTMLElement;
  const box = backdrop.querySelector<HTMLElement>('.change-history')!;
  const closeButton = box.querySelector<HTMLButtonElement>('.dialog-close')!;
  const status = box.querySelector<HTMLElement>('.change-history-status')!;
  const list = box.querySelector<HTMLElement>('.change-history-list')!;
  const retry = box.querySelector<HTMLButtonElement>('.change-history-retry')!;

  document.body.append(backdrop);
  document.body.classList.add(BODY_CLASS);
  document.getElementById(BUTTON_ID)?.setAttribute('aria-expanded', 'true');

  const close = ({ returnFocus }: { returnFocus: boolean }) => {
    if (open !== dialog) return;
    open = null;
    hooks.dispose();
    backdrop.remove();
    document.body.classList.remove(BODY_CLASS);
    const button = document.getElementById(BUTTON_ID);
    button?.setAttribute('aria-expanded', 'false');
    if (returnFocus) button?.focus();
  };
  const dialog = { close };
  open = dialog;
  hooks.add(registerOverlay(() => close({ returnFocus: true })));

  hooks.listen(closeButton, 'click', () => close({ returnFocus: true }));
  hooks.listen(retry, 'click', () => void load(true));
  // Only a press that starts and ends on the backdrop counts as a click outside the box.
  let pressedOutside = false;
  hooks.listen(backdrop, 'pointerdown', (event) => {
    pressedOutside = event.target === backdrop;
  });
  hooks.listen(backdrop, 'click', (event) => {
    if (event.target === backdrop && pressedOutside) close({ returnFocus: true });
    pressedOutside = false;
  });
  hooks.listen(document, 'keydown', (event) => {
    const key = event as KeyboardEvent;
    if (key.key === 'Escape') {
      key.preventDefault();
      close({ returnFocus: true });
    } else if (key.key === 'Tab') {
      keepFocusInside(box, key);
    }
  });

  const load = async (force: boolean) => {
    status.textContent = t('Loading change history...');
    status.hidden = false;
    status.classList.remove('is-error');
    retry.hidden = true;
    box.setAttribute('aria-busy', 'true');
    let entries: ChangeHistoryEntry[] | null = null;
    try {
      entries = await loader.load({ force });
    } catch (error) {
      console.warn('Could not load the change history:', error);
    }
    if (open !== dialog) return;
    box.removeAttribute('aria-busy');
    if (!entries) {
      list.replaceChildren();
      status.textContent = t('Could not load change history.');
      status.classList.add('is-error');
      retry.hidden = false;
      return;
    }
    list.innerHTML = entries.map((entry) => renderChangeHistoryEntry(entry).value).join('');
    status.textContent = entries.length === 0 ? t('No published changes yet.') : '';
    status.hidden = entries.length !== 0;
  };

  closeButton.focus();
  void load(false);
}

/** Tab and Shift+Tab wrap around inside the dialog; focus that wandered outside comes back. */
function keepFocusInside(box: HTMLElement, event: KeyboardEvent): void {
  const focusable = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => !element.closest('[hidden]'));
  if (focusable.length === 0) return;
  const first = focusable[0]!;
  const last = focusable[focusable.length - 1]!;
  const active = document.activeElement;
  if (!box.contains(active)) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (event.shiftKey && active === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

/** Binds the library heading's "Change history" button; returns the clean-up. */
export function bindChangeHistory(root: HTMLElement): () => void {
  const hooks = new Hooks();
  const button = root.querySelector<HTMLButtonElement>(`#${BUTTON_ID}`);
  if (button) hooks.listen(button, 'click', () => openChangeHistory());
  // A redraw of the same view keeps an open dialog; its redrawn button says so.
  if (open) button?.setAttribute('aria-expanded', 'true');
  return () => hooks.dispose();
}

/** Closes the dialog; false when none was open. The shell closes it when the view changes. */
export function closeChangeHistory(options: { returnFocus: boolean } = { returnFocus: true }): boolean {
  if (!open) return false;
  open.close(options);
  return true;
}

/** Unit tests start with an empty cache and their own request. */
export function resetChangeHistoryForTests(fetchHistory = fetchChangeHistory, now?: () => number): void {
  closeChangeHistory();
  loader = new ChangeHistoryLoader(fetchHistory, now);
}
