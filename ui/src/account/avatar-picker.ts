// The avatar picker: a modal dialog with a radio group of the default portrait and the 50
// avatars. One picker at a time; the shell closes it when the page, the player or the language
// changes and at unload, and keeps it (with its selection and a running save) through a redraw
// of the same view, such as the one a session refresh causes.

import { sanitizeErrorText } from '../backend/sanitize';
import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { localiseMessage, msg, t } from '../i18n/i18n';
import { registerOverlay } from '../context/overlays';
import { userAvatar, type UserRecord } from '../context/user';
import { renderPortrait } from './avatar-portrait';
import { AVATAR_IDS, avatarName, type AvatarId } from '../context/avatars';
import { AVATAR_FAILED } from './profile-change';

export interface AvatarPickerOptions {
  user: UserRecord;
  /** The "Change avatar" button: marked expanded while open, focused again on close. */
  trigger: HTMLElement;
  save(avatarId: AvatarId | null): Promise<UserRecord>;
  /** The service confirmed the new avatar; the picker has closed already. */
  onSaved(user: UserRecord): void;
}

/** The choices in order: the default portrait first, then the avatars. */
const CHOICES: ReadonlyArray<AvatarId | null> = [null, ...AVATAR_IDS];

interface Picker {
  close(): void;
  redrawn(): void;
}

let openPicker: Picker | null = null;
let saving = false;

export function avatarPickerOpen(): boolean {
  return openPicker !== null;
}

/** Closes the picker if it is open. */
export function disposeAvatarPicker(): void {
  openPicker?.close();
}

/** After a redraw that kept the picker open: the redrawn "Change avatar" button says so. */
export function avatarPickerRedrawn(): void {
  openPicker?.redrawn();
}

function choiceName(id: AvatarId | null): string {
  return id ? avatarName(id) : t('Default avatar');
}

function renderPicker(chosen: AvatarId | null): Markup {
  return html`<div class="modal-backdrop avatar-picker-backdrop">
    <div class="dialog-box avatar-picker" role="dialog" aria-modal="true" aria-labelledby="avatar-picker-title" aria-describedby="avatar-picker-help">
      <header class="dialog-header">
        <div>
          <p class="eyebrow">VARKHOLD</p>
          <h2 class="dialog-title" id="avatar-picker-title">${t('Choose your avatar')}</h2>
        </div>
        <button type="button" class="icon-button dialog-close" data-picker-close aria-label="${t('Close avatar picker')}">×</button>
      </header>
      <p class="card-help" id="avatar-picker-help">${t('Pick a character to represent your account.')}</p>
      <div class="avatar-grid" role="radiogroup" aria-labelledby="avatar-picker-title">
        ${CHOICES.map((id, index) => {
          const checked = id === chosen;
          return html`<button type="button" class="avatar-choice" role="radio" data-choice="${index}" aria-checked="${checked ? 'true' : 'false'}" tabindex="${checked ? '0' : '-1'}">
            ${renderPortrait(id, 'avatar-choice-portrait')}
            <span class="avatar-choice-name">${choiceName(id)}</span>
            <span class="avatar-choice-check" aria-hidden="true">✓</span>
          </button>`;
        })}
      </div>
      <footer class="dialog-footer avatar-picker-footer">
        <div class="avatar-preview" aria-hidden="true">
          <span class="avatar-preview-portrait"></span>
          <span class="avatar-preview-name"></span>
        </div>
        <div class="button-row">
          <button type="button" class="secondary-button" data-picker-close>${t('Cancel')}</button>
          <button type="button" class="primary-button" data-picker-save>${t('Save avatar')}</button>
        </div>
        <p class="status-line avatar-picker-result" role="status" aria-live="polite"></p>
      </footer>
    </div>
  </div>`;
}

/** How many choices share the first row: the grid's columns as actually laid out. */
export function columnsLaidOut(choices: readonly HTMLElement[]): number {
  if (choices.length === 0) return 1;
  const top = choices[0]!.getBoundingClientRect().top;
  let columns = 0;
  for (const choice of choices) {
    if (Math.abs(choice.getBoundingClientRect().top - top) >= 1) break;
    columns += 1;
  }
  return Math.max(1, columns);
}

/**
 * Where an arrow key, Home or End leads from `index` among `count` choices laid out in
 * `columns` columns. Left and Right wrap around the list; Up and Down wrap to the other end
 * of the same column. Null for any other key.
 */
