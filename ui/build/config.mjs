// Deployment values compiled into the page. The defaults are the dev profile's
// (docs/local-services.md); the host build overrides them through the environment.

/** @typedef {{ backendUrl: string, backendKey: string, webBuildOrigins: [string, string, string], version: string }} UiConfig */

export const DEV_DEFAULTS = Object.freeze({
  backendUrl: 'http://127.0.0.1:54321',
  backendKey: 'sb_publishable_varkhold_devstack_local_0000000',
  webBuildOrigins: ['http://127.0.0.1:54601', 'http://127.0.0.1:54602', 'http://127.0.0.1:54603'],
});

/** The version the page shows until the launcher core reports its own. */
export const UI_VERSION = '1.0.8';

/**
 * Reads the deployment values from the environment, falling back to the dev profile.
 * Throws with a readable message when a value is malformed, so a bad host build stops early.
 * @param {Record<string, string | undefined>} env
 * @returns {UiConfig}
 */
export function resolveConfig(env = process.env) {
  const backendUrl = origin(env.VARKHOLD_BACKEND_URL ?? DEV_DEFAULTS.backendUrl, 'VARKHOLD_BACKEND_URL');
  const backendKey = env.VARKHOLD_BACKEND_KEY ?? DEV_DEFAULTS.backendKey;
  if (!/^[A-Za-z0-9_.-]{20,512}$/.test(backendKey)) {
    throw new Error('VARKHOLD_BACKEND_KEY must be the backend\'s publishable key (letters, digits, "_", "-", ".").');
  }
  const webBuildOrigins = /** @type {[string, string, string]} */ (
    DEV_DEFAULTS.webBuildOrigins.map((fallback, index) => {
      const name = `VARKHOLD_SEASON_${index + 1}_WEB_ORIGIN`;
      return origin(env[name] ?? fallback, name);
    })
  );
  return { backendUrl, backendKey, webBuildOrigins, version: UI_VERSION };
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
