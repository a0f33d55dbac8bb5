// The release host, the season web builds, the seeded archives and the
// command line that starts and stops the stack.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import net from 'node:net';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startTestStack } from './helpers.js';
import { makeConfig, statePaths, DEVSTACK_DIR } from '../src/config.js';
import { ensureKeys } from '../src/keys.js';
import { resolveGameBinary, seedContent } from '../src/content/seed.js';

const run = promisify(execFile);

/** @type {Awaited<ReturnType<typeof startTestStack>>} */
let t;
before(async () => { t = await startTestStack(); });
after(async () => { await t.close(); });

test('each platform\'s release channel offers 1.1.0 with a signature the minisign tool accepts', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devstack-release-'));
  try {
    // The launcher's configured key is the base64 of the whole minisign.pub file.
    const configured = fs.readFileSync(t.paths.minisignPub).toString('base64');
    const pub = path.join(dir, 'configured.pub');
    fs.writeFileSync(pub, Buffer.from(configured, 'base64'));
    const channels = [
      ['/channels/linux-baseline-1.0.0/linux-machine/latest.json', 'linux-x86_64'],
      ['/channels/windows-baseline-1.0.0/windows-machine/latest.json', 'windows-x86_64'],
    ];
    for (const [channelPath, platform] of channels) {
      const channel = await t.httpsGet(`https://releases.varkhold.localhost${channelPath}`, 'releases');
      assert.equal(channel.status, 200, channelPath);
      const doc = JSON.parse(channel.body.toString());
      assert.deepEqual(Object.keys(doc), ['version', 'notes', 'pub_date', 'platforms']);
      assert.equal(doc.version, '1.1.0');
      assert.deepEqual(Object.keys(doc.platforms), [platform], 'each channel names its own platform only');
      const { url, signature } = doc.platforms[platform];
      assert.equal(url, `https://releases.varkhold.localhost/launcher/1.1.0/varkhold-launcher-1.1.0-${platform}-installer`);

      const installer = await t.httpsGet(url, 'releases');
      assert.equal(installer.status, 200);
      assert.equal(installer.headers['content-length'], String(installer.body.length));
      const file = path.join(dir, `installer-${platform}`);
      fs.writeFileSync(file, installer.body, { mode: 0o700 });
      fs.writeFileSync(`${file}.minisig`, signature);
      const verified = await run('minisign', ['-V', '-p', pub, '-m', file]);
      assert.match(verified.stdout, /Signature and comment signature verified/);
      // Signed for this platform: a launcher of the other one refuses it.
      assert.match(verified.stdout, new RegExp(`Trusted comment: varkhold-launcher 1\\.1\\.0 ${platform}\\n`));
      assert.equal((await t.httpsGet(`${url}.minisig`, 'releases')).body.toString(), signature);

      fs.appendFileSync(file, '\n# tampered\n');
      await assert.rejects(run('minisign', ['-V', '-p', pub, '-m', file]));
    }

    // The installer stand-in records how it was started.
    const standIn = path.join(dir, 'installer-linux-x86_64');
    fs.writeFileSync(standIn, (await t.httpsGet(
      'https://releases.varkhold.localhost/launcher/1.1.0/varkhold-launcher-1.1.0-linux-x86_64-installer', 'releases')).body, { mode: 0o700 });
    await run(standIn, ['--install-mode', 'passive']);
    assert.match(fs.readFileSync(t.paths.installerLog, 'utf8'), /--install-mode passive\n$/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  assert.equal((await t.httpsGet('https://releases.varkhold.localhost/channels/macos-baseline-1.0.0/macos-machine/latest.json', 'releases')).status, 404);
});

test('a stack asked for RSA keys makes an RSA authority and host certificate (Wine\'s TLS refuses EC ones)', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devstack-rsa-'));
  try {
    for (const [tlsKeyType, expected] of [['rsa', 'rsa'], ['ec', 'ec']]) {
      const config = makeConfig({ stateDir: path.join(dir, tlsKeyType), quiet: true, tlsKeyType: /** @type {'rsa'|'ec'} */ (tlsKeyType) });
      ensureKeys(config);
      for (const file of [statePaths(config).caCert, statePaths(config).tlsCert]) {
        const certificate = new crypto.X509Certificate(fs.readFileSync(file));
        assert.equal(certificate.publicKey.asymmetricKeyType, expected, file);
      }
      assert.ok(new crypto.X509Certificate(fs.readFileSync(statePaths(config).tlsCert))
        .verify(new crypto.X509Certificate(fs.readFileSync(statePaths(config).caCert)).publicKey));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the storage host honours byte ranges with If-Range and injects the faults tests ask for', async () => {
  const details = await t.call('launcher-download', { season: 1, channel: 'stable', platform: 'linux' });
  const url = details.json.download_url;
  const whole = await t.httpsGet(url, 'storage');
  assert.equal(whole.status, 200);
  assert.equal(whole.headers['accept-ranges'], 'bytes');
  const etag = /** @type {string} */ (whole.headers.etag);
  const lastModified = /** @type {string} */ (whole.headers['last-modified']);
  assert.match(etag, /^"[0-9a-f]+-[0-9a-f]+"$/);
  assert.ok(!Number.isNaN(Date.parse(lastModified)));
  const size = whole.body.length;

  const cases = [
    { headers: { Range: 'bytes=100-' }, status: 206, from: 100, range: `bytes 100-${size - 1}/${size}` },
    { headers: { Range: 'bytes=100-', 'If-Range': etag }, status: 206, from: 100 },
    { headers: { Range: 'bytes=100-', 'If-Range': lastModified }, status: 206, from: 100 },
    { headers: { Range: 'bytes=100-', 'If-Range': '"another"' }, status: 200, from: 0 },
    { headers: { Range: `bytes=${size}-` }, status: 416, from: size, range: `bytes */${size}` },
  ];
  for (const c of cases) {
    const answer = await t.httpsGet(url, 'storage', undefined, c.headers);
    assert.equal(answer.status, c.status, JSON.stringify(c.headers));
    assert.deepEqual(answer.body, c.status === 416 ? Buffer.alloc(0) : whole.body.subarray(c.from), JSON.stringify(c.headers));
    if (c.range) assert.equal(answer.headers['content-range'], c.range);
  }

  // Ranges ignored; then one answer that breaks off after 1000 bytes.
  await t.fetch('/dev/v1/storage-faults', { method: 'POST', body: JSON.stringify({ ignoreRanges: true }) });
  assert.equal((await t.httpsGet(url, 'storage', undefined, { Range: 'bytes=100-' })).status, 200);
  await t.fetch('/dev/v1/storage-faults', { method: 'POST', body: JSON.stringify({ dropAfterBytes: 1000 }) });
  await assert.rejects(t.httpsGet(url, 'storage'));
  assert.equal((await t.httpsGet(url, 'storage')).body.length, size, 'only one answer breaks');

  // A changed object gets new validators, so a range on the old one brings the whole object.
  await t.fetch('/dev/v1/storage-faults', { method: 'POST', body: JSON.stringify({ changeObjects: true }) });
  const changed = await t.httpsGet(url, 'storage', undefined, { Range: 'bytes=100-', 'If-Range': etag });
  assert.equal(changed.status, 200);
  assert.notEqual(changed.headers.etag, etag);
  await t.fetch('/dev/v1/storage-faults', { method: 'DELETE' });
});

test('the season web builds answer on their paths and read the language parameter', async () => {
  const builds = [
    [t.ports.web1, '/releases/1.1.9-launcher.20261025/index.html?vk_loader_revision=20261027', 'vk_loader_language'],
    [t.ports.web2, '/releases/2.0-launcher.20261024/index.html?vk_loader_revision=20261027', 'vk_loader_language'],
    [t.ports.web3, '/releases/4.0-launcher.20261022/index.html', 'vk_language'],
  ];
  for (const [port, page, param] of builds) {
    const res = await fetch(`http://127.0.0.1:${port}${page}#vk_launcher=1&${param}=de`);
    assert.equal(res.status, 200);
    const html = await res.text();
    assert.ok(html.includes(`params.get(${JSON.stringify(param)})`), `season page on ${port} reads ${param}`);
    assert.equal((await fetch(`http://127.0.0.1:${port}/releases/other/index.html`)).status, 404);
  }
});

test('content is deterministic, archives carry an executable entry, and the game binary can be switched', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devstack-seed-'));
  try {
    const config = makeConfig({ stateDir: dir, quiet: true });
    ensureKeys(config);
    const first = seedContent(config);
    // The demo game goes in when the dev build has made it, the stand-in script otherwise.
    assert.deepEqual(first, { rebuilt: true, gameBinary: resolveGameBinary(config) });
    const index1 = JSON.parse(fs.readFileSync(statePaths(config).index, 'utf8'));
    assert.equal(seedContent(config).rebuilt, false, 'a second set-up keeps the content');
    seedContent(config, { force: true });
    const index2 = JSON.parse(fs.readFileSync(statePaths(config).index, 'utf8'));
    assert.equal(index2.seasons[1].builds.linux.sha256, index1.seasons[1].builds.linux.sha256, 'same inputs, same archive');

    const zip = path.join(statePaths(config).bucket, index1.seasons[3].builds.linux.object);
    const listing = fs.readFileSync(zip);
    // Central directory entry of the executable: made by Unix (3), mode 0100755.
    const central = listing.indexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]));
    assert.equal(listing[central + 5], 3);
    assert.equal(listing.readUInt32LE(central + 38) >>> 16, 0o100755);
    assert.equal(listing.subarray(central + 46, central + 46 + 12).toString(), 'Varkhold.exe');

    const binary = path.join(dir, 'game-binary');
    fs.writeFileSync(binary, '#!/bin/sh\necho real demo game\n', { mode: 0o755 });
    const switched = seedContent({ ...config, gameBinary: binary });
    assert.deepEqual(switched, { rebuilt: true, gameBinary: binary });
    const index3 = JSON.parse(fs.readFileSync(statePaths(config).index, 'utf8'));
    assert.notEqual(index3.seasons[1].builds.linux.sha256, index1.seasons[1].builds.linux.sha256);
    assert.equal(index3.seasons[1].update.identities[0].bytes, fs.statSync(binary).size);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

/** Ports that are free right now, for a second stack started through the command line. */
async function freePorts(n) {
  const servers = await Promise.all(Array.from({ length: n }, () => new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => resolve(s));
  })));
  const ports = servers.map((s) => s.address().port);
  await Promise.all(servers.map((s) => new Promise((r) => s.close(r))));
  return ports;
}

