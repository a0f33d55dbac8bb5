// @ts-check
// Builds the published content into the state folder: per season a demo-game
// archive and the files of its update, the news feed with its pictures, the
// signed launcher installer, and an index the servers read. Deterministic for
// the same game binary, keys and publishing tool; rebuilt only when those
// inputs change.
//
// The archives, update manifests and the release signature are made by the
// studio's own command, varkhold-publish, once the dev build has made it (so
// every stack the tests start publishes through it). Before any C++ build
// exists (the first bootstrap) a small built-in writer stands in; setting
// VARKHOLD_REQUIRE_PUBLISH=1 turns that fallback into an error.
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { statePaths, REPO_DIR, STORAGE_HOST, STORAGE_BUCKET } from '../config.js';
import { writeFileAtomic } from '../keys.js';
import { buildZip } from './zip.js';
import { drawScene, PALETTES } from './png.js';
import {
  SEASONS, RELEASES, PUBLISHED_PLATFORMS, LAUNCHER_RELEASE, CHANGE_HISTORY_LAUNCHER, BASE_TITLES, NEWS,
} from './catalog.js';

const SEED_FORMAT = 5;
export const DEMO_GAME_BUILD_PATH = path.join(REPO_DIR, 'build', 'dev', 'bin', 'varkhold-demo-game');
export const PUBLISH_TOOL_BUILD_PATH = path.join(REPO_DIR, 'build', 'dev', 'bin', 'varkhold-publish');
/** Where the storage bucket is served, as the launcher's compiled-in storage host names it. */
const BUCKET_URL = `https://${STORAGE_HOST}/${STORAGE_BUCKET}/`;
/** Every file of the demo builds carries this time, so the same inputs give the same archive. */
const BUILD_TIME = new Date('2026-10-01T00:00:00Z');
/** Where `scripts/package --preset dev --next` puts the installer of the release this stack offers. */
export const LAUNCHER_INSTALLER_BUILD_PATH = path.join(REPO_DIR, 'build', 'dev', 'packages',
  `varkhold-launcher-${LAUNCHER_RELEASE.version}-dev-linux-x86_64.run`);

/** @param {Buffer | string} data */
const sha256 = (data) => crypto.createHash('sha256').update(data).digest('hex');

/** Stand-in for the demo game until its real build exists: shows a window when X is there. @param {number} season */
export function placeholderGame(season) {
  return Buffer.from(`#!/bin/sh
# Varkhold demo game stand-in (Season ${season}). Shows a small window so the
# launcher's start-up watch sees the game start, then exits when closed.
echo "Varkhold Season ${season} (demo) mode=\${VK_LAUNCHER_MODE:-none} language=\${VK_LAUNCHER_LANGUAGE:-none}"
if [ -n "\${DISPLAY:-}" ] && command -v xmessage >/dev/null 2>&1; then
  exec xmessage -title "Varkhold Season ${season}" -center \\
    "Varkhold Season ${season} (demo)  language: \${VK_LAUNCHER_LANGUAGE:-none}"
fi
sleep 30
`);
}

/** @param {number} season @param {string} revision @param {string} what */
function rpy(season, revision, what) {
  return Buffer.from(`# Varkhold Season ${season}, ${what} (revision ${revision})
label start:
    scene bg harbour
    "The lamps of Varkhold flicker as the tide comes in."
    "Season ${season}, revision ${revision}."
    return
`);
}

