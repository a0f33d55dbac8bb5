// The Settings page: language, installation folder, launch behaviour and the Updates card.
// Card status survives re-renders (a language switch redraws the page mid-save), so each card
// keeps its transient state here and paints whatever elements are current.

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { dialogs } from '../host/bridge';
import { currentLanguage, localiseError, msg, switchLanguage, t, type Values } from '../i18n/i18n';
import { isLanguage, LANGUAGE_INFO, SELECTOR_ORDER } from '../settings/languages';
import { installFolder } from '../settings/install-folder';
import { isLaunchBehavior, settings, type LaunchBehavior } from '../settings/settings-store';
import { isOnlineOnly, platformKind } from '../context/platform';
import { launcherUpdater } from '../updater/launcher-updater';
import { refreshUpdatesCard, renderUpdateControls } from '../updater/update-views';

interface Status {
  text: string;
  values?: Values;
  error: boolean;
}

const ui = {
  language: { busy: false, status: null as Status | null, restoreFocus: false },
  install: { running: false, status: null as Status | null },
  launch: { saving: false, status: null as Status | null },
  automatic: { saving: false, status: null as Status | null, shownWith: null as object | null },
};

const LAUNCH_OPTIONS: ReadonlyArray<[LaunchBehavior, string]> = [
  ['keep-open', msg('Keep launcher open')],
  ['minimize', msg('Minimise launcher')],
  ['close', msg('Close launcher')],
];

function statusText(status: Status): string {
  return t(status.text, status.values);
}

function paintStatus(id: string, status: Status | null): void {
  const line = document.getElementById(id);
  if (!line) return;
  line.textContent = status ? statusText(status) : '';
  line.classList.toggle('is-error', Boolean(status?.error));
}

function statusLine(id: string): Markup {
  return html`<p class="status-line" id="${id}" role="status" aria-live="polite"></p>`;
}

export function renderSettingsPage(): Markup {
  const language = currentLanguage();
  const onlineOnly = isOnlineOnly();
  return html`<section class="page settings-page" aria-labelledby="settings-title">
    <header class="page-heading">
      <div class="page-heading-text">
        <p class="eyebrow">${t('CUSTOMISE YOUR ADVENTURE')}</p>
        <h1 class="page-title" id="settings-title">${t('Settings')}</h1>
        <p class="page-lead">${t('Configure your Varkhold Launcher.')}</p>
      </div>
    </header>
    <div class="settings-cards">
      <section class="settings-card" id="language-card" aria-labelledby="language-select-label">
        <label class="field-label" id="language-select-label" for="language-select">${t('Launcher language')}</label>
        <div class="language-row">
          <img class="language-flag" id="language-flag" src="${LANGUAGE_INFO[language].flag}" width="27" height="18" alt="">
          <select id="language-select" class="select-input">
            ${SELECTOR_ORDER.map(
              (code) => html`<option value="${code}" lang="${code}" ${code === language ? html`selected` : ''}>${LANGUAGE_INFO[code].label}</option>`,
            )}
          </select>
        </div>
        <p class="card-help">${t('Applies to the launcher. Your choice is saved automatically.')}</p>
        ${statusLine('language-status')}
      </section>
      ${onlineOnly ? '' : renderInstallCard()}
      ${onlineOnly ? '' : renderLaunchCard()}
      <section class="settings-card updates-card" id="updates-card" tabindex="-1" aria-labelledby="updates-card-title">
        <h2 class="card-title" id="updates-card-title">${t('Updates')}</h2>
        <p class="card-value" id="launcher-version-info"></p>
        <div class="checkbox-row">
          <input type="checkbox" id="automatic-updates" disabled aria-describedby="automatic-updates-help">
          <label for="automatic-updates">${t('Automatic updates')}</label>
        </div>
        <p class="card-help" id="automatic-updates-help"></p>
        ${renderUpdateControls()}
      </section>
    </div>
  </section>`;
}

