// The account journey in the real window against a devstack of its own: an account seeded
// unconfirmed and confirmed through the stack, log-in through the page's form, a username, an
// avatar chosen and saved with the keyboard alone, and log-out.

import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';
import type { LauncherWindow } from './support/launcher-window';
import { storedMetadata } from '../e2e/support/live-stack';
import { useWindowSuite } from './support/window-suite';

const screenshotDir = process.env.VARKHOLD_SCREENSHOT_DIR ?? join(tmpdir(), 'varkhold-window-screenshots');
const PASSWORD = 'secret pass 1';
// The avatar choices in the picker's order.
const AVATAR_IDS = ['default', 'amber', 'ash', 'aspen', 'birch', 'bramble', 'cinder', 'clover', 'coral', 'dawn', 'drake', 'dusk', 'ember', 'fable', 'fern'];

const suite = useWindowSuite();

const metadataOf = (email: string) => storedMetadata(suite.stack, email, PASSWORD);

describe('the account journey in the launcher window', () => {
  it('confirms, logs in, sets a username, saves an avatar with the keyboard alone and logs out', async () => {
    const email = `window-${Date.now()}@example.org`;
    await suite.stack.createUser({ email, password: PASSWORD, confirmed: false });
    await suite.stack.confirm(email);

    const window = await suite.open();
    const trimmed = async (css: string) => (await window.text(css))?.trim() ?? null;
    const pressOnFocused = async (...keys: string[]) => window.driver.switchTo().activeElement().sendKeys(...keys);
    const focusedMatches = (css: string) => window.run<boolean>('return document.activeElement?.matches(arguments[0]) ?? false;', css);

    await window.goTo('account');
    await (await window.find('#auth-email')).sendKeys(email);
    await (await window.find('#auth-password')).sendKeys(PASSWORD);
    await window.click('#auth-submit');
    await window.waitFor(async () => (await trimmed('.profile-name')) === 'Varkhold player', 'the signed-in profile');

    await (await window.find('#username-input')).sendKeys(' Mireth ');
    await window.click('#username-save');
    await window.waitFor(async () => (await trimmed('#username-message')) === 'Username saved.', 'the saved username');
    expect(await trimmed('.profile-name')).toBe('Mireth');
    expect(await trimmed('.account-preview-user')).toBe('Mireth');

    // The picker, with keys only: open, move one right and one row down, tab to Save, save.
    await window.run('document.getElementById("change-avatar-button").focus();');
    await pressOnFocused(Key.ENTER);
    await window.waitFor(async () => (await window.run<boolean>('return !!document.querySelector(".avatar-picker");')), 'the avatar picker');
    const columns = await window.run<number>(`
      const choices = [...document.querySelectorAll('.avatar-choice')];
      const top = choices[0].getBoundingClientRect().top;
      return choices.filter((choice) => Math.abs(choice.getBoundingClientRect().top - top) < 1).length;`);
    expect(columns).toBeGreaterThan(1);
    await pressOnFocused(Key.ARROW_RIGHT);
    await pressOnFocused(Key.ARROW_DOWN);
    const expectedId = AVATAR_IDS[1 + columns]!;
    expect((await trimmed('.avatar-choice[aria-checked="true"] .avatar-choice-name'))?.toLowerCase()).toBe(expectedId);
    await pressOnFocused(Key.TAB); // Cancel
    await pressOnFocused(Key.TAB); // Save avatar
    expect(await focusedMatches('[data-picker-save]')).toBe(true);
    await pressOnFocused(Key.ENTER);
    await window.waitFor(async () => !(await window.run<boolean>('return !!document.querySelector(".avatar-picker");')), 'the picker to close');
    expect(await focusedMatches('#change-avatar-button')).toBe(true);
    const previewSource = await window.run<string | null>('return document.querySelector(".account-preview .avatar-image")?.getAttribute("src") ?? null;');
    expect(previewSource).toBe(`/images/avatars/${expectedId}.jpg`);
    expect(await metadataOf(email)).toMatchObject({ username: 'Mireth', avatar_id: expectedId });
    await window.screenshot(join(screenshotDir, 'launcher-window-account-profile.png'));

    await window.click('#logout-button');
    await window.waitFor(async () => (await trimmed('#auth-message')) === 'You have signed out.', 'the signed-out message');
    expect(await trimmed('.account-preview-user')).toBe('Guest');
    expect(await window.policyViolations()).toEqual([]);
  });
});
