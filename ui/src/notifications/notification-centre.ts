// The bell in the top bar. The shell renders it in every render, binds it with its four
// callbacks, and starts and stops the background parts (aggregator and chime) with the page.

import type { Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { gameUpdates } from '../game-updates/game-update-store';
import { news } from '../news/news-service';
import { registerOverlay } from '../context/overlays';
import { shell } from '../context/shell-state';
import { isConfirmed } from '../context/user';
import { tickets } from '../support/ticket-state';
import { launcherUpdater } from '../updater/launcher-updater';
import { NotificationChime } from './chime';
import { NotificationAggregator } from './notification-aggregator';
import {
  badgeText,
  leadingAnnouncement,
  renderNotificationCentreMarkup,
  renderNotificationItems,
  toggleLabel,
  type NotificationAction,
  type PanelOffers,
} from './notification-view';

export { BELL_ICON } from './notification-view';

export interface NotificationCallbacks {
  openNews?: (newsId: string) => void;
  openReports: () => void;
  openLauncherUpdates: () => void;
  openGameUpdates?: (season: number) => void;
}

export const notificationAggregator = new NotificationAggregator({
  tickets,
  updater: launcherUpdater,
  news,
  gameUpdates,
  confirmedUserId: () => (shell.user && isConfirmed(shell.user) ? shell.user.id : null),
});

let chime: NotificationChime | null = null;

export function startNotificationCentre(): void {
  notificationAggregator.start();
  if (!chime) {
    chime = new NotificationChime({ summaries: notificationAggregator });
    chime.start();
  }
}

export function stopNotificationCentre(): void {
  chime?.dispose();
  chime = null;
  notificationAggregator.stop();
}

const ALL_OFFERED: PanelOffers = { news: true, gameUpdates: true };

export function renderNotificationCentre(): Markup {
  return renderNotificationCentreMarkup(notificationAggregator.getSummary(), ALL_OFFERED);
}

/** Binds the rendered bell; returns the clean-up for the next render. */
export function bindNotificationCentre(
  root: HTMLElement | null,
  callbacks: NotificationCallbacks,
  aggregator: NotificationAggregator = notificationAggregator,
): () => void {
  const hooks = new Hooks();
  const toggle = root?.querySelector<HTMLButtonElement>('.notification-toggle');
  const panel = root?.querySelector<HTMLElement>('.notification-panel');
  const close = root?.querySelector<HTMLButtonElement>('.notification-close');
  const body = root?.querySelector<HTMLElement>('.notification-body');
  const badge = root?.querySelector<HTMLElement>('.notification-badge');
  if (!root || !toggle || !panel || !close || !body || !badge) return () => hooks.dispose();
  const offers: PanelOffers = { news: Boolean(callbacks.openNews), gameUpdates: Boolean(callbacks.openGameUpdates) };

  let unregisterOverlay: (() => void) | null = null;
  const setOpen = (open: boolean, returnFocus: boolean) => {
    if (open === !panel.hidden) return;
    panel.hidden = !open;
    toggle.setAttribute('aria-expanded', String(open));
    if (open) {
      // The Android back key closes the panel like any other dialog.
      unregisterOverlay = registerOverlay(() => setOpen(false, true));
      close.focus();
    } else {
      unregisterOverlay?.();
      unregisterOverlay = null;
      if (returnFocus) toggle.focus();
    }
  };
  hooks.add(() => unregisterOverlay?.());

  const refresh = () => {
    const summary = aggregator.getSummary();
    const label = toggleLabel(summary);
    toggle.setAttribute('aria-label', label);
    toggle.title = label;
    badge.textContent = badgeText(summary.badgeCount);
    badge.hidden = summary.badgeCount === 0;
    const focused = (document.activeElement as HTMLElement | null)?.closest<HTMLElement>('[data-notification-action]');
    const focusedAction = focused && body.contains(focused) ? focused.dataset.notificationAction : undefined;
    body.innerHTML = renderNotificationItems(summary, offers).value;
    if (focusedAction !== undefined && !panel.hidden) {
      // Keep the keyboard where it was; when that item is gone, stay inside the panel.
      const again = body.querySelector<HTMLButtonElement>(`[data-notification-action="${focusedAction}"]`);
      (again && !again.disabled ? again : close).focus();
    }
  };
  refresh();
  hooks.add(aggregator.subscribe(refresh));

  const act = (action: NotificationAction) => {
    const summary = aggregator.getSummary();
    switch (action) {
      case 'reports':
        if (summary.ticketUnreadCount === 0) return;
        setOpen(false, false);
        callbacks.openReports();
        return;
      case 'update': {
        const version = summary.updateVersion;
        if (version === null) return;
        void aggregator.markUpdateSeen(version).catch((error) => console.warn('Could not remember the launcher update as seen:', error));
        setOpen(false, false);
        callbacks.openLauncherUpdates();
        return;
      }
      case 'news':
        if (summary.newsUnreadCount === 0 || summary.latestNewsId === null || !callbacks.openNews) return;
        setOpen(false, false);
        callbacks.openNews(summary.latestNewsId);
        return;
      case 'game-updates': {
        const announcement = leadingAnnouncement(summary);
        if (!announcement || !callbacks.openGameUpdates) return;
        setOpen(false, false);
        callbacks.openGameUpdates(announcement.season);
        void gameUpdates
          .markAnnouncementSeen(announcement.id)
          .catch((error: unknown) => console.warn('Could not remember the game update as seen:', error));
        return;
      }
    }
  };

  hooks.listen(toggle, 'click', () => setOpen(panel.hidden, false));
  hooks.listen(close, 'click', () => setOpen(false, true));
  hooks.listen(body, 'click', (event) => {
    const button = (event.target as Element | null)?.closest<HTMLButtonElement>('[data-notification-action]');
    if (button && !button.disabled) act(button.dataset.notificationAction as NotificationAction);
  });
  hooks.listen(document, 'pointerdown', (event) => {
    if (!panel.hidden && !root.contains(event.target as Node)) setOpen(false, false);
  });
  hooks.listen(document, 'keydown', (event) => {
    if ((event as KeyboardEvent).key !== 'Escape' || panel.hidden) return;
    // While an online game fills the window, Escape belongs to the game.
    if (document.body.classList.contains('game-mode')) return;
    setOpen(false, true);
  });
  hooks.listen(root, 'focusout', (event) => {
    const next = (event as FocusEvent).relatedTarget as Node | null;
    if (!panel.hidden && next && !root.contains(next)) setOpen(false, false);
  });
  return () => hooks.dispose();
}
