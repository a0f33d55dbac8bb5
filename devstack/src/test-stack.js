// @ts-check
// A whole stack for one test file: a temporary state folder, ports chosen by the system, and
// the development controls under /dev/v1 as functions. The interface's end-to-end harness and
// the contract tests start their stacks through this.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeConfig, launcherEnv } from './config.js';
import { setup, startStack } from './stack.js';

/**
 * @typedef {object} FaultSpec
 * @property {string} function
 * @property {string} [action]
 * @property {Record<string, string | true>} [query]
 * @property {number} [status]
 * @property {Record<string, string>} [headers]
 * @property {unknown} [body]
 * @property {string} [text]
 * @property {boolean} [close]
 * @property {number} [delayMs]
 * @property {number} [count]
 */

/**
 * Starts a stack on ephemeral ports with its own state folder.
 * @param {Partial<import('./config.js').Config> & {stateDir?: string}} [overrides]
 */
export async function startEphemeralStack(overrides = {}) {
  const ownFolder = overrides.stateDir === undefined;
  const stateDir = overrides.stateDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'devstack-'));
  const config = makeConfig({
    ports: { api: 0, storage: 0, releases: 0, web1: 0, web2: 0, web3: 0 },
    quiet: true,
    ...overrides,
    stateDir,
  });
  setup(config);
  const stack = await startStack(config);
  const apiUrl = config.apiUrl;

  /**
   * A development request; fails with the answer's text unless it is a success.
   * @param {string} method @param {string} route @param {unknown} [body]
   */
  async function dev(method, route, body) {
    const response = await fetch(`${apiUrl}/dev/v1/${route}`, {
      method,
      headers: { apikey: config.publishableKey, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} /dev/v1/${route}: ${response.status} ${text}`);
    return JSON.parse(text);
  }

  return {
    config,
    stateDir,
    ports: stack.ports,
    apiUrl,
    key: config.publishableKey,
    /** The three web-build origins as the page must be given them. */
    webBuildOrigins: /** @type {[string, string, string]} */ (
      [stack.ports.web1, stack.ports.web2, stack.ports.web3].map((port) => `http://127.0.0.1:${port}`)),
    /** The overrides a dev build of the launcher core (the bridge, the window) needs for this stack. */
    env: launcherEnv(config, stack.ports),
    /** @param {FaultSpec} spec */
    fault: (spec) => dev('POST', 'faults', spec),
    clearFaults: () => dev('DELETE', 'faults'),
    /** Moves the stack's clock (tokens, links, rate windows, publication times). */
    clock: {
      /** @param {number} ms */
      advance: (ms) => dev('POST', 'clock', { advanceMs: ms }),
      /** @param {number} now milliseconds since the epoch */
      set: (now) => dev('POST', 'clock', { now }),
      reset: () => dev('POST', 'clock', { offsetMs: 0 }),
      now: async () => /** @type {number} */ ((await dev('GET', 'clock')).now),
    },
    /** @param {{autoconfirm?: boolean, rateLimits?: boolean}} values */
    settings: (values) => dev('POST', 'settings', values),
    /** @param {{email: string, password: string, confirmed?: boolean, username?: string, avatarId?: string}} user */
    createUser: (user) => dev('POST', 'users', user),
    /** @param {string} email */
    confirm: (email) => dev('POST', 'confirm', { email }),
    /** @param {{pending?: boolean}} [options] */
    mail: (options = {}) => dev('GET', `mail${options.pending ? '?pending=1' : ''}`),
    /** @param {{email: string, count?: number, replied?: boolean, subject?: string}} spec */
    seedTickets: (spec) => dev('POST', 'tickets', spec),
    /** @param {string} ticket id or reference @param {string} body */
    reply: (ticket, body) => dev('POST', 'reply', { ticket, body }),
    reports: () => dev('GET', 'reports'),
    /** Replaces the news feed. @param {unknown[]} posts */
    setNews: (posts) => dev('POST', 'news', { posts }),
    /** @param {1|2|3} season @param {boolean} published */
    setGameUpdatePublished: (season, published) => dev('POST', 'game-updates', { season, published }),
    /** @param {1|2|3} season @param {boolean} enabled */
    setDownloads: (season, enabled) => dev('POST', 'downloads', { season, enabled }),
    /** Slows each answer of the storage host to this many bytes a second (0: no limit). @param {number} bytesPerSecond */
    throttleStorage: (bytesPerSecond) => dev('POST', 'storage-throttle', { bytesPerSecond }),
    /** @param {{dropAfterBytes?: number, drops?: number, ignoreRanges?: boolean, changeObjects?: boolean}} faults */
    storageFaults: (faults) => dev('POST', 'storage-faults', faults),
    clearStorageFaults: () => dev('DELETE', 'storage-faults'),
    async close() {
      await stack.close();
      if (ownFolder) fs.rmSync(stateDir, { recursive: true, force: true });
    },
  };
}
