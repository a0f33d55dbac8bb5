// The page against its own live devstack: the session through the stack's authentication,
// a season downloaded from its storage host, installed and started (the demo game opens its
// window on a private X display), and a fault injected into one function.

import { spawnSync } from 'node:child_process';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { passwordSession } from './support/live-stack';
import { useLiveSuite } from './support/live-suite';

const suite = useLiveSuite({ stack: { demoGame: true }, games: { startLimitMs: 20_000 } });
const { withLauncher } = suite;

const statusOf = (page: Page, season: number) => page.textContent(`[data-status-box="${season}"] .status-box-text`);
const SESSION_KEY = 'sb-127-auth-token';

/** Waits generously: the machine may be busy, and a stack answers slower than a fake. */
const eventually = <T>(read: () => T | Promise<T>, timeout = 30_000) => expect.poll(read, { timeout });

/** The names of the top-level windows on an X display. */
function windowTitles(displayName: string): string {
  const listed = spawnSync('xwininfo', ['-display', displayName, '-root', '-tree'], { encoding: 'utf8' });
  return listed.stdout ?? '';
}

describe('against a live devstack', () => {
  it('refreshes a stored session at the stack and shows the player signed in', async () => {
    await suite.stack.createUser({ email: 'live@example.org', password: 'secret pass 1' });
    const session = (await passwordSession(suite.stack, 'live@example.org', 'secret pass 1')) as unknown as { refresh_token: string; expires_at: number };
    // Expired a minute ago: the client must refresh it at the stack before using it.
    const stored = JSON.stringify({ ...session, expires_at: Math.floor(Date.now() / 1000) - 60 });
    await withLauncher({}, async ({ page, context }) => {
      await context.addInitScript(([key, value]) => localStorage.setItem(key!, value!), [SESSION_KEY, stored]);
      await page.reload();
      await page.waitForSelector('.launcher-shell');
      await eventually(() => page.textContent('.account-preview-status')).toBe('Signed in');
      await eventually(() => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '{}').refresh_token, SESSION_KEY))
        .not.toBe(session.refresh_token);
    });
  });

  it('downloads a season from the stack, installs it and starts the game', async () => {
    // Without a published update the installed season's button plays rather than updates.
    await suite.stack.setGameUpdatePublished(1, false);
    await withLauncher({}, async ({ page }) => {
      await page.click('[data-nav="library"]');
      await eventually(() => statusOf(page, 1)).toBe('Not installed.');
      await page.click('[data-season-action="1"]');
      await eventually(() => statusOf(page, 1), 60_000).toBe('Ready to play.');
      expect(await page.textContent('[data-season-action="1"]')).not.toBe('Download');
      await page.click('[data-season-action="1"]');
      // The demo game shows a window titled with its season on the private display.
      await eventually(() => windowTitles(suite.display.display)).toMatch(/Season 1/);
      await eventually(() => statusOf(page, 1)).toBe('Ready to play.');
    });
  });

  it('shows the failure a fault injected into the download function answers', async () => {
    await suite.stack.fault({ function: 'launcher-download', status: 503, body: { ok: false, code: 'SIGNING_UNAVAILABLE' } });
    await withLauncher({}, async ({ page }) => {
      await page.click('[data-nav="library"]');
      await eventually(() => statusOf(page, 2)).toBe('Not installed.');
      await page.click('[data-season-action="2"]');
      await eventually(() => statusOf(page, 2))
        .toBe('Download and installation failed: Downloads are temporarily unavailable. Please try again shortly.');
    });
  });
});
