// The real window against a devstack of its own on ports the system picked: the page reaches
// that backend and its web builds, and the window's policy admits exactly those.

import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';
import type { LauncherWindow } from './support/launcher-window';
import { useWindowSuite } from './support/window-suite';

const screenshotDir = process.env.VARKHOLD_SCREENSHOT_DIR ?? join(tmpdir(), 'varkhold-window-screenshots');

const suite = useWindowSuite();

describe('the launcher window against a live devstack', () => {
  it('reads the news from the stack and plays a season online from its web build, with nothing refused', async () => {
    await suite.stack.setNews([
      {
        id: 'real-window',
        title: 'News in the real window',
        excerpt: 'Fetched by WebKitGTK from the stack.',
        publishedAt: new Date(Date.now() - 5 * 60_000).toISOString(),
        url: 'https://www.patreon.com/posts/real-window-4242',
        image: false,
        membersOnly: false,
      },
    ]);
    const window = await suite.open();

    await window.waitFor(async () => ((await window.text('.news-featured')) ?? '').includes('News in the real window'), 'the stack\'s news');
    await window.screenshot(join(screenshotDir, 'launcher-window-live-news.png'));

    await window.goTo('library');
    await window.click('[data-play-online="1"]');
    await window.waitFor(
      async () => ((await window.run<string | null>('return document.querySelector("iframe.online-frame")?.src ?? null;')) ?? '').startsWith(`${suite.stack.webBuildOrigins[0]}/`),
      'the online frame',
    );
    await window.driver.switchTo().frame(await window.find('iframe.online-frame'));
    await window.waitFor(async () => (await window.driver.findElement(By.css('body')).getText()).includes('Varkhold'), 'the web build', 15_000);
    await window.driver.switchTo().defaultContent();
    await window.screenshot(join(screenshotDir, 'launcher-window-live-online.png'));

    expect(await window.policyViolations()).toEqual([]);
  });
});