function renderInstallCard(): Markup {
  return html`<section class="settings-card" id="install-card" aria-labelledby="install-card-title">
    <h2 class="card-title" id="install-card-title">${t('Game Installation')}</h2>
    <p class="card-help">${t('Choose where Varkhold will be installed. Each season will have its own folder.')}</p>
    <h3 class="card-subtitle">${t('Installation Folder')}</h3>
    <p class="folder-path" id="install-folder-path" aria-live="polite">${t('Loading installation folder...')}</p>
    <p class="folder-kind" id="install-folder-kind"></p>
    <div class="button-row">
      <button type="button" class="secondary-button" id="install-browse">${t('Browse...')}</button>
      <button type="button" class="secondary-button" id="install-restore">${t('Restore Default')}</button>
    </div>
    ${statusLine('install-status')}
    <p class="card-note">${t('Changing this setting will affect future installations. Existing games will not be moved or deleted.')}</p>
  </section>`;
}

function renderLaunchCard(): Markup {
  return html`<section class="settings-card" id="launch-card" aria-labelledby="launch-card-title">
    <h2 class="card-title" id="launch-card-title">${t('Launching a game')}</h2>
    <label class="field-label" for="launch-behavior">${t('When a downloaded game starts')}</label>
    <select id="launch-behavior" class="select-input" disabled aria-busy="true">
      ${LAUNCH_OPTIONS.map(([value, label]) => html`<option value="${value}">${t(label)}</option>`)}
    </select>
    <p class="card-help">${t('Applies only to downloaded games, after they start successfully. Online play stays inside the launcher.')}</p>
    ${statusLine('launch-status')}
  </section>`;
}

// ---------------------------------------------------------------------------------------------

export interface SettingsBindOptions {
  /** True when the player just came to the page (not a redraw of it): old statuses are dropped. */
  freshVisit: boolean;
}

export function bindSettingsPage(root: HTMLElement, options: SettingsBindOptions): () => void {
  const hooks = new Hooks();
  if (options.freshVisit) {
    ui.language.status = null;
    ui.install.status = null;
    ui.launch.status = null;
    ui.automatic.status = null;
  }
  bindLanguageCard(root, hooks);
  if (!isOnlineOnly()) {
    bindInstallCard(root, hooks);
    bindLaunchCard(root, hooks);
  }
  bindUpdatesCard(root, hooks);
  return () => hooks.dispose();
}

/**
 * Refreshes the Updates card from the updater (part of the chrome refresh). The card has one
 * status line: a message about the preference stays until the updater has something newer.
 */
export function refreshSettingsChrome(root: ParentNode): void {
  const state = launcherUpdater.getState();
  if (ui.automatic.status && ui.automatic.shownWith !== state) ui.automatic.status = null;
  const status = ui.automatic.status;
  refreshUpdatesCard(root, state, platformKind(), status ? { text: statusText(status), error: status.error } : null);
}

function showPreferenceStatus(root: ParentNode, status: Status): void {
  ui.automatic.status = status;
  ui.automatic.shownWith = launcherUpdater.getState();
  refreshSettingsChrome(root);
}

// --- Language ----------------------------------------------------------------------------------

function paintLanguageCard(): void {
  const select = document.getElementById('language-select') as HTMLSelectElement | null;
  const flag = document.getElementById('language-flag') as HTMLImageElement | null;
  const language = currentLanguage();
  if (select) {
    if (!ui.language.busy) select.value = language;
    select.disabled = ui.language.busy;
    select.toggleAttribute('aria-busy', ui.language.busy);
  }
  if (flag && !ui.language.busy) flag.src = LANGUAGE_INFO[language].flag;
  paintStatus('language-status', ui.language.status);
  if (select && !select.disabled && ui.language.restoreFocus) {
    ui.language.restoreFocus = false;
    select.focus();
  }
}

/** After a full re-render caused by a language switch, give the selector its focus back. */
export function restoreLanguageSelectorFocus(): void {
  ui.language.restoreFocus = true;
  paintLanguageCard();
}

