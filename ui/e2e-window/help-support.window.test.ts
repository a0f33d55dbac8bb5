// The report-and-reply journey in the real window against a devstack of its own: a confirmed
// player sends a report with a screenshot, the support staff answers, the reply raises the
// badge of "My reports", is read on opening, and the player's answer joins the conversation.

import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { LauncherWindow } from './support/launcher-window';
import { passwordSession } from '../e2e/support/live-stack';
import { useWindowSuite } from './support/window-suite';

const screenshotDir = process.env.VARKHOLD_SCREENSHOT_DIR ?? join(tmpdir(), 'varkhold-window-screenshots');
const SCREENSHOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'images', 'seasons', 'season-3.png');
const SESSION_KEY = 'sb-127-auth-token';

const suite = useWindowSuite();

/** A confirmed account and the session the stack hands out for it. */
async function confirmedSession(email: string): Promise<string> {
  await suite.stack.createUser({ email, password: 'secret pass 1' });
  return JSON.stringify(await passwordSession(suite.stack, email, 'secret pass 1'));
}

describe('problem reports in the real window', () => {
  it('sends a report, sees the support reply as unread, reads it and answers', async () => {
    const session = await confirmedSession('window-reporter@example.org');
    const window = await suite.open();

    // Signed in the way the backend client finds a session it stored earlier.
    await window.run('localStorage.setItem(arguments[0], arguments[1]); location.reload();', SESSION_KEY, session);
    await window.waitFor(async () => (await window.text('.account-preview-status')) === 'Signed in', 'the stored session', 30_000);

    await window.goTo('help');
    await (await window.find('#report-subject')).sendKeys('Window report');
    await (await window.find('#report-description')).sendKeys('The chapter 4 map stays black in the window.');
    await (await window.find('#report-screenshots')).sendKeys(SCREENSHOT);
    await window.waitFor(async () => (await window.text('.screenshot-name')) === 'season-3.png', 'the chosen screenshot');
    await window.click('#report-send');
    await window.waitFor(async () => /Report reference: VK-/.test((await window.text('#report-result')) ?? ''), 'the reference', 30_000);
    const reference = /VK-[A-Z0-9]{8}/.exec((await window.text('#report-result')) ?? '')?.[0];
    expect(reference).toBeDefined();
    const [report] = (await suite.stack.reports()).reports as Array<{ reference: string; attachments: number }>;
    expect(report).toMatchObject({ reference, attachments: 1 });

    await suite.stack.reply(reference!, 'Thanks! A fix is on its way.');
    // The poll also runs when the window gains focus.
    await window.waitFor(
      async () => {
        await window.run('window.dispatchEvent(new Event("focus"));');
        return (await window.run<boolean>('return !document.querySelector("#my-reports-button .reports-badge").hidden;')) === true;
      },
      'the unread badge',
      20_000,
    );
    expect(await window.text('#my-reports-button .reports-badge')).toBe('1');

    await window.click('#my-reports-button');
    await window.waitFor(async () => (await window.text('.ticket-new')) === 'New reply', 'the unread report');
    await window.click('.ticket-entry');
    await window.waitFor(async () => ((await window.text('.message.is-support .message-body')) ?? '') === 'Thanks! A fix is on its way.', 'the reply');
    await window.waitFor(
      async () => (await window.run<boolean>('return document.querySelector("#my-reports-button .reports-badge").hidden;')) === true,
      'the badge to clear',
    );

    await (await window.find('#reply-text')).sendKeys('Great, thank you.');
    await window.click('#send-reply');
    await window.waitFor(async () => (await window.text('#conversation-result')) === 'Your reply was added to the report.', 'the reply to be added', 20_000);
    await window.waitFor(
      async () => (await window.run<string[]>('return [...document.querySelectorAll(".message-body")].map((body) => body.textContent);')).includes('Great, thank you.'),
      'the player\'s reply in the conversation',
    );
    await window.screenshot(join(screenshotDir, 'launcher-window-report-conversation.png'));
    expect(await window.policyViolations()).toEqual([]);
  });
});
