// Where the news service gets its posts and pictures: the backend function `launcher-news`,
// asked as a guest with the public key under the page's request rules.

import { httpRequest, IMAGE_TYPES, jsonRequest, functionUrl } from '../backend/http';

export interface NewsSource {
  /** The function's parsed answer (an object with `posts`); rejects on any failure. */
  posts(): Promise<unknown>;
  /** A post's picture; rejects on any failure (wrong type, too large, cancelled, …). */
  image(id: string, signal?: AbortSignal): Promise<Blob>;
}

const NEWS_FUNCTION = 'launcher-news';
const NEWS_TIMEOUT_MS = 15_000;
const NEWS_MAX_BYTES = 16_384;
const IMAGE_TIMEOUT_MS = 12_000;
const IMAGE_MAX_BYTES = 5_000_000;

export const backendNewsSource: NewsSource = {
  async posts() {
    const outcome = await jsonRequest({ url: functionUrl(NEWS_FUNCTION), timeoutMs: NEWS_TIMEOUT_MS, maxBytes: NEWS_MAX_BYTES });
    if (!outcome.ok) throw new Error(outcome.message);
    return outcome.json;
  },
  async image(id, signal) {
    const outcome = await httpRequest({
      signal,
      url: functionUrl(NEWS_FUNCTION, { image: id }),
      timeoutMs: IMAGE_TIMEOUT_MS,
      maxBytes: IMAGE_MAX_BYTES,
      accept: IMAGE_TYPES,
    });
    if (!outcome.ok) throw new Error(outcome.message);
    return new Blob([outcome.body as BlobPart], { type: outcome.contentType });
  },
};
