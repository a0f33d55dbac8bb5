import { describe, expect, it } from 'vitest';
import { isPatreonPostUrl, validateNewsPost, validateNewsPosts } from './news-post';
import { testPost as post } from './test-posts';

const NOW = Date.parse('2026-12-13T12:00:00Z');
const HOST = 'patreon.com';

describe('a news post', () => {
  it.each([
    ['a plain post', {}, true],
    ['an id with every allowed character', { id: 'a-Z_9' }, true],
    ['an id of 129 characters', { id: 'a'.repeat(129) }, false],
    ['an id with a dot', { id: 'a.b' }, false],
    ['a blank title', { title: '   ' }, false],
    ['a title of 240 characters', { title: 'é'.repeat(240) }, true],
    ['a title of 241 characters', { title: 't'.repeat(241) }, false],
    ['an excerpt of 601 characters', { excerpt: 'e'.repeat(601) }, false],
    ['a date that does not parse', { publishedAt: 'yesterday' }, false],
    ['a date text of 65 characters', { publishedAt: `2026-12-10T10:00:00Z${' '.repeat(45)}` }, false],
    ['a date 59 seconds ahead', { publishedAt: new Date(NOW + 59_000).toISOString() }, true],
    ['a date 61 seconds ahead', { publishedAt: new Date(NOW + 61_000).toISOString() }, false],
    ['an image flag that is text', { image: 'true' }, false],
    ['a members-only post with an excerpt', { membersOnly: true, excerpt: 'Secret' }, false],
    ['a members-only post with a picture', { membersOnly: true, excerpt: '', image: true }, false],
    ['a members-only post without either', { membersOnly: true, excerpt: '' }, true],
    ['an address on another host', { url: 'https://example.com/posts/a-1' }, false],
  ])('%s', (_name, overrides, valid) => {
    expect(validateNewsPost(post('a', overrides), NOW, HOST) !== null).toBe(valid);
  });

  it.each([
    ['https://www.patreon.com/posts/thalvorn-120001', true],
    ['https://patreon.com/posts/thalvorn-120001/', true],
    ['http://www.patreon.com/posts/thalvorn-120001', false],
    ['https://www.patreon.com.evil.example/posts/a', false],
    ['https://evilpatreon.com/posts/a', false],
    ['https://user:pw@www.patreon.com/posts/a', false],
    ['https://www.patreon.com:443/posts/a', false],
    ['https://www.patreon.com:8443/posts/a', false],
    ['https://www.patreon.com/posts/a?utm=1', false],
    ['https://www.patreon.com/posts/a?', false],
    ['https://www.patreon.com/posts/a#top', false],
    ['https://www.patreon.com/posts/', false],
    ['https://www.patreon.com/posts', false],
    ['https://www.patreon.com/posts/a/b', false],
    ['https://www.patreon.com/creators/a', false],
    ['https:www.patreon.com/posts/a', false],
    [`https://www.patreon.com/posts/${'a'.repeat(2020)}`, false],
  ])('address %s', (url, valid) => {
    expect(isPatreonPostUrl(url, HOST)).toBe(valid);
  });
});

describe('a news answer', () => {
  it('sorts newest first, ties by id', () => {
    const posts = validateNewsPosts(
      [post('b'), post('c', { publishedAt: '2026-12-12T10:00:00Z' }), post('a')],
      NOW,
      HOST,
    );
    expect(posts?.map((entry) => entry.id)).toEqual(['c', 'a', 'b']);
  });

  it.each([
    ['four posts', [post('a'), post('b'), post('c'), post('d')]],
    ['a duplicate id', [post('a'), post('a', { title: 'Again' })]],
    ['one bad post among good ones', [post('a'), post('b', { url: 'https://example.com/posts/b' })]],
    ['not a list', { posts: [] }],
  ])('is refused as a whole with %s', (_name, list) => {
    expect(validateNewsPosts(list, NOW, HOST)).toBeNull();
  });
});
