// Markup of the bell and its panel, from the summary alone.

import { html, type Markup } from '../core/escape';
import { currentLanguage, t } from '../i18n/i18n';
import type { AnnouncementItem, NotificationSummary } from './notification-summary';

const icon = (paths: Markup) =>
  html`<svg class="line-icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">${paths}</svg>`;

export const BELL_ICON = icon(html`<path d="M6 17V11a6 6 0 0 1 12 0v6l1.5 2h-15z"/><path d="M10 21h4"/>`);
const REPORT_ICON = icon(html`<path d="M4 5h16v11H9l-5 4z"/><path d="M8 9h8M8 12h5"/>`);
const NEWS_ICON = icon(html`<path d="M4 5h13v14H6a2 2 0 0 1-2-2z"/><path d="M17 9h3v8a2 2 0 0 1-2 2"/><path d="M7 9h7M7 12h7M7 15h4"/>`);
const UPDATE_ICON = icon(html`<path d="M12 4v10"/><path d="M8 10l4 4 4-4"/><path d="M5 17v2h14v-2"/>`);
const GAME_UPDATE_ICON = icon(html`<path d="M4 8l8-4 8 4v8l-8 4-8-4z"/><path d="M4 8l8 4 8-4M12 12v8"/>`);

export type NotificationAction = 'reports' | 'news' | 'update' | 'game-updates';

export interface PanelOffers {
  /** The shell offers a way to the news. */
  news: boolean;
  /** The shell offers a way to the game updates. */
  gameUpdates: boolean;
}

/** "Notifications", and with unread items ", N unread notifications". */
export function toggleLabel(summary: NotificationSummary): string {
  const label = t('Notifications');
  return summary.badgeCount > 0 ? `${label}, ${t('{count} unread notifications', { count: summary.badgeCount })}` : label;
}

export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

/** The announcement the panel speaks of: the first unread one, else the first. */
export function leadingAnnouncement(summary: NotificationSummary): AnnouncementItem | null {
  const unread = new Set(summary.unreadGameUpdateIds);
  return summary.gameUpdates.find((item) => unread.has(item.id)) ?? summary.gameUpdates[0] ?? null;
}

interface ItemModel {
  kind: NotificationAction;
  icon: Markup;
  heading: string;
  count: number;
  tag?: string;
  text: string;
  action: string;
  enabled: boolean;
}

function item(model: ItemModel): Markup {
  return html`<li class="notification-item" data-kind="${model.kind}">
    <span class="notification-item-icon">${model.icon}</span>
    <div class="notification-item-body">
      <p class="notification-item-heading">
        <span class="notification-item-title">${model.heading}</span>
        ${model.count > 0 ? html`<span class="notification-count">${model.count}</span>` : ''}
        ${model.tag ? html`<span class="notification-tag">${model.tag}</span>` : ''}
      </p>
      <p class="notification-item-text">${model.text}</p>
      <button type="button" class="secondary-button notification-action" data-notification-action="${model.kind}" ${model.enabled ? '' : html`disabled`}>${model.action}</button>
    </div>
  </li>`;
}

/** The panel's items, or its empty state when there is nothing to show. */
export function renderNotificationItems(summary: NotificationSummary, offers: PanelOffers): Markup {
  const items: Markup[] = [];
  const replies = summary.ticketUnreadCount;
  if (replies > 0) {
    items.push(
      item({
        kind: 'reports',
        icon: REPORT_ICON,
        heading: t('Replies to your reports'),
        count: replies,
        text: replies === 1 ? t('Varkhold replied to one of your reports.') : t('You have new replies in {count} reports.', { count: replies }),
        action: t('View my reports'),
        enabled: true,
      }),
    );
  }
  if (summary.newsUnreadCount > 0) {
    items.push(
      item({
        kind: 'news',
        icon: NEWS_ICON,
        heading: t('News'),
        count: summary.newsUnreadCount,
        text: summary.latestNewsTitle ?? '',
        action: t('View news'),
        enabled: offers.news,
      }),
    );
  }
  if (summary.updateVersion !== null) {
    items.push(
      item({
        kind: 'update',
        icon: UPDATE_ICON,
        heading: t('Launcher update'),
        count: 0,
        tag: summary.updateUnread ? t('New') : undefined,
        text: t('Launcher version {version} is available.', { version: summary.updateVersion }),
        action: t('View update'),
        enabled: true,
      }),
    );
  }
  const announcement = leadingAnnouncement(summary);
  if (announcement) {
    items.push(
      item({
        kind: 'game-updates',
        icon: GAME_UPDATE_ICON,
        heading: t('Game updates'),
        count: summary.unreadGameUpdateIds.length,
        text: t('Season {season}: ', { season: announcement.season }) + announcement.title[currentLanguage()],
        action: t('View game updates'),
        enabled: offers.gameUpdates,
      }),
    );
  }
  if (items.length === 0) {
    return html`<div class="notification-empty">
      ${BELL_ICON}
      <p class="notification-empty-title">${t('No notifications yet')}</p>
      <p>${t('Replies to your reports, news, game and launcher updates will appear here.')}</p>
    </div>`;
  }
  return html`<ul class="notification-list">${items}</ul>`;
}

export function renderNotificationCentreMarkup(summary: NotificationSummary, offers: PanelOffers): Markup {
  const label = toggleLabel(summary);
  return html`<div class="notification-centre">
    <button type="button" class="notification-toggle" aria-expanded="false" aria-controls="notification-panel" aria-label="${label}" title="${label}">
      ${BELL_ICON}<span class="notification-badge" aria-hidden="true" ${summary.badgeCount > 0 ? '' : html`hidden`}>${badgeText(summary.badgeCount)}</span>
    </button>
    <div class="notification-panel" id="notification-panel" role="dialog" aria-labelledby="notification-panel-title" hidden>
      <div class="notification-panel-header">
        <h2 id="notification-panel-title">${t('Notifications')}</h2>
        <button type="button" class="notification-close icon-button" aria-label="${t('Close notifications')}" title="${t('Close notifications')}">×</button>
      </div>
      <div class="notification-body">${renderNotificationItems(summary, offers)}</div>
    </div>
  </div>`;
}
