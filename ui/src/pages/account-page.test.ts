import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountBackend, SignUpRequest } from '../account/account-backend';
import { avatarPickerOpen, disposeAvatarPicker } from '../account/avatar-picker';
import { guest } from '../account/guest-form';
import type { EndpointAnswer, SessionLike } from '../account/profile-change';
import { Hooks } from '../core/hooks';
import { setLanguageForTests } from '../i18n/i18n';
import type { UserRecord } from '../context/user';
import { deferred } from '../test-support/setup';
import { bindAccountPage, renderAccountPage, setAccountBackendForTests } from './account-page';

const ME = '0b7c1d52-5a0e-4c55-9d3b-6f2e8a1c4d70';

/** The service as far as the page sees it: one account, answers that a case may replace. */
class FakeAccount implements AccountBackend {
  metadata: Record<string, unknown> = {};
  signUps: SignUpRequest[] = [];
  signIns: Array<[string, string]> = [];
  signOuts = 0;
  puts: unknown[] = [];
  signUpAnswer: () => Promise<void> = async () => undefined;
  signInAnswer: () => Promise<void> = async () => undefined;
  signOutAnswer: () => Promise<void> = async () => undefined;
  putStatus = 200;

  user(): UserRecord {
    return { id: ME, email: 'edrin@example.org', user_metadata: { ...this.metadata } };
  }
  signUp = async (request: SignUpRequest) => {
    this.signUps.push(request);
    return this.signUpAnswer();
  };
  signIn = async (email: string, password: string) => {
    this.signIns.push([email, password]);
    return this.signInAnswer();
  };
  signOut = async () => {
    this.signOuts += 1;
    return this.signOutAnswer();
  };
  currentSession = async (): Promise<SessionLike> => ({ access_token: 'token', user: { id: ME } });
  refreshSession = async () => ({ user: this.user(), session: { access_token: 'token', user: { id: ME } } });
  userEndpoint = async (method: 'GET' | 'PUT', _token: string, body?: unknown): Promise<EndpointAnswer> => {
    if (method === 'PUT') {
      this.puts.push(body);
      if (this.putStatus !== 200) return { status: this.putStatus, body: {} };
      for (const [key, value] of Object.entries((body as { data: Record<string, unknown> }).data)) {
        if (value === null) delete this.metadata[key];
        else this.metadata[key] = value;
      }
    }
    return { status: 200, body: this.user() };
  };
}

let account: FakeAccount;
let hooks = new Hooks();
let user: UserRecord | null = null;
const changedUsers: UserRecord[] = [];

/** Draws the page as the shell would, and again on every redraw the page asks for. */
function mount(next: UserRecord | null = user): void {
  user = next;
  disposeAvatarPicker();
  hooks.dispose();
  hooks = new Hooks();
  const root = document.getElementById('app')!;
  root.innerHTML = renderAccountPage(user).value;
  hooks.add(
    bindAccountPage(root, {
      user,
      rerender: () => mount(),
      onUserChanged: (changed) => {
        changedUsers.push(changed);
        mount(changed);
      },
    }),
  );
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const type = (selector: string, value: string) => {
  const input = $<HTMLInputElement>(selector)!;
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
const submit = (selector: string) => $<HTMLFormElement>(selector)!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
const key = (target: Element, name: string) => target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  account = new FakeAccount();
  setAccountBackendForTests(account);
  Object.assign(guest, { mode: 'login', message: '', error: false, working: false, username: '', email: '' });
  changedUsers.length = 0;
  setLanguageForTests('en');
});

afterEach(() => {
  disposeAvatarPicker();
  hooks.dispose();
  mount(null);
  setAccountBackendForTests(null);
});

