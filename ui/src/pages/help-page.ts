// The help page: the heading with "My reports" and its unread badge, the reports panel, and
// the overview with contact, the FAQ and the problem report.

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { bindExternalLinks, renderContactPanel } from '../help/contact';
import { reportDraft } from '../help/report-draft';
import { bindReportForm, renderReportSection } from '../help/report-form';
import { msg, t } from '../i18n/i18n';
import { platformKind } from '../context/platform';
import type { PageId } from '../context/shell-state';
import { bindReportsPanel, renderReportsPanel } from '../support/reports-panel';
import { tickets } from '../support/ticket-state';
import { launcherUpdater } from '../updater/launcher-updater';
import { pageHeading } from './page-heading';

interface FaqEntry {
  question: string;
  answer: string;
  /** The Android answer, where it differs; null leaves the question out on Android. */
  androidAnswer?: string | null;
  button?: { label: string; page: PageId };
}

const FAQ: readonly FaqEntry[] = [
  {
    question: msg("Does the launcher choose the game's language?"),
    answer: msg('Season 3 receives your selected launcher language: Spanish, English or German. Seasons 1 and 2 do not use this language selection.'),
    androidAnswer: msg('When you play Season 3 online, it receives your selected launcher language: Spanish, English or German. Seasons 1 and 2 do not use this language selection.'),
    button: { label: msg('Open language settings'), page: 'settings' },
  },
  {
    question: msg('Where are downloaded games installed?'),
    answer: msg('You can view or change the installation folder in Settings. Changing it affects future installations; existing games are not moved or deleted.'),
    androidAnswer: null,
    button: { label: msg('Open installation settings'), page: 'settings' },
  },
  {
    question: msg('How do launcher updates work?'),
    answer: msg('In Settings, enable Automatic updates or use Check for updates. The launcher waits until games and downloads are no longer running before applying its update. Game downloads are managed separately.'),
    androidAnswer: msg('In Settings, enable Automatic updates or use Check for updates. The launcher downloads its update while no game is running, and Android asks you to confirm the installation. Online games are updated when you reopen them.'),
    button: { label: msg('Open update settings'), page: 'settings' },
  },
  {
    question: msg('What happens to my saved games?'),
    answer: msg('Online saves belong to the browser or web game storage and are separate from downloaded-game saves. The launcher does not automatically transfer saves from Wix. Do not clear site data or delete saves when troubleshooting. Keep a backup before moving your progress.'),
    androidAnswer: msg("Online saves belong to the web game storage inside the launcher app. The launcher does not automatically transfer saves from Wix. Do not clear the app's data or delete saves when troubleshooting."),
  },
  {
    question: msg('What should I include in a bug report?'),
    answer: msg('Tell us which season and chapter you were playing, whether it was online or downloaded, what happened and how to reproduce it. You can attach up to 3 screenshots. Never include passwords, access codes or private account information.'),
    androidAnswer: msg('Tell us which season and chapter you were playing, what happened and how to reproduce it. You can attach up to 3 screenshots. Never include passwords, access codes or private account information.'),
  },
];

/** Whether the reports panel is shown; kept across renders (a language switch keeps it open). */
const panelView = { open: false };

export interface HelpPageOptions {
  android: boolean;
}

/** The version a report carries: the running launcher's, as the updater reports it. */
function launcherVersion(): string {
  return launcherUpdater.getState().currentVersion;
}

function faqEntries(android: boolean): FaqEntry[] {
  return FAQ.flatMap((entry) => {
    if (!android || entry.androidAnswer === undefined) return [{ ...entry }];
    return entry.androidAnswer === null ? [] : [{ ...entry, answer: entry.androidAnswer }];
  });
}

function reportsButton(open: boolean, unread: number): Markup {
  return html`<button type="button" class="secondary-button reports-button" id="my-reports-button" aria-expanded="${open ? 'true' : 'false'}"
      aria-controls="reports-panel"><span class="reports-button-label">${open ? t('Back to Help') : t('My reports')}</span><span
      class="reports-badge" ${unread > 0 ? '' : html`hidden`} aria-label="${t('{count} reports with new replies', { count: unread })}">${unread}</span></button>`;
}

