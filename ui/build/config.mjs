// Deployment values compiled into the page. The defaults are the hosts of the repository's
// configuration profile (config/<profile>.json, the dev profile unless VARKHOLD_PROFILE names
// another); the host build can override each through the environment, as it does its own.

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

/**
 * @typedef {{ patreon: string, itch: string, instagram: string, x: string, bluesky: string }} CommunityUrls
 * @typedef {{
 *   profile: string,
 *   backendUrl: string,
 *   backendKey: string,
 *   webBuildOrigins: [string, string, string],
 *   version: string,
 *   staticPagesUrl: string,
 *   websiteUrl: string,
 *   contactEmail: string,
 *   patreonHost: string,
 *   community: CommunityUrls,
 * }} UiConfig
 */

/** The community pages, in the order the home page lists them after the website. */
export const COMMUNITY_IDS = /** @type {const} */ (['patreon', 'itch', 'instagram', 'x', 'bluesky']);

const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/**
 * The hosts of a configuration profile and the project's version.
 * @param {string} profile
 * @returns {Record<string, any>}
 */
function profileDefaults(profile) {
  if (!/^[a-z]+$/.test(profile)) throw new Error(`VARKHOLD_PROFILE must be a profile name such as dev: ${profile}`);
  const file = join(repoRoot, 'config', `${profile}.json`);
  const { hosts } = JSON.parse(readFileSync(file, 'utf8'));
  if (!hosts || !Array.isArray(hosts.webBuildOrigins)) throw new Error(`${file} lacks the hosts`);
  for (const key of ['staticPagesUrl', 'websiteUrl', 'contactEmail', 'patreonHost']) {
    if (typeof hosts[key] !== 'string') throw new Error(`${file} lacks hosts.${key}`);
  }
  if (!hosts.community || COMMUNITY_IDS.some((id) => typeof hosts.community[id] !== 'string')) {
    throw new Error(`${file} lacks a community address (${COMMUNITY_IDS.join(', ')})`);
  }
  return { ...hosts, version: projectVersion() };
}

/**
 * The project's version (CMakeLists.txt). A build with another version (VARKHOLD_VERSION) keeps
 * this page: the core reports the running version as soon as the page asks, so a newer release
 * recompiles only the core's configuration unit.
 */
function projectVersion() {
  const file = join(repoRoot, 'CMakeLists.txt');
  const match = /project\([^)]*\bVERSION\s+(\d+\.\d+\.\d+)/.exec(readFileSync(file, 'utf8'));
  if (!match?.[1]) throw new Error(`${file} names no project version`);
  return match[1];
}

/**
 * Reads the deployment values from the environment, falling back to the dev profile.
 * Throws with a readable message when a value is malformed, so a bad host build stops early.
 * @param {Record<string, string | undefined>} env
 * @returns {UiConfig}
 */
