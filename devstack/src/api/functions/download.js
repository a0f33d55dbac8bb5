// @ts-check
// launcher-download: the download details of a season archive for a guest or
// a signed-in player: a pre-signed, expiring storage URL with the archive's
// SHA-256 and size.
import fs from 'node:fs';
import path from 'node:path';
import { sendJson } from '../../http.js';
import { statePaths } from '../../config.js';
import { presign } from '../../storage-urls.js';
import { getSetting } from '../../db.js';
import { caller, fail, isInt, jsonBody, requireMethod } from './common.js';

export const PLATFORMS = ['windows', 'linux', 'macos'];

/** @param {import('../context.js').Context} ctx @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res */
export async function launcherDownload(ctx, req, res) {
  requireMethod(req, 'POST');
  caller(ctx, req);
  const body = await jsonBody(req, 4096, ['season', 'channel', 'platform'], 'INVALID_REQUEST');
  const platform = body.platform === undefined ? 'windows' : body.platform;
  if (!isInt(body.season, 1, 3) || body.channel !== 'stable' || typeof platform !== 'string' || !PLATFORMS.includes(platform)) {
    throw fail(400, 'INVALID_REQUEST');
  }
  const build = ctx.content().seasons[body.season]?.builds?.[platform];
  if (!build) throw fail(404, 'RELEASE_NOT_PUBLISHED');

  const disabled = /** @type {number[] | undefined} */ (getSetting(ctx.db, 'downloads-disabled')) ?? [];
  if (disabled.includes(body.season)) {
    sendJson(res, 200, { download_enabled: false, download_url: null, sha256: null, file_size_bytes: null, platform });
    return;
  }
  const file = path.join(statePaths(ctx.config).bucket, build.object);
  if (!fs.existsSync(file) || fs.statSync(file).size !== build.size) throw fail(503, 'RELEASE_UNAVAILABLE');
  if (!ctx.secrets.urlSecret) throw fail(503, 'SIGNING_UNAVAILABLE');
  sendJson(res, 200, {
    download_enabled: true,
    download_url: presign(ctx.config, ctx.secrets.urlSecret, build.object),
    sha256: build.sha256,
    file_size_bytes: build.size,
    platform,
  });
}
