// The read-side functions: download details, game updates, change history
// and news, with their validation and error codes, and the storage host they
// point at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { startTestStack } from './helpers.js';

/** @type {Awaited<ReturnType<typeof startTestStack>>} */
let t;
before(async () => { t = await startTestStack(); });
after(async () => { await t.close(); });

const execFileAsync = promisify(execFile);
const sha256 = (/** @type {Buffer} */ b) => crypto.createHash('sha256').update(b).digest('hex');
const EXECUTABLES = { 1: 'Varkhold_Chap_10_S1.exe', 2: 'Varkhold_Season_2.exe', 3: 'Varkhold.exe' };

test('launcher-download gives guests and players a pre-signed archive URL that the storage host serves', async () => {
  const guest = await t.call('launcher-download', { season: 2, channel: 'stable', platform: 'linux' });
  assert.equal(guest.status, 200);
  assert.deepEqual(Object.keys(guest.json), ['download_enabled', 'download_url', 'sha256', 'file_size_bytes', 'platform']);
  assert.equal(guest.json.download_enabled, true);
  assert.equal(guest.json.platform, 'linux');
  const url = new URL(guest.json.download_url);
  assert.equal(url.origin, 'https://storage.varkhold.localhost');
  assert.equal(url.pathname, '/varkhold-downloads/seasons/season-2/linux/varkhold-season-2.zip');

  const archive = await t.httpsGet(guest.json.download_url, 'storage');
  assert.equal(archive.status, 200);
  assert.equal(archive.headers['content-length'], String(guest.json.file_size_bytes));
  assert.equal(archive.body.length, guest.json.file_size_bytes);
  assert.equal(sha256(archive.body), guest.json.sha256);

  // A signed-in player calls it through the client, with the access token.
  const { client } = await t.signedInUser('downloader@example.test');
  const { data, error } = await client.functions.invoke('launcher-download', { body: { season: 3, channel: 'stable', platform: 'linux' } });
  assert.equal(error, null);
  assert.match(data.download_url, /varkhold-test\.zip\?expires=\d+&signature=[0-9a-f]{64}$/);
});

test('launcher-download refusals', async () => {
  const cases = [
    [{ season: 4, channel: 'stable', platform: 'linux' }, 400, 'INVALID_REQUEST'],
    [{ season: '1', channel: 'stable', platform: 'linux' }, 400, 'INVALID_REQUEST'],
    [{ season: 1, channel: 'beta', platform: 'linux' }, 400, 'INVALID_REQUEST'],
    [{ season: 1, channel: 'stable', platform: 'amiga' }, 400, 'INVALID_REQUEST'],
    [{ season: 1, channel: 'stable', platform: 'linux', extra: 1 }, 400, 'INVALID_REQUEST'],
    [{ season: 1, channel: 'stable' }, 404, 'RELEASE_NOT_PUBLISHED'], // no platform: Windows
    [{ season: 1, channel: 'stable', platform: 'macos' }, 404, 'RELEASE_NOT_PUBLISHED'],
  ];
  for (const [body, status, code] of cases) {
    const res = await t.call('launcher-download', body);
    assert.deepEqual([res.status, res.json.code], [status, code], JSON.stringify(body));
  }
  const expired = await t.call('launcher-download', { season: 1, channel: 'stable', platform: 'linux' }, 'not.a.token');
  assert.deepEqual([expired.status, expired.json.code], [401, 'AUTH_REQUIRED']);
  const get = await t.call('launcher-download');
  assert.equal(get.status, 405);

  await t.fetch('/dev/v1/downloads', { method: 'POST', body: JSON.stringify({ season: 1, enabled: false }) });
  const off = await t.call('launcher-download', { season: 1, channel: 'stable', platform: 'linux' });
  assert.equal(off.status, 200);
  assert.equal(off.json.download_enabled, false);
  await t.fetch('/dev/v1/downloads', { method: 'POST', body: JSON.stringify({ season: 1, enabled: true }) });

  fs.renameSync(path.join(t.paths.bucket, 'seasons/season-1/linux/varkhold-season-1.zip'), path.join(t.paths.bucket, 'moved.zip'));
  try {
    const missing = await t.call('launcher-download', { season: 1, channel: 'stable', platform: 'linux' });
    assert.deepEqual([missing.status, missing.json.code], [503, 'RELEASE_UNAVAILABLE']);
  } finally {
    fs.renameSync(path.join(t.paths.bucket, 'moved.zip'), path.join(t.paths.bucket, 'seasons/season-1/linux/varkhold-season-1.zip'));
  }

  await t.fetch('/dev/v1/faults', { method: 'POST', body: JSON.stringify({ function: 'launcher-download', status: 503, body: { ok: false, code: 'SIGNING_UNAVAILABLE' } }) });
  const fault = await t.call('launcher-download', { season: 1, channel: 'stable', platform: 'linux' });
  assert.deepEqual([fault.status, fault.json.code], [503, 'SIGNING_UNAVAILABLE']);
  const next = await t.call('launcher-download', { season: 1, channel: 'stable', platform: 'linux' });
  assert.equal(next.status, 200, 'a fault answers once');
});

