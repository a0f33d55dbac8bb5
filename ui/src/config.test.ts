import { describe, expect, it } from 'vitest';
import { resolveConfig } from '../build/config.mjs';
import { applyTestOverride, config, CONFIRMATION_PAGE_URL, COMMUNITY_LINKS } from './config';

describe('deployment values', () => {
  it('come from the profile and expose the derived addresses', () => {
    expect(config.profile).toBe('dev');
    expect(CONFIRMATION_PAGE_URL).toBe(`${config.staticPagesUrl}/auth/email/v1/confirmation.html`);
    expect(COMMUNITY_LINKS.map((link) => link.id)).toEqual(['website', 'patreon', 'itch', 'instagram', 'x', 'bluesky']);
    expect(config.patreonHost).toBe('patreon.com');
  });

  it('are overridable from the environment, and malformed ones stop the build', () => {
    const built = resolveConfig({
      VARKHOLD_PROFILE: 'release',
      VARKHOLD_STATIC_PAGES_URL: 'https://pages.example.org',
      VARKHOLD_WEBSITE_URL: 'https://example.org/game',
      VARKHOLD_CONTACT_EMAIL: 'help@example.org',
      VARKHOLD_PATREON_HOST: 'Patreon.example',
      VARKHOLD_COMMUNITY_BLUESKY_URL: 'https://bsky.example/profile/game',
    });
    expect(built).toMatchObject({
      profile: 'release',
      staticPagesUrl: 'https://pages.example.org',
      websiteUrl: 'https://example.org/game',
      contactEmail: 'help@example.org',
      patreonHost: 'patreon.example',
      community: { bluesky: 'https://bsky.example/profile/game', x: 'https://x.com/varkhold' },
    });
    expect(() => resolveConfig({ VARKHOLD_STATIC_PAGES_URL: 'https://pages.example.org/sub' })).toThrow(/bare origin/);
    expect(() => resolveConfig({ VARKHOLD_CONTACT_EMAIL: 'not an address' })).toThrow(/e-mail/);
    expect(() => resolveConfig({ VARKHOLD_PATREON_HOST: 'www.patreon.com' })).toThrow(/www/);
    expect(() => resolveConfig({ VARKHOLD_COMMUNITY_X_URL: 'javascript:alert(1)' })).toThrow(/http/);
    expect(() => resolveConfig({ VARKHOLD_WEBSITE_URL: 'https://user:pw@example.org' })).toThrow(/user name/);
  });
});

describe("a test's override", () => {
  const dev = resolveConfig({});
  const override = {
    backendUrl: 'http://127.0.0.1:40001',
    staticPagesUrl: 'http://localhost:40001',
    webBuildOrigins: ['http://127.0.0.1:40002', 'http://127.0.0.1:40003', 'http://127.0.0.1:40004'],
  };

  it('points a dev build at loopback addresses', () => {
    expect(applyTestOverride(dev, override)).toMatchObject(override);
  });

  it('is ignored by release builds and never takes a host elsewhere', () => {
    const release = resolveConfig({ VARKHOLD_PROFILE: 'release' });
    expect(applyTestOverride(release, override)).toEqual(release);
    const elsewhere = applyTestOverride(dev, {
      backendUrl: 'https://evil.example',
      staticPagesUrl: 'http://127.0.0.1:1/path',
      webBuildOrigins: ['http://127.0.0.1:1', 'http://127.0.0.1:2', 'https://evil.example'],
    });
    expect(elsewhere).toEqual(dev);
  });
});