export function languageSelectorFocused(): boolean {
  return document.activeElement?.id === 'language-select' || ui.language.restoreFocus;
}

function bindLanguageCard(root: HTMLElement, hooks: Hooks): void {
  const select = root.querySelector<HTMLSelectElement>('#language-select');
  if (!select) return;
  paintLanguageCard();
  hooks.listen(select, 'change', () => {
    const chosen = select.value;
    if (!isLanguage(chosen)) {
      select.value = currentLanguage();
      return;
    }
    if (ui.language.busy || chosen === currentLanguage()) return;
    ui.language.restoreFocus = document.activeElement === select;
    ui.language.busy = true;
    ui.language.status = { text: msg('Saving language...'), error: false };
    // The flag keeps showing the language in use until the switch has happened.
    paintLanguageCard();
    void switchLanguage(chosen).then(
      () => {
        ui.language.busy = false;
        ui.language.status = { text: msg('Language saved.'), error: false };
        paintLanguageCard();
      },
      (error) => {
        console.warn('Could not save the launcher language:', error);
        ui.language.busy = false;
        ui.language.status = { text: msg('Could not save your language. Please try again.'), error: true };
        paintLanguageCard();
      },
    );
  });
}

// --- Installation folder -----------------------------------------------------------------------

function paintInstallButtons(): void {
  for (const id of ['install-browse', 'install-restore']) {
    const button = document.getElementById(id) as HTMLButtonElement | null;
    if (button) button.disabled = ui.install.running;
  }
  paintStatus('install-status', ui.install.status);
}

async function refreshFolderLines(): Promise<void> {
  const path = document.getElementById('install-folder-path');
  const kind = document.getElementById('install-folder-kind');
  try {
    const folder = await installFolder();
    if (path) {
      path.textContent = folder.root;
      path.classList.remove('is-error');
    }
    if (kind) kind.textContent = folder.custom ? t('Custom installation location') : t('Default installation location');
  } catch (error) {
    if (path) {
      path.textContent = t('Could not load installation settings: {error}', { error: localiseError(error) });
      path.classList.add('is-error');
    }
    if (kind) kind.textContent = '';
  }
}

async function runInstallOperation(operation: () => Promise<Status | null>): Promise<void> {
  if (ui.install.running) return;
  ui.install.running = true;
  paintInstallButtons();
  try {
    const status = await operation();
    if (status) ui.install.status = status;
  } finally {
    ui.install.running = false;
    paintInstallButtons();
  }
}

function bindInstallCard(root: HTMLElement, hooks: Hooks): void {
  const browse = root.querySelector<HTMLButtonElement>('#install-browse');
  const restore = root.querySelector<HTMLButtonElement>('#install-restore');
  if (!browse || !restore) return;
  paintInstallButtons();
  void refreshFolderLines();

  hooks.listen(browse, 'click', () =>
    runInstallOperation(async () => {
      try {
        const custom = await settings.readInstallDirectory();
        const picked = await dialogs.open({
          directory: true,
          multiple: false,
          title: t('Choose Varkhold installation folder'),
          defaultPath: custom ?? undefined,
        });
        const path = Array.isArray(picked) ? picked[0] : picked;
        if (typeof path !== 'string' || path === '') return { text: msg('Folder selection cancelled.'), error: false };
        await settings.chooseInstallDirectory(path);
        await refreshFolderLines();
        return { text: msg('Installation folder updated successfully.'), error: false };
      } catch (error) {
        return { text: msg('Could not update installation folder: {error}'), values: { error: localiseError(error) }, error: true };
      }
    }),
  );

  hooks.listen(restore, 'click', () =>
    runInstallOperation(async () => {
      try {
        await settings.restoreDefaultInstallDirectory();
        await refreshFolderLines();
        return { text: msg('Default installation folder restored.'), error: false };
      } catch (error) {
        return { text: msg('Could not restore default folder: {error}'), values: { error: localiseError(error) }, error: true };
      }
    }),
  );
}