test('the storage host refuses expired, tampered and unsigned URLs', async () => {
  const { json } = await t.call('launcher-download', { season: 1, channel: 'stable', platform: 'linux' });
  const good = new URL(json.download_url);
  const expires = Number(good.searchParams.get('expires'));
  const signature = good.searchParams.get('signature');
  const variants = {
    'another object': `${good.origin}/varkhold-downloads/seasons/season-2/linux/varkhold-season-2.zip${good.search}`,
    'longer expiry': `${good.origin}${good.pathname}?expires=${expires + 3600}&signature=${signature}`,
    'changed signature': `${good.origin}${good.pathname}?expires=${expires}&signature=${signature.replace(/^./, (c) => (c === '0' ? '1' : '0'))}`,
    unsigned: `${good.origin}${good.pathname}`,
  };
  for (const [name, url] of Object.entries(variants)) {
    const res = await t.httpsGet(url, 'storage');
    assert.equal(res.status, 403, name);
  }
  const climbing = await t.httpsGet(good.origin, 'storage', `/varkhold-downloads/seasons/../../../keys/ca.key${good.search}`);
  assert.equal(climbing.status, 403);
  t.clock.offsetMs = (t.config.signedUrlSeconds + 5) * 1000;
  try {
    const res = await t.httpsGet(json.download_url, 'storage');
    assert.equal(res.status, 403);
    assert.equal(JSON.parse(res.body.toString()).message, 'Request has expired');
  } finally {
    t.clock.offsetMs = 0;
  }
  assert.equal((await t.httpsGet(json.download_url, 'storage')).status, 200);
});

test('the storage host can be slowed down for a test and set back', async () => {
  const { json } = await t.call('launcher-download', { season: 2, channel: 'stable', platform: 'linux' });
  const throttle = (/** @type {unknown} */ bytesPerSecond) =>
    t.fetch('/dev/v1/storage-throttle', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ bytesPerSecond }) });
  for (const wrong of [-1, 1.5, '100', null]) assert.equal((await throttle(wrong)).status, 400, JSON.stringify(wrong));

  // Slow enough for the archive to take at least 600 ms: delivery is paced, never early.
  assert.equal((await throttle(Math.ceil(json.file_size_bytes / 0.6))).status, 200);
  try {
    const started = Date.now();
    const slow = await t.httpsGet(json.download_url, 'storage');
    assert.ok(Date.now() - started >= 550, `took ${Date.now() - started} ms`);
    assert.equal(slow.status, 200);
    assert.equal(slow.headers['content-length'], String(json.file_size_bytes));
    assert.equal(sha256(slow.body), json.sha256);
  } finally {
    assert.equal((await throttle(0)).status, 200);
  }
  assert.equal(t.config.storageBytesPerSecond, 0);
});

test('the storage host is reachable the way the launcher reaches it (libcurl, connect-to, local CA)', async () => {
  const { stdout: out } = await execFileAsync('curl', ['-sS', '-o', '/dev/null', '-w', '%{http_code}',
    '--connect-to', `storage.varkhold.localhost:443:127.0.0.1:${t.ports.storage}`, '--cacert', t.paths.caCert,
    'https://storage.varkhold.localhost/varkhold-downloads/nothing?expires=1&signature=' + '0'.repeat(64)]);
  assert.equal(out, '403');
});

