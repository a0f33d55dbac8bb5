// @ts-check
// Small helpers shared by the servers: bounded body reading, JSON answers,
// CORS for the launcher's page origins, and a request log.

/** Thrown by handlers to answer with a status and a JSON body. */
export class HttpError extends Error {
  /** @param {number} status @param {object} body @param {Record<string,string>} [headers] */
  constructor(status, body, headers = {}) {
    super(`HTTP ${status}`);
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

/**
 * Reads the whole request body, refusing more than `limit` bytes (declared or
 * received) with the given error.
 * @param {import('node:http').IncomingMessage} req
 * @param {number} limit
 * @param {() => HttpError} tooLarge
 * @returns {Promise<Buffer>}
 */
export function readBody(req, limit, tooLarge) {
  const declared = req.headers['content-length'];
  if (declared !== undefined && (!/^\d+$/.test(declared) || Number(declared) > limit)) {
    req.resume();
    return Promise.reject(tooLarge());
  }
  return new Promise((resolve, reject) => {
    /** @type {Buffer[]} */
    const chunks = [];
    let size = 0;
    let failed = false;
    req.on('data', (chunk) => {
      if (failed) return;
      size += chunk.length;
      if (size > limit) {
        failed = true;
        chunks.length = 0;
        reject(tooLarge());
        req.resume();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => { if (!failed) resolve(Buffer.concat(chunks)); });
    req.on('error', (err) => { if (!failed) { failed = true; reject(err); } });
  });
}

/**
 * @param {import('node:http').ServerResponse} res
 * @param {number} status
 * @param {unknown} body
 * @param {Record<string,string>} [headers]
 */
export function sendJson(res, status, body, headers = {}) {
  const data = Buffer.from(JSON.stringify(body));
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': String(data.length),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(data);
}

/**
 * Origins allowed to call the backend from a page: the launcher's own page
 * origin and, for development and the UI tests, any loopback http origin.
 * @param {string | undefined} origin
 */
export function isAllowedOrigin(origin) {
  if (!origin) return false;
  if (origin === 'varkhold://app') return true;
  return /^http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?$/.test(origin);
}

/**
 * Adds the CORS headers for an allowed origin; answers a preflight.
 * @returns {boolean} true when the request was a preflight and has been answered
 * @param {import('node:http').IncomingMessage} req
 * @param {import('node:http').ServerResponse} res
 */
export function applyCors(req, res) {
  const origin = req.headers.origin;
  const allowed = isAllowedOrigin(origin);
  if (allowed && origin) {
    res.setHeader('Access-Control-Allow-Origin', origin);
    res.setHeader('Vary', 'Origin');
    res.setHeader('Access-Control-Expose-Headers', 'Content-Length, Content-Type, X-Supabase-Api-Version, Retry-After');
  }
  if (req.method !== 'OPTIONS') return false;
  if (allowed) {
    const requested = req.headers['access-control-request-headers'];
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
    res.setHeader('Access-Control-Allow-Headers',
      typeof requested === 'string' && /^[A-Za-z0-9\-_, ]*$/.test(requested) && requested.trim()
        ? requested : 'authorization, apikey, content-type, x-client-info, accept');
    res.setHeader('Access-Control-Max-Age', '600');
  }
  res.writeHead(allowed ? 204 : 403, { 'Content-Length': '0' });
  res.end();
  return true;
}

/** @param {string} name @param {boolean} quiet */
export function makeLogger(name, quiet) {
  /** @param {string} line */
  return (line) => {
    if (!quiet) process.stdout.write(`${new Date().toISOString()} [${name}] ${line}\n`);
  };
}

/** A listening server with a promise-based close. */
/**
 * @param {import('node:http').Server} server
 * @param {number} port
 * @param {string} host
 * @returns {Promise<number>} the port actually bound
 */
export function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      const addr = server.address();
      resolve(typeof addr === 'object' && addr ? addr.port : port);
    });
  });
}

/** @param {import('node:http').Server} server */
export function closeServer(server) {
  return new Promise((resolve) => {
    server.close(() => resolve(undefined));
    server.closeAllConnections?.();
  });
}
