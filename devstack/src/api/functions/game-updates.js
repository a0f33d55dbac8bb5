// @ts-check
// launcher-game-updates: the newest published update of a season for a
// platform, with its update manifest (file URLs pre-signed afresh on every
// call). The web platform gets the release without a manifest.
import { sendJson } from '../../http.js';
import { getSetting } from '../../db.js';
import { presign } from '../../storage-urls.js';
import { caller, fail, isInt, jsonBody, requireMethod } from './common.js';

const PLATFORMS = ['windows', 'linux', 'macos', 'web'];

/** @param {import('../context.js').Context} ctx @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res */
export async function launcherGameUpdates(ctx, req, res) {
  requireMethod(req, 'POST');
  caller(ctx, req);
  const body = await jsonBody(req, 4096, ['season', 'platform', 'channel', 'supportSilentUpdates'], 'INVALID_REQUEST');
  if (!isInt(body.season, 1, 3) || typeof body.platform !== 'string' || !PLATFORMS.includes(body.platform)
    || body.channel !== 'stable' || typeof body.supportSilentUpdates !== 'boolean') {
    throw fail(400, 'INVALID_REQUEST');
  }
  const season = ctx.content().seasons[body.season];
  const update = season?.update;
  const hidden = /** @type {number[]} */ (getSetting(ctx.db, 'game-updates-hidden') ?? []);
  const published = update && !hidden.includes(body.season) && Date.parse(update.release.published_at) <= ctx.config.now();
  const forPlatform = body.platform === 'web' || Boolean(season?.builds?.[body.platform]);
  if (!published || !forPlatform) {
    sendJson(res, 200, { ok: true, available: false, release: null });
    return;
  }
  const r = update.release;
  /** @type {Record<string, unknown>} */
  const release = {
    release_id: r.release_id,
    revision: r.revision,
    announce: r.announce,
    title: r.title,
    notes: r.notes,
    requires_new_game: r.requires_new_game,
    published_at: r.published_at,
  };
  if (body.platform !== 'web') {
    release.manifest = {
      schemaVersion: 1,
      season: body.season,
      platform: body.platform,
      revision: r.revision,
      requiresNewGame: r.requires_new_game,
      identities: update.identities,
      files: update.files.map((/** @type {any} */ f) => {
        /** @type {Record<string, unknown>} */
        const entry = { path: f.path, bytes: f.bytes, sha256: f.sha256, url: presign(ctx.config, ctx.secrets.urlSecret, f.object) };
        if (f.mode !== undefined) entry.mode = f.mode;
        return entry;
      }),
      removedFiles: update.removedFiles,
    };
  }
  sendJson(res, 200, { ok: true, available: true, release });
}
