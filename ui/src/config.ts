// Deployment values, fixed when the page is built (see build/config.mjs).

export type CommunityId = 'patreon' | 'itch' | 'instagram' | 'x' | 'bluesky';

interface UiConfig {
  /** The configuration profile the page was built with ("dev" or "release"). */
  profile: string;
  backendUrl: string;
  backendKey: string;
  webBuildOrigins: [string, string, string];
  version: string;
  /** Origin of the static pages host (the e-mail confirmation page lives there). */
  staticPagesUrl: string;
  /** The game's official website. */
  websiteUrl: string;
  /** The address players may write to. */
  contactEmail: string;
  /** Patreon's web host, without "www." (post addresses are accepted with and without it). */
  patreonHost: string;
  /** The game's pages on the community services. */
  community: Record<CommunityId, string>;
}

/**
 * Addresses a test hands the page before its main script runs (see docs/ui.md, "End-to-end
 * tests against a live backend"): the end-to-end harness and the real-window tests point a
 * dev build at their own local backend this way. Release builds ignore it.
 */
export interface TestConfigOverride {
  backendUrl?: string;
  webBuildOrigins?: [string, string, string];
  staticPagesUrl?: string;
}

declare const __VARKHOLD_CONFIG__: UiConfig;

export const TEST_CONFIG_GLOBAL = '__VARKHOLD_TEST_CONFIG__';

function loopbackOrigin(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  try {
    const url = new URL(value);
    const loopback = url.hostname === '127.0.0.1' || url.hostname === 'localhost' || url.hostname === '[::1]';
    return url.protocol === 'http:' && loopback && url.origin === value.replace(/\/$/, '') ? url.origin : null;
  } catch {
    return null;
  }
}

/**
 * The built values, with a test's override applied in dev builds. Only loopback origins are
 * taken, so even a dev build cannot be pointed at a host elsewhere.
 */
export function applyTestOverride(built: UiConfig, override: unknown): UiConfig {
  if (built.profile !== 'dev' || typeof override !== 'object' || override === null) return built;
  const wanted = override as Record<string, unknown>;
  const next = { ...built };
  const backendUrl = loopbackOrigin(wanted.backendUrl);
  if (backendUrl) next.backendUrl = backendUrl;
  const staticPagesUrl = loopbackOrigin(wanted.staticPagesUrl);
  if (staticPagesUrl) next.staticPagesUrl = staticPagesUrl;
  const origins = Array.isArray(wanted.webBuildOrigins) ? wanted.webBuildOrigins.map(loopbackOrigin) : [];
  if (origins.length === 3 && origins.every((o) => o !== null)) next.webBuildOrigins = origins as [string, string, string];
  return next;
}

const testOverride = typeof window === 'undefined' ? undefined : (window as unknown as Record<string, unknown>)[TEST_CONFIG_GLOBAL];

export const config: Readonly<UiConfig> = Object.freeze(applyTestOverride(__VARKHOLD_CONFIG__, testOverride));

/** The version this page carries, shown until the launcher updater reports the running one. */
export const UI_VERSION = config.version;

/** Where the confirmation link of a new account's e-mail leads. */
export const CONFIRMATION_PAGE_URL = new URL('/auth/email/v1/confirmation.html', config.staticPagesUrl).href;

export interface CommunityLink {
  id: 'website' | CommunityId;
  url: string;
}

/** The community links in the order the home page shows them. */
export const COMMUNITY_LINKS: readonly CommunityLink[] = Object.freeze([
  { id: 'website', url: config.websiteUrl },
  { id: 'patreon', url: config.community.patreon },
  { id: 'itch', url: config.community.itch },
  { id: 'instagram', url: config.community.instagram },
  { id: 'x', url: config.community.x },
  { id: 'bluesky', url: config.community.bluesky },
]);
