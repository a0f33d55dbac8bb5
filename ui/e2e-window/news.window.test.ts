// The news reaching the bell in the launcher's own window: the first start takes the posts it
// finds as seen; a post published before the next start raises the badge, and "View news"
// leads to the news heading.

import { rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pageConfig, startLiveStack, type LiveStack } from '../e2e/support/live-stack';
import { LauncherWindow, makeFolders, type LauncherFolders } from './support/launcher-window';

const screenshotDir = process.env.VARKHOLD_SCREENSHOT_DIR ?? join(tmpdir(), 'varkhold-window-screenshots');

let stack: LiveStack;
let folders: LauncherFolders;
let launcher: LauncherWindow | null = null;

beforeAll(async () => {
  stack = await startLiveStack();
  // Only news may reach the bell: no game-update announcements.
  for (const season of [1, 2, 3] as const) await stack.setGameUpdatePublished(season, false);
  folders = await makeFolders();
}, 120_000);

afterAll(async () => {
  await launcher?.quit();
  await stack?.close();
  if (folders) await rm(folders.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

function post(id: string, minutesAgo: number): Record<string, unknown> {
  return {
    id,
    title: `Post ${id}`,
    excerpt: `What happened in ${id}.`,
    publishedAt: new Date(Date.now() - minutesAgo * 60_000).toISOString(),
    url: `https://www.patreon.com/posts/${id}-4242`,
    image: false,
    membersOnly: false,
  };
}

const badge = (window: LauncherWindow) =>
  window.run<string | null>('const badge = document.querySelector(".notification-badge"); return !badge || badge.hidden ? null : badge.textContent;');

async function start(): Promise<LauncherWindow> {
  const started = await LauncherWindow.start({
    folders,
    page: pageConfig(stack),
    env: stack.env,
    // The stack's launcher release was looked at before, so only news can reach the badge.
    stores: { 'launcher-notifications.json': { 'last-seen-update-version': '1.1.0' } },
  });
  await started.driver.wait(() => started.run<boolean>('return document.querySelector(".news-featured") !== null;'), 30_000, 'no news shown');
  return started;
}

describe('news in the launcher window', () => {
  it('counts a post published after the first start on the bell, and "View news" leads to it', async () => {
    const first = [post('window-a', 60), post('window-b', 90)];
    await stack.setNews(first);
    launcher = await start();
    expect(await badge(launcher)).toBeNull();
    await launcher.driver.wait(async () => ((await launcher!.readStore('launcher-news.json'))?.state as { baseline?: boolean } | undefined)?.baseline === true, 10_000);
    await launcher.quit();

    await stack.setNews([post('window-fresh', 1), ...first]);
    launcher = await start();
    await launcher.driver.wait(async () => (await badge(launcher!)) === '1', 20_000, 'the badge never showed the new post');
    expect(await (await launcher.find('.notification-toggle')).getAttribute('aria-label')).toBe('Notifications, 1 unread notifications');

    await (await launcher.find('.notification-toggle')).click();
    expect(await (await launcher.find('[data-kind="news"] .notification-item-text')).getText()).toBe('Post window-fresh');
    await launcher.screenshot(join(screenshotDir, 'launcher-window-news-panel.png'));
    await (await launcher.find('[data-notification-action="news"]')).click();
    await launcher.driver.wait(async () => (await launcher!.run<string>('return document.activeElement && document.activeElement.id;')) === 'latest-news-heading', 10_000);
    await launcher.driver.wait(async () => (await badge(launcher!)) === null, 10_000, 'the badge stayed after View news');
    expect(await launcher.policyViolations()).toEqual([]);
  });
});
