// @ts-check
// The download hosts: the storage host (HTTPS, pre-signed URLs under the
// bucket path, exact Content-Length, ETag and Last-Modified, byte ranges with
// If-Range), the release host (HTTPS, the launcher's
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
  streamBytes(res, file, 0, size, bytesPerSecond);
}

/**
 * Sends bytes [start, end) of a file, throttled when `bytesPerSecond` is above 0; with
 * `dropAfter`, breaks the connection after that many bytes instead of ending: the socket closes
 * without TLS close_notify and short of Content-Length, as a connection lost on the way does.
 * @param {http.ServerResponse} res @param {string} file @param {number} start @param {number} end
 * @param {number} bytesPerSecond @param {number} [dropAfter]
 */
function streamBytes(res, file, start, end, bytesPerSecond, dropAfter) {
  const last = dropAfter === undefined ? end : Math.min(end, start + dropAfter);
  if (last <= start) {
    if (dropAfter !== undefined) res.socket?.destroy();
    else res.end();
    return;
  }
  const piece = bytesPerSecond > 0 ? Math.max(1, Math.floor(bytesPerSecond / 10)) : 64 * 1024;
  const source = fs.createReadStream(file, { start, end: last - 1, highWaterMark: piece });
  if (dropAfter === undefined) {
    if (bytesPerSecond > 0) pipeline(source, throttle(bytesPerSecond), res, () => undefined);
    else pipeline(source, res, () => undefined);
    return;
  }
  /** @type {import('node:stream').Readable} */
  const tail = bytesPerSecond > 0 ? source.pipe(throttle(bytesPerSecond)) : source;
  source.on('error', () => res.destroy());
  // Write without ending the response, then break the connection once the bytes are out.
  tail.on('data', (/** @type {Buffer} */ chunk) => {
    if (!res.write(chunk)) {
      tail.pause();
      res.once('drain', () => tail.resume());
    }
  });
  tail.on('end', () => setTimeout(() => res.socket?.destroy(), 100));
  tail.on('error', () => res.destroy());
}

/**
 * The validators object storage sends with an object: a strong entity tag and the date it was
 * last written. Rewriting the object (or only touching it) changes both.
 * @param {fs.Stats} stats
 */
export function objectValidators(stats) {
  return {
    etag: `"${stats.size.toString(16)}-${Math.floor(stats.mtimeMs).toString(16)}"`,
    lastModified: new Date(Math.floor(stats.mtimeMs / 1000) * 1000).toUTCString(),
  };
}

/**
 * The byte range a request asks for, as object storage honours it: one `bytes=A-` or `bytes=A-B`
 * range, applied only when If-Range (if sent) names the object's current entity tag or date.
 * Nothing for a whole-object answer; 'unsatisfiable' when the range starts past the end.
 * @param {http.IncomingMessage} req @param {number} size @param {{etag: string, lastModified: string}} validators
 * @returns {{start: number, end: number} | 'unsatisfiable' | undefined}
 */
export function requestedRange(req, size, validators) {
  const header = req.headers.range;
  if (typeof header !== 'string') return undefined;
  const match = /^bytes=(\d+)-(\d*)$/.exec(header.trim());
  if (!match) return undefined;
  const ifRange = req.headers['if-range'];
  if (typeof ifRange === 'string' && ifRange !== validators.etag && ifRange !== validators.lastModified) return undefined;
  const start = Number(match[1]);
  const end = match[2] === '' ? size : Math.min(size, Number(match[2]) + 1);
  if (!Number.isSafeInteger(start) || start >= size) return 'unsatisfiable';
  if (end <= start) return undefined;
  return { start, end };
}

/**
 * Serves a stored object with its validators and Accept-Ranges, honouring Range and If-Range,
 * and applying the storage faults a test asked for (a dropped connection, ignored ranges).
 * @param {http.IncomingMessage} req @param {http.ServerResponse} res @param {string} file @param {string} type
 * @param {import('./config.js').Config} config
 */
function sendObject(req, res, file, type, config) {
  const stats = fs.statSync(file);
  const size = stats.size;
  const validators = objectValidators(stats);
  const faults = config.storageFaults;
  const range = faults.ignoreRanges ? undefined : requestedRange(req, size, validators);
  const head = {
    'Content-Type': type,
    'Cache-Control': 'no-store',
    'Accept-Ranges': 'bytes',
    ETag: validators.etag,
    'Last-Modified': validators.lastModified,
  };
  if (range === 'unsatisfiable') {
    res.writeHead(416, { ...head, 'Content-Range': `bytes */${size}`, 'Content-Length': '0' });
    res.end();
    return;
  }
  const start = range ? range.start : 0;
  const end = range ? range.end : size;
  if (range) {
    res.writeHead(206, { ...head, 'Content-Range': `bytes ${start}-${end - 1}/${size}`, 'Content-Length': String(end - start) });
  } else {
    res.writeHead(200, { ...head, 'Content-Length': String(size) });
  }
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  let dropAfter;
  if (faults.drops > 0 && faults.dropAfterBytes !== undefined) {
    faults.drops -= 1;
    dropAfter = faults.dropAfterBytes;
  }
  streamBytes(res, file, start, end, config.storageBytesPerSecond, dropAfter);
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
    sendObject(req, res, file, file.endsWith('.zip') ? 'application/zip' : 'application/octet-stream', config);
  });
}

/** Each platform's release channel, as that platform's launcher asks for it. */
export const CHANNEL_PATHS = Object.freeze({
  'linux-x86_64': '/channels/linux-baseline-1.0.0/linux-machine/latest.json',
  'windows-x86_64': '/channels/windows-baseline-1.0.0/windows-machine/latest.json',
});

/** The platform's installer below the releases folder. @param {any} index @param {string} platform */
function installerOf(index, platform) {
  return platform === 'windows-x86_64' ? index.launcher.windowsInstaller : index.launcher.installer;
}

/**
 * The release channel document of one platform.
 * @param {import('./config.js').Config} config @param {any} index @param {string} [platform]
 */
export function channelDocument(config, index, platform = 'linux-x86_64') {
  const p = statePaths(config);
  const l = index.launcher;
  const installer = installerOf(index, platform);
  return {
    version: l.version,
    notes: l.notes,
    pub_date: l.pub_date,
    platforms: {
      [platform]: {
        url: `${config.releaseBase}/${installer}`,
        signature: fs.readFileSync(path.join(p.releases, `${installer}.minisig`), 'utf8'),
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
    for (const [platform, channelPath] of Object.entries(CHANNEL_PATHS)) {
      if (rawPath !== channelPath) continue;
      const body = Buffer.from(JSON.stringify(channelDocument(config, index, platform)));
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': String(body.length), 'Cache-Control': 'no-store' });
      res.end(req.method === 'HEAD' ? undefined : body);
      return;
    }
    for (const platform of Object.keys(CHANNEL_PATHS)) {
      const installer = `/${installerOf(index, platform)}`;
      if (rawPath === installer || rawPath === `${installer}.minisig`) {
        return sendFile(req, res, path.join(p.releases, rawPath.slice(1)), 'application/octet-stream');
      }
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
