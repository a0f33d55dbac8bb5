// @ts-check
// HS256 tokens, scrypt password hashes and small random identifiers.
import crypto from 'node:crypto';
import { promisify } from 'node:util';

const scrypt = /** @type {(pw: string, salt: Buffer, len: number, opts: object) => Promise<Buffer>} */ (promisify(crypto.scrypt));
const SCRYPT = { N: 16384, r: 8, p: 1 };

/** @param {string} password @returns {Promise<string>} */
export async function hashPassword(password) {
  const salt = crypto.randomBytes(16);
  const hash = await scrypt(password, salt, 32, SCRYPT);
  return `scrypt$${SCRYPT.N}$${SCRYPT.r}$${SCRYPT.p}$${salt.toString('base64')}$${hash.toString('base64')}`;
}

/** @param {string} password @param {string} stored @returns {Promise<boolean>} */
export async function verifyPassword(password, stored) {
  const [kind, n, r, p, salt, hash] = stored.split('$');
  if (kind !== 'scrypt') return false;
  const expected = Buffer.from(hash, 'base64');
  const actual = await scrypt(password, Buffer.from(salt, 'base64'), expected.length,
    { N: Number(n), r: Number(r), p: Number(p) });
  return crypto.timingSafeEqual(actual, expected);
}

/** A password check that costs the same when no account exists. */
let dummyHash = '';
/** @param {string} password */
export async function burnPasswordCheck(password) {
  if (!dummyHash) dummyHash = await hashPassword('not-a-password');
  await verifyPassword(password, dummyHash);
}

/** @param {object} claims @param {string} secret */
export function signJwt(claims, secret) {
  const head = Buffer.from(JSON.stringify({ alg: 'HS256', typ: 'JWT' })).toString('base64url');
  const body = Buffer.from(JSON.stringify(claims)).toString('base64url');
  const sig = crypto.createHmac('sha256', secret).update(`${head}.${body}`).digest('base64url');
  return `${head}.${body}.${sig}`;
}

/**
 * Verifies signature, algorithm and expiry.
 * @param {string} token @param {string} secret @param {number} nowSeconds
 * @returns {{ok: true, claims: Record<string, any>} | {ok: false, reason: string}}
 */
export function verifyJwt(token, secret, nowSeconds) {
  const parts = token.split('.');
  if (parts.length !== 3) return { ok: false, reason: 'invalid JWT: unable to parse or verify signature, token is malformed' };
  const [head, body, sig] = parts;
  const expected = crypto.createHmac('sha256', secret).update(`${head}.${body}`).digest();
  let given;
  try { given = Buffer.from(sig, 'base64url'); } catch { given = Buffer.alloc(0); }
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) {
    return { ok: false, reason: 'invalid JWT: unable to parse or verify signature, signature is invalid' };
  }
  let header, claims;
  try {
    header = JSON.parse(Buffer.from(head, 'base64url').toString('utf8'));
    claims = JSON.parse(Buffer.from(body, 'base64url').toString('utf8'));
  } catch {
    return { ok: false, reason: 'invalid JWT: unable to parse or verify signature, token is malformed' };
  }
  if (header?.alg !== 'HS256' || typeof claims !== 'object' || claims === null) {
    return { ok: false, reason: 'invalid JWT: unable to parse or verify signature, token is malformed' };
  }
  if (typeof claims.exp !== 'number' || claims.exp <= nowSeconds) {
    return { ok: false, reason: 'invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired' };
  }
  return { ok: true, claims };
}

export const uuid = () => crypto.randomUUID();
/** @param {string} text */
export const sha256Hex = (text) => crypto.createHash('sha256').update(text).digest('hex');
export const randomToken = (bytes = 32) => crypto.randomBytes(bytes).toString('base64url');

export const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
export const UUID_ANY = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
