// @ts-check
// launcher-change-history: the published changes of the launcher and the
// seasons, newest first.
import { sendJson } from '../../http.js';
import { requireMethod } from './common.js';

/** @param {import('../context.js').Context} ctx @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res */
export async function launcherChangeHistory(ctx, req, res) {
  requireMethod(req, 'GET');
  const now = ctx.config.now();
  const entries = ctx.content().changeHistory
    .filter((/** @type {any} */ e) => Date.parse(e.published_at) <= now)
    .sort((/** @type {any} */ a, /** @type {any} */ b) =>
      Date.parse(b.published_at) - Date.parse(a.published_at) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
    .slice(0, 500);
  sendJson(res, 200, { schemaVersion: 1, entries });
}
