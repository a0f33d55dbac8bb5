// @ts-check
// Faults a developer or a test injects into the functions: aimed at one function and,
// optionally, one `action` of its JSON body and some query parameters; answering any status
// with any headers and body (JSON or raw text), dropping the connection, or only delaying the
// real answer; for the next `count` matching calls.
import { Readable } from 'node:stream';
import { readBody, sendJson, HttpError } from '../http.js';
import { getSetting, setSetting } from '../db.js';

/** @typedef {import('./context.js').Context} Context */

/**
 * @typedef {object} Fault
 * @property {string} function                  the function's name, e.g. "launcher-news"
 * @property {string} [action]                  only calls whose JSON body has this `action`
 * @property {Record<string, string | true>} [query]  only calls with these query values (true: present)
 * @property {number} [status]                  the status to answer; absent: the real function answers (after the delay)
 * @property {Record<string, string>} [headers] extra answer headers (a Content-Type here wins)
 * @property {unknown} [body]                   a JSON body (default null)
 * @property {string} [text]                    a raw body instead of JSON (Content-Type text/plain unless given)
 * @property {boolean} [close]                  drop the connection without an answer
 * @property {number} [delayMs]                 wait this long first
 * @property {number} count                     how many matching calls it applies to
 */

const BODY_LIMIT = 64 * 1024 * 1024;
const FUNCTION = /^[a-z][a-z0-9-]{0,63}$/;

/** @param {Context} ctx @returns {Fault[]} */
export function listFaults(ctx) {
  const stored = getSetting(ctx.db, 'faults');
  return Array.isArray(stored) ? stored : [];
}

/** @param {Context} ctx @param {Fault[]} faults */
function saveFaults(ctx, faults) {
  setSetting(ctx.db, 'faults', faults.length ? faults : undefined);
}

/** @param {Context} ctx */
export function clearFaults(ctx) {
  saveFaults(ctx, []);
}

/**
 * Checks and stores a fault; throws a 400 HttpError describing what is wrong.
 * @param {Context} ctx @param {Record<string, unknown>} spec @returns {Fault}
 */
export function addFault(ctx, spec) {
  const bad = (/** @type {string} */ why) => new HttpError(400, { error: `Fault not added: ${why}.` });
  const { function: name, action, query, status, headers, body, text, close, delayMs, count } = spec;
  if (typeof name !== 'string' || !FUNCTION.test(name)) throw bad('"function" must name a function');
  if (action !== undefined && typeof action !== 'string') throw bad('"action" must be a text');
  if (query !== undefined && (typeof query !== 'object' || query === null || Array.isArray(query)
    || Object.values(query).some((v) => typeof v !== 'string' && v !== true))) {
    throw bad('"query" must map names to texts (or true for "present")');
  }
  if (status !== undefined && (!Number.isInteger(status) || /** @type {number} */ (status) < 100 || /** @type {number} */ (status) > 599)) {
    throw bad('"status" must be 100 to 599');
  }
  if (headers !== undefined && (typeof headers !== 'object' || headers === null || Array.isArray(headers)
    || Object.entries(headers).some(([k, v]) => !/^[A-Za-z0-9-]+$/.test(k) || typeof v !== 'string' || /[\r\n]/.test(v)))) {
    throw bad('"headers" must map header names to texts');
  }
  if (text !== undefined && typeof text !== 'string') throw bad('"text" must be a text');
  if (close !== undefined && typeof close !== 'boolean') throw bad('"close" must be a boolean');
  if (delayMs !== undefined && (!Number.isInteger(delayMs) || /** @type {number} */ (delayMs) < 0 || /** @type {number} */ (delayMs) > 600_000)) {
    throw bad('"delayMs" must be 0 to 600000');
  }
  if (count !== undefined && (!Number.isInteger(count) || /** @type {number} */ (count) < 1)) throw bad('"count" must be a positive integer');
  if (status === undefined && !close && delayMs === undefined) throw bad('give a status, close or a delay');
  /** @type {Fault} */
  const fault = { function: name, count: /** @type {number | undefined} */ (count) ?? 1 };
  if (action !== undefined) fault.action = action;
  if (query !== undefined) fault.query = /** @type {Record<string, string | true>} */ (query);
  if (status !== undefined) fault.status = /** @type {number} */ (status);
  if (headers !== undefined) fault.headers = /** @type {Record<string, string>} */ (headers);
  if (body !== undefined) fault.body = body;
  if (text !== undefined) fault.text = text;
  if (close) fault.close = true;
  if (delayMs !== undefined) fault.delayMs = /** @type {number} */ (delayMs);
  saveFaults(ctx, [...listFaults(ctx), fault]);
  return fault;
}

/** @param {Fault} fault @param {URL} url @param {string | null} action */
function matches(fault, url, action) {
  if (fault.action !== undefined && fault.action !== action) return false;
  for (const [key, wanted] of Object.entries(fault.query ?? {})) {
    const value = url.searchParams.get(key);
    if (value === null || (wanted !== true && value !== wanted)) return false;
  }
  return true;
}

/**
 * A request whose body was read already, readable again by the function.
 * @param {import('node:http').IncomingMessage} req @param {Buffer} body
 * @returns {import('node:http').IncomingMessage}
 */
function replay(req, body) {
  const copy = Readable.from(body.length ? [body] : []);
  return /** @type {any} */ (Object.assign(copy, { headers: req.headers, method: req.method, url: req.url, socket: req.socket }));
}

/**
 * Applies the first matching fault of a function, if any.
 * @param {Context} ctx @param {string} name
 * @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res @param {URL} url
 * @returns {Promise<{answered: boolean, req: import('node:http').IncomingMessage}>}
 */
export async function applyFault(ctx, name, req, res, url) {
  const faults = listFaults(ctx);
  const candidates = faults.filter((f) => f.function === name);
  if (!candidates.length) return { answered: false, req };
  let request = req;
  let action = null;
  if (candidates.some((f) => f.action !== undefined)) {
    const body = await readBody(req, BODY_LIMIT, () => new HttpError(413, { ok: false, code: 'INVALID_REQUEST' }));
    try {
      const parsed = JSON.parse(body.toString('utf8'));
      if (typeof parsed?.action === 'string') action = parsed.action;
    } catch { /* not JSON: no action */ }
    request = replay(req, body);
  }
  const fault = candidates.find((f) => matches(f, url, action));
  if (!fault) return { answered: false, req: request };
  // Take it before waiting, so concurrent calls count against it one by one.
  const remaining = listFaults(ctx);
  const index = remaining.findIndex((f) => JSON.stringify(f) === JSON.stringify(fault));
  if (index >= 0) {
    if (remaining[index].count <= 1) remaining.splice(index, 1);
    else remaining[index] = { ...remaining[index], count: remaining[index].count - 1 };
    saveFaults(ctx, remaining);
  }
  ctx.log(`fault for ${name}${action ? ` (${action})` : ''}: ${fault.close ? 'connection dropped' : fault.status ?? 'delay only'}`);
  if (fault.delayMs) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
  if (fault.close) {
    res.destroy();
    return { answered: true, req: request };
  }
  if (fault.status === undefined) return { answered: false, req: request };
  if (fault.text !== undefined) {
    const data = Buffer.from(fault.text);
    res.writeHead(fault.status, {
      'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': String(data.length), 'Cache-Control': 'no-store', ...fault.headers,
    });
    res.end(data);
  } else {
    sendJson(res, fault.status, fault.body ?? null, fault.headers);
  }
  return { answered: true, req: request };
}
