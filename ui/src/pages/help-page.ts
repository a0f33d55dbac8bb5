// The help page: heading with "My reports", contact, FAQ and the report form. The reports
// panel, contact links and the form arrive with the help and support work.

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { msg, t } from '../i18n/i18n';
import type { PageId } from '../shell/shell-state';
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

export function renderHelpPage(options: { android: boolean }): Markup {
  const entries = FAQ.flatMap((entry) => {
    if (!options.android || entry.androidAnswer === undefined) return [{ ...entry }];
    return entry.androidAnswer === null ? [] : [{ ...entry, answer: entry.androidAnswer }];
  });
  return html`<section class="page help-page" aria-labelledby="help-title">
    ${pageHeading({
      id: 'help-title',
      eyebrow: t('WE ARE HERE TO HELP'),
      title: t('Help & contact'),
      lead: t('Find an answer, contact Varkhold or tell us what went wrong.'),
      action: html`<button type="button" class="secondary-button" id="my-reports-button" aria-expanded="false">${t('My reports')}</button>`,
    })}
    <div class="help-overview">
      <section class="panel faq-panel" aria-labelledby="faq-title">
        <h2 class="card-title" id="faq-title">${t('Frequently asked questions')}</h2>
        <p class="card-help">${t('A little guidance for your next adventure.')}</p>
        ${entries.map(
          (entry) => html`<details class="faq-entry">
            <summary>${t(entry.question)}</summary>
            <p>${t(entry.answer)}</p>
            ${entry.button ? html`<button type="button" class="secondary-button" data-faq-page="${entry.button.page}">${t(entry.button.label)}</button>` : ''}
          </details>`,
        )}
      </section>
    </div>
  </section>`;
}

export interface HelpBindOptions {
  /** Open the reports panel now (the notification centre's "View my reports"). */
  openReports: boolean;
  navigate(page: PageId): void;
}

export function bindHelpPage(root: HTMLElement, options: HelpBindOptions): () => void {
  const hooks = new Hooks();
  hooks.listen(root, 'click', (event) => {
    const button = (event.target as Element).closest<HTMLElement>('[data-faq-page]');
    const page = button?.dataset.faqPage;
    if (page === 'settings') options.navigate('settings');
  });
  if (options.openReports) root.querySelector<HTMLButtonElement>('#my-reports-button')?.focus();
  return () => hooks.dispose();
}
