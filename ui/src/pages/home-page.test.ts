import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { replaceBackendEnvironment } from '../backend/environment';
import { currentLanguage, switchLanguage } from '../i18n/i18n';
import { NewsService } from '../news/news-service';
import { testPost } from '../news/test-posts';
import { FakeClock } from '../test-support/fake-clock';
import { answer, FakeTransport } from '../test-support/fake-transport';
import { useFakeBridge } from '../test-support/setup';
import { bindHomePage, renderHomePage } from './home-page';

const NOW = Date.parse('2026-12-13T12:00:00Z');
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let posts: unknown[];
let images: Map<string, Uint8Array>;
let restore: () => void;
let news: NewsService;
let opened: string[];
let openFails: boolean;
let unbind: () => void;
let root: HTMLElement;

async function showHome(): Promise<void> {
  news = new NewsService();
  await news.fetch();
  root = document.createElement('div');
  document.body.replaceChildren(root);
  root.innerHTML = renderHomePage(news).value;
  unbind = bindHomePage(root, {
    goToLibrary: () => undefined,
    news,
    openUrl: async (url) => {
      if (openFails) throw new Error('no browser');
      opened.push(url);
    },
  });
  await settle();
}

const $ = <T extends Element = HTMLElement>(selector: string) => root.querySelector<T>(selector);

beforeEach(() => {
  useFakeBridge();
  posts = [
    testPost('newest', { publishedAt: '2026-12-10T10:00:00Z', image: true }),
    testPost('locked', { publishedAt: '2026-11-02T10:00:00Z', membersOnly: true, excerpt: '' }),
    testPost('oldest', { publishedAt: '2026-10-01T10:00:00Z' }),
  ];
  images = new Map();
  opened = [];
  openFails = false;
  const transport = new FakeTransport().on('GET', '/functions/v1/launcher-news', (request) => {
    const id = new URL(request.url).searchParams.get('image');
    if (id === null) return answer.json(200, { posts });
    const picture = images.get(id);
    return picture ? answer.bytes(200, picture, { 'Content-Type': 'image/png' }) : answer.json(404, { error: 'NOT_FOUND' });
  });
  restore = replaceBackendEnvironment({ transport: transport.fetch, clock: new FakeClock(NOW) });
});

afterEach(async () => {
  restore();
  unbind?.();
  if (currentLanguage() !== 'en') await switchLanguage('en');
});

describe('home page news', () => {
  it('shows the newest post as the featured card and the next two as link cards', async () => {
    await showHome();
    expect($('.news-featured .news-title')?.textContent).toBe('Post newest');
    expect($('.news-featured .news-label')?.textContent).toBe('Latest publication');
    const cards = [...root.querySelectorAll<HTMLAnchorElement>('a.news-card')];
    expect(cards.map((card) => card.dataset.newsId)).toEqual(['locked', 'oldest']);
    expect(cards[0]?.querySelector('.news-lock')).not.toBeNull();
    expect(cards[0]?.querySelector('.news-excerpt')).toBeNull();
    expect(cards[0]?.querySelector('.news-label')?.textContent).toBe('Members only');
    expect(cards[1]?.getAttribute('target')).toBe('_blank');
    expect(root.querySelectorAll('.community-link')).toHaveLength(6);
    expect($('.community-link')?.getAttribute('aria-label')).toBe('Open Official website');
  });

  it.each([
    ['en', '10 Dec 2026'],
    ['es', '10 dic 2026'],
    ['de', '10. Dez. 2026'],
  ] as const)('writes dates in the interface locale (%s)', async (language, expected) => {
    await switchLanguage(language);
    await showHome();
    expect($('.news-featured .news-date')?.textContent).toBe(expected);
  });

  it('opens links through the URL opener only, and marks the post seen once it opened', async () => {
    await showHome();
    const link = $<HTMLAnchorElement>('a.news-card[data-news-id="oldest"]')!;
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    await settle();
    expect(opened).toEqual(['https://www.patreon.com/posts/oldest-1']);

    const middle = new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 });
    $('.community-link')!.dispatchEvent(middle);
    expect(middle.defaultPrevented).toBe(true);
    await settle();
    expect(opened).toHaveLength(2);
  });

  it('says so when a link cannot be opened, and ignores a post that is no longer current', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await showHome();
    openFails = true;
    $('.news-read-link')!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    await settle();
    expect($('#home-link-status')?.textContent).toBe('Could not open this link. Please try again.');

    openFails = false;
    const stale = $<HTMLAnchorElement>('a.news-card')!;
    stale.dataset.newsId = 'removed';
    stale.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    await settle();
    expect(opened).toEqual([]);
  });

  it('shows a fetched picture through an object address kept while its post is shown and released with the page', async () => {
    const revoked: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:picture-1');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((address) => revoked.push(address));
    images.set('newest', new Uint8Array([137, 80, 78, 71]));
    await showHome();
    // The season art's smaller copies would win over the post's own picture, so they go with it.
    expect($<HTMLImageElement>('.news-featured .news-picture')?.getAttribute('src')).toBe('blob:picture-1');
    expect($<HTMLImageElement>('.news-featured .news-picture')?.hasAttribute('srcset')).toBe(false);

    // A picture that cannot be decoded gives way to the season art.
    $('.news-featured .news-picture')!.dispatchEvent(new Event('error'));
    expect($<HTMLImageElement>('.news-featured .news-picture')?.getAttribute('src')).toBe('/images/seasons/season-3.png');
    expect($<HTMLImageElement>('.news-featured .news-picture')?.getAttribute('srcset')).toContain('season-3-640.jpg 640w');

    // A fetch that changes nothing leaves the feed as it is.
    const featured = $('.news-featured');
    await news.fetch({ force: true });
    expect($('.news-featured')).toBe(featured);
    expect(revoked).toEqual([]);
    unbind();
    expect(revoked).toEqual(['blob:picture-1']);
  });

  it('offers "Try again" when news could not be loaded', async () => {
    posts = [testPost('a'), testPost('a')];
    await showHome();
    expect($('.news-empty h3')?.textContent).toBe('News could not be loaded.');
    posts = [testPost('a')];
    $('[data-news-retry]')!.click();
    await settle();
    expect($('.news-featured .news-title')?.textContent).toBe('Post a');
  });
});