export function nextChoice(key: string, index: number, count: number, columns: number): number | null {
  switch (key) {
    case 'ArrowRight':
      return (index + 1) % count;
    case 'ArrowLeft':
      return (index - 1 + count) % count;
    case 'ArrowDown':
      return index + columns < count ? index + columns : index % columns;
    case 'ArrowUp': {
      if (index - columns >= 0) return index - columns;
      const column = index % columns;
      const lastRowStart = Math.floor((count - 1) / columns) * columns;
      return lastRowStart + column < count ? lastRowStart + column : lastRowStart + column - columns;
    }
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

const FOCUSABLE = 'button:not([disabled]), [tabindex="0"]:not([disabled])';

/** Opens the picker for `user`; ignored while one is open or a save still runs. */
export function openAvatarPicker(options: AvatarPickerOptions): void {
  if (openPicker || saving) return;
  const saved = userAvatar(options.user);
  let chosen: AvatarId | null = saved;
  let result: { text: string; error: boolean } | null = null;

  const template = document.createElement('template');
  template.innerHTML = renderPicker(chosen).value;
  const backdrop = template.content.firstElementChild as HTMLElement;
  const dialog = backdrop.querySelector<HTMLElement>('.avatar-picker')!;
  const choices = [...backdrop.querySelectorAll<HTMLButtonElement>('.avatar-choice')];
  const saveButton = backdrop.querySelector<HTMLButtonElement>('[data-picker-save]')!;
  const resultLine = backdrop.querySelector<HTMLElement>('.avatar-picker-result')!;
  const previewPortrait = backdrop.querySelector<HTMLElement>('.avatar-preview-portrait')!;
  const previewName = backdrop.querySelector<HTMLElement>('.avatar-preview-name')!;
  const hooks = new Hooks();
  const shellRoot = document.getElementById('app');

  const paint = () => {
    choices.forEach((choice, index) => {
      const checked = CHOICES[index] === chosen;
      choice.setAttribute('aria-checked', checked ? 'true' : 'false');
      choice.tabIndex = checked ? 0 : -1;
      choice.classList.toggle('is-checked', checked);
      choice.disabled = saving;
    });
    previewPortrait.innerHTML = renderPortrait(chosen, 'avatar-preview-image').value;
    for (const image of previewPortrait.querySelectorAll('img')) image.addEventListener('error', () => image.remove(), { once: true });
    previewName.textContent = choiceName(chosen);
    saveButton.disabled = saving || chosen === saved;
    saveButton.textContent = saving ? t('Saving...') : t('Save avatar');
    resultLine.textContent = result ? localiseMessage(result.text) : '';
    resultLine.classList.toggle('is-error', Boolean(result?.error));
  };

  const select = (index: number, focus: boolean) => {
    chosen = CHOICES[index] ?? null;
    result = null;
    paint();
    if (focus) {
      const choice = choices[index]!;
      choice.focus();
      choice.scrollIntoView?.({ block: 'nearest' });
    }
  };

  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    openPicker = null;
    hooks.dispose();
    backdrop.remove();
    document.body.classList.remove('avatar-picker-open');
    if (shellRoot) shellRoot.inert = false;
    options.trigger.setAttribute('aria-expanded', 'false');
    // The trigger may have been redrawn meanwhile; focus whichever is current.
    const trigger = options.trigger.isConnected ? options.trigger : document.getElementById(options.trigger.id);
    trigger?.focus();
  };

  const runSave = async () => {
    if (saving || chosen === saved) return;
    saving = true;
    result = { text: msg('Saving...'), error: false };
    paint();
    try {
      const user = await options.save(chosen);
      saving = false;
      close();
      options.onSaved(user);
    } catch (error) {
      saving = false;
      result = { text: sanitizeErrorText(error, AVATAR_FAILED), error: true };
      if (!closed) paint();
    }
  };

  // Clicks: choices, close buttons, save.
  hooks.listen(backdrop, 'click', (event) => {
    const target = event.target as Element;
    const choice = target.closest<HTMLButtonElement>('.avatar-choice');
    if (choice && !choice.disabled) {
      select(Number(choice.dataset.choice), false);
      return;
    }
    if (target.closest('[data-picker-close]')) close();
    else if (target.closest('[data-picker-save]')) void runSave();
  });

  // Keys: moving inside the radio group, Escape, and Tab kept inside the dialog.
  hooks.listen(document, 'keydown', (event) => {
    if ((event as KeyboardEvent).key !== 'Escape') return;
    event.preventDefault();
    close();
  });
  hooks.listen(backdrop, 'keydown', (event) => {
    const keyEvent = event as KeyboardEvent;
    const choice = (keyEvent.target as Element).closest<HTMLButtonElement>('.avatar-choice');
    if (choice && !saving) {
      const next = nextChoice(keyEvent.key, Number(choice.dataset.choice), choices.length, columnsLaidOut(choices));
      if (next !== null) {
        keyEvent.preventDefault();
        select(next, true);
        return;
      }
    }
    if (keyEvent.key === 'Tab') {
      const focusable = [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => element.tabIndex >= 0);
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      if (!first || !last) return;
      if (keyEvent.shiftKey && document.activeElement === first) {
        keyEvent.preventDefault();
        last.focus();
      } else if (!keyEvent.shiftKey && document.activeElement === last) {
        keyEvent.preventDefault();
        first.focus();
      }
    }
  });

  // A press and a release both outside the dialog box close it (a drag out of it does not).
  let pressedOutside = false;
  hooks.listen(backdrop, 'pointerdown', (event) => {
    pressedOutside = !dialog.contains(event.target as Node);
  });
  hooks.listen(backdrop, 'pointerup', (event) => {
    const releasedOutside = !dialog.contains(event.target as Node);
    if (pressedOutside && releasedOutside) close();
    pressedOutside = false;
  });

  for (const image of backdrop.querySelectorAll<HTMLImageElement>('.avatar-choice img')) {
    hooks.listen(image, 'error', () => image.remove(), { once: true });
  }

  hooks.add(registerOverlay(close));
  openPicker = {
    close,
    redrawn: () => {
      if (!options.trigger.isConnected) options.trigger = document.getElementById(options.trigger.id) ?? options.trigger;
      options.trigger.setAttribute('aria-expanded', 'true');
    },
  };
  paint();
  document.body.append(backdrop);
  document.body.classList.add('avatar-picker-open');
  if (shellRoot) shellRoot.inert = true;
  options.trigger.setAttribute('aria-expanded', 'true');
  const current = choices[CHOICES.indexOf(chosen)];
  current?.focus();
  current?.scrollIntoView?.({ block: 'nearest' });
}