/** The files of a season's base build, in archive order. @param {number} season @param {Buffer} exe */
function baseEntries(season, exe) {
  const s = SEASONS[season - 1];
  const rev = RELEASES[/** @type {1|2|3} */ (season)].base.revision;
  return [
    { name: s.executable, data: exe, mode: 0o755 },
    { name: 'game/' },
    { name: 'game/script.rpy', data: rpy(season, rev, 'main script') },
    { name: 'game/options.rpy', data: Buffer.from(`define config.name = "Varkhold Season ${season}"\ndefine config.version = "${rev}"\n`) },
    { name: 'game/old-intro.rpy', data: rpy(season, rev, 'old introduction') },
    { name: 'game/images/' },
    { name: 'game/images/title.png', data: drawScene(320, 180, PALETTES[season - 1]) },
    { name: 'game/saves/' },
    { name: 'game/saves/1-1-LT1.save', data: Buffer.from(`demo save of season ${season}: keep me across updates\n`) },
    { name: 'renpy/' },
    { name: 'renpy/common/' },
    { name: 'renpy/common/00start.rpy', data: Buffer.from('# engine start-up script (demo)\ninit -1600 python:\n    pass\n') },
    { name: 'renpy/__init__.py', data: Buffer.from('# engine package (demo)\n') },
  ];
}

/** New content of a file touched by the update. @param {number} season @param {string} revision @param {string} file */
function updatedFile(season, revision, file) {
  if (file.endsWith('.png')) return drawScene(320, 180, PALETTES[(season + 2) % PALETTES.length]);
  if (file.endsWith('.sh')) {
    return Buffer.from(`#!/bin/sh\n# Lists the saved games of this season (demo helper, revision ${revision}).\nls "$(dirname "$0")/../saves"\n`);
  }
  if (file === 'game/options.rpy') {
    return Buffer.from(`define config.name = "Varkhold Season ${season}"\ndefine config.version = "${revision}"\n`);
  }
  return rpy(season, revision, file);
}