test('each season update manifest applies to the seeded archive and leaves protected paths alone', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'devstack-manifest-'));
  try {
    for (const season of [1, 2, 3]) {
      const res = await t.call('launcher-game-updates', { season, platform: 'linux', channel: 'stable', supportSilentUpdates: true });
      assert.equal(res.status, 200);
      assert.deepEqual(Object.keys(res.json), ['ok', 'available', 'release']);
      const { release } = res.json;
      const m = release.manifest;
      assert.deepEqual(Object.keys(m), ['schemaVersion', 'season', 'platform', 'revision', 'requiresNewGame', 'identities', 'files', 'removedFiles']);
      assert.deepEqual([m.schemaVersion, m.season, m.platform, m.revision, m.requiresNewGame],
        [1, season, 'linux', release.revision, release.requires_new_game]);

      const details = await t.call('launcher-download', { season, channel: 'stable', platform: 'linux' });
      const zip = path.join(work, `s${season}.zip`);
      fs.writeFileSync(zip, (await t.httpsGet(details.json.download_url, 'storage')).body);
      const dir = path.join(work, `s${season}`);
      execFileSync('unzip', ['-q', zip, '-d', dir]);
      assert.ok(fs.statSync(path.join(dir, EXECUTABLES[season])).mode & 0o100, 'the executable keeps its mode');
      assert.ok(fs.statSync(path.join(dir, 'game/saves')).isDirectory());
      assert.ok(fs.statSync(path.join(dir, 'renpy')).isDirectory());

      assert.ok(m.identities.some((i) => i.path === EXECUTABLES[season]));
      for (const entry of [...m.identities, ...m.removedFiles]) {
        const data = fs.readFileSync(path.join(dir, entry.path));
        assert.deepEqual([data.length, sha256(data)], [entry.bytes, entry.sha256], entry.path);
      }
      let changed = 0;
      for (const f of m.files) {
        assert.deepEqual(Object.keys(f).slice(0, 4), ['path', 'bytes', 'sha256', 'url']);
        assert.ok(f.mode === undefined || f.mode === 420 || f.mode === 493);
        assert.match(new URL(f.url).pathname, /^\/varkhold-downloads\//);
        const body = (await t.httpsGet(f.url, 'storage')).body;
        assert.deepEqual([body.length, sha256(body)], [f.bytes, f.sha256], f.path);
        const existing = path.join(dir, f.path);
        if (fs.existsSync(existing)) changed++;
      }
      assert.ok(changed > 0 && changed < m.files.length, 'the update changes and adds files');
      assert.ok(m.removedFiles.length > 0, 'the update removes files');
      for (const p of [...m.files, ...m.removedFiles].map((f) => f.path)) {
        assert.ok(!p.split('/').some((c) => ['saves', 'persistent', 'cache', 'tokens'].includes(c.toLowerCase())), p);
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('launcher-game-updates: releases per platform, the silent release, publication time and validation', async () => {
  const body = (season, platform) => ({ season, platform, channel: 'stable', supportSilentUpdates: true });
  const silent = await t.call('launcher-game-updates', body(2, 'linux'));
  assert.equal(silent.json.release.announce, false);
  assert.deepEqual(silent.json.release.title, { en: '', es: '', de: '' });

  const web = await t.call('launcher-game-updates', body(3, 'web'));
  assert.equal(web.json.available, true);
  assert.equal('manifest' in web.json.release, false);

  const windows = await t.call('launcher-game-updates', body(1, 'windows'));
  assert.deepEqual(windows.json, { ok: true, available: false, release: null });

  // Season 3's update was published on 2026-12-08: before that it does not exist.
  t.clock.offsetMs = Date.parse('2026-12-01T00:00:00Z') - Date.now();
  try {
    const early = await t.call('launcher-game-updates', body(3, 'linux'));
    assert.deepEqual(early.json, { ok: true, available: false, release: null });
  } finally {
    t.clock.offsetMs = 0;
  }

  for (const bad of [
    { season: 0, platform: 'linux', channel: 'stable', supportSilentUpdates: true },
    { season: 1, platform: 'Linux', channel: 'stable', supportSilentUpdates: true },
    { season: 1, platform: 'linux', channel: 'stable' },
    { season: 1, platform: 'linux', channel: 'stable', supportSilentUpdates: true, revision: 'x' },
  ]) {
    const res = await t.call('launcher-game-updates', bad);
    assert.deepEqual([res.status, res.json], [400, { ok: false, code: 'INVALID_REQUEST' }], JSON.stringify(bad));
  }
  const { client } = await t.signedInUser('updater@example.test');
  const viaClient = await client.functions.invoke('launcher-game-updates', { body: body(1, 'linux') });
  assert.equal(viaClient.data.release.revision, '1.2.0');
});

test('launcher-change-history has the exact entry shape, newest first', async () => {
  const res = await t.call('launcher-change-history');
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^application\/json/);
  assert.equal(res.json.schemaVersion, 1);
  const entries = res.json.entries;
  assert.ok(entries.length >= 8);
  for (const e of entries) {
    assert.deepEqual(Object.keys(e).sort(), ['id', 'kind', 'published_at', 'season', 'title', 'version']);
    assert.deepEqual(Object.keys(e.title).sort(), ['de', 'en', 'es']);
    assert.match(e.published_at, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,7})?Z$/);
    assert.ok(e.kind === 'launcher' ? e.season === null : [1, 2, 3].includes(e.season));
    for (const text of Object.values(e.title)) assert.ok(text.trim() && text.length <= 200);
  }
  const times = entries.map((e) => Date.parse(e.published_at));
  assert.deepEqual(times, [...times].sort((a, b) => b - a));
  assert.equal(new Set(entries.map((e) => e.id)).size, entries.length);
});

test('launcher-news publishes the three newest posts and their pictures', async () => {
  const res = await t.call('launcher-news');
  assert.equal(res.status, 200);
  const posts = res.json.posts;
  assert.equal(posts.length, 3);
  assert.ok(Buffer.byteLength(JSON.stringify(res.json)) <= 16384);
  assert.deepEqual(posts.map((p) => p.id), ['thalvorn-chapter-2-out-now', 'members-preview-chapter-3', 'launcher-1-1-0']);
  const members = posts.find((p) => p.membersOnly);
  assert.deepEqual([members.image, members.excerpt], [false, '']);

  const image = await t.fetch('/functions/v1/launcher-news?image=thalvorn-chapter-2-out-now');
  assert.equal(image.status, 200);
  assert.equal(image.headers.get('content-type'), 'image/png');
  const bytes = Buffer.from(await image.arrayBuffer());
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
  assert.equal(image.headers.get('content-length'), String(bytes.length));
  assert.equal((await t.fetch('/functions/v1/launcher-news?image=members-preview-chapter-3')).status, 404);
  assert.equal((await t.fetch('/functions/v1/launcher-news?image=../keys')).status, 400);

  // A post written into the feed file appears once its time has come; broken ones never.
  const feed = JSON.parse(fs.readFileSync(t.paths.news, 'utf8'));
  const soon = new Date(Date.now() + 3600_000).toISOString();
  feed.posts.push(
    { id: 'fresh', title: 'Fresh post', excerpt: 'x', publishedAt: soon, url: 'https://patreon.com/posts/fresh-1', image: false, membersOnly: false },
    { id: 'bad-host', title: 'Bad', excerpt: '', publishedAt: '2026-12-10T00:00:00Z', url: 'https://example.com/posts/x', image: false, membersOnly: false },
  );
  fs.writeFileSync(t.paths.news, JSON.stringify(feed));
  fs.utimesSync(t.paths.news, new Date(), new Date(Date.now() + 5000));
  assert.equal((await t.call('launcher-news')).json.posts[0].id, 'thalvorn-chapter-2-out-now');
  t.clock.offsetMs = 2 * 3600_000;
  try {
    const later = (await t.call('launcher-news')).json.posts.map((p) => p.id);
    assert.deepEqual(later, ['fresh', 'thalvorn-chapter-2-out-now', 'members-preview-chapter-3']);
  } finally {
    t.clock.offsetMs = 0;
  }
});
