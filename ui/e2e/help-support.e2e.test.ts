// Problem reports and support conversations against a live devstack: a confirmed player sends
// a report with screenshots, resends after an unconfirmed delivery, follows the support
// staff's replies in "My reports", answers and closes a report; guests and unconfirmed
// players are told what to do. With VARKHOLD_SCREENSHOT_DIR set, the help page, the report
// form and a conversation are also photographed in the three languages.

import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { distDir, type LauncherPage, type OpenOptions } from './support/harness';
import { passwordSession } from './support/live-stack';
import { useLiveSuite } from './support/live-suite';

const SESSION_KEY = 'sb-127-auth-token';
const PASSWORD = 'secret pass 1';
const screenshotFolder = process.env.VARKHOLD_SCREENSHOT_DIR;

let accounts = 0;

const suite = useLiveSuite();

/**
 * A fresh account at the stack; its session is what the page finds stored at start. The
 * stack refuses a password sign-in before the confirmation, so an unconfirmed player is a
 * session whose user record predates it.
 */
async function account(options: { confirmed?: boolean } = {}): Promise<{ email: string; session: string }> {
  accounts += 1;
  const email = `reporter${accounts}@example.org`;
  await suite.stack.createUser({ email, password: PASSWORD });
  const session = await passwordSession(suite.stack, email, PASSWORD);
  if (options.confirmed === false) session.user = { ...session.user, email_confirmed_at: null, confirmed_at: null };
  return { email, session: JSON.stringify(session) };
}

/** Opens the launcher on Help, signed in with the stored `session` when one is given. */
function withLauncher(options: Partial<OpenOptions> & { session?: string }, run: (launcher: LauncherPage) => Promise<void>): Promise<void> {
  const { session, ...openOptions } = options;
  return suite.withLauncher(openOptions, async (launcher) => {
    if (session) {
      await launcher.context.addInitScript(([key, value]) => localStorage.setItem(key!, value!), [SESSION_KEY, session]);
      await launcher.page.reload();
      await launcher.page.waitForSelector('.launcher-shell');
      await expect.poll(() => launcher.page.textContent('.account-preview-status')).not.toBe('Not signed in');
    }
    await launcher.page.click('[data-nav="help"]');
    await run(launcher);
  });
}

async function fillReport(page: Page, subject: string): Promise<void> {
  await page.fill('#report-subject', subject);
  await page.fill('#report-description', 'The map screen stays black when I press M in chapter 4.');
  await page.selectOption('#report-season', '2');
  await page.fill('#report-chapter', 'Chapter 4');
}

const reportResult = (page: Page) => page.textContent('#report-result');
const badge = (page: Page) =>
  page.$eval('#my-reports-button .reports-badge', (element) => ((element as HTMLElement).hidden ? '' : element.textContent ?? ''));

/** Report ids of the problem reports the page posted, in order. */
function recordReportIds(page: Page): string[] {
  const ids: string[] = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/functions/v1/launcher-support')) return;
    const match = /name="reportId"\r\n\r\n([0-9a-f-]{36})/.exec(request.postData() ?? '');
    if (match?.[1]) ids.push(match[1]);
  });
  return ids;
}

/** The badge follows the background poll, which also runs when the window gains focus. */
async function pollUntilBadge(page: Page, expected: string): Promise<void> {
  await expect
    .poll(
      async () => {
        await page.evaluate(() => window.dispatchEvent(new Event('focus')));
        return badge(page);
      },
      { timeout: 20_000, interval: 1_000 },
    )
    .toBe(expected);
}

interface StackReport {
  reference: string;
  subject: string;
  attachments: number;
  season: string;
  chapter: string;
  mode: string;
  language: string;
}

async function reportsOf(subject: string): Promise<StackReport[]> {
  return ((await suite.stack.reports()).reports as StackReport[]).filter((report) => report.subject === subject);
}

