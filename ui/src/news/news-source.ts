// Where the news service gets its posts and pictures: the backend function `launcher-news`.

export interface NewsSource {
  /** The function's parsed answer (an object with `posts`); rejects on any failure. */
  posts(): Promise<unknown>;
  /** A post's picture; rejects on any failure. */
  image(id: string): Promise<Blob>;
}

/** Patreon's web host, as post addresses must name it. */
export const PATREON_HOST = 'patreon.com';

export const backendNewsSource: NewsSource = {
  posts: () => Promise.reject(new Error('News are not available yet.')),
  image: () => Promise.reject(new Error('News are not available yet.')),
};

/** The community pages (deployment values). */
export const COMMUNITY_ADDRESSES = {
  website: 'https://varkhold.example/',
  patreon: 'https://www.patreon.com/varkhold',
  itch: 'https://varkhold.itch.io/',
  instagram: 'https://www.instagram.com/varkhold/',
  x: 'https://x.com/varkhold',
  bluesky: 'https://bsky.app/profile/varkhold.example',
} as const;
