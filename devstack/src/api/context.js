// @ts-check
// What every request handler of the backend API gets: configuration, the
// database, the server secrets, the published content and a logger.
import fs from 'node:fs';
import { statePaths } from '../config.js';
import { readSecrets } from '../keys.js';
import { openDatabase } from '../db.js';
import { makeLogger } from '../http.js';

/**
 * @typedef {object} Context
 * @property {import('../config.js').Config} config
 * @property {import('../db.js').Db} db
 * @property {{jwtSecret: string, urlSecret: string}} secrets
 * @property {(line: string) => void} log
 * @property {() => any} content   the content index (reloaded when the file changes)
 * @property {() => {posts: unknown[]}} news  the news feed file, as written
 */

/** Reads a JSON file again only when its modification time changed. @param {string} file */
function cachedJson(file) {
  /** @type {{mtime: number, value: any} | null} */
  let cache = null;
  return () => {
    const mtime = fs.statSync(file).mtimeMs;
    if (!cache || cache.mtime !== mtime) cache = { mtime, value: JSON.parse(fs.readFileSync(file, 'utf8')) };
    return cache.value;
  };
}

/** @param {import('../config.js').Config} config @returns {Context} */
export function makeContext(config) {
  const p = statePaths(config);
  return {
    config,
    db: openDatabase(p.database),
    secrets: readSecrets(config),
    log: makeLogger('api', config.quiet),
    content: cachedJson(p.index),
    news: cachedJson(p.news),
  };
}
