import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { closeTopOverlay } from '../context/overlays';
import { useFakeBridge } from '../test-support/setup';
import { NotificationAggregator } from './notification-aggregator';
import { bindNotificationCentre, type NotificationCallbacks } from './notification-centre';
import { renderNotificationCentreMarkup } from './notification-view';
import { FakeSources } from './test-sources';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let fake: FakeSources;
let aggregator: NotificationAggregator;
let root: HTMLElement;
let unbind: () => void;
let calls: string[];

async function showBell(callbacks: Partial<NotificationCallbacks> = {}): Promise<void> {
  aggregator = new NotificationAggregator(fake.sources);
  aggregator.start();
  await settle();
  document.body.innerHTML = `<div id="centre"></div><button id="elsewhere">x</button>`;
  root = document.getElementById('centre')!;
  root.innerHTML = renderNotificationCentreMarkup(aggregator.getSummary(), { news: true, gameUpdates: true }).value;
  unbind = bindNotificationCentre(
    root.querySelector('.notification-centre'),
    {
      openNews: (id) => calls.push(`news ${id}`),
      openReports: () => calls.push('reports'),
      openLauncherUpdates: () => calls.push('launcher'),
      openGameUpdates: (season) => calls.push(`games ${season}`),
      ...callbacks,
    },
    aggregator,
  );
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => root.querySelector<T>(selector)!;
const panelOpen = () => !$('.notification-panel').hidden;
const headings = () => [...root.querySelectorAll('.notification-item-title')].map((element) => element.textContent);

beforeEach(() => {
  useFakeBridge();
  fake = new FakeSources();
  calls = [];
});

afterEach(() => {
  unbind?.();
  while (closeTopOverlay());
});

describe('notification centre', () => {
  it('shows the empty state, then the badge, its label and the four items as the summary changes', async () => {
    await showBell();
    expect($('.notification-badge').hidden).toBe(true);
    expect($('.notification-toggle').getAttribute('aria-label')).toBe('Notifications');
    expect($('.notification-empty-title').textContent).toBe('No notifications yet');

    fake.userId = 'user-1';
    fake.unread = 118;
    fake.ticketsEmitter.notify();
    fake.offerUpdate('1.1.0');
    fake.unseen = ['b'];
    fake.publish('a', 'b');
    fake.announcements = [
      { id: '3:linux:r9', season: 3, title: { en: 'Chapter two', es: 'Capítulo dos', de: 'Kapitel zwei' }, unread: false },
    ];
    fake.gamesEmitter.notify();

    expect($('.notification-badge').hidden).toBe(false);
    expect($('.notification-badge').textContent).toBe('99+');
    expect($('.notification-toggle').getAttribute('aria-label')).toBe('Notifications, 120 unread notifications');
    expect(headings()).toEqual(['Replies to your reports', 'News', 'Launcher update', 'Game updates']);
    expect($('[data-kind="reports"] .notification-item-text').textContent).toBe('You have new replies in 118 reports.');
    expect($('[data-kind="news"] .notification-item-text').textContent).toBe('Post b');
    expect($('[data-kind="update"] .notification-tag').textContent).toBe('New');
    expect($('[data-kind="update"] .notification-item-text').textContent).toBe('Launcher version 1.1.0 is available.');
    expect($('[data-kind="game-updates"] .notification-item-text').textContent).toBe('Season 3: Chapter two');
    expect($('[data-kind="game-updates"] .notification-count')).toBeNull();
  });

  it('opens with focus on the close button and closes on the close button, Escape, a press outside and the back key', async () => {
    await showBell();
    const toggle = $<HTMLButtonElement>('.notification-toggle');
    toggle.click();
    expect(panelOpen()).toBe(true);
    expect(document.activeElement).toBe($('.notification-close'));
    expect(toggle.getAttribute('aria-expanded')).toBe('true');

    $('.notification-close').click();
    expect(panelOpen()).toBe(false);
    expect(document.activeElement).toBe(toggle);

    toggle.click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(panelOpen()).toBe(false);
    expect(document.activeElement).toBe(toggle);

    toggle.click();
    document.body.classList.add('game-mode');
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(panelOpen()).toBe(true);
    document.body.classList.remove('game-mode');

    document.getElementById('elsewhere')!.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(panelOpen()).toBe(false);

    toggle.click();
    expect(closeTopOverlay()).toBe(true);
    expect(panelOpen()).toBe(false);
    expect(closeTopOverlay()).toBe(false);
  });

  it('leads each action to its place, and "View update" hides the "New" tag', async () => {
    fake.userId = 'user-1';
    fake.unread = 1;
    fake.unseen = ['b'];
    fake.posts = [];
    await showBell();
    fake.publish('b');
    fake.offerUpdate('1.1.0');
    fake.announcements = [
      { id: '1:linux:r1', season: 1, title: { en: 'One', es: 'Uno', de: 'Eins' }, unread: false },
      { id: '2:linux:r2', season: 2, title: { en: 'Two', es: 'Dos', de: 'Zwei' }, unread: true },
    ];
    fake.gamesEmitter.notify();
    expect($('[data-kind="reports"] .notification-item-text').textContent).toBe('Varkhold replied to one of your reports.');

    for (const action of ['reports', 'news', 'game-updates', 'update']) {
      $('.notification-toggle').click();
      $(`[data-notification-action="${action}"]`).click();
      expect(panelOpen()).toBe(false);
    }
    expect(calls).toEqual(['reports', 'news b', 'games 2', 'launcher']);
    await settle();
    expect(root.querySelector('[data-kind="update"] .notification-tag')).toBeNull();
  });

  it('offers "View news" and "View game updates" only when the shell offers a way there', async () => {
    fake.unseen = ['a'];
    await showBell({ openNews: undefined, openGameUpdates: undefined });
    fake.publish('a');
    fake.announcements = [{ id: '1:web:r1', season: 1, title: { en: 'One', es: 'Uno', de: 'Eins' }, unread: true }];
    fake.gamesEmitter.notify();
    expect($<HTMLButtonElement>('[data-notification-action="news"]').disabled).toBe(true);
    expect($<HTMLButtonElement>('[data-notification-action="game-updates"]').disabled).toBe(true);
    expect($('[data-kind="game-updates"] .notification-count').textContent).toBe('1');
  });
});
