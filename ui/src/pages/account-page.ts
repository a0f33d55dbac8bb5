// The account page. Sign-in, registration and the profile arrive with the account work;
// the shell hands over the current user and takes back a changed one through `onUserChanged`.

import { html, type Markup } from '../core/escape';
import { Hooks } from '../core/hooks';
import { t } from '../i18n/i18n';
import { displayUsername, type UserRecord } from '../shell/user';
import { pageHeading } from './page-heading';

export function renderAccountPage(user: UserRecord | null): Markup {
  if (!user) {
    return html`<section class="page account-page" aria-labelledby="account-title">
      ${pageHeading({ id: 'account-title', eyebrow: t('VARKHOLD ACCOUNT'), title: t('Log In'), lead: t('Welcome back, adventurer') })}
      <div class="panel account-panel"><h2 class="card-title">${t('Enter Varkhold')}</h2></div>
    </section>`;
  }
  return html`<section class="page account-page" aria-labelledby="account-title">
    ${pageHeading({ id: 'account-title', eyebrow: t('VARKHOLD ACCOUNT'), title: t('My Account') })}
    <section class="panel account-panel" aria-label="${t('Your Varkhold account')}">
      <h2 class="card-title">${displayUsername(user) ?? t('Varkhold player')} <span class="badge">${t('Signed in')}</span></h2>
      ${user.email ? html`<p class="card-value">${user.email}</p>` : ''}
    </section>
  </section>`;
}

export interface AccountBindOptions {
  /** A profile change returned this user; the shell takes it when the id matches. */
  onUserChanged(user: UserRecord): void;
}

export function bindAccountPage(_root: HTMLElement, _options: AccountBindOptions): () => void {
  const hooks = new Hooks();
  return () => hooks.dispose();
}
