// The username form of a signed-in player without a valid username. Its draft lives per user
// outside the markup, so a redraw (a language switch) keeps what was typed.

import { sanitizeErrorText } from '../backend/sanitize';
import { html, type Markup } from '../core/escape';
import type { Hooks } from '../core/hooks';
import { localiseMessage, msg, t } from '../i18n/i18n';
import { displayUsername, type UserRecord } from '../context/user';
import type { AccountBackend } from './account-backend';
import { changeProfile, SESSION_CHANGED, USERNAME_FAILED } from './profile-change';
import { normaliseUsername, USERNAME_RULE, validUsername } from '../context/username';

export const USERNAME_SAVED = msg('Username saved.');

export interface UsernameDraft {
  userId: string;
  /** The saved username (validated), or empty. */
  saved: string;
  draft: string;
  message: string;
  error: boolean;
  working: boolean;
}

let draft: UsernameDraft | null = null;

/**
 * The draft for `user`: recreated for another user, dropped for none. When the saved name
 * changes from elsewhere, the draft follows it if it still equalled the old name or a save runs.
 */
export function syncUsernameDraft(user: UserRecord | null): UsernameDraft | null {
  if (!user) return (draft = null);
  const saved = displayUsername(user) ?? '';
  if (!draft || draft.userId !== user.id) {
    draft = { userId: user.id, saved, draft: saved, message: '', error: false, working: false };
  } else if (draft.saved !== saved) {
    if (draft.draft === draft.saved || draft.working) draft.draft = saved;
    draft.saved = saved;
  }
  return draft;
}

function canSave(state: UsernameDraft): boolean {
  const name = validUsername(state.draft);
  return !state.working && name !== null && name !== state.saved;
}

export function renderUsernameForm(state: UsernameDraft): Markup {
  return html`<form class="username-form" id="username-form">
    <label class="field-label" for="username-input">${t('Launcher username')}</label>
    <div class="field-row">
      <input class="text-input" id="username-input" type="text" required autocomplete="username" spellcheck="false"
        autocapitalize="none" autocorrect="off" aria-describedby="username-help username-rule" value="${state.draft}">
      <button type="submit" class="primary-button" id="username-save">${t('Save username')}</button>
    </div>
    <p class="field-help" id="username-help">${t('This name appears in your launcher profile. Sign in with your email address.')}</p>
    <p class="field-help" id="username-rule">${t(USERNAME_RULE)}</p>
  </form>`;
}

/** The result line; shown under the profile even once the form has gone (after a save). */
export function renderUsernameMessage(): Markup {
  return html`<p class="status-line username-message" id="username-message" role="status" aria-live="polite" hidden></p>`;
}

function paint(root: ParentNode, state: UsernameDraft): void {
  const input = root.querySelector<HTMLInputElement>('#username-input');
  const button = root.querySelector<HTMLButtonElement>('#username-save');
  const message = root.querySelector<HTMLElement>('#username-message');
  if (input) {
    input.disabled = state.working;
    const invalid = state.draft !== '' && validUsername(state.draft) === null;
    input.setCustomValidity(invalid ? t(USERNAME_RULE) : '');
    input.toggleAttribute('aria-invalid', invalid);
  }
  if (button) {
    button.disabled = !canSave(state);
    button.textContent = state.working ? t('Saving...') : t('Save username');
  }
  if (message) {
    message.hidden = state.message === '';
    message.textContent = state.message === '' ? '' : localiseMessage(state.message);
    message.classList.toggle('is-error', state.error);
  }
}

export interface UsernameFormOptions {
  backend: () => AccountBackend;
  /** The service confirmed the new name; the shell takes the returned user. */
  onUserChanged(user: UserRecord): void;
}

export function bindUsernameForm(root: HTMLElement, hooks: Hooks, state: UsernameDraft, options: UsernameFormOptions): void {
  paint(root, state);
  const form = root.querySelector<HTMLFormElement>('#username-form');
  const input = root.querySelector<HTMLInputElement>('#username-input');
  if (!form || !input) return;

  hooks.listen(input, 'input', () => {
    state.draft = input.value;
    state.message = '';
    state.error = false;
    paint(root, state);
  });

  hooks.listen(form, 'submit', (event) => {
    event.preventDefault();
    if (state.working) return;
    const name = validUsername(state.draft);
    if (name === null) {
      state.message = USERNAME_RULE;
      state.error = true;
      paint(root, state);
      return;
    }
    if (name === state.saved) return;
    state.working = true;
    state.message = '';
    state.error = false;
    paint(root, state);
    const backend = options.backend();
    void (async () => {
      const user = await changeProfile(backend, state.userId, { kind: 'username', username: name });
      // The player may have signed out or in as someone else while the save ran.
      const session = await backend.currentSession().catch(() => null);
      if (session?.user?.id !== state.userId) throw new Error(SESSION_CHANGED);
      return user;
    })().then(
      (user) => {
        state.working = false;
        state.saved = name;
        state.draft = normaliseUsername(state.draft) === name ? name : state.draft;
        state.message = USERNAME_SAVED;
        state.error = false;
        if (draft === state) paint(document, state);
        options.onUserChanged(user);
      },
      (error) => {
        state.working = false;
        state.message = sanitizeErrorText(error, USERNAME_FAILED);
        state.error = true;
        if (draft === state) paint(document, state);
      },
    );
  });
}