test('devstack setup, start, status, stop and the support helpers', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devstack-cli-'));
  const ports = await freePorts(6);
  const env = { ...process.env, VARKHOLD_DEVSTACK_STATE_DIR: dir, VARKHOLD_DEVSTACK_PORTS: ports.join(',') };
  const cli = (...args) => run(path.join(DEVSTACK_DIR, 'devstack'), args, { env });
  try {
    await cli('setup');
    assert.equal((await cli('setup')).stdout, '', 'a second set-up is quiet');
    await assert.rejects(cli('status'), (err) => err.code === 3);
    assert.match((await cli('start')).stdout, /started/);
    assert.match((await cli('start')).stdout, /already running/);
    assert.match((await cli('status')).stdout, /running/);

    const api = `http://127.0.0.1:${ports[0]}`;
    const headers = { apikey: 'sb_publishable_varkhold_devstack_local_0000000', 'Content-Type': 'application/json' };
    await fetch(`${api}/auth/v1/signup`, { method: 'POST', headers, body: JSON.stringify({ email: 'cli@example.test', password: 'secret-enough' }) });
    assert.match((await cli('mail', '--pending')).stdout, /cli@example\.test\n {2}http:\/\/127\.0\.0\.1:\d+\/auth\/v1\/verify\?token=/);
    await cli('confirm', 'cli@example.test');
    assert.equal((await cli('mail', '--pending')).stdout, 'No confirmation mail.\n');
    assert.equal((await cli('reports')).stdout, 'No reports.\n');
    await assert.rejects(cli('reply', 'VK-NOPE', 'hello'), /No report with the id or reference VK-NOPE/);

    assert.match((await cli('stop')).stdout, /stopped/);
    await assert.rejects(cli('status'), (err) => err.code === 3);
  } finally {
    await cli('stop').catch(() => {});
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
