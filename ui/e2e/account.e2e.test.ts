// The account page against a live devstack: registration with the confirmation mail, log-in,
// the username, the avatar picker driven by the keyboard alone, log-out, and the texts the
// service's refusals end in.

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { storedMetadata } from './support/live-stack';
import { useLiveSuite } from './support/live-suite';

const NEUTRAL =
  'If this email can be registered, you will receive a confirmation link. Check your inbox and spam, or sign in if you already have an account.';
const PASSWORD = 'secret pass 1';

let accounts = 0;
const suite = useLiveSuite({ checks: { missingTranslations: true } });
const { withLauncher } = suite;

const freshEmail = (name: string) => `${name}-${(accounts += 1)}-${Date.now()}@example.org`;
const text = (page: Page, selector: string) => page.textContent(selector).then((value) => value?.trim() ?? null);

async function logIn(page: Page, email: string, password = PASSWORD): Promise<void> {
  await page.click('[data-nav="account"]');
  await page.fill('#auth-email', email);
  await page.fill('#auth-password', password);
  await page.click('#auth-submit');
}

const metadataOf = (email: string) => storedMetadata(suite.stack, email, PASSWORD);

describe('account page against a live devstack', () => {
  it('registers, confirms through the mail, logs in, saves an avatar with the keyboard alone and logs out', async () => {
    const email = freshEmail('journey');
    await withLauncher({ stores: { 'launcher-settings.json': { 'launcher-language': 'de' } } }, async ({ page }) => {
      await page.click('[data-nav="account"]');
      await page.click('#auth-switch');
      await page.fill('#auth-username', '  Jose\u0301 ');
      await page.fill('#auth-email', email);
      await page.fill('#auth-password', PASSWORD);
      await page.click('#auth-submit');
      await expect.poll(() => text(page, '#auth-message')).toMatch(/^Wenn diese E-Mail-Adresse registriert werden kann/);

      // The link in the mail confirms the address; the stored name is the normalised one.
      const mail = await suite.stack.mail({ pending: true });
      const message = mail.messages.find((entry) => entry.email === email);
      expect(message).toBeDefined();
      const confirmation = await fetch(message!.link, { redirect: 'manual' });
      expect(confirmation.headers.get('location')).toContain('confirmed=true');
      expect(await metadataOf(email)).toEqual({ username: 'Jos\u00e9', language: 'de' });

      await page.click('#auth-switch');
      await page.fill('#auth-password', PASSWORD);
      expect(await page.inputValue('#auth-email')).toBe(email);
      await page.click('#auth-submit');
      await expect.poll(() => text(page, '.profile-name')).toBe('José');
      expect(await text(page, '.account-preview-status')).toBe('Angemeldet');
      expect(await page.$('#username-form')).toBeNull();

      // The picker, with keys only: open, move, save.
      await page.focus('#change-avatar-button');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.avatar-picker');
      expect(await page.evaluate(() => document.activeElement?.textContent?.includes('VK-Avatar'))).toBe(true);
      const columns = await page.evaluate(() => {
        const choices = [...document.querySelectorAll('.avatar-choice')];
        const top = choices[0]!.getBoundingClientRect().top;
        return choices.filter((choice) => Math.abs(choice.getBoundingClientRect().top - top) < 1).length;
      });
      expect(columns).toBeGreaterThan(1);
      await page.keyboard.press('ArrowRight'); // amber
      await page.keyboard.press('ArrowDown'); // one row further
      const chosen = await page.evaluate(() => document.querySelector('.avatar-choice[aria-checked="true"] .avatar-choice-name')?.textContent);
      const ids = ['default', 'amber', 'ash', 'aspen', 'birch', 'bramble', 'cinder', 'clover', 'coral', 'dawn', 'drake', 'dusk', 'ember', 'fable', 'fern'];
      const expectedId = ids[1 + columns]!;
      expect(chosen?.toLowerCase()).toBe(expectedId);
      expect(await text(page, '.avatar-preview-name')).toBe(chosen);
      await page.keyboard.press('Tab'); // Cancel
      await page.keyboard.press('Tab'); // Save avatar
      expect(await page.evaluate(() => document.activeElement?.matches('[data-picker-save]'))).toBe(true);
      await page.keyboard.press('Enter');
      await page.waitForSelector('.avatar-picker', { state: 'detached' });
      expect(await page.evaluate(() => document.activeElement?.id)).toBe('change-avatar-button');
      expect(await page.getAttribute('.account-preview .avatar-image', 'src')).toBe(`/images/avatars/${expectedId}.jpg`);
      expect((await metadataOf(email)).avatar_id).toBe(expectedId);

      // Escape closes without saving.
      await page.keyboard.press('Enter');
      await page.waitForSelector('.avatar-picker');
      await page.keyboard.press('Home');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.avatar-picker', { state: 'detached' });
      expect((await metadataOf(email)).avatar_id).toBe(expectedId);

      await page.click('#logout-button');
      await expect.poll(() => text(page, '#auth-message')).toBe('Du hast dich abgemeldet.');
      expect(await text(page, '.account-preview-user')).toBe('Gast');
      expect(await page.inputValue('#auth-email')).toBe('');
    });
  });

  it('sets a username on an account that has none', async () => {
    const email = freshEmail('nameless');
    await suite.stack.createUser({ email, password: PASSWORD, confirmed: true });
    await withLauncher({}, async ({ page }) => {
      await logIn(page, email);
      await expect.poll(() => text(page, '.profile-name')).toBe('Varkhold player');
      expect(await page.isDisabled('#username-save')).toBe(true);
      await page.fill('#username-input', 'ab');
      expect(await page.isDisabled('#username-save')).toBe(true);
      await page.fill('#username-input', ' Mireth ');
      await page.click('#username-save');
      await expect.poll(() => text(page, '#username-message')).toBe('Username saved.');
      expect(await text(page, '.profile-name')).toBe('Mireth');
      expect(await text(page, '.account-preview-user')).toBe('Mireth');
      expect(await page.$('#username-form')).toBeNull();
    });
    expect((await metadataOf(email)).username).toBe('Mireth');
  });

  it('shows the session text when the service refuses the profile change with 401', async () => {
    const email = freshEmail('refused');
    await suite.stack.createUser({ email, password: PASSWORD, confirmed: true });
    await withLauncher({}, async ({ page }) => {
      await logIn(page, email);
      await page.waitForSelector('#username-input');
      await page.route('**/auth/v1/user', (route) =>
        route.request().method() === 'PUT'
          ? route.fulfill({ status: 401, contentType: 'application/json', body: JSON.stringify({ code: 401, msg: 'JWT expired' }) })
          : route.fallback(),
      );
      await page.fill('#username-input', 'Mireth');
      await page.click('#username-save');
      await expect.poll(() => text(page, '#username-message')).toBe('Your session has changed. Please sign in again.');
      expect(await text(page, '.profile-name')).toBe('Varkhold player');
    });
    expect((await metadataOf(email)).username).toBeUndefined();
  });

  it('shows a wrong password in Spanish', async () => {
    const email = freshEmail('wrong');
    await suite.stack.createUser({ email, password: PASSWORD, confirmed: true });
    await withLauncher({ stores: { 'launcher-settings.json': { 'launcher-language': 'es' } } }, async ({ page }) => {
      await logIn(page, email, 'not the password');
      await expect.poll(() => text(page, '#auth-message')).toBe('El correo o la contraseña son incorrectos.');
      expect(await text(page, '#auth-submit')).toBe('Iniciar sesión');
      expect(await page.inputValue('#auth-password')).toBe('not the password');
    });
  });

  it('answers a registration of an address already in use with the same neutral text', async () => {
    const email = freshEmail('taken');
    await suite.stack.createUser({ email, password: PASSWORD, confirmed: true, username: 'Taken' });
    await withLauncher({}, async ({ page }) => {
      await page.click('[data-nav="account"]');
      await page.click('#auth-switch');
      await page.fill('#auth-username', 'Someone');
      await page.fill('#auth-email', email);
      await page.fill('#auth-password', 'another pass 2');
      await page.click('#auth-submit');
      await expect.poll(() => text(page, '#auth-message')).toBe(NEUTRAL);
      expect(await page.$eval('#auth-message', (line) => line.classList.contains('is-error'))).toBe(false);
    });
    // Nothing changed for the existing account.
    expect((await metadataOf(email)).username).toBe('Taken');
  });
});