/** @param {string} root @param {string} rel @param {Buffer} data @param {number} [mode] */
function put(root, rel, data, mode = 0o644) {
  const file = path.join(root, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  writeFileAtomic(file, data, mode);
}

/**
 * @param {import('../config.js').Config} config
 * @returns {string} the game binary that goes into the archives ('' = stand-in)
 */
export function resolveGameBinary(config) {
  if (config.gameBinary) return path.resolve(config.gameBinary);
  if (process.env.VARKHOLD_DEMO_GAME) return path.resolve(process.env.VARKHOLD_DEMO_GAME);
  return fs.existsSync(DEMO_GAME_BUILD_PATH) ? DEMO_GAME_BUILD_PATH : '';
}

/**
 * The varkhold-publish program the seed uses, or '' when there is none yet.
 * @param {import('../config.js').Config} config
 */
export function resolvePublishTool(config) {
  const tool = config.publishTool || process.env.VARKHOLD_PUBLISH || (fs.existsSync(PUBLISH_TOOL_BUILD_PATH) ? PUBLISH_TOOL_BUILD_PATH : '');
  if (!tool && process.env.VARKHOLD_REQUIRE_PUBLISH === '1') {
    throw new Error(`devstack: varkhold-publish is required but not built (${PUBLISH_TOOL_BUILD_PATH})`);
  }
  return tool ? path.resolve(tool) : '';
}

/** Runs varkhold-publish; its failure text becomes the error. @param {string} tool @param {string[]} args */
function publish(tool, args) {
  try {
    return execFileSync(tool, [...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (err) {
    const e = /** @type {{stderr?: string, message: string}} */ (err);
    throw new Error(`varkhold-publish ${args.slice(0, 2).join(' ')} failed: ${(e.stderr || e.message).trim()}`);
  }
}

/** Writes a build folder with fixed times. @param {string} root @param {{name: string, data?: Buffer, mode?: number}[]} entries */
function writeBuild(root, entries) {
  fs.rmSync(root, { recursive: true, force: true });
  for (const e of entries) {
    const target = path.join(root, e.name);
    if (!e.data) {
      fs.mkdirSync(target, { recursive: true });
      continue;
    }
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, e.data, { mode: e.mode ?? 0o644 });
    fs.chmodSync(target, e.mode ?? 0o644);
  }
  /** @param {string} dir */
  const stamp = (dir) => {
    for (const item of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, item.name);
      if (item.isDirectory()) stamp(full);
      fs.utimesSync(full, BUILD_TIME, BUILD_TIME);
    }
  };
  stamp(root);
}

/**
 * Builds the content when missing or out of date.
 * @param {import('../config.js').Config} config
 * @param {{force?: boolean}} [options]
 * @returns {{rebuilt: boolean, gameBinary: string}}
 */
export function seedContent(config, options = {}) {
  const p = statePaths(config);
  const gameBinary = resolveGameBinary(config);
  const binary = gameBinary ? fs.readFileSync(gameBinary) : null;
  const realInstaller = config.launcherInstaller ? fs.readFileSync(config.launcherInstaller) : null;
  const realWindowsInstaller = config.windowsLauncherInstaller ? fs.readFileSync(config.windowsLauncherInstaller) : null;
  const tool = resolvePublishTool(config);
  const inputs = sha256(JSON.stringify({
    format: SEED_FORMAT,
    publishTool: tool ? sha256(fs.readFileSync(tool)) : 'built-in',
    game: binary ? sha256(binary) : 'stand-in',
    launcherInstaller: realInstaller ? sha256(realInstaller) : 'stand-in',
    windowsLauncherInstaller: realWindowsInstaller ? sha256(realWindowsInstaller) : 'stand-in',
    pub: fs.readFileSync(p.minisignPub, 'utf8'),
    installerLog: p.installerLog,
  }));
  if (!options.force && fs.existsSync(p.index)) {
    try {
      if (JSON.parse(fs.readFileSync(p.index, 'utf8')).inputs === inputs) return { rebuilt: false, gameBinary };
    } catch { /* rebuild */ }
  }

  fs.rmSync(path.join(p.content, 'storage'), { recursive: true, force: true });
  fs.rmSync(p.releases, { recursive: true, force: true });
  fs.mkdirSync(p.bucket, { recursive: true });

  /** @type {Record<string, any>} */
  const seasons = {};
  // The demo builds stay beside the published content: what was published, for comparison.
  const builds = path.join(p.content, 'builds');
  fs.rmSync(builds, { recursive: true, force: true });
  for (const s of SEASONS) {
    const exe = binary ?? placeholderGame(s.season);
    const entries = baseEntries(s.season, exe);
    const rel = RELEASES[/** @type {1|2|3} */ (s.season)];
    const modes = /** @type {Record<string, number>} */ (rel.update.modes);
    const updated = [
      ...entries.filter((e) => !rel.update.removals.includes(e.name) && !rel.update.changes.includes(e.name)),
      ...[...rel.update.changes, ...rel.update.additions].map((file) => ({
        name: file, data: updatedFile(s.season, rel.update.revision, file), mode: modes[file] === 493 ? 0o755 : 0o644,
      })),
    ];
    const { changes, additions, removals, modes: _modes, ...release } = rel.update;
    seasons[s.season] = tool
      ? publishSeason(tool, p, path.join(builds, `season-${s.season}`), s, entries, updated, release)
      : buildSeason(p, s, entries, rel);
  }

  // News: the feed file is the developer's to edit, so it is only created once.
  if (!fs.existsSync(p.news)) put(p.content, 'news.json', Buffer.from(JSON.stringify({ posts: NEWS }, null, 2) + '\n'));
  NEWS.forEach((post, i) => {
    if (post.image) put(p.content, `news/${post.id}.png`, drawScene(640, 360, PALETTES[i % PALETTES.length]));
  });

  // The launcher release, for Linux and for Windows: the real installers when given (built from
  // this tree with a newer version), else a stand-in that records how it was started.
  const installers = {
    'linux-x86_64': publishLauncherRelease(config, p, tool, 'linux-x86_64', realInstaller, '.run'),
    'windows-x86_64': publishLauncherRelease(config, p, tool, 'windows-x86_64', realWindowsInstaller, '.exe'),
  };

  const changeHistory = [
    ...CHANGE_HISTORY_LAUNCHER.map((e) => ({ id: e.id, kind: 'launcher', published_at: e.published_at, season: null, title: e.title, version: e.version })),
    ...SEASONS.flatMap((s) => {
      const rel = RELEASES[/** @type {1|2|3} */ (s.season)];
      const updateTitle = rel.update.title.en ? rel.update.title : {
        de: `Staffel ${s.season}: kleine Korrekturen`, en: `Season ${s.season}: small fixes`, es: `Temporada ${s.season}: pequeñas correcciones`,
      };
      return [
        { id: `season-${s.season}-${rel.base.revision}`, kind: 'game', published_at: rel.base.published_at, season: s.season,
          title: BASE_TITLES[/** @type {1|2|3} */ (s.season)], version: rel.base.revision },
        { id: rel.update.release_id, kind: 'game', published_at: rel.update.published_at, season: s.season,
          title: { de: updateTitle.de, en: updateTitle.en, es: updateTitle.es }, version: rel.update.revision },
      ];
    }),
  ];

  const index = {
    inputs,
    gameBinary: gameBinary || null,
    publishTool: tool || null,
    seasons,
    launcher: { ...LAUNCHER_RELEASE, installer: installers['linux-x86_64'], windowsInstaller: installers['windows-x86_64'] },
    changeHistory,
  };
  put(p.content, 'index.json', Buffer.from(JSON.stringify(index, null, 2) + '\n'));
  return { rebuilt: true, gameBinary };
}

/**
 * Puts one platform's installer of the launcher release into the releases folder with its minisign
 * signature beside it (made through varkhold-publish when it exists, which also checks it).
 * @param {import('../config.js').Config} config @param {ReturnType<typeof statePaths>} p
 * @param {string} tool @param {string} platform "linux-x86_64" or "windows-x86_64"
 * @param {Buffer | null} real the real installer, or null for the stand-in @param {string} ending the real one's
 * @returns {string} the installer's path below the releases folder (and the release host)
 */
function publishLauncherRelease(config, p, tool, platform, real, ending) {
  const name = `launcher/${LAUNCHER_RELEASE.version}/varkhold-launcher-${LAUNCHER_RELEASE.version}-${platform}`;
  let installerRel;
  if (real) {
    installerRel = `${name}${ending}`;
    put(p.releases, installerRel, real, 0o755);
  } else {
    installerRel = `${name}-installer`;
    const logPath = `'${p.installerLog.replace(/'/g, `'\\''`)}'`;
    put(p.releases, installerRel, Buffer.from(`#!/bin/sh
# Varkhold launcher ${LAUNCHER_RELEASE.version} installer (devstack stand-in): records its start and exits.
printf '%s %s\\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >> ${logPath}
`), 0o755);
  }
  const installerPath = path.join(p.releases, installerRel);
  if (tool) {
    // The channel document is served from the index (its URL follows the stack's release host);
    // the signature the publishing tool made and checked is what it carries.
    const notes = path.join(p.releases, 'notes.txt');
    const channel = path.join(p.releases, `latest-${platform}.json`);
    fs.writeFileSync(notes, LAUNCHER_RELEASE.notes);
    publish(tool, ['launcher', 'release', '--version', LAUNCHER_RELEASE.version, '--platform', platform,
      '--installer', installerPath, '--url', `${config.releaseBase}/${installerRel}`, '--notes-file', notes,
      '--date', LAUNCHER_RELEASE.pub_date, '--secret-key', p.minisignKey, '--public-key', p.minisignPub, '--out', channel]);
    const document = JSON.parse(fs.readFileSync(channel, 'utf8'));
    fs.writeFileSync(`${installerPath}.minisig`, document.platforms[platform].signature);
    fs.rmSync(notes);
    fs.rmSync(channel);
  } else {
    execFileSync('minisign', ['-S', '-s', p.minisignKey, '-m', installerPath, '-x', `${installerPath}.minisig`,
      '-t', `varkhold-launcher ${LAUNCHER_RELEASE.version} ${platform}`], { stdio: ['ignore', 'pipe', 'pipe'] });
  }
  return installerRel;
}

/**
 * A season published through varkhold-publish: the base build as its archive, and the update
 * from the base build to the updated one with its content files in the bucket.
 * @param {string} tool @param {ReturnType<typeof statePaths>} p @param {string} work
 * @param {typeof SEASONS[number]} s @param {{name: string, data?: Buffer, mode?: number}[]} base
 * @param {{name: string, data?: Buffer, mode?: number}[]} updated @param {Record<string, any>} release
 */
function publishSeason(tool, p, work, s, base, updated, release) {
  writeBuild(path.join(work, 'base'), base);
  writeBuild(path.join(work, 'updated'), updated);
  /** @type {Record<string, {object: string, sha256: string, size: number}>} */
  const builds = {};
  for (const platform of PUBLISHED_PLATFORMS) {
    const object = `seasons/season-${s.season}/${platform}/${s.archive}`;
    fs.mkdirSync(path.dirname(path.join(p.bucket, object)), { recursive: true });
    const record = JSON.parse(publish(tool, ['season', 'archive', '--season', String(s.season),
      '--from', path.join(work, 'base'), '--out', path.join(p.bucket, object), '--url', BUCKET_URL + object, '--progress', 'none']));
    builds[platform] = { object, sha256: record.sha256, size: record.file_size_bytes };
  }
  const manifestFile = path.join(work, 'manifest.json');
  publish(tool, ['game', 'update', '--season', String(s.season), '--from', path.join(work, 'base'),
    '--to', path.join(work, 'updated'), '--revision', release.revision, ...(release.requires_new_game ? ['--requires-new-game'] : []),
    '--url-base', `${BUCKET_URL}objects/`, '--out', manifestFile, '--upload-dir', path.join(p.bucket, 'objects'), '--progress', 'none']);
  const manifest = JSON.parse(fs.readFileSync(manifestFile, 'utf8'));
  const files = manifest.files.map((/** @type {any} */ f) => {
    /** @type {Record<string, unknown>} */
    const entry = { path: f.path, bytes: f.bytes, sha256: f.sha256, object: f.url.slice(BUCKET_URL.length) };
    if (f.mode !== undefined && f.mode !== null) entry.mode = f.mode;
    return entry;
  });
  return { builds, base: RELEASES[/** @type {1|2|3} */ (s.season)].base,
    update: { release, identities: manifest.identities, files, removedFiles: manifest.removedFiles } };
}

/**
 * The same without the publishing tool (the first bootstrap, before any C++ build).
 * @param {ReturnType<typeof statePaths>} p @param {typeof SEASONS[number]} s
 * @param {{name: string, data?: Buffer, mode?: number}[]} entries @param {any} rel
 */
function buildSeason(p, s, entries, rel) {
  const archive = buildZip(entries);
  /** @type {Record<string, {object: string, sha256: string, size: number}>} */
  const builds = {};
  for (const platform of PUBLISHED_PLATFORMS) {
    const object = `seasons/season-${s.season}/${platform}/${s.archive}`;
    put(p.bucket, object, archive);
    builds[platform] = { object, sha256: sha256(archive), size: archive.length };
  }
  const base = new Map(entries.filter((e) => e.data).map((e) => [e.name, /** @type {Buffer} */ (e.data)]));
  /** @param {string} file */
  const identity = (file) => {
    const data = /** @type {Buffer} */ (base.get(file));
    return { path: file, bytes: data.length, sha256: sha256(data) };
  };
  const identities = [s.executable, ...rel.update.changes, 'renpy/common/00start.rpy'].map(identity);
  const files = [...rel.update.changes, ...rel.update.additions].map((file) => {
    const data = updatedFile(s.season, rel.update.revision, file);
    const digest = sha256(data);
    put(p.bucket, `objects/${digest}`, data);
    /** @type {Record<string, unknown>} */
    const entry = { path: file, bytes: data.length, sha256: digest, object: `objects/${digest}` };
    const mode = /** @type {Record<string, number>} */ (rel.update.modes)[file];
    if (mode !== undefined) entry.mode = mode;
    return entry;
  });
  const removedFiles = rel.update.removals.map(identity);
  const { changes, additions, removals, modes, ...release } = rel.update;
  return { builds, base: rel.base, update: { release, identities, files, removedFiles } };
}
