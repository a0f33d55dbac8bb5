// News posts for unit tests.

export function testPost(id: string, overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id,
    title: `Post ${id}`,
    excerpt: 'An excerpt.',
    publishedAt: '2026-12-10T10:00:00Z',
    url: `https://www.patreon.com/posts/${id}-1`,
    image: false,
    membersOnly: false,
    ...overrides,
  };
}
