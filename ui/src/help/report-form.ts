// The "Report a problem" section: the form for a confirmed player, sign-in prompts for the
// others. The markup is drawn once per render; store changes patch it in place, so typing
// never loses focus or the caret.

import { html, type Markup } from '../core/escape';
import type { Hooks } from '../core/hooks';
import { setUnavailableKeepingFocus } from '../core/focus-keeper';
import { currentLanguage, formattingLocale, msg, t } from '../i18n/i18n';
import { isLanguage, LANGUAGE_INFO } from '../settings/languages';
import { renderEmailButton } from './contact';
import { reportDraft, type ReportDraft, type ReportDraftState, type Screenshot } from './report-draft';
import { CHAPTER_MAX, collectFields, DESCRIPTION_MAX, SUBJECT_MAX } from './report-rules';

const CATEGORY_OPTIONS = [
  { value: 'game', label: msg('The game') },
  { value: 'launcher', label: msg('The launcher') },
  { value: 'account', label: msg('My account or access') },
  { value: 'other', label: msg('Something else') },
];

const SEASON_OPTIONS = [{ value: '', label: msg('Not sure') }, ...['1', '2', '3'].map((season) => ({ value: season, label: '', season }))];

export interface ReportFormOptions {
  android: boolean;
  launcherVersion(): string;
}

function options(list: ReadonlyArray<{ value: string; label: string; season?: string }>, selected: string): Markup[] {
  return list.map(
    (option) =>
      html`<option value="${option.value}" ${option.value === selected ? html`selected` : ''}>${
        option.season ? t('Season {season}', { season: option.season }) : t(option.label)
      }</option>`,
  );
}

export function renderReportSection(state: ReportDraftState, opts: ReportFormOptions): Markup {
  const intro = html`<h2 class="card-title" id="report-title">${t('Report a problem')}</h2>
    <p class="card-help">${t('Help us make your journey smoother.')}</p>`;
  if (!state.userId) {
    return html`<section class="panel report-panel" aria-labelledby="report-title">
      ${intro}
      <p class="report-prompt">${t('Sign in with your Varkhold account to send a report and screenshots here. No subscription is needed.')}</p>
      <div class="button-row"><button type="button" class="primary-button" data-open-account>${t('Sign in to report')}</button>${renderEmailButton()}</div>
      <p class="status-line link-status" role="status"></p>
    </section>`;
  }
  if (!state.confirmed) {
    return html`<section class="panel report-panel" aria-labelledby="report-title">
      ${intro}
      <p class="report-prompt">${t('Confirm your Varkhold email address before sending a report here. You can still contact us by email.')}</p>
      <div class="button-row"><button type="button" class="primary-button" data-open-account>${t('Open my account')}</button>${renderEmailButton()}</div>
      <p class="status-line link-status" role="status"></p>
    </section>`;
  }
  const draft = state.draft;
  const online = draft.mode === 'web';
  return html`<section class="panel report-panel" aria-labelledby="report-title">
    ${intro}
    <form class="report-form" id="report-form" novalidate>
      <label class="field-label" for="report-subject">${t('Subject')}</label>
      <input class="text-input" id="report-subject" name="subject" type="text" minlength="5" maxlength="${SUBJECT_MAX}"
        placeholder="${t('A short summary of the problem')}" value="${draft.subject}" required>
      <label class="field-label" for="report-category">${t('Problem category')}</label>
      <select class="select-input" id="report-category" name="category">${options(CATEGORY_OPTIONS, draft.category)}</select>
      <div class="report-game-fields" ${draft.category === 'game' ? '' : html`hidden`}>
        <div class="report-field-row">
          <div class="report-field">
            <label class="field-label" for="report-season">${t('Season')}</label>
            <select class="select-input" id="report-season" name="season">${options(SEASON_OPTIONS, draft.season)}</select>
          </div>
          <div class="report-field">
            <label class="field-label" for="report-mode">${t('Where does it happen?')}</label>
            <select class="select-input" id="report-mode" name="mode" ${opts.android ? html`disabled data-fixed` : ''}>
              ${opts.android ? '' : html`<option value="download" ${online ? '' : html`selected`}>${t('Downloaded game')}</option>`}
              <option value="web" ${online || opts.android ? html`selected` : ''}>${t('Online game')}</option>
            </select>
          </div>
        </div>
        <label class="field-label" for="report-chapter">${t('Chapter or scene (optional)')}</label>
        <input class="text-input" id="report-chapter" name="chapter" type="text" maxlength="${CHAPTER_MAX}"
          placeholder="${t('For example: chapter 4, Edrin')}" value="${draft.chapter}">
      </div>
      <label class="field-label" for="report-description">${t('What happened?')}</label>
      <textarea class="text-input report-description" id="report-description" name="description" rows="6" minlength="20" maxlength="${DESCRIPTION_MAX}"
        placeholder="${t('What were you doing? What happened, and what did you expect to happen?')}" aria-describedby="report-description-note" required>${draft.description}</textarea>
      <p class="field-note" id="report-description-note">${t('Include the steps needed to reproduce the problem.')}</p>
      <label class="field-label" for="report-screenshots">${t('Screenshots (optional)')}</label>
      <p class="field-note" id="report-screenshots-note">${t('Up to 3 PNG, JPEG or WebP images. 4 MiB each, 8 MiB in total.')}</p>
      <input class="file-input" id="report-screenshots" type="file" multiple accept="image/png,image/jpeg,image/webp" aria-describedby="report-screenshots-note">
      <p class="status-line is-error" id="report-picker-message" role="alert"></p>
      <ul class="screenshot-list" id="report-screenshot-list"></ul>
      <p class="card-note report-privacy">${t(
        'Your report, chosen screenshots and replies are saved privately so you can follow the conversation in My reports. We send Varkhold an email notification with your account contact details, launcher version and language. Only screenshots you choose are attached. Do not include passwords or private information.',
      )}</p>
      <p class="field-note report-metadata" id="report-metadata"></p>
      <div class="button-row">
        <button type="submit" class="primary-button" id="report-send">${t('Send report')}</button>
        <button type="button" class="secondary-button" id="report-another" hidden>${t('Write another report')}</button>
        <button type="button" class="secondary-button" id="report-view-reports" hidden>${t('View my reports')}</button>
      </div>
      <p class="status-line" id="report-result" role="status" aria-live="polite"></p>
    </form>
  </section>`;
}

