// @ts-check
// Pre-signed, expiring URLs of the storage host. The signature is an HMAC over
// the object path and the expiry time, so neither can be changed.
import crypto from 'node:crypto';
import { STORAGE_BUCKET } from './config.js';

/** @param {string} secret @param {string} pathname @param {number} expires */
function mac(secret, pathname, expires) {
  return crypto.createHmac('sha256', secret).update(`GET\n${pathname}\n${expires}`).digest('hex');
}

/**
 * @param {{storageBase: string, signedUrlSeconds: number, now: () => number}} config
 * @param {string} secret
 * @param {string} object path of the object inside the bucket, e.g. "seasons/season-1/linux/x.zip"
 */
export function presign(config, secret, object) {
  const pathname = `/${STORAGE_BUCKET}/${object.split('/').map(encodeURIComponent).join('/')}`;
  const expires = Math.floor(config.now() / 1000) + config.signedUrlSeconds;
  return `${config.storageBase}${pathname}?expires=${expires}&signature=${mac(secret, pathname, expires)}`;
}

/**
 * Checks a request's path and query.
 * @param {string} secret @param {string} pathname the raw request path @param {URLSearchParams} query @param {number} nowSeconds
 * @returns {{ok: true} | {ok: false, reason: string}}
 */
export function verifyPresigned(secret, pathname, query, nowSeconds) {
  const expires = query.get('expires') ?? '';
  const signature = query.get('signature') ?? '';
  if (!/^\d{1,12}$/.test(expires) || !/^[0-9a-f]{64}$/.test(signature)) {
    return { ok: false, reason: 'Request is not signed' };
  }
  const expected = Buffer.from(mac(secret, pathname, Number(expires)), 'hex');
  if (!crypto.timingSafeEqual(expected, Buffer.from(signature, 'hex'))) {
    return { ok: false, reason: 'Signature does not match' };
  }
  if (Number(expires) < nowSeconds) return { ok: false, reason: 'Request has expired' };
  return { ok: true };
}
