// @ts-check
// Builds the published content into the state folder: per season a demo-game
// archive and the files of its update, the news feed with its pictures, the
// signed launcher installer, and an index the servers read. Deterministic for
// the same game binary and keys; rebuilt only when those inputs change.
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { statePaths, REPO_DIR } from '../config.js';
import { writeFileAtomic } from '../keys.js';
import { buildZip } from './zip.js';
import { drawScene, PALETTES } from './png.js';
import {
  SEASONS, RELEASES, PUBLISHED_PLATFORMS, LAUNCHER_RELEASE, CHANGE_HISTORY_LAUNCHER, BASE_TITLES, NEWS,
} from './catalog.js';

const SEED_FORMAT = 3;
export const DEMO_GAME_BUILD_PATH = path.join(REPO_DIR, 'build', 'dev', 'bin', 'varkhold-demo-game');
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
  const inputs = sha256(JSON.stringify({
    format: SEED_FORMAT,
    game: binary ? sha256(binary) : 'stand-in',
    launcherInstaller: realInstaller ? sha256(realInstaller) : 'stand-in',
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
  for (const s of SEASONS) {
    const exe = binary ?? placeholderGame(s.season);
    const entries = baseEntries(s.season, exe);
    const archive = buildZip(entries);
    /** @type {Record<string, {object: string, sha256: string, size: number}>} */
    const builds = {};
    for (const platform of PUBLISHED_PLATFORMS) {
      const object = `seasons/season-${s.season}/${platform}/${s.archive}`;
      put(p.bucket, object, archive);
      builds[platform] = { object, sha256: sha256(archive), size: archive.length };
    }

    const rel = RELEASES[/** @type {1|2|3} */ (s.season)];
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
    seasons[s.season] = { builds, base: rel.base, update: { release, identities, files, removedFiles } };
  }

  // News: the feed file is the developer's to edit, so it is only created once.
  if (!fs.existsSync(p.news)) put(p.content, 'news.json', Buffer.from(JSON.stringify({ posts: NEWS }, null, 2) + '\n'));
  NEWS.forEach((post, i) => {
    if (post.image) put(p.content, `news/${post.id}.png`, drawScene(640, 360, PALETTES[i % PALETTES.length]));
  });

  // The launcher release: the real installer when one is given (built from this tree with a newer
  // version), else a stand-in that records how it was started.
  let installerRel;
  if (realInstaller) {
    installerRel = `launcher/${LAUNCHER_RELEASE.version}/varkhold-launcher-${LAUNCHER_RELEASE.version}-linux-x86_64.run`;
    put(p.releases, installerRel, realInstaller, 0o755);
  } else {
    installerRel = `launcher/${LAUNCHER_RELEASE.version}/varkhold-launcher-${LAUNCHER_RELEASE.version}-linux-x86_64-installer`;
    const logPath = `'${p.installerLog.replace(/'/g, `'\\''`)}'`;
    put(p.releases, installerRel, Buffer.from(`#!/bin/sh
# Varkhold launcher ${LAUNCHER_RELEASE.version} installer (devstack stand-in): records its start and exits.
printf '%s %s\\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >> ${logPath}
`), 0o755);
  }
  const installerPath = path.join(p.releases, installerRel);
  execFileSync('minisign', ['-S', '-s', p.minisignKey, '-m', installerPath, '-x', `${installerPath}.minisig`,
    '-t', `varkhold-launcher ${LAUNCHER_RELEASE.version} linux-x86_64`], { stdio: ['ignore', 'pipe', 'pipe'] });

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
    seasons,
    launcher: { ...LAUNCHER_RELEASE, installer: installerRel },
    changeHistory,
  };
  put(p.content, 'index.json', Buffer.from(JSON.stringify(index, null, 2) + '\n'));
  return { rebuilt: true, gameBinary };
}