/** The result line: the sending note, or the message with its retry hint and reference. */
export function reportResultText(state: ReportDraftState): string {
  if (state.phase === 'sending') return t('Sending your report. You can keep browsing the launcher.');
  if (!state.message) return '';
  let text = t(state.message);
  if (state.retryAfterSeconds !== null) {
    const seconds = new Intl.NumberFormat(formattingLocale()).format(state.retryAfterSeconds);
    text += ` ${t('Try again in about {seconds} seconds.', { seconds })}`;
  }
  if (state.phase === 'sent' && state.reference) text += ` ${t('Report reference: {reference}', { reference: state.reference })}`;
  return text;
}

/** MiB with two decimals, in the interface's number format ("1,50" in German and Spanish). */
function mebibytes(bytes: number): string {
  return new Intl.NumberFormat(formattingLocale(), { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(bytes / (1024 * 1024));
}

/** A file's base name, cut to 120 characters. */
function baseName(name: string): string {
  const base = name.split(/[\\/]/).pop() ?? name;
  return [...base].slice(0, 120).join('');
}

function screenshotItems(list: readonly Screenshot[], urls: ReadonlyMap<string, string>, locked: boolean): Markup[] {
  return list.map(
    (entry, index) => html`<li class="screenshot-item" data-screenshot-id="${entry.id}">
      <img class="screenshot-thumbnail" src="${urls.get(entry.id) ?? ''}" alt="">
      <span class="screenshot-name">${baseName(entry.file.name)}</span>
      <span class="screenshot-size">${mebibytes(entry.file.size)} MiB</span>
      <button type="button" class="icon-button" data-remove-screenshot="${entry.id}" aria-label="${t('Remove screenshot {number}', { number: index + 1 })}"
        title="${t('Remove screenshot {number}', { number: index + 1 })}" ${locked ? html`disabled` : ''}>×</button>
    </li>`,
  );
}

export interface ReportFormBinding {
  /** Brings the form in line with the draft (also called once after binding). */
  refresh(): void;
}

/**
 * Binds the form in `root`. Typing edits the draft; the file picker adds screenshots;
 * store changes patch the controls. Object URLs of the thumbnails go with `hooks`.
 */
export function bindReportForm(
  root: HTMLElement,
  hooks: Hooks,
  opts: ReportFormOptions & { openReports(): void; openAccount(): void; draft?: ReportDraft },
): ReportFormBinding {
  const store = opts.draft ?? reportDraft;
  const thumbnails = new Map<string, string>();
  hooks.add(() => {
    for (const url of thumbnails.values()) URL.revokeObjectURL(url);
  });
  let listKey = '';

  const form = root.querySelector<HTMLFormElement>('#report-form');
  hooks.listen(root, 'click', (event) => {
    if ((event.target as Element).closest('[data-open-account]')) opts.openAccount();
  });
  if (!form) return { refresh: () => undefined };
  const field = <T extends HTMLElement>(id: string) => form.querySelector<T>(`#${id}`) as T;
  const subject = field<HTMLInputElement>('report-subject');
  const category = field<HTMLSelectElement>('report-category');
  const season = field<HTMLSelectElement>('report-season');
  const mode = field<HTMLSelectElement>('report-mode');
  const chapter = field<HTMLInputElement>('report-chapter');
  const description = field<HTMLTextAreaElement>('report-description');
  const picker = field<HTMLInputElement>('report-screenshots');

  const collect = () =>
    collectFields(
      {
        subject: subject.value,
        description: description.value,
        category: category.value,
        season: season.value,
        chapter: chapter.value,
        online: mode.value === 'web',
      },
      { android: opts.android },
    );

  const onEdit = (event: Event) => {
    if (event.target === picker) return;
    store.edit(collect());
  };
  hooks.listen(form, 'input', onEdit);
  hooks.listen(form, 'change', (event) => {
    if (event.target !== picker) {
      onEdit(event);
      return;
    }
    const files = [...(picker.files ?? [])];
    picker.value = '';
    store.addScreenshots(files);
  });
  hooks.listen(form, 'click', (event) => {
    const target = event.target as Element;
    const remove = target.closest<HTMLButtonElement>('[data-remove-screenshot]');
    if (remove?.dataset.removeScreenshot) {
      store.removeScreenshot(remove.dataset.removeScreenshot);
      return;
    }
    if (target.closest('#report-another')) {
      store.startOver();
      subject.focus();
      return;
    }
    if (target.closest('#report-view-reports')) opts.openReports();
  });
  hooks.listen(form, 'submit', (event) => {
    event.preventDefault();
    store.edit(collect());
    void store.send();
  });

  const sync = (element: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement, value: string) => {
    if (element.value !== value) element.value = value;
  };

  const refresh = () => {
    const state = store.getState();
    const sending = state.phase === 'sending';
    const sent = state.phase === 'sent';
    const locked = sending || sent;
    sync(subject, state.draft.subject);
    sync(category, state.draft.category);
    sync(description, state.draft.description);
    // Season, chapter and place only count for the game; leaving it clears them.
    sync(season, state.draft.season);
    sync(chapter, state.draft.chapter);
    // Outside the game the place keeps its last choice, so coming back to the game finds it again.
    if (!opts.android && state.draft.mode !== 'launcher') sync(mode, state.draft.mode === 'web' ? 'web' : 'download');
    form.querySelector<HTMLElement>('.report-game-fields')!.hidden = state.draft.category !== 'game';
    // While the report is on its way the result line holds the focus of the control that
    // sent it (the field Enter was pressed in, or the button), and says how it went.
    const resultLine = field<HTMLElement>('report-result');
    for (const control of form.querySelectorAll<HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement | HTMLButtonElement>('input, select, textarea, button')) {
      if (control.id === 'report-another' || control.id === 'report-view-reports') continue;
      setUnavailableKeepingFocus(control, locked || control.hasAttribute('data-fixed'), () => resultLine);
    }
    const send = field<HTMLButtonElement>('report-send');
    send.textContent = sending ? t('Sending report...') : t('Send report');
    send.hidden = sent;
    field<HTMLButtonElement>('report-another').hidden = !sent;
    field<HTMLButtonElement>('report-view-reports').hidden = !sent;
    form.setAttribute('aria-busy', String(sending));

    const pickerMessage = field<HTMLElement>('report-picker-message');
    pickerMessage.textContent = state.pickerMessage ? t(state.pickerMessage) : '';

    const ids = state.attachments.map((entry) => entry.id);
    for (const [id, url] of thumbnails) {
      if (!ids.includes(id)) {
        URL.revokeObjectURL(url);
        thumbnails.delete(id);
      }
    }
    for (const entry of state.attachments) if (!thumbnails.has(entry.id)) thumbnails.set(entry.id, URL.createObjectURL(entry.file));
    const key = `${ids.join(',')}|${locked}`;
    if (key !== listKey) {
      listKey = key;
      field<HTMLElement>('report-screenshot-list').innerHTML = html`${screenshotItems(state.attachments, thumbnails, locked)}`.value;
    }

    const metadata = state.attemptMetadata ?? { language: currentLanguage(), launcherVersion: opts.launcherVersion() };
    const language = isLanguage(metadata.language) ? LANGUAGE_INFO[metadata.language].label : metadata.language;
    field<HTMLElement>('report-metadata').textContent = t('Launcher {version} · Language: {language}', {
      version: metadata.launcherVersion,
      language,
    });

    const result = field<HTMLElement>('report-result');
    result.textContent = reportResultText(state);
    result.classList.toggle('is-error', state.phase === 'error');
  };
  hooks.add(store.subscribe(refresh));
  refresh();
  return { refresh };
}
