// A machine's reading of the interface for players who use a screen reader or a keyboard:
// axe-core checks every page, as a guest and signed in, and every dialog and panel (change
// history, avatar picker, notifications, my reports, a conversation) in the three languages.
// No serious or critical finding may remain.

import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { passwordSession } from './support/live-stack';
import { useLiveSuite } from './support/live-suite';

const SESSION_KEY = 'sb-127-auth-token';
const PASSWORD = 'secret pass 1';
const PAGES = ['home', 'library', 'account', 'settings', 'help'] as const;
const axeSource = readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

interface Finding {
  view: string;
  rule: string;
  impact: string;
  help: string;
  targets: string[];
}

const suite = useLiveSuite({ checks: { consoleErrors: true, missingTranslations: true } });

/** The serious and critical findings of axe on the page as it stands, named after `view`. */
async function check(page: Page, view: string): Promise<Finding[]> {
  // Evaluated through the automation channel, not as a page script: the page's policy stays as it is.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(await axeSource);
  const violations = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: Document, options: object): Promise<{ violations: Array<{ id: string; impact: string | null; help: string; nodes: Array<{ target: unknown[] }> }> }> } }).axe;
    const result = await axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((violation) => ({
      rule: violation.id,
      impact: violation.impact ?? '',
      help: violation.help,
      targets: violation.nodes.slice(0, 5).map((node) => node.target.map(String).join(' ')),
    }));
  });
  return violations.filter((violation) => violation.impact === 'serious' || violation.impact === 'critical').map((violation) => ({ view, ...violation }));
}

async function visit(page: Page, target: (typeof PAGES)[number]): Promise<void> {
  await page.click(`[data-nav="${target}"]`);
  await page.waitForSelector(`[data-nav="${target}"][aria-current="page"]`);
}

describe('accessibility', () => {
  for (const language of ['en', 'es', 'de'] as const) {
    it(`finds nothing serious on any page, dialog or panel in ${language}`, async () => {
      const email = `reader-${language}@example.org`;
      await suite.stack.createUser({ email, password: PASSWORD, username: 'Edrin' });
      const { references } = await suite.stack.seedTickets({ email, count: 2, subject: 'The map does not open' });
      await suite.stack.reply(references[0]!, 'We found the cause, thanks!');
      const session = JSON.stringify(await passwordSession(suite.stack, email, PASSWORD));
      const findings: Finding[] = [];

      await suite.withLauncher({ stores: { 'launcher-settings.json': { 'launcher-language': language } } }, async ({ page, context }) => {
        for (const target of PAGES) {
          await visit(page, target);
          findings.push(...(await check(page, `guest ${target}`)));
        }

        await context.addInitScript(([key, value]) => localStorage.setItem(key!, value!), [SESSION_KEY, session]);
        await page.reload();
        await page.waitForSelector('.launcher-shell .account-preview-status');
        await page.waitForFunction(() => document.querySelector('.account-preview-user')?.textContent?.includes('Edrin'));
        for (const target of PAGES) {
          await visit(page, target);
          findings.push(...(await check(page, target)));
        }

        await visit(page, 'library');
        await page.click('#change-history-button');
        await page.waitForSelector('.change-history:not([aria-busy="true"])');
        findings.push(...(await check(page, 'change history')));
        await page.keyboard.press('Escape');

        await visit(page, 'account');
        await page.click('#change-avatar-button');
        await page.waitForSelector('.avatar-picker');
        findings.push(...(await check(page, 'avatar picker')));
        await page.keyboard.press('Escape');

        await page.click('.notification-toggle');
        await page.waitForSelector('#notification-panel:not([hidden])');
        findings.push(...(await check(page, 'notifications')));
        await page.keyboard.press('Escape');

        await visit(page, 'help');
        await page.click('#my-reports-button');
        await page.waitForSelector('.ticket-entry');
        findings.push(...(await check(page, 'my reports')));
        await page.click(`.ticket-entry:has(.ticket-reference:text-is("${references[0]}"))`);
        await page.waitForSelector('.message-body');
        findings.push(...(await check(page, 'a conversation')));
      });

      expect(findings).toEqual([]);
    }, 180_000);
  }
});