describe('problem reports', () => {
  it('sends a report with two screenshots and shows its reference', async () => {
    const { session } = await account();
    await withLauncher({ session }, async ({ page }) => {
      await fillReport(page, 'Map stays black');
      await page.setInputFiles('#report-screenshots', [
        join(distDir, 'images', 'seasons', 'season-2.png'),
        join(distDir, 'images', 'avatars', 'amber.jpg'),
      ]);
      expect(await page.$$eval('.screenshot-name', (names) => names.map((name) => name.textContent))).toEqual(['season-2.png', 'amber.jpg']);
      await page.click('#report-send');
      await expect.poll(() => reportResult(page)).toMatch(/^Your report was sent to Varkhold\. .* Report reference: VK-[A-Z0-9]{8}$/);
      const [report] = await reportsOf('Map stays black');
      expect(report).toMatchObject({ attachments: 2, season: '2', chapter: 'Chapter 4', mode: 'download', language: 'en' });
      expect(await reportResult(page)).toContain(report!.reference);
      expect(await page.isHidden('#report-send')).toBe(true);
      expect(await page.isDisabled('#report-subject')).toBe(true);

      await page.click('#report-view-reports');
      await expect.poll(() => page.textContent('.ticket-reference')).toBe(report!.reference);
    });
  });

  it('tells a guest to sign in and an unconfirmed player to confirm', async () => {
    await withLauncher({}, async ({ page }) => {
      expect(await page.textContent('.report-panel .report-prompt')).toBe(
        'Sign in with your Varkhold account to send a report and screenshots here. No subscription is needed.',
      );
      expect(await page.textContent('.report-panel [data-open-account]')).toBe('Sign in to report');
      expect(await page.textContent('.report-panel .contact-email-button')).toBe('Contact us by email');
    });
    const { session } = await account({ confirmed: false });
    await withLauncher({ session }, async ({ page }) => {
      expect(await page.textContent('.report-panel .report-prompt')).toBe(
        'Confirm your Varkhold email address before sending a report here. You can still contact us by email.',
      );
      await page.click('#my-reports-button');
      expect(await page.textContent('#reports-body .report-prompt')).toBe('Confirm your Varkhold email address to see your reports.');
    });
  });

  it('resends an unconfirmed delivery under the same report id, and draws a new id after an edit', async () => {
    const { session } = await account();
    await withLauncher({ session }, async ({ page }) => {
      const ids = recordReportIds(page);
      // An answer the page cannot read: the report may or may not have been stored.
      await suite.stack.fault({ function: 'launcher-support', status: 502, text: '<html>Bad gateway</html>', headers: { 'Content-Type': 'text/html' } });
      await fillReport(page, 'Lost connection report');
      await page.click('#report-send');
      await expect
        .poll(() => reportResult(page))
        .toBe('We could not confirm that your report was sent. Your draft is here; please try again or contact us by email.');
      await suite.stack.fault({ function: 'launcher-support', status: 503, body: { ok: false, code: 'REQUEST_TIMEOUT' } });
      await page.click('#report-send');
      await expect.poll(() => ids.length).toBe(2);
      await expect.poll(() => reportResult(page)).toMatch(/^We could not confirm/);
      expect(ids[1]).toBe(ids[0]);

      await page.click('#report-send');
      await expect.poll(() => reportResult(page)).toMatch(/Report reference: VK-/);
      expect(ids[2]).toBe(ids[0]);
      expect(await reportsOf('Lost connection report')).toHaveLength(1);

      await page.click('#report-another');
      expect(await page.evaluate(() => document.activeElement?.id)).toBe('report-subject');
      await suite.stack.fault({ function: 'launcher-support', status: 503, body: { ok: false, code: 'SEND_UNAVAILABLE' } });
      await fillReport(page, 'Second report here');
      await page.click('#report-send');
      await expect.poll(() => ids.length).toBe(4);
      await page.fill('#report-subject', 'Second report, edited');
      await page.click('#report-send');
      await expect.poll(() => reportResult(page)).toMatch(/Report reference: VK-/);
      expect(ids[4]).not.toBe(ids[3]);
      expect(await reportsOf('Second report here')).toHaveLength(0);
    });
  });

  it('shows the text and the retry hint of a rate-limited send', async () => {
    const { email, session } = await account();
    await suite.stack.settings({ rateLimits: true });
    try {
      await suite.stack.seedTickets({ email, count: 5 });
      await withLauncher({ session }, async ({ page }) => {
        await fillReport(page, 'One report too many');
        await page.click('#report-send');
        await expect
          .poll(() => reportResult(page))
          .toMatch(/^You have sent several reports recently\. Please wait before trying again\. Try again in about [\d,]+ seconds\.$/);
        expect(await page.$eval('#report-result', (element) => element.classList.contains('is-error'))).toBe(true);
        expect(await page.isEnabled('#report-send')).toBe(true);
      });
    } finally {
      await suite.stack.settings({ rateLimits: false });
    }
  });
});

