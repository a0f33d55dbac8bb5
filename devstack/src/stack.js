// @ts-check
// Set-up and start of the whole stack: keys, content, database, and the six
// servers (backend API, storage host, release host, three web builds).
import fs from 'node:fs';
import { statePaths } from './config.js';
import { ensureKeys } from './keys.js';
import { seedContent } from './content/seed.js';
import { openDatabase } from './db.js';
import { makeContext } from './api/context.js';
import { createApiServer } from './api/server.js';
import { createStorageServer, createReleaseServer, createWebBuildServer } from './hosts.js';
import { listen, closeServer, makeLogger } from './http.js';

/**
 * Idempotent: creates what is missing and leaves the rest alone.
 * @param {import('./config.js').Config} config
 * @param {{forceContent?: boolean}} [options]
 */
export function setup(config, options = {}) {
  fs.mkdirSync(config.stateDir, { recursive: true, mode: 0o700 });
  const keys = ensureKeys(config);
  const content = seedContent(config, { force: options.forceContent });
  openDatabase(statePaths(config).database).close();
  return { keys, content };
}

/**
 * Starts every server. Ports given as 0 are chosen by the system; the API's
 * public address follows the port it got unless the configuration fixes it.
 * @param {import('./config.js').Config} config
 */
export async function startStack(config) {
  const ctx = makeContext(config);
  const servers = {
    api: createApiServer(ctx),
    storage: createStorageServer(config, ctx.secrets, makeLogger('storage', config.quiet)),
    releases: createReleaseServer(config, makeLogger('releases', config.quiet)),
    web1: createWebBuildServer(1, makeLogger('web1', config.quiet)),
    web2: createWebBuildServer(2, makeLogger('web2', config.quiet)),
    web3: createWebBuildServer(3, makeLogger('web3', config.quiet)),
  };
  /** @type {Record<string, number>} */
  const ports = {};
  const started = [];
  try {
    for (const [name, server] of Object.entries(servers)) {
      ports[name] = await listen(server, config.ports[/** @type {keyof typeof config.ports} */ (name)], config.bindHost);
      started.push(server);
    }
  } catch (err) {
    await Promise.all(started.map(closeServer));
    ctx.db.close();
    throw err;
  }
  if (config.ports.api === 0) config.apiUrl = `http://127.0.0.1:${ports.api}`;
  return {
    ctx,
    ports: /** @type {typeof config.ports} */ (/** @type {unknown} */ (ports)),
    close: async () => {
      await Promise.all(Object.values(servers).map(closeServer));
      ctx.db.close();
    },
  };
}