export function renderHelpPage(options: HelpPageOptions): Markup {
  const open = panelView.open;
  return html`<section class="page help-page" aria-labelledby="help-title">
    ${pageHeading({
      id: 'help-title',
      eyebrow: t('WE ARE HERE TO HELP'),
      title: t('Help & contact'),
      lead: t('Find an answer, contact Varkhold or tell us what went wrong.'),
      action: reportsButton(open, tickets.unreadCount()),
    })}
    ${renderReportsPanel(open)}
    <div class="help-overview" ${open ? html`hidden` : ''}>
      ${renderContactPanel()}
      <section class="panel faq-panel" aria-labelledby="faq-title">
        <h2 class="card-title" id="faq-title">${t('Frequently asked questions')}</h2>
        <p class="card-help">${t('A little guidance for your next adventure.')}</p>
        ${faqEntries(options.android).map(
          (entry) => html`<details class="faq-entry">
            <summary>${t(entry.question)}</summary>
            <p>${t(entry.answer)}</p>
            ${entry.button ? html`<button type="button" class="secondary-button" data-faq-page="${entry.button.page}">${t(entry.button.label)}</button>` : ''}
          </details>`,
        )}
      </section>
      ${renderReportSection(reportDraft.getState(), { android: options.android, launcherVersion })}
    </div>
  </section>`;
}

export interface HelpBindOptions {
  /** Open the reports panel now (the notification centre's "View my reports"). */
  openReports: boolean;
  navigate(page: PageId): void;
  /** Defaults to the identified platform. */
  android?: boolean;
}

export function bindHelpPage(root: HTMLElement, options: HelpBindOptions): () => void {
  const hooks = new Hooks();
  const page = root.querySelector<HTMLElement>('.help-page');
  if (!page) return () => hooks.dispose();
  const button = page.querySelector<HTMLButtonElement>('#my-reports-button');
  const panel = page.querySelector<HTMLElement>('#reports-panel');
  const overview = page.querySelector<HTMLElement>('.help-overview');

  const reports = bindReportsPanel(page, hooks, {
    isOpen: () => panelView.open,
    openAccount: () => options.navigate('account'),
  });

  const showPanel = (open: boolean) => {
    panelView.open = open;
    if (panel) panel.hidden = !open;
    if (overview) overview.hidden = open;
    refreshButton();
    if (open) reports.opened();
  };

  const refreshButton = () => {
    if (!button) return;
    const unread = tickets.unreadCount();
    button.setAttribute('aria-expanded', String(panelView.open));
    const label = button.querySelector('.reports-button-label');
    if (label) label.textContent = panelView.open ? t('Back to Help') : t('My reports');
    const badge = button.querySelector<HTMLElement>('.reports-badge');
    if (badge) {
      badge.hidden = unread <= 0;
      badge.textContent = String(unread);
      badge.setAttribute('aria-label', t('{count} reports with new replies', { count: unread }));
    }
  };

  bindReportForm(page, hooks, {
    android: options.android ?? platformKind() === 'android',
    launcherVersion,
    openReports: () => {
      showPanel(true);
      button?.focus();
    },
    openAccount: () => options.navigate('account'),
  });
  bindExternalLinks(page, hooks);

  hooks.listen(page, 'click', (event) => {
    const target = event.target as Element;
    if (target.closest('#my-reports-button')) {
      showPanel(!panelView.open);
      return;
    }
    const faq = target.closest<HTMLElement>('[data-faq-page]');
    if (faq?.dataset.faqPage === 'settings') options.navigate('settings');
  });
  hooks.add(tickets.subscribe(refreshButton));

  if (options.openReports) {
    void tickets.select(null);
    showPanel(true);
    button?.focus();
  } else if (panelView.open) {
    reports.opened();
  }
  return () => hooks.dispose();
}

/** Unit tests start with the overview. */
export function resetHelpPageForTests(): void {
  panelView.open = false;
}
