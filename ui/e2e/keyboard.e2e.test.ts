// A player without a mouse: from the start, with Tab, Shift+Tab, Enter, Space, the arrow keys
// and Escape only, a guest downloads and plays Season 1, signs in, sends a problem report and
// reads the support staff's reply. At every step the focus is on a control the player can
// see, and it never falls back to the page itself.

import { access, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useLiveSuite } from './support/live-suite';

const PASSWORD = 'secret pass 1';
const SLOW = { timeout: 15_000 };
const GAME_START_LIMIT_MS = 4000;

const suite = useLiveSuite({ stack: { demoGame: true }, games: { startLimitMs: GAME_START_LIMIT_MS }, checks: { consoleErrors: true } });

/** Where the focus is, in words a failure can show: tag, id or class, and its text. */
const focusNow = (page: Page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return { onBody: true, visible: false, name: 'body' };
    const style = getComputedStyle(element);
    const ring = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0;
    const name = `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ''}${element.className ? `.${String(element.className).split(' ')[0]}` : ''} "${(element.textContent ?? '').trim().slice(0, 30)}"`;
    return { onBody: false, visible: element.matches(':focus-visible') && ring, name };
  });

/** Records every moment the focus falls back to the page after having been on a control. */
async function watchFocus(page: Page): Promise<void> {
  await page.evaluate(() => {
    const lost: string[] = [];
    (window as unknown as { __focusLost: string[] }).__focusLost = lost;
    document.addEventListener('focusout', (event) => {
      const from = event.target as Element;
      const described = `${from.tagName.toLowerCase()}${from.id ? `#${from.id}` : ''} "${(from.textContent ?? '').trim().slice(0, 30)}"`;
      setTimeout(() => {
        if (document.activeElement === document.body || document.activeElement === null) lost.push(described);
      }, 0);
    });
  });
}

const focusLost = (page: Page) => page.evaluate(() => (window as unknown as { __focusLost: string[] }).__focusLost);

async function press(page: Page, key: string): Promise<void> {
  await page.keyboard.press(key);
  const focus = await focusNow(page);
  expect(focus, `after ${key}`).toMatchObject({ onBody: false, visible: true });
}

/** Tab (or Shift+Tab) until the focus is on `selector`; every stop on the way must show. */
async function tabTo(page: Page, selector: string, options: { back?: boolean } = {}): Promise<void> {
  for (let stops = 0; stops < 80; stops += 1) {
    if (await page.evaluate((wanted) => document.activeElement?.matches(wanted) ?? false, selector)) return;
    await press(page, options.back ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`The keyboard never reached ${selector} (last: ${(await focusNow(page)).name})`);
}

const text = (page: Page, selector: string) => page.textContent(selector);

describe('a player using only the keyboard', () => {
  it('downloads and plays Season 1 as a guest, signs in, sends a report and reads the reply', async () => {
    for (const season of [1, 2, 3] as const) await suite.stack.setGameUpdatePublished(season, false);
    const email = 'keys@example.org';
    await suite.stack.createUser({ email, password: PASSWORD, username: 'Edrin' });

    await suite.withLauncher({}, async ({ page, bridge }) => {
      await watchFocus(page);

      // The library, by the navigation.
      await tabTo(page, '[data-nav="library"]');
      await press(page, 'Enter');
      await page.waitForSelector('[data-nav="library"][aria-current="page"]');
      await expect.poll(() => text(page, '[data-status-box="1"] .status-box-text'), SLOW).toBe('Not installed.');

      // Download and install Season 1, then play it.
      await tabTo(page, '[data-season-action="1"]');
      await press(page, 'Enter');
      await expect.poll(() => text(page, '[data-status-box="1"] .status-box-text'), { timeout: 60_000 }).toBe('Ready to play.');
      expect(await text(page, '[data-season-action="1"]')).toBe('Play');
      const seasonFolder = join(bridge.home, 'Games', 'Varkhold', 'Season 1');
      await writeFile(join(seasonFolder, 'demo-game.conf'), 'behaviour=window\nlifetime_ms=2000\nreport=launch-report.txt\n');
      await tabTo(page, '[data-season-action="1"]');
      await press(page, 'Space');
      await expect.poll(() => access(join(seasonFolder, 'launch-report.txt')).then(() => true, () => false), { timeout: 30_000 }).toBe(true);
      await expect.poll(() => text(page, '[data-status-box="1"] .status-box-text'), { timeout: 30_000 }).toBe('Ready to play.');

      // Back up to the navigation and sign in.
      await tabTo(page, '[data-nav="account"]', { back: true });
      await press(page, 'Enter');
      await tabTo(page, '#auth-email');
      await page.keyboard.type(email);
      await press(page, 'Tab');
      expect(await page.evaluate(() => document.activeElement?.id)).toBe('auth-password');
      await page.keyboard.type(PASSWORD);
      await press(page, 'Enter');
      await expect.poll(() => text(page, '.account-preview-status'), SLOW).toBe('Signed in');

      // The notification centre opens with Enter and closes with Escape, giving the focus back.
      await tabTo(page, '.notification-toggle', { back: true });
      await press(page, 'Enter');
      await page.waitForSelector('#notification-panel:not([hidden])');
      await press(page, 'Escape');
      expect(await page.evaluate(() => document.activeElement?.classList.contains('notification-toggle'))).toBe(true);

      // A problem report: the season chosen with the arrow keys.
      await tabTo(page, '[data-nav="help"]', { back: true });
      await press(page, 'Enter');
      await tabTo(page, '#report-subject');
      await page.keyboard.type('The map does not open');
      await tabTo(page, '#report-season');
      await press(page, 'ArrowDown');
      expect(await page.inputValue('#report-season')).toBe('1');
      await tabTo(page, '#report-description');
      await page.keyboard.type('The map screen stays black when I press M in chapter 4.');
      await tabTo(page, '#report-send');
      await press(page, 'Enter');
      await expect.poll(() => text(page, '#report-result'), { timeout: 30_000 }).toContain('Report reference: ');
      const reference = /Report reference: (\S+)/.exec((await text(page, '#report-result')) ?? '')![1]!;
      await suite.stack.reply(reference, 'We found the cause, thanks!');

      // The reply, under My reports.
      expect(await page.evaluate(() => document.activeElement?.id)).toBe('report-result');
      await tabTo(page, '#report-view-reports', { back: true });
      await press(page, 'Enter');
      await page.waitForSelector('.ticket-entry');
      await tabTo(page, '.ticket-entry');
      await press(page, 'Enter');
      await expect.poll(() => page.locator('.message-body').allTextContents(), SLOW).toContain('We found the cause, thanks!');
      expect((await focusNow(page)).onBody).toBe(false);

      expect(await focusLost(page)).toEqual([]);
    });
  }, 240_000);
});
