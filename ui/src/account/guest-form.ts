// The guest's form: log in or create an account. Its state outlives redraws until sign-out;
// the password is never kept outside its field.

import { sanitizeErrorText } from '../backend/sanitize';
import { html, type Markup } from '../core/escape';
import type { Hooks } from '../core/hooks';
import { currentLanguage, localiseMessage, msg, t } from '../i18n/i18n';
import type { AccountBackend } from './account-backend';
import { USERNAME_RULE, validUsername } from '../context/username';

export type GuestMode = 'login' | 'register';

export const REGISTERED_TEXT = msg(
  'If this email can be registered, you will receive a confirmation link. Check your inbox and spam, or sign in if you already have an account.',
);
export const SIGNED_OUT_TEXT = msg('You have signed out.');
const GENERIC_FAILURE = msg('Something went wrong.');

export const guest = {
  mode: 'login' as GuestMode,
  message: '',
  error: false,
  working: false,
  username: '',
  email: '',
};

/** Sign-out forgets what the guest typed; the message says how it went. */
export function resetGuestAfterSignOut(message: string, error: boolean): void {
  guest.username = '';
  guest.email = '';
  guest.message = message;
  guest.error = error;
}

export function guestHeading(): { title: string; lead: string } {
  return guest.mode === 'register'
    ? { title: t('Create Account'), lead: t('Begin your adventure') }
    : { title: t('Log In'), lead: t('Welcome back, adventurer') };
}

function submitLabel(): string {
  if (guest.working) return t('Please wait...');
  return guest.mode === 'register' ? t('Create Account') : t('Log In');
}

export function renderGuestForm(): Markup {
  const register = guest.mode === 'register';
  return html`<section class="panel account-panel auth-panel" aria-labelledby="auth-panel-title">
    <h2 class="card-title" id="auth-panel-title">${register ? t('Join Varkhold') : t('Enter Varkhold')}</h2>
    <form class="auth-form" id="auth-form">
      ${register
        ? html`<div class="form-field">
            <label class="field-label" for="auth-username">${t('Launcher username')}</label>
            <input class="text-input" id="auth-username" name="username" type="text" required autocomplete="username"
              spellcheck="false" autocapitalize="none" autocorrect="off" aria-describedby="auth-username-rule" value="${guest.username}">
            <p class="field-help" id="auth-username-rule">${t(USERNAME_RULE)}</p>
          </div>`
        : ''}
      <div class="form-field">
        <label class="field-label" for="auth-email">${t('Email Address')}</label>
        <input class="text-input" id="auth-email" name="email" type="email" required maxlength="254" autocomplete="email" value="${guest.email}">
      </div>
      <div class="form-field">
        <label class="field-label" for="auth-password">${t('Password')}</label>
        <input class="text-input" id="auth-password" name="password" type="password" required minlength="6"
          autocomplete="${register ? 'new-password' : 'current-password'}">
      </div>
      <button type="submit" class="primary-button auth-submit" id="auth-submit">${submitLabel()}</button>
    </form>
    <button type="button" class="link-button auth-switch" id="auth-switch">${register ? t('Already have an account? Log In') : t('New here? Create Account')}</button>
    <p class="status-line auth-message" id="auth-message" role="status" aria-live="polite" hidden></p>
  </section>`;
}

export interface GuestFormOptions {
  backend: () => AccountBackend;
  /** Redraws the shell (the heading and the form follow the state). */
  rerender(): void;
}

function paint(root: ParentNode): void {
  const submit = root.querySelector<HTMLButtonElement>('#auth-submit');
  const toggle = root.querySelector<HTMLButtonElement>('#auth-switch');
  const message = root.querySelector<HTMLElement>('#auth-message');
  if (submit) {
    submit.disabled = guest.working;
    submit.textContent = submitLabel();
  }
  if (toggle) toggle.disabled = guest.working;
  if (message) {
    message.hidden = guest.message === '';
    message.textContent = guest.message === '' ? '' : localiseMessage(guest.message);
    message.classList.toggle('is-error', guest.error);
    message.setAttribute('role', guest.error ? 'alert' : 'status');
  }
}

/** The rule as the field's own validation message, shown only once something was typed. */
function validateUsernameField(field: HTMLInputElement): void {
  const invalid = field.value !== '' && validUsername(field.value) === null;
  field.setCustomValidity(invalid ? t(USERNAME_RULE) : '');
  field.toggleAttribute('aria-invalid', invalid);
}

export function bindGuestForm(root: HTMLElement, hooks: Hooks, options: GuestFormOptions): void {
  const form = root.querySelector<HTMLFormElement>('#auth-form');
  const toggle = root.querySelector<HTMLButtonElement>('#auth-switch');
  if (!form) return;
  const username = form.querySelector<HTMLInputElement>('#auth-username');
  const email = form.querySelector<HTMLInputElement>('#auth-email');
  const password = form.querySelector<HTMLInputElement>('#auth-password');
  paint(root);
  if (username) validateUsernameField(username);

  if (toggle) {
    hooks.listen(toggle, 'click', () => {
      if (guest.working) return;
      guest.mode = guest.mode === 'login' ? 'register' : 'login';
      guest.message = '';
      guest.error = false;
      options.rerender();
    });
  }
  if (username) {
    hooks.listen(username, 'input', () => {
      guest.username = username.value;
      validateUsernameField(username);
    });
  }
  if (email) hooks.listen(email, 'input', () => (guest.email = email.value));

  hooks.listen(form, 'submit', (event) => {
    event.preventDefault();
    if (guest.working) return;
    const address = guest.email.trim();
    const secret = password?.value ?? '';
    const register = guest.mode === 'register';
    const name = register ? validUsername(guest.username) : null;
    if (register && name === null) {
      guest.message = USERNAME_RULE;
      guest.error = true;
      paint(root);
      return;
    }
    guest.working = true;
    paint(root);
    const request = register
      ? options.backend().signUp({ email: address, password: secret, username: name!, language: currentLanguage() })
      : options.backend().signIn(address, secret);
    void request.then(
      () => {
        guest.working = false;
        guest.message = register ? REGISTERED_TEXT : '';
        guest.error = false;
        options.rerender();
      },
      (error) => {
        guest.working = false;
        guest.message = sanitizeErrorText(error, GENERIC_FAILURE);
        guest.error = true;
        if (form.isConnected) paint(root);
        else options.rerender();
      },
    );
  });
}
