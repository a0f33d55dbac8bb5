// @ts-check
// The backend API on one HTTP port: /auth/v1 (authentication), /functions/v1
// (the six launcher functions), the e-mail confirmation page, and /dev/v1
// (development helpers). Every route but the confirmation link and page
// requires the publishable key in the `apikey` header.
import http from 'node:http';
import { HttpError, applyCors, sendJson, isAllowedOrigin } from '../http.js';
import { authRoutes, confirmationPage, CONFIRMATION_PAGE } from './auth.js';
import { devRoutes } from './dev.js';
import { applyFault } from './faults.js';
import { launcherDownload } from './functions/download.js';
import { launcherGameUpdates } from './functions/game-updates.js';
import { launcherChangeHistory } from './functions/change-history.js';
import { launcherNews } from './functions/news.js';
import { launcherSupport } from './functions/support.js';
import { launcherSupportTickets } from './functions/support-tickets.js';

/** @typedef {import('./context.js').Context} Context */
/** @typedef {(ctx: Context, req: http.IncomingMessage, res: http.ServerResponse, url: URL) => Promise<void>} Handler */

/** @type {Record<string, Handler>} */
const FUNCTIONS = {
  'launcher-download': launcherDownload,
  'launcher-game-updates': launcherGameUpdates,
  'launcher-change-history': launcherChangeHistory,
  'launcher-news': launcherNews,
  'launcher-support': launcherSupport,
  'launcher-support-tickets': launcherSupportTickets,
};

/** @param {Record<string, Handler>} routes @param {string} method @param {string} path */
function lookup(routes, method, path) {
  const handler = routes[`${method} ${path}`];
  if (handler) return handler;
  const known = Object.keys(routes).some((k) => k.endsWith(` ${path}`));
  throw new HttpError(known ? 405 : 404, { code: known ? 'method_not_allowed' : 'not_found', msg: known ? 'Method not allowed' : 'Not found' });
}

/** @param {Context} ctx @param {http.IncomingMessage} req @param {http.ServerResponse} res */
async function route(ctx, req, res) {
  const url = new URL(req.url ?? '/', ctx.config.apiUrl);
  const path = url.pathname;
  const method = req.method ?? 'GET';

  if (method === 'GET' && path === CONFIRMATION_PAGE) {
    const page = Buffer.from(confirmationPage());
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': String(page.length) });
    res.end(page);
    return;
  }
  if (method === 'GET' && path === '/auth/v1/verify') {
    await authRoutes['GET /auth/v1/verify'](ctx, req, res, url);
    return;
  }

  const key = req.headers.apikey;
  if (key === undefined) {
    throw new HttpError(401, { message: 'No API key found in request', hint: 'No `apikey` request header was found.' });
  }
  if (key !== ctx.config.publishableKey) throw new HttpError(401, { message: 'Invalid API key' });

  if (path.startsWith('/auth/v1/')) {
    await lookup(authRoutes, method, path)(ctx, req, res, url);
    return;
  }
  if (path.startsWith('/dev/v1/')) {
    await lookup(devRoutes, method, path)(ctx, req, res, url);
    return;
  }
  const fn = /^\/functions\/v1\/([a-z-]+)$/.exec(path);
  if (fn && Object.hasOwn(FUNCTIONS, fn[1])) {
    const origin = req.headers.origin;
    if (origin !== undefined && !isAllowedOrigin(origin)) {
      throw new HttpError(403, { ok: false, code: 'ORIGIN_NOT_ALLOWED' });
    }
    const fault = await applyFault(ctx, fn[1], req, res, url);
    if (fault.answered) return;
    await FUNCTIONS[fn[1]](ctx, fault.req, res, url);
    return;
  }
  throw new HttpError(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
}

/** @param {Context} ctx */
export function createApiServer(ctx) {
  return http.createServer((req, res) => {
    const started = Date.now();
    res.on('finish', () => {
      const path = (req.url ?? '').replace(/([?&](token|signature|refresh_token)=)[^&]*/g, '$1[redacted]');
      ctx.log(`${req.method} ${path} ${res.statusCode} ${Date.now() - started}ms`);
    });
    if (applyCors(req, res)) return;
    route(ctx, req, res).catch((err) => {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof HttpError) {
        sendJson(res, err.status, err.body, err.headers);
        return;
      }
      ctx.log(`error: ${err?.stack ?? err}`);
      sendJson(res, 500, { ok: false, code: 'INTERNAL_ERROR', message: 'The local stack failed; see its log.' });
    });
  });
}
