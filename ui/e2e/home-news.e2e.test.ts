// The home page's news and the notification bell against a live devstack: the first fetch is
// taken as seen, a later post raises the badge, chimes once (seen on the audio graph) and
// "View news" leads to the news; bad answers and pictures leave the page whole; links leave
// through the URL opener.

import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { readStoreFile } from './support/harness';
import { useLiveSuite } from './support/live-suite';

const suite = useLiveSuite({ checks: { consoleErrors: true } });
const { withLauncher } = suite;

beforeAll(async () => {
  // Only news may reach the bell here: game-update announcements would count and chime too.
  for (const season of [1, 2, 3] as const) await suite.stack.setGameUpdatePublished(season, false);
});

afterEach(async () => {
  await suite.stack.clearFaults();
});

function post(id: string, minutesAgo: number, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id,
    title: `Post ${id}`,
    excerpt: `What happened in ${id}.`,
    publishedAt: new Date(Date.now() - minutesAgo * 60_000).toISOString(),
    url: `https://www.patreon.com/posts/${id}-4242`,
    image: false,
    membersOnly: false,
    ...extra,
  };
}

/**
 * Records the frequency of every oscillator the page schedules on a real audio context: the
 * chime is observed on the audio graph itself, not by waiting for time to pass.
 */
function recordAudioGraph(): void {
  const target = window as unknown as { AudioContext: typeof AudioContext; __chimePartials: number[] };
  const Real = target.AudioContext;
  target.__chimePartials = [];
  target.AudioContext = class extends Real {
    override createOscillator(): OscillatorNode {
      const oscillator = super.createOscillator();
      const schedule = oscillator.frequency.setValueAtTime.bind(oscillator.frequency);
      oscillator.frequency.setValueAtTime = (value: number, time: number) => {
        target.__chimePartials.push(value);
        return schedule(value, time);
      };
      return oscillator;
    }
  };
}

const chimePartials = (page: Page) => page.evaluate(() => (window as unknown as { __chimePartials?: number[] }).__chimePartials ?? []);
const badge = (page: Page) => page.$eval('.notification-badge', (element) => ((element as HTMLElement).hidden ? null : element.textContent));
const ONE_CHIME = [1046.5, 2093, 2920, 1046.5, 2093, 2920];

async function restart(page: Page, context: BrowserContext, setUp: (context: BrowserContext) => Promise<void>): Promise<void> {
  await setUp(context);
  await page.reload();
  await page.waitForSelector('.launcher-shell');
}

