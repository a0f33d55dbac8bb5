// The bell in the top bar. The shell renders it in every render, binds it with its four
// callbacks, and starts and stops the background parts (aggregator and chime) with the page.
// The aggregated items and the chime arrive with the notification-centre work.

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { t } from '../i18n/i18n';

export interface NotificationCallbacks {
  openNews?: (newsId: string) => void;
  openReports: () => void;
  openLauncherUpdates: () => void;
  openGameUpdates?: (season: number) => void;
}

export function startNotificationCentre(): void {}

export function stopNotificationCentre(): void {}

export const BELL_ICON = html`<svg class="line-icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path d="M6 17V11a6 6 0 0 1 12 0v6l1.5 2h-15z" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linejoin="round"/><path d="M10 21h4" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/></svg>`;

export function renderNotificationCentre(): Markup {
  return html`<div class="notification-centre">
    <button type="button" class="notification-toggle" aria-expanded="false" aria-controls="notification-panel" aria-label="${t('Notifications')}" title="${t('Notifications')}">
      ${BELL_ICON}<span class="notification-badge" hidden>0</span>
    </button>
    <div class="notification-panel" id="notification-panel" role="dialog" aria-labelledby="notification-panel-title" hidden>
      <div class="notification-panel-header">
        <h2 id="notification-panel-title">${t('Notifications')}</h2>
        <button type="button" class="notification-close icon-button" aria-label="${t('Close notifications')}" title="${t('Close notifications')}">×</button>
      </div>
      <div class="notification-empty">
        ${BELL_ICON}
        <p class="notification-empty-title">${t('No notifications yet')}</p>
        <p>${t('Replies to your reports, news, game and launcher updates will appear here.')}</p>
      </div>
    </div>
  </div>`;
}

/** Binds the rendered bell; returns the clean-up for the next render. */
export function bindNotificationCentre(root: HTMLElement | null, _callbacks: NotificationCallbacks): () => void {
  const hooks = new Hooks();
  const toggle = root?.querySelector<HTMLButtonElement>('.notification-toggle');
  const panel = root?.querySelector<HTMLElement>('.notification-panel');
  const close = root?.querySelector<HTMLButtonElement>('.notification-close');
  if (!root || !toggle || !panel || !close) return () => hooks.dispose();

  const setOpen = (open: boolean, returnFocus: boolean) => {
    panel.hidden = !open;
    toggle.setAttribute('aria-expanded', String(open));
    if (open) close.focus();
    else if (returnFocus) toggle.focus();
  };
  hooks.listen(toggle, 'click', () => setOpen(panel.hidden, false));
  hooks.listen(close, 'click', () => setOpen(false, true));
  hooks.listen(document, 'pointerdown', (event) => {
    if (!panel.hidden && !root.contains(event.target as Node)) setOpen(false, false);
  });
  hooks.listen(root, 'keydown', (event) => {
    if ((event as KeyboardEvent).key === 'Escape' && !panel.hidden && !document.body.classList.contains('game-mode')) {
      setOpen(false, true);
    }
  });
  hooks.listen(root, 'focusout', (event) => {
    const next = (event as FocusEvent).relatedTarget as Node | null;
    if (!panel.hidden && next && !root.contains(next)) setOpen(false, false);
  });
  return () => hooks.dispose();
}