export function resolveConfig(env = process.env) {
  const profile = env.VARKHOLD_PROFILE || 'dev';
  const defaults = profileDefaults(profile);
  const backendUrl = origin(env.VARKHOLD_BACKEND_URL || defaults.backendUrl, 'VARKHOLD_BACKEND_URL');
  const backendKey = env.VARKHOLD_BACKEND_KEY || defaults.backendKey;
  if (!/^[A-Za-z0-9_.-]{20,512}$/.test(backendKey)) {
    throw new Error('VARKHOLD_BACKEND_KEY must be the backend\'s publishable key (letters, digits, "_", "-", ".").');
  }
  // A CMake list ("a;b;c") or a comma- or space-separated one, like the core's cache variable.
  const listed = (env.VARKHOLD_WEB_BUILD_ORIGINS || '').split(/[;,\s]+/).filter(Boolean);
  if (listed.length !== 0 && listed.length !== 3) throw new Error('VARKHOLD_WEB_BUILD_ORIGINS must name three origins.');
  /** @type {string[]} */
  const fallback = listed.length === 3 ? listed : defaults.webBuildOrigins;
  if (fallback.length !== 3) throw new Error('The profile must name three web-build origins.');
  const webBuildOrigins = /** @type {[string, string, string]} */ (
    fallback.map((value, index) => {
      const name = `VARKHOLD_SEASON_${index + 1}_WEB_ORIGIN`;
      return origin(env[name] || value, name);
    })
  );
  const staticPagesUrl = origin(env.VARKHOLD_STATIC_PAGES_URL || defaults.staticPagesUrl, 'VARKHOLD_STATIC_PAGES_URL');
  const websiteUrl = pageAddress(env.VARKHOLD_WEBSITE_URL || defaults.websiteUrl, 'VARKHOLD_WEBSITE_URL');
  const contactEmail = env.VARKHOLD_CONTACT_EMAIL || defaults.contactEmail;
  if (!/^[A-Za-z0-9._%+-]{1,64}@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$/.test(contactEmail)) {
    throw new Error(`VARKHOLD_CONTACT_EMAIL must be an e-mail address: ${contactEmail}`);
  }
  const patreonHost = (env.VARKHOLD_PATREON_HOST || defaults.patreonHost).toLowerCase();
  if (!/^[a-z0-9-]+(\.[a-z0-9-]+)+$/.test(patreonHost) || patreonHost.startsWith('www.')) {
    throw new Error(`VARKHOLD_PATREON_HOST must be a host name without "www." (it is accepted with and without): ${patreonHost}`);
  }
  const community = /** @type {CommunityUrls} */ (
    Object.fromEntries(
      COMMUNITY_IDS.map((id) => {
        const name = `VARKHOLD_COMMUNITY_${id.toUpperCase()}_URL`;
        return [id, pageAddress(env[name] || defaults.community[id], name)];
      }),
    )
  );
  // The version the page shows until the launcher core reports the running one.
  return {
    profile,
    backendUrl,
    backendKey,
    webBuildOrigins,
    version: defaults.version,
    staticPagesUrl,
    websiteUrl,
    contactEmail,
    patreonHost,
    community,
  };
}

/**
 * The content-security policy the host serves the page with, built from the same values.
 * The host adds its own bridge endpoints to connect-src; `extraConnect` lets a test do the same.
 * @param {UiConfig} config
 * @param {string[]} extraConnect
 */
export function contentSecurityPolicy(config, extraConnect = []) {
  return [
    "default-src 'none'",
    "base-uri 'none'",
    `connect-src 'self' ${[...extraConnect, config.backendUrl].join(' ')}`,
    "font-src 'self'",
    "form-action 'none'",
    "frame-ancestors 'none'",
    `frame-src ${config.webBuildOrigins.join(' ')}`,
    "img-src 'self' blob:",
    "media-src 'none'",
    "object-src 'none'",
    "script-src 'self'",
    "script-src-attr 'none'",
    "style-src 'self'",
    "style-src-attr 'none'",
    "worker-src 'none'",
  ].join('; ');
}

/**
 * @param {string} value
 * @param {string} name
 */
function origin(value, name) {
  let url;
  try {
    url = new URL(value);
  } catch {
    throw new Error(`${name} is not a URL: ${value}`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error(`${name} must be an http(s) URL.`);
  if (url.username || url.password || url.search || url.hash || (url.pathname !== '/' && url.pathname !== '')) {
    throw new Error(`${name} must be a bare origin such as https://example.org`);
  }
  return url.origin;
}

/**
 * An address the page hands to the system browser: http(s), no user name or password.
 * @param {string} value
 * @param {string} name
 */
function pageAddress(value, name) {
  let url;
  try {
    url = new URL(value);
  } catch {
    throw new Error(`${name} is not a URL: ${value}`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error(`${name} must be an http(s) URL.`);
  if (url.username || url.password) throw new Error(`${name} must not carry a user name or password.`);
  return url.href;
}