describe('guest form', () => {
  it('registers with the normalised username and the language, and says the same whatever the address', async () => {
    setLanguageForTests('de');
    mount(null);
    $('#auth-switch')!.click();
    expect($('.page-title')?.textContent).toBe('Konto erstellen');
    expect($<HTMLInputElement>('#auth-password')?.autocomplete).toBe('new-password');

    const field = $<HTMLInputElement>('#auth-username')!;
    type('#auth-username', '');
    expect(field.validity.customError).toBe(false);
    type('#auth-username', 'ab');
    expect(field.validationMessage).toContain('Verwende 3 bis 24 Zeichen');
    expect(field.getAttribute('aria-invalid')).not.toBeNull();
    type('#auth-username', '  Jose\u0301  ');
    expect(field.validity.customError).toBe(false);
    type('#auth-email', '  edrin@example.org ');
    $<HTMLInputElement>('#auth-password')!.value = 'secret-1';
    submit('#auth-form');
    await settle();
    expect(account.signUps).toEqual([{ email: 'edrin@example.org', password: 'secret-1', username: 'Jos\u00e9', language: 'de' }]);
    const message = $('#auth-message')!;
    expect(message.textContent).toContain('Wenn diese E-Mail-Adresse registriert werden kann');
    expect(message.classList.contains('is-error')).toBe(false);
    // The password is not kept; what was typed otherwise is.
    expect($<HTMLInputElement>('#auth-password')?.value).toBe('');
    expect($<HTMLInputElement>('#auth-email')?.value).toBe('edrin@example.org');
  });

  it('refuses a name that breaks the rule without asking the service', async () => {
    mount(null);
    $('#auth-switch')!.click();
    type('#auth-username', '.dot');
    submit('#auth-form');
    expect(account.signUps).toEqual([]);
    expect($('#auth-message')?.textContent).toBe(
      'Use 3 to 24 characters: letters, numbers, dots, hyphens or underscores. Start with a letter or number.',
    );
  });

  it('shows a wrong password in the player’s language and gives the form back', async () => {
    setLanguageForTests('es');
    mount(null);
    const answer = deferred<void>();
    account.signInAnswer = () => answer.promise;
    type('#auth-email', 'edrin@example.org');
    $<HTMLInputElement>('#auth-password')!.value = 'wrong-password';
    submit('#auth-form');
    expect($('#auth-submit')?.textContent).toBe('Esperá un momento...');
    expect($<HTMLButtonElement>('#auth-submit')?.disabled).toBe(true);
    expect($<HTMLButtonElement>('#auth-switch')?.disabled).toBe(true);
    submit('#auth-form');
    $('#auth-switch')!.click();
    expect(account.signIns).toHaveLength(1);

    answer.reject(Object.assign(new Error('Invalid login credentials'), { status: 400 }));
    await settle();
    expect($('#auth-message')?.textContent).toBe('El correo o la contraseña son incorrectos.');
    expect($('#auth-message')?.classList.contains('is-error')).toBe(true);
    expect($('#auth-submit')?.textContent).toBe('Iniciar sesión');
    expect($<HTMLButtonElement>('#auth-switch')?.disabled).toBe(false);
    expect($<HTMLInputElement>('#auth-password')?.value).toBe('wrong-password');
  });

  it('shows the service’s refusal of a sign-up instead of the neutral text', async () => {
    mount(null);
    $('#auth-switch')!.click();
    account.signUpAnswer = async () => {
      throw new Error('Password should be at least 6 characters.');
    };
    type('#auth-username', 'Edrin');
    submit('#auth-form');
    await settle();
    expect($('#auth-message')?.textContent).toBe('Password should be at least 6 characters.');
    account.signUpAnswer = async () => {
      throw new Error('');
    };
    submit('#auth-form');
    await settle();
    expect($('#auth-message')?.textContent).toBe('Something went wrong.');
  });
});

describe('signed-in profile', () => {
  it('shows no stored name that breaks the rule, and saves a new one', async () => {
    account.metadata = { username: 'x'.repeat(30) };
    mount(account.user());
    expect($('.profile-name')?.textContent).toBe('Varkhold player');
    expect($('.profile-email')?.textContent).toBe('edrin@example.org');
    const save = $<HTMLButtonElement>('#username-save')!;
    expect(save.disabled).toBe(true);
    type('#username-input', ' Mireth ');
    expect(save.disabled).toBe(false);
    submit('#username-form');
    expect(save.textContent).toBe('Saving...');
    expect($<HTMLInputElement>('#username-input')?.disabled).toBe(true);
    await settle();
    expect(account.puts).toEqual([{ data: { username: 'Mireth' } }]);
    expect(changedUsers.map((changed) => changed.user_metadata?.username)).toEqual(['Mireth']);
    // The form has gone with the new name; the result stays readable.
    expect($('.profile-name')?.textContent).toBe('Mireth');
    expect($('#username-form')).toBeNull();
    expect($('#username-message')?.textContent).toBe('Username saved.');
  });

  it('keeps the draft across a redraw and shows the session text for a 401', async () => {
    mount(account.user());
    type('#username-input', 'Mireth');
    setLanguageForTests('es');
    mount();
    expect($<HTMLInputElement>('#username-input')?.value).toBe('Mireth');
    account.putStatus = 401;
    submit('#username-form');
    await settle();
    expect($('#username-message')?.textContent).toBe('Tu sesión cambió. Volvé a iniciar sesión.');
    expect($('#username-message')?.classList.contains('is-error')).toBe(true);
    expect($<HTMLButtonElement>('#username-save')?.disabled).toBe(false);
  });

  it('logs out with a message, or the failure as an error', async () => {
    guest.email = 'edrin@example.org';
    mount(account.user());
    $('#logout-button')!.click();
    await settle();
    expect(account.signOuts).toBe(1);
    mount(null); // the client's sign-out event
    expect($('#auth-message')?.textContent).toBe('You have signed out.');
    expect($<HTMLInputElement>('#auth-email')?.value).toBe('');

    mount(account.user());
    account.signOutAnswer = async () => {
      throw new Error('Failed to fetch');
    };
    $('#logout-button')!.click();
    await settle();
    // Still signed in: the profile says why.
    expect($('#logout-message')?.textContent).toBe('Failed to fetch');
    expect($('#logout-message')?.classList.contains('is-error')).toBe(true);
  });
});