// --- Launch behaviour --------------------------------------------------------------------------

function bindLaunchCard(root: HTMLElement, hooks: Hooks): void {
  const select = root.querySelector<HTMLSelectElement>('#launch-behavior');
  if (!select) return;
  let stored: LaunchBehavior | null = null;
  paintStatus('launch-status', ui.launch.status);

  const setReady = (ready: boolean) => {
    select.disabled = !ready;
    select.toggleAttribute('aria-busy', !ready);
  };

  void settings.readLaunchBehavior().then(
    (behavior) => {
      if (hooks.disposed) return;
      stored = behavior;
      select.value = behavior;
      setReady(!ui.launch.saving);
    },
    (error) => {
      if (hooks.disposed) return;
      console.warn('Could not read the game launch preference:', error);
      ui.launch.status = { text: msg('Could not load your game launch preference. Reopen Settings to try again.'), error: true };
      select.removeAttribute('aria-busy'); // stays disabled: nothing to change from
      paintStatus('launch-status', ui.launch.status);
    },
  );

  hooks.listen(select, 'change', () => {
    const chosen = select.value;
    if (!isLaunchBehavior(chosen) || stored === null) {
      if (stored !== null) select.value = stored;
      return;
    }
    const previous = stored;
    ui.launch.saving = true;
    ui.launch.status = { text: msg('Saving preference...'), error: false };
    setReady(false);
    paintStatus('launch-status', ui.launch.status);
    void settings.writeLaunchBehavior(chosen).then(
      () => {
        stored = chosen;
        ui.launch.status = { text: msg('Preference saved.'), error: false };
      },
      (error) => {
        console.warn('Could not save the game launch preference:', error);
        select.value = previous;
        ui.launch.status = { text: msg('Could not save your game launch preference. Please try again.'), error: true };
      },
    ).finally(() => {
      ui.launch.saving = false;
      if (!hooks.disposed) setReady(true);
      paintStatus('launch-status', ui.launch.status);
    });
  });
}

// --- Updates card ------------------------------------------------------------------------------

function bindUpdatesCard(root: HTMLElement, hooks: Hooks): void {
  const checkbox = root.querySelector<HTMLInputElement>('#automatic-updates');
  refreshSettingsChrome(root);

  const check = root.querySelector<HTMLButtonElement>('#check-updates-button');
  if (check) hooks.listen(check, 'click', () => void launcherUpdater.checkForUpdates());
  const apply = root.querySelector<HTMLButtonElement>('#apply-update-button');
  if (apply) hooks.listen(apply, 'click', () => void launcherUpdater.applyUpdate());

  if (!checkbox) return;
  let stored: boolean | null = null;
  void settings.readAutomaticUpdates().then(
    (enabled) => {
      if (hooks.disposed) return;
      stored = enabled;
      checkbox.checked = enabled;
      checkbox.disabled = ui.automatic.saving;
    },
    (error) => {
      if (hooks.disposed) return;
      console.warn('Could not read the automatic-updates preference:', error);
      showPreferenceStatus(root, { text: msg('Could not load your update preference. Reopen Settings to try again.'), error: true });
    },
  );

  hooks.listen(checkbox, 'change', () => {
    if (stored === null) return;
    const previous = stored;
    const enabled = checkbox.checked;
    ui.automatic.saving = true;
    checkbox.disabled = true;
    let status: Status;
    void settings.writeAutomaticUpdates(enabled).then(
      () => {
        stored = enabled;
        status = { text: msg('Preference saved.'), error: false };
      },
      (error) => {
        console.warn('Could not save the automatic-updates preference:', error);
        checkbox.checked = previous;
        status = { text: msg('Could not save your update preference. Please try again.'), error: true };
      },
    ).finally(() => {
      ui.automatic.saving = false;
      if (!hooks.disposed) checkbox.disabled = false;
      // A redraw during the save (a language switch) replaced the card: paint the current one.
      showPreferenceStatus(document, status);
    });
  });
}
