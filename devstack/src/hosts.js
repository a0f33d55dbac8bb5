// @ts-check
// The download hosts: the storage host (HTTPS, pre-signed URLs under the
// bucket path, exact Content-Length), the release host (HTTPS, the launcher's
// release channel and installers) and the three season web builds (HTTP).
import fs from 'node:fs';
import path from 'node:path';
import http from 'node:http';
import https from 'node:https';
import { Transform, pipeline } from 'node:stream';
import { statePaths, STORAGE_BUCKET } from './config.js';
import { verifyPresigned } from './storage-urls.js';
import { sendJson } from './http.js';
import { webBuildPage, WEB_BUILDS } from './webbuild-page.js';

/** @param {import('./config.js').Config} config */
function tlsOptions(config) {
  const p = statePaths(config);
  return { key: fs.readFileSync(p.tlsKey), cert: fs.readFileSync(p.tlsCert) };
}

/**
 * Passes bytes on no faster than `bytesPerSecond`, in pieces of a tenth of a second, so a
 * loopback download lasts long enough for a test to watch it.
 * @param {number} bytesPerSecond
 */
function throttle(bytesPerSecond) {
  const started = Date.now();
  let sent = 0;
  /** @type {NodeJS.Timeout | undefined} */
  let timer;
  return new Transform({
    transform(chunk, _encoding, done) {
      sent += chunk.length;
      const due = started + (sent / bytesPerSecond) * 1000;
      timer = setTimeout(() => done(null, chunk), Math.max(0, due - Date.now()));
    },
    destroy(error, done) {
      clearTimeout(timer);
      done(error);
    },
  });
}

/**
 * Streams a file with its exact length, throttled when `bytesPerSecond` is above 0.
 * @param {http.IncomingMessage} req @param {http.ServerResponse} res @param {string} file @param {string} type
 * @param {number} [bytesPerSecond]
 */
function sendFile(req, res, file, type, bytesPerSecond = 0) {
  const size = fs.statSync(file).size;
  res.writeHead(200, { 'Content-Type': type, 'Content-Length': String(size), 'Cache-Control': 'no-store' });
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  if (bytesPerSecond > 0) {
    const piece = Math.max(1, Math.floor(bytesPerSecond / 10));
    pipeline(fs.createReadStream(file, { highWaterMark: piece }), throttle(bytesPerSecond), res, () => undefined);
    return;
  }
  fs.createReadStream(file).on('error', () => res.destroy()).pipe(res);
}

/** @param {http.ServerResponse} res @param {number} status @param {string} code @param {string} message */
function refuse(res, status, code, message) {
  sendJson(res, status, { error: code, message });
}

/**
 * @param {import('./config.js').Config} config
 * @param {{urlSecret: string}} secrets
 * @param {(line: string) => void} log
 */
export function createStorageServer(config, secrets, log) {
  const root = statePaths(config).bucket;
  return https.createServer(tlsOptions(config), (req, res) => {
    const [rawPath, rawQuery = ''] = (req.url ?? '/').split('?', 2);
    res.on('finish', () => log(`${req.method} ${rawPath} ${res.statusCode}`));
    if (req.method !== 'GET' && req.method !== 'HEAD') return refuse(res, 405, 'MethodNotAllowed', 'Only GET and HEAD are served');
    if (!rawPath.startsWith(`/${STORAGE_BUCKET}/`)) return refuse(res, 404, 'NoSuchBucket', 'The bucket does not exist');
    const check = verifyPresigned(secrets.urlSecret, rawPath, new URLSearchParams(rawQuery), Math.floor(config.now() / 1000));
    if (!check.ok) return refuse(res, 403, 'AccessDenied', check.reason);
    let segments;
    try {
      segments = rawPath.slice(STORAGE_BUCKET.length + 2).split('/').map(decodeURIComponent);
    } catch {
      return refuse(res, 400, 'InvalidURI', 'The object path is malformed');
    }
    if (segments.some((s) => s === '' || s === '.' || s === '..' || s.includes('\0') || s.includes('\\'))) {
      return refuse(res, 400, 'InvalidURI', 'The object path is malformed');
    }
    const file = path.join(root, ...segments);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.lstatSync(file).isFile()) {
      return refuse(res, 404, 'NoSuchKey', 'The object does not exist');
    }
    sendFile(req, res, file, file.endsWith('.zip') ? 'application/zip' : 'application/octet-stream', config.storageBytesPerSecond);
  });
}

export const CHANNEL_PATH = '/channels/linux-baseline-1.0.0/linux-machine/latest.json';

/** The release channel document. @param {import('./config.js').Config} config @param {any} index */
export function channelDocument(config, index) {
  const p = statePaths(config);
  const l = index.launcher;
  return {
    version: l.version,
    notes: l.notes,
    pub_date: l.pub_date,
    platforms: {
      'linux-x86_64': {
        url: `${config.releaseBase}/${l.installer}`,
        signature: fs.readFileSync(path.join(p.releases, `${l.installer}.minisig`), 'utf8'),
      },
    },
  };
}

/** @param {import('./config.js').Config} config @param {(line: string) => void} log */
export function createReleaseServer(config, log) {
  const p = statePaths(config);
  return https.createServer(tlsOptions(config), (req, res) => {
    const rawPath = (req.url ?? '/').split('?', 1)[0];
    res.on('finish', () => log(`${req.method} ${rawPath} ${res.statusCode}`));
    if (req.method !== 'GET' && req.method !== 'HEAD') return refuse(res, 405, 'MethodNotAllowed', 'Only GET and HEAD are served');
    const index = JSON.parse(fs.readFileSync(p.index, 'utf8'));
    if (rawPath === CHANNEL_PATH) {
      const body = Buffer.from(JSON.stringify(channelDocument(config, index)));
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': String(body.length), 'Cache-Control': 'no-store' });
      res.end(req.method === 'HEAD' ? undefined : body);
      return;
    }
    const installer = `/${index.launcher.installer}`;
    if (rawPath === installer || rawPath === `${installer}.minisig`) {
      return sendFile(req, res, path.join(p.releases, rawPath.slice(1)), 'application/octet-stream');
    }
    refuse(res, 404, 'NotFound', 'No such release file');
  });
}

/** @param {1|2|3} season @param {(line: string) => void} log */
export function createWebBuildServer(season, log) {
  const build = WEB_BUILDS[season];
  const page = Buffer.from(webBuildPage(season));
  return http.createServer((req, res) => {
    const rawPath = (req.url ?? '/').split('?', 1)[0];
    res.on('finish', () => log(`${req.method} ${rawPath} ${res.statusCode}`));
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { 'Content-Length': '0' });
      res.end();
      return;
    }
    if (rawPath === '/' || rawPath === '/index.html') {
      res.writeHead(302, { Location: build.path + (build.query ? `?${build.query}` : ''), 'Content-Length': '0' });
      res.end();
      return;
    }
    if (rawPath !== build.path) {
      res.writeHead(404, { 'Content-Type': 'text/plain', 'Content-Length': '9' });
      res.end('Not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': String(page.length), 'Cache-Control': 'no-store' });
    res.end(req.method === 'HEAD' ? undefined : page);
  });
}