describe('my reports', () => {
  it('follows a support reply: unread badge, read on opening, the player answers and closes', async () => {
    const { email, session } = await account();
    const { references } = await suite.stack.seedTickets({ email, count: 2, subject: 'Seeded report' });
    await withLauncher({ session }, async ({ page }) => {
      expect(await badge(page)).toBe('');
      await suite.stack.reply(references[0]!, 'We found the cause, thanks!');
      await suite.stack.reply(references[1]!, 'Could you send a screenshot?');
      await pollUntilBadge(page, '2');
      expect(await page.getAttribute('#my-reports-button .reports-badge', 'aria-label')).toBe('2 reports with new replies');

      // The notification centre's "View my reports" leads to the open panel from anywhere.
      await page.click('[data-nav="home"]');
      await page.click('.notification-toggle');
      await page.click('[data-notification-action="reports"]');
      await expect.poll(() => page.isVisible('#reports-panel')).toBe(true);
      expect(await page.textContent('.reports-button-label')).toBe('Back to Help');
      await expect.poll(() => page.locator('.ticket-new').count()).toBe(2);
      await page.click(`.ticket-entry:has(.ticket-reference:text-is("${references[1]}"))`);
      await expect.poll(() => page.locator('.message-body').allTextContents()).toContain('Could you send a screenshot?');
      expect(await page.locator('.message-author').allTextContents()).toEqual(['You', 'Varkhold Support']);
      await expect.poll(() => badge(page)).toBe('1');

      await page.fill('#reply-text', 'Here is what I see.');
      await page.click('#send-reply');
      await expect.poll(() => page.textContent('#conversation-result')).toBe('Your reply was added to the report.');
      await expect.poll(() => page.locator('.message-body').allTextContents()).toContain('Here is what I see.');
      expect(await page.inputValue('#reply-text')).toBe('');

      await page.click('#close-report');
      await expect.poll(() => page.isHidden('#reply-form')).toBe(true);
      expect(await page.isVisible('#report-closed-note')).toBe(true);
      await page.click('#back-to-reports');
      await expect
        .poll(() => page.textContent(`.ticket-entry:has(.ticket-reference:text-is("${references[1]}")) .ticket-status`))
        .toBe('Closed');
    });
  });

  it('pages 21 reports with "Load more reports"', async () => {
    const { email, session } = await account();
    await suite.stack.seedTickets({ email, count: 21 });
    await withLauncher({ session }, async ({ page }) => {
      await page.click('#my-reports-button');
      await expect.poll(() => page.locator('.ticket-entry').count()).toBe(20);
      await page.click('#load-more-reports');
      await expect.poll(() => page.locator('.ticket-entry').count()).toBe(21);
      expect(await page.locator('#load-more-reports').count()).toBe(0);
    });
  });
});

describe.runIf(Boolean(screenshotFolder))('help screenshots', () => {
  for (const language of ['en', 'es', 'de'] as const) {
    it(`help page, report form and a conversation in ${language}`, async () => {
      const { email, session } = await account();
      const { references } = await suite.stack.seedTickets({ email, count: 3, replied: true });
      const stores = { 'launcher-settings.json': { 'launcher-language': language } };
      await withLauncher({ stores }, async ({ page }) => {
        await page.screenshot({ path: join(screenshotFolder!, `${language}-help-guest.png`), fullPage: true });
      });
      await withLauncher({ session, stores }, async ({ page }) => {
        await fillReport(page, 'Map stays black');
        await page.setInputFiles('#report-screenshots', [join(distDir, 'images', 'seasons', 'season-2.png')]);
        await page.screenshot({ path: join(screenshotFolder!, `${language}-help-report-form.png`), fullPage: true });
        await page.click('#my-reports-button');
        await expect.poll(() => page.locator('.ticket-entry').count()).toBe(3);
        await page.screenshot({ path: join(screenshotFolder!, `${language}-help-my-reports.png`), fullPage: true });
        await page.click(`.ticket-entry:has(.ticket-reference:text-is("${references[0]}"))`);
        await expect.poll(() => page.locator('.message').count()).toBe(2);
        await page.screenshot({ path: join(screenshotFolder!, `${language}-help-conversation.png`), fullPage: true });
      });
    });
  }
});

