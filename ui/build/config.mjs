// Deployment values compiled into the page. The defaults are the hosts of the repository's
// configuration profile (config/<profile>.json, the dev profile unless VARKHOLD_PROFILE names
// another); the host build can override each through the environment, as it does its own.

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

/** @typedef {{ backendUrl: string, backendKey: string, webBuildOrigins: [string, string, string], version: string }} UiConfig */

const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/**
 * The hosts and the version of a configuration profile.
 * @param {string} profile
 * @returns {{ backendUrl: string, backendKey: string, webBuildOrigins: string[], version: string }}
 */
function profileDefaults(profile) {
  if (!/^[a-z]+$/.test(profile)) throw new Error(`VARKHOLD_PROFILE must be a profile name such as dev: ${profile}`);
  const file = join(repoRoot, 'config', `${profile}.json`);
  const { hosts, identity } = JSON.parse(readFileSync(file, 'utf8'));
  if (!hosts || !Array.isArray(hosts.webBuildOrigins) || typeof identity?.version !== 'string') {
    throw new Error(`${file} lacks the hosts or the version`);
  }
  return { ...hosts, version: identity.version };
}

/**
 * Reads the deployment values from the environment, falling back to the dev profile.
 * Throws with a readable message when a value is malformed, so a bad host build stops early.
 * @param {Record<string, string | undefined>} env
 * @returns {UiConfig}
 */
export function resolveConfig(env = process.env) {
  const defaults = profileDefaults(env.VARKHOLD_PROFILE || 'dev');
  const backendUrl = origin(env.VARKHOLD_BACKEND_URL || defaults.backendUrl, 'VARKHOLD_BACKEND_URL');
  const backendKey = env.VARKHOLD_BACKEND_KEY || defaults.backendKey;
  if (!/^[A-Za-z0-9_.-]{20,512}$/.test(backendKey)) {
    throw new Error('VARKHOLD_BACKEND_KEY must be the backend\'s publishable key (letters, digits, "_", "-", ".").');
  }
  // A CMake list ("a;b;c") or a comma- or space-separated one, like the core's cache variable.
  const listed = (env.VARKHOLD_WEB_BUILD_ORIGINS || '').split(/[;,\s]+/).filter(Boolean);
  if (listed.length !== 0 && listed.length !== 3) throw new Error('VARKHOLD_WEB_BUILD_ORIGINS must name three origins.');
  const fallback = listed.length === 3 ? listed : defaults.webBuildOrigins;
  if (fallback.length !== 3) throw new Error('The profile must name three web-build origins.');
  const webBuildOrigins = /** @type {[string, string, string]} */ (
    fallback.map((value, index) => {
      const name = `VARKHOLD_SEASON_${index + 1}_WEB_ORIGIN`;
      return origin(env[name] || value, name);
    })
  );
  // The version the page shows until the launcher core reports the running one.
  return { backendUrl, backendKey, webBuildOrigins, version: defaults.version };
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
