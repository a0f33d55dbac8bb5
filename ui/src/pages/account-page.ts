// The account page: the guest's log-in and registration form, or the signed-in profile with
// the username form, the avatar picker and log-out. The shell hands over the current user and
// takes back a user that a profile change returned through `onUserChanged`.

import { supabaseAccountBackend, type AccountBackend } from '../account/account-backend';
import { openAvatarPicker } from '../account/avatar-picker';
import { bindGuestForm, guest, guestHeading, renderGuestForm, resetGuestAfterSignOut, SIGNED_OUT_TEXT } from '../account/guest-form';
import { changeProfile } from '../account/profile-change';
import { bindUsernameForm, renderUsernameForm, renderUsernameMessage, syncUsernameDraft } from '../account/username-form';
import { sanitizeErrorText } from '../backend/sanitize';
import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { localiseMessage, msg, t } from '../i18n/i18n';
import { avatarPortrait } from '../account/avatar-portrait';
import { displayUsername, type UserRecord } from '../context/user';
import { pageHeading } from './page-heading';

const LOG_OUT_FAILED = msg('Could not log out.');

let backend: AccountBackend | null = null;

function accountBackend(): AccountBackend {
  backend ??= supabaseAccountBackend();
  return backend;
}

/** The last failed log-out: shown on that player's profile only, never later to a guest. */
let logoutFailure: { userId: string; text: string } | null = null;

/** Unit tests hand in their own backend (null goes back to the real one). */
export function setAccountBackendForTests(next: AccountBackend | null): void {
  backend = next;
}

export function renderAccountPage(user: UserRecord | null): Markup {
  const draft = syncUsernameDraft(user);
  if (!user || !draft) {
    const heading = guestHeading();
    return html`<section class="page account-page" aria-labelledby="account-title">
      ${pageHeading({ id: 'account-title', eyebrow: t('VARKHOLD ACCOUNT'), title: heading.title, lead: heading.lead })}
      ${renderGuestForm()}
    </section>`;
  }
  const username = displayUsername(user);
  return html`<section class="page account-page" aria-labelledby="account-title">
    ${pageHeading({ id: 'account-title', eyebrow: t('VARKHOLD ACCOUNT'), title: t('My Account') })}
    <section class="panel account-panel profile-panel" aria-label="${t('Your Varkhold account')}">
      <div class="profile-summary">
        <div class="profile-avatar">
          ${avatarPortrait(user, 'profile-portrait')}
          <button type="button" class="secondary-button" id="change-avatar-button" aria-haspopup="dialog" aria-expanded="false">${t('Change avatar')}</button>
        </div>
        <div class="profile-details">
          <h2 class="profile-title"><span class="profile-name">${username ?? t('Varkhold player')}</span> <span class="badge">${t('Signed in')}</span></h2>
          ${user.email ? html`<p class="profile-email">${user.email}</p>` : ''}
          <button type="button" class="secondary-button" id="logout-button">${t('Log Out')}</button>
          ${logoutFailure?.userId === user.id ? html`<p class="status-line is-error" id="logout-message" role="alert">${localiseMessage(logoutFailure.text)}</p>` : ''}
        </div>
      </div>
      ${username === null ? renderUsernameForm(draft) : ''}
      ${renderUsernameMessage()}
    </section>
  </section>`;
}

export interface AccountBindOptions {
  /** The user the page was drawn for. */
  user: UserRecord | null;
  /** A profile change returned this user; the shell takes it when the id matches. */
  onUserChanged(user: UserRecord): void;
  /** Redraws the shell. */
  rerender(): void;
}

export function bindAccountPage(root: HTMLElement, options: AccountBindOptions): () => void {
  const hooks = new Hooks();
  const user = options.user;
  if (!user) {
    bindGuestForm(root, hooks, { backend: accountBackend, rerender: options.rerender });
    return () => hooks.dispose();
  }

  const draft = syncUsernameDraft(user);
  if (draft) bindUsernameForm(root, hooks, draft, { backend: accountBackend, onUserChanged: options.onUserChanged });

  const changeAvatar = root.querySelector<HTMLButtonElement>('#change-avatar-button');
  if (changeAvatar) {
    hooks.listen(changeAvatar, 'click', () =>
      openAvatarPicker({
        user,
        trigger: changeAvatar,
        save: (avatarId) => changeProfile(accountBackend(), user.id, { kind: 'avatar', avatarId }),
        onSaved: options.onUserChanged,
      }),
    );
  }

  const logout = root.querySelector<HTMLButtonElement>('#logout-button');
  if (logout) {
    hooks.listen(logout, 'click', () => {
      logout.disabled = true;
      // A sign-out that fails leaves the player signed in: the profile shows why.
      resetGuestAfterSignOut('', false);
      logoutFailure = null;
      const userId = options.user?.id ?? '';
      void accountBackend()
        .signOut()
        .then(
          () => resetGuestAfterSignOut(SIGNED_OUT_TEXT, false),
          (error) => {
            logoutFailure = { userId, text: sanitizeErrorText(error, LOG_OUT_FAILED) };
          },
        )
        .finally(() => options.rerender());
    });
  }
  return () => hooks.dispose();
}