describe('avatar picker', () => {
  const COLUMNS = 6;
  const choices = () => [...document.querySelectorAll<HTMLButtonElement>('.avatar-choice')];
  const checked = () => choices().filter((choice) => choice.getAttribute('aria-checked') === 'true');

  function open(): HTMLButtonElement {
    mount(account.user());
    const trigger = $<HTMLButtonElement>('#change-avatar-button')!;
    trigger.focus();
    trigger.click();
    // Lay the grid out in rows of six.
    choices().forEach((choice, index) => {
      vi.spyOn(choice, 'getBoundingClientRect').mockReturnValue({ top: Math.floor(index / COLUMNS) * 100 } as DOMRect);
    });
    return trigger;
  }

  it('is a radio group of 51 with one tab stop, starting at the saved avatar', () => {
    account.metadata = { avatar_id: 'raven' };
    const trigger = open();
    expect(choices()).toHaveLength(51);
    expect(choices()[0]?.textContent).toContain('Default avatar');
    expect(checked().map((choice) => choice.textContent?.replace(/\s+/g, ' ').trim())).toEqual(['VK Raven ✓']);
    expect(choices().filter((choice) => choice.tabIndex === 0)).toEqual(checked());
    expect(document.activeElement).toBe(checked()[0]);
    expect(document.body.classList.contains('avatar-picker-open')).toBe(true);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect($<HTMLButtonElement>('[data-picker-save]')?.disabled).toBe(true);
  });

  it.each([
    [0, 'ArrowLeft', 50],
    [50, 'ArrowRight', 0],
    [3, 'ArrowDown', 9],
    [48, 'ArrowDown', 0], // last row, first column → first row, first column
    [50, 'ArrowDown', 2],
    [45, 'ArrowDown', 3], // no choice below → first row, same column
    [2, 'ArrowUp', 50],
    [4, 'ArrowUp', 46],
    [20, 'Home', 0],
    [20, 'End', 50],
  ])('from choice %i, %s goes to %i', (from, keyName, to) => {
    open();
    choices()[from]!.click();
    key(choices()[from]!, keyName);
    expect(checked()).toEqual([choices()[to]]);
    expect(document.activeElement).toBe(choices()[to]);
  });

  it.each([
    ['Escape', (backdrop: HTMLElement) => key(backdrop.querySelector('.avatar-choice')!, 'Escape')],
    ['×', () => $('.dialog-close')!.click()],
    ['Cancel', () => $<HTMLButtonElement>('.avatar-picker-footer [data-picker-close]')!.click()],
    [
      'a press and release outside',
      (backdrop: HTMLElement) => {
        backdrop.dispatchEvent(new Event('pointerdown', { bubbles: true }));
        backdrop.dispatchEvent(new Event('pointerup', { bubbles: true }));
      },
    ],
  ])('closes on %s and gives the focus back to "Change avatar"', (_how, close) => {
    const trigger = open();
    close($('.avatar-picker-backdrop')!);
    expect(avatarPickerOpen()).toBe(false);
    expect($('.avatar-picker-backdrop')).toBeNull();
    expect(document.body.classList.contains('avatar-picker-open')).toBe(false);
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
    expect(document.activeElement).toBe(trigger);
  });

  it('stays open when a press inside the box is released outside', () => {
    open();
    $('.avatar-picker')!.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    $('.avatar-picker-backdrop')!.dispatchEvent(new Event('pointerup', { bubbles: true }));
    expect(avatarPickerOpen()).toBe(true);
  });

  it('saves the default avatar as null and hands the confirmed user over', async () => {
    account.metadata = { avatar_id: 'raven' };
    open();
    key(checked()[0]!, 'Home');
    expect($('.avatar-preview-name')?.textContent).toBe('Default avatar');
    $<HTMLButtonElement>('[data-picker-save]')!.click();
    expect($('[data-picker-save]')?.textContent).toBe('Saving...');
    expect(choices().every((choice) => choice.disabled)).toBe(true);
    await settle();
    expect(account.puts).toEqual([{ data: { avatar_id: null } }]);
    expect(avatarPickerOpen()).toBe(false);
    expect(changedUsers).toHaveLength(1);
    expect($('.profile-portrait .avatar-image')).toBeNull();
  });

  it('keeps the picker open with the error when the save fails', async () => {
    open();
    choices()[5]!.click();
    account.putStatus = 500;
    $<HTMLButtonElement>('[data-picker-save]')!.click();
    await settle();
    expect(avatarPickerOpen()).toBe(true);
    expect($('.avatar-picker-result')?.textContent).toBe('Could not save your avatar. Please try again.');
    expect($('.avatar-picker-result')?.classList.contains('is-error')).toBe(true);
    expect($<HTMLButtonElement>('[data-picker-save]')?.disabled).toBe(false);
    choices()[6]!.click();
    expect($('.avatar-picker-result')?.textContent).toBe('');
  });
});
