// @ts-check
// Key material of the local stack, generated once per machine into the state
// folder and never committed: the local certificate authority and the host
// certificate of the two HTTPS hosts (openssl CLI), the release-signing key
// pair (minisign CLI) and the server secrets (JWT signing, URL signing).
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { statePaths, STORAGE_HOST, RELEASE_HOST } from './config.js';

/** @param {string} cmd @param {string[]} args @param {string} cwd */
function run(cmd, args, cwd) {
  try {
    execFileSync(cmd, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (err) {
    const e = /** @type {{stderr?: Buffer, message: string}} */ (err);
    throw new Error(`${cmd} ${args[0]} failed: ${e.stderr?.toString().trim() || e.message}`);
  }
}

/** Writes a file atomically with the given mode. @param {string} file @param {string|Buffer} data @param {number} mode */
export function writeFileAtomic(file, data, mode = 0o644) {
  const tmp = `${file}.writing-${process.pid}`;
  fs.writeFileSync(tmp, data, { mode });
  fs.renameSync(tmp, file);
}

/**
 * Creates whatever key material is missing; existing files are kept, so the
 * compiled-in release key of a dev build stays valid across set-ups.
 * @param {import('./config.js').Config} config
 * @returns {string[]} names of the files created
 */
export function ensureKeys(config) {
  const p = statePaths(config);
  fs.mkdirSync(p.keys, { recursive: true, mode: 0o700 });
  const created = [];

  if (!fs.existsSync(p.secrets)) {
    const secrets = {
      jwtSecret: crypto.randomBytes(32).toString('base64url'),
      urlSecret: crypto.randomBytes(32).toString('base64url'),
    };
    writeFileAtomic(p.secrets, JSON.stringify(secrets, null, 2) + '\n', 0o600);
    created.push('secrets.json');
  }

  // P-256 unless the stack is asked for RSA: Wine's TLS (Schannel) refuses EC chains, so a
  // stack that Windows programs under Wine talk to is made with RSA keys.
  const newKey = config.tlsKeyType === 'rsa' ? ['-newkey', 'rsa:2048'] : ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256'];
  if (!fs.existsSync(p.caCert) || !fs.existsSync(p.caKey)) {
    run('openssl', ['req', '-x509', ...newKey, '-nodes',
      '-keyout', p.caKey, '-out', p.caCert, '-days', '3650', '-sha256',
      '-subj', '/CN=Varkhold devstack local CA',
      '-addext', 'basicConstraints=critical,CA:TRUE,pathlen:0',
      '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], p.keys);
    fs.chmodSync(p.caKey, 0o600);
    fs.rmSync(p.tlsCert, { force: true }); // a new CA invalidates the old host certificate
    created.push('ca.pem');
  }

  if (!fs.existsSync(p.tlsCert) || !fs.existsSync(p.tlsKey)) {
    const csr = path.join(p.keys, 'hosts.csr');
    const ext = path.join(p.keys, 'hosts.ext');
    fs.writeFileSync(ext, [
      'basicConstraints=critical,CA:FALSE',
      'keyUsage=critical,digitalSignature,keyEncipherment',
      'extendedKeyUsage=serverAuth',
      `subjectAltName=DNS:${STORAGE_HOST},DNS:${RELEASE_HOST}`,
      '',
    ].join('\n'));
    run('openssl', ['req', ...newKey, '-nodes',
      '-keyout', p.tlsKey, '-out', csr, '-subj', `/CN=${STORAGE_HOST}`], p.keys);
    run('openssl', ['x509', '-req', '-in', csr, '-CA', p.caCert, '-CAkey', p.caKey, '-CAcreateserial',
      '-out', p.tlsCert, '-days', '825', '-sha256', '-extfile', ext], p.keys);
    fs.chmodSync(p.tlsKey, 0o600);
    for (const f of [csr, ext, path.join(p.keys, 'ca.srl')]) fs.rmSync(f, { force: true });
    created.push('hosts.pem');
  }

  if (!fs.existsSync(p.minisignPub) || !fs.existsSync(p.minisignKey)) {
    fs.rmSync(p.minisignPub, { force: true });
    fs.rmSync(p.minisignKey, { force: true });
    run('minisign', ['-G', '-W', '-p', p.minisignPub, '-s', p.minisignKey], p.keys);
    fs.chmodSync(p.minisignKey, 0o600);
    created.push('minisign.pub');
  }
  return created;
}

/** @param {import('./config.js').Config} config @returns {{jwtSecret: string, urlSecret: string}} */
export function readSecrets(config) {
  return JSON.parse(fs.readFileSync(statePaths(config).secrets, 'utf8'));
}

/** The launcher's configured public key: base64 of the whole two-line minisign.pub file. @param {import('./config.js').Config} config */
export function releasePublicKey(config) {
  return fs.readFileSync(statePaths(config).minisignPub).toString('base64');
}
