// @ts-check
// Fixed points of the local stack (see docs/local-services.md) and the one place
// where a test swaps them for ephemeral ports and a temporary state folder.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const DEVSTACK_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const REPO_DIR = path.resolve(DEVSTACK_DIR, '..');

export const PUBLISHABLE_KEY = 'sb_publishable_varkhold_devstack_local_0000000';
export const STORAGE_HOST = 'storage.varkhold.localhost';
export const RELEASE_HOST = 'releases.varkhold.localhost';
export const STORAGE_BUCKET = 'varkhold-downloads';

export const DEFAULT_PORTS = Object.freeze({
  api: 54321,
  storage: 54443,
  releases: 54444,
  web1: 54601,
  web2: 54602,
  web3: 54603,
});

/**
 * @typedef {object} Config
 * @property {string} stateDir      folder holding keys/, content/, the database and logs
 * @property {string} bindHost      address every server listens on
 * @property {{api:number, storage:number, releases:number, web1:number, web2:number, web3:number}} ports
 * @property {string} apiUrl        public base of the backend API (no trailing slash)
 * @property {string} storageBase   public base of the storage host, as the launcher sees it
 * @property {string} releaseBase   public base of the release host, as the launcher sees it
 * @property {string} publishableKey
 * @property {() => number} now     milliseconds since the epoch, the clock offset included; tests move it
 * @property {number} clockOffsetMs  added to the base clock (POST /dev/v1/clock moves it)
 * @property {boolean} rateLimits   mail, report and reply rate limits apply (POST /dev/v1/settings switches them)
 * @property {number} accessTokenSeconds
 * @property {number} signedUrlSeconds
 * @property {number} confirmationSeconds
 * @property {boolean} autoconfirm  sign-up answers with a session and skips the e-mail step
 * @property {boolean} quiet        no request log on standard output
 * @property {string} gameBinary    executable placed in each season archive ('' = placeholder script)
 * @property {number} storageBytesPerSecond  the storage host's delivery rate per response, 0 = as fast as it can
 *                                  (POST /dev/v1/storage-throttle sets it)
 * @property {string} publishTool  the varkhold-publish program the seed uses ('' = the dev build's when it
 *   exists, else the seed's built-in writer)
 * @property {{dropAfterBytes?: number, drops: number, ignoreRanges: boolean}} storageFaults  the storage
 *   host's injected faults: the next `drops` answers break their connection after `dropAfterBytes` body
 *   bytes; ranges are ignored (POST /dev/v1/storage-faults sets them)
 * @property {string} launcherInstaller  the launcher release's installer (a .run file; '' = a stand-in
 *   script that records its start)
 * @property {string} windowsLauncherInstaller  the Windows release's installer (an .exe; '' = the same
 *   stand-in, which Windows cannot start)
 * @property {'ec' | 'rsa'} tlsKeyType  the key type of the certificate authority and host certificate made
 *   for a new state folder (Wine's TLS accepts only RSA chains; 'ec' otherwise)
 */

/** @param {Partial<Config>} [overrides] @returns {Config} */
export function makeConfig(overrides = {}) {
  const ports = { ...DEFAULT_PORTS, ...(overrides.ports ?? {}) };
  const bindHost = overrides.bindHost ?? '127.0.0.1';
  const baseNow = overrides.now ?? (() => Date.now());
  /** @type {Config} */
  const config = {
    stateDir: overrides.stateDir ?? path.join(REPO_DIR, 'var', 'devstack'),
    bindHost,
    ports,
    apiUrl: overrides.apiUrl ?? `http://127.0.0.1:${ports.api}`,
    storageBase: overrides.storageBase ?? `https://${STORAGE_HOST}`,
    releaseBase: overrides.releaseBase ?? `https://${RELEASE_HOST}`,
    publishableKey: overrides.publishableKey ?? PUBLISHABLE_KEY,
    now: () => baseNow() + config.clockOffsetMs,
    clockOffsetMs: overrides.clockOffsetMs ?? 0,
    rateLimits: overrides.rateLimits ?? true,
    accessTokenSeconds: overrides.accessTokenSeconds ?? 3600,
    signedUrlSeconds: overrides.signedUrlSeconds ?? 3600,
    confirmationSeconds: overrides.confirmationSeconds ?? 86400,
    autoconfirm: overrides.autoconfirm ?? false,
    quiet: overrides.quiet ?? false,
    gameBinary: overrides.gameBinary ?? '',
    storageBytesPerSecond: overrides.storageBytesPerSecond ?? 0,
    storageFaults: overrides.storageFaults ?? { drops: 0, ignoreRanges: false },
    launcherInstaller: overrides.launcherInstaller ?? '',
    windowsLauncherInstaller: overrides.windowsLauncherInstaller ?? '',
    tlsKeyType: overrides.tlsKeyType ?? 'ec',
    publishTool: overrides.publishTool ?? '',
  };
  return config;
}

/**
 * The dev-build overrides that point the launcher core at a stack (what `devstack env` prints):
 * the TLS hosts reached on the stack's ports, and the stack's certificate authority.
 * @param {Config} config @param {{storage: number, releases: number}} ports the ports actually bound
 * @returns {Record<string, string>}
 */
export function launcherEnv(config, ports) {
  return {
    VARKHOLD_DEV_CONNECT_TO: `${STORAGE_HOST}:443:127.0.0.1:${ports.storage},${RELEASE_HOST}:443:127.0.0.1:${ports.releases}`,
    VARKHOLD_DEV_CA_FILE: statePaths(config).caCert,
  };
}

/** @param {Config} config */
export function statePaths(config) {
  const s = config.stateDir;
  return {
    keys: path.join(s, 'keys'),
    caCert: path.join(s, 'keys', 'ca.pem'),
    caKey: path.join(s, 'keys', 'ca.key'),
    tlsCert: path.join(s, 'keys', 'hosts.pem'),
    tlsKey: path.join(s, 'keys', 'hosts.key'),
    minisignPub: path.join(s, 'keys', 'minisign.pub'),
    minisignKey: path.join(s, 'keys', 'minisign.key'),
    secrets: path.join(s, 'keys', 'secrets.json'),
    content: path.join(s, 'content'),
    bucket: path.join(s, 'content', 'storage', STORAGE_BUCKET),
    releases: path.join(s, 'content', 'releases'),
    index: path.join(s, 'content', 'index.json'),
    news: path.join(s, 'content', 'news.json'),
    database: path.join(s, 'devstack.sqlite'),
    pidFile: path.join(s, 'devstack.pid'),
    log: path.join(s, 'devstack.log'),
    installerLog: path.join(s, 'installer-runs.log'),
    mailLog: path.join(s, 'mail.log'),
  };
}