describe('news and the notification bell', () => {
  it('takes the first fetch as seen; a later post raises the badge, chimes once and "View news" leads to it', async () => {
    const first = [post('first-a', 90), post('first-b', 120)];
    await suite.stack.setNews(first);
    // The stack's launcher release 1.1.0 was looked at before, so only news can reach the badge.
    const stores = { 'launcher-notifications.json': { 'last-seen-update-version': '1.1.0' } };
    await withLauncher({ stores }, async ({ page, context, bridge }) => {
      await page.waitForSelector('.news-featured');
      expect(await badge(page)).toBeNull();
      await expect
        .poll(() => readStoreFile(bridge, 'launcher-news.json'))
        .toMatchObject({ state: { baseline: true, seen: ['first-a', 'first-b'] } });

      // A restart with the page's timers under the test's hand and the audio graph recorded.
      await restart(page, context, async () => {
        await context.addInitScript(recordAudioGraph);
        await page.clock.install();
      });
      await page.waitForSelector('.news-featured');
      expect(await badge(page)).toBeNull();

      await suite.stack.setNews([post('fresh', 1), ...first]);
      // The next poll is five minutes away. The start's own fetch can still be on its way then
      // (on a busy machine), and a poll meanwhile joins it, so the clock moves on by five
      // minutes at a time until a poll has seen the new post.
      await expect
        .poll(
          async () => {
            await page.clock.fastForward(300_000);
            return badge(page);
          },
          { interval: 500 },
        )
        .toBe('1');
      expect(await page.getAttribute('.notification-toggle', 'aria-label')).toBe('Notifications, 1 unread notifications');
      // The chime gathers changes for a moment; the browser may hold it until the next gesture.
      await page.clock.fastForward(1_000);
      await page.click('.notification-toggle');
      await expect.poll(() => chimePartials(page)).toEqual(ONE_CHIME);

      expect(await page.textContent('[data-kind="news"] .notification-item-text')).toBe('Post fresh');
      await page.click('[data-notification-action="news"]');
      await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('latest-news-heading');
      const top = await page.$eval('#latest-news-heading', (heading) => heading.getBoundingClientRect().top);
      expect(top).toBeGreaterThanOrEqual(0);
      expect(top).toBeLessThan(page.viewportSize()!.height);
      await expect.poll(() => badge(page)).toBeNull();
      await expect
        .poll(async () => ((await readStoreFile(bridge, 'launcher-news.json'))?.state as { seen: string[] }).seen)
        .toContain('fresh');

      // Nothing new: further gestures and polls do not chime again.
      await page.click('.notification-toggle');
      await page.clock.fastForward(300_000);
      expect(await chimePartials(page)).toEqual(ONE_CHIME);
    });
  });

  it('leaves out a malformed answer and an oversized picture without breaking the page', async () => {
    const pictured = 'thalvorn-chapter-2-out-now';
    await suite.stack.setNews([
      post(pictured, 5, { image: true, url: 'https://www.patreon.com/posts/thalvorn-chapter-2-out-now-120001' }),
      post('launcher-1-1-0', 10, { image: true, url: 'https://www.patreon.com/posts/launcher-1-1-0-119502' }),
    ]);
    await suite.stack.fault({
      function: 'launcher-news',
      status: 200,
      body: { posts: [post('fine', 5), post('has a space', 6)] },
    });
    // A picture that announces more than 5000000 bytes is refused before it is read.
    await suite.stack.fault({
      function: 'launcher-news',
      query: { image: pictured },
      status: 200,
      headers: { 'Content-Type': 'image/png', 'Content-Length': '5000001' },
      text: 'x',
    });
    await withLauncher({}, async ({ page }) => {
      await expect.poll(() => page.textContent('.news-empty h3')).toBe('News could not be loaded.');
      await page.click('[data-news-retry]');
      await page.waitForSelector('.news-featured');
      // The second post's picture arrives; the oversized one is refused and the season art stays.
      await expect.poll(() => page.getAttribute('.news-card .news-picture', 'src')).toMatch(/^blob:/);
      await expect.poll(async () => (await fetch(`${suite.stack.apiUrl}/dev/v1/faults`, { headers: { apikey: suite.stack.key } }).then((r) => r.json())).faults).toEqual([]);
      expect(await page.getAttribute('.news-featured .news-picture', 'src')).toBe('/images/seasons/season-3.png');
      expect(await page.textContent('.news-featured .news-title')).toBe(`Post ${pictured}`);

      // After a restart a refused answer leaves the cached posts on show, marked stale.
      await suite.stack.fault({ function: 'launcher-news', status: 200, body: { posts: [post('x', 1, { url: 'https://example.com/posts/x' })] } });
      await page.reload();
      await expect.poll(() => page.textContent('.news-stale-note')).toBe('Showing previously loaded news while the connection is unavailable.');
      expect(await page.textContent('.news-featured .news-title')).toBe(`Post ${pictured}`);
    });
  });

  it('opens post and community links through the URL opener, never inside the window', async () => {
    await suite.stack.setNews([post('linked', 5), post('second', 6)]);
    await withLauncher({}, async ({ page, context, recorded }) => {
      await page.waitForSelector('.news-featured');
      const address = page.url();
      await page.click('.news-read-link');
      await page.click('a.news-card', { button: 'middle' });
      await page.click('.community-link[data-community="patreon"]');
      const opened = () => recorded.filter((entry) => entry.cmd === 'opener.open_url').map((entry) => (entry.args as { url: string }).url);
      await expect
        .poll(opened)
        .toEqual(['https://www.patreon.com/posts/linked-4242', 'https://www.patreon.com/posts/second-4242', 'https://www.patreon.com/varkhold']);
      expect(page.url()).toBe(address);
      expect(context.pages()).toHaveLength(1);
    });
  });
});

const screenshotFolder = process.env.VARKHOLD_SCREENSHOT_DIR;

describe.runIf(Boolean(screenshotFolder))('screenshots of the news and the bell', () => {
  it('the home page and the open panel in three languages', async () => {
    await mkdir(screenshotFolder!, { recursive: true });
    await suite.stack.setNews([
      post('thalvorn-chapter-2-out-now', 30, { image: true, title: 'Thalvorn, chapter 2 is out now' }),
      post('members-preview', 600, { membersOnly: true, excerpt: '', title: 'Members preview: chapter 3 sketches' }),
      post('launcher-1-1-0', 1200, { image: true, title: 'Launcher 1.1.0: resumable game updates' }),
    ]);
    for (const language of ['en', 'es', 'de'] as const) {
      for (const viewport of [
        { width: 1100, height: 700 },
        { width: 800, height: 600 },
      ]) {
        await withLauncher(
          {
            viewport,
            stores: {
              'launcher-settings.json': { 'launcher-language': language },
              // One post not yet seen, so the bell has something to show.
              'launcher-news.json': { state: { baseline: true, seen: ['members-preview', 'launcher-1-1-0'], savedAt: 0, posts: [] } },
            },
          },
          async ({ page }) => {
            await page.waitForSelector('.news-featured');
            await expect.poll(() => page.getAttribute('.news-card img.news-picture', 'src')).toMatch(/^blob:/);
            await expect.poll(() => page.getAttribute('.news-featured img.news-picture', 'src')).toMatch(/^blob:/);
            await page.waitForSelector('[data-kind="news"]', { state: 'attached' });
            const name = `${language}-${viewport.width}`;
            await page.screenshot({ path: join(screenshotFolder!, `${name}-home.png`), fullPage: true });
            await page.click('.notification-toggle');
            await page.screenshot({ path: join(screenshotFolder!, `${name}-panel.png`) });
          },
        );
      }
    }
  }, 240_000);
});
