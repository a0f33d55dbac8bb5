// The launcher's own update, end to end with the real artefacts: the .run installer of 1.0.8 puts
// the launcher into a temporary HOME, the installed window program checks, downloads and installs
// the 1.1.0 the devstack publishes (the real installer, signed with the stack's key), the installer
// replaces it and starts 1.1.0, and 1.0.8 stays as the fall-back. A 1.1.0 that cannot start leads
// back to 1.0.8; the uninstall command leaves the player's data alone unless asked.
//
// scripts/tests.d/50-packaging builds the installers and runs this file under Xvfb with
// VARKHOLD_INSTALLER_OLD, VARKHOLD_INSTALLER_NEW and VARKHOLD_INSTALLER_BROKEN set.

import { execFile } from 'node:child_process';
import { copyFile, mkdir, mkdtemp, readFile, readdir, readlink, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startLiveStack, type LiveStack } from '../e2e/support/live-stack';
import { LauncherWindow, makeFolders, processRunning, type LauncherFolders } from './support/launcher-window';

const execFileAsync = promisify(execFile);
const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

function artefact(variable: string): string {
  const value = process.env[variable];
  if (!value) throw new Error(`${variable} is not set: run scripts/tests.d/50-packaging`);
  return value;
}

const OLD = () => artefact('VARKHOLD_INSTALLER_OLD');
const NEW = () => artefact('VARKHOLD_INSTALLER_NEW');
const BROKEN = () => artefact('VARKHOLD_INSTALLER_BROKEN');
const SETTINGS = { language: 'de', installationRoot: '/games/varkhold' };

let folders: LauncherFolders;
let stack: LiveStack;
let stateDir: string;

const home = () => folders.home;
const programRoot = () => join(folders.dataHome, 'varkhold-launcher');
const command = (name: string) => join(home(), '.local', 'bin', name);
const installerLog = () => join(folders.root, 'state', 'varkhold-launcher', 'installer.log');
const settingsFile = () => join(folders.appData, 'launcher-settings.json');

/** The environment a player's session gives the installer and the launcher. */
interface Session extends Record<string, string> {
  XDG_STATE_HOME: string;
  TMPDIR: string;
}

function session(): Session {
  return {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    DISPLAY: process.env.DISPLAY ?? '',
    XAUTHORITY: process.env.XAUTHORITY ?? '',
    HOME: home(),
    XDG_DATA_HOME: folders.dataHome,
    XDG_CONFIG_HOME: join(folders.root, 'config'),
    XDG_CACHE_HOME: join(folders.root, 'cache'),
    XDG_STATE_HOME: join(folders.root, 'state'),
    TMPDIR: join(folders.root, 'tmp'),
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  };
}

/** Runs an installer as a player would (`sh file.run -- options`): exit code and output. */
async function runInstaller(installer: string, ...options: string[]): Promise<{ code: number; output: string }> {
  try {
    const { stdout, stderr } = await execFileAsync('sh', [installer, '--', ...options], { env: session(), timeout: 120_000 });
    return { code: 0, output: stdout + stderr };
  } catch (error) {
    const failure = error as { code?: number; stdout?: string; stderr?: string };
    return { code: failure.code ?? -1, output: `${failure.stdout ?? ''}${failure.stderr ?? ''}` };
  }
}

async function version(program: string): Promise<string> {
  return (await execFileAsync(program, ['--version'], { env: session() })).stdout.trim();
}

async function link(name: 'current' | 'previous'): Promise<string | null> {
  return readlink(join(programRoot(), name)).catch(() => null);
}

async function exists(path: string): Promise<boolean> {
  return stat(path).then(() => true, () => false);
}

async function logText(): Promise<string> {
  return readFile(installerLog(), 'utf8').catch(() => '');
}

async function waitUntil(check: () => Promise<boolean>, what: string, timeoutMs: number): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}; installer log:\n${await logText()}`);
    await new Promise((wait) => setTimeout(wait, 200));
  }
}

/** Processes whose program lies below `folder` (launchers the installer started). */
async function processesBelow(folder: string): Promise<number[]> {
  const found: number[] = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const program = await readlink(`/proc/${entry}/exe`).catch(() => '');
    if (program.startsWith(`${folder}/`) && (await processRunning(Number(entry)))) found.push(Number(entry));
  }
  return found;
}

async function endLaunchersBelow(folder: string): Promise<void> {
  for (const pid of await processesBelow(folder)) process.kill(pid, 'SIGTERM');
  await waitUntil(async () => (await processesBelow(folder)).length === 0, 'the started launchers to end', 15_000);
}

beforeAll(async () => {
  folders = await makeFolders();
  await mkdir(join(folders.root, 'tmp'), { recursive: true });
  // The stack signs its release with the key the dev build trusts, and publishes the real 1.1.0.
  stateDir = await mkdtemp(join(tmpdir(), 'devstack-cycle-'));
  await mkdir(join(stateDir, 'keys'), { recursive: true, mode: 0o700 });
  const keys = process.env.VARKHOLD_RELEASE_KEYS ?? join(repoRoot, 'var', 'devstack', 'keys');
  for (const name of ['minisign.pub', 'minisign.key']) await copyFile(join(keys, name), join(stateDir, 'keys', name));
  stack = await startLiveStack({ stateDir, launcherInstaller: NEW() });
}, 120_000);

afterAll(async () => {
  if (folders) await endLaunchersBelow(programRoot()).catch(() => undefined);
  await stack?.close();
  if (stateDir) await rm(stateDir, { recursive: true, force: true });
  if (folders) await rm(folders.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

describe('the launcher installed per user, updated through its release channel', () => {
  it('installs 1.0.8 into XDG folders: the command, the menu entry, the icons and the current version', async () => {
    const { code, output } = await runInstaller(OLD(), '--install-mode', 'quiet', '--no-start');
    expect(code, output).toBe(0);
    expect(await link('current')).toBe('versions/1.0.8');
    expect(await version(command('varkhold-launcher'))).toBe('Varkhold Launcher 1.0.8');
    const entry = await readFile(join(folders.dataHome, 'applications', 'varkhold-launcher.desktop'), 'utf8');
    expect(entry).toContain(`Exec=${programRoot()}/current/bin/varkhold-launcher\n`);
    expect(entry).toContain('Icon=varkhold-launcher\n');
    for (const size of [16, 22, 24, 32, 48, 64, 128, 256, 512]) {
      expect(await exists(join(folders.dataHome, 'icons', 'hicolor', `${size}x${size}`, 'apps', 'varkhold-launcher.png'))).toBe(true);
    }
    // The player's data from here on: it must come through every later step untouched.
    await mkdir(folders.appData, { recursive: true });
    await writeFile(settingsFile(), JSON.stringify(SETTINGS));
  });

  it('switches back to 1.0.8, and says so, when the new version does not come up', async () => {
    const { code, output } = await runInstaller(BROKEN(), '--install-mode', 'passive');
    expect(code).toBe(1);
    expect(output).toContain('Varkhold Launcher 1.1.0 did not start, so version 1.0.8 is back in use.');
    expect(await link('current')).toBe('versions/1.0.8');
    expect(await exists(join(programRoot(), 'versions', '1.1.0'))).toBe(false);
    expect(await version(command('varkhold-launcher'))).toBe('Varkhold Launcher 1.0.8');
    // The installer started the old version again so the player is not left without a launcher.
    await waitUntil(async () => (await processesBelow(join(programRoot(), 'versions', '1.0.8'))).length > 0, '1.0.8 to run again', 15_000);
    await endLaunchersBelow(programRoot());
    expect(JSON.parse(await readFile(settingsFile(), 'utf8'))).toEqual(SETTINGS);
  });

  it('checks, downloads and installs 1.1.0 from the launcher itself; 1.1.0 starts and 1.0.8 stays as the fall-back', async () => {
    const logBefore = (await logText()).length;
    const newLog = async () => (await logText()).slice(logBefore);
    const launcher = await LauncherWindow.start({
      folders,
      binary: command('varkhold-launcher'),
      env: { ...stack.env, XDG_STATE_HOME: session().XDG_STATE_HOME, TMPDIR: session().TMPDIR },
    });
    try {
      expect(await launcher.invoke('launcher_update_info')).toEqual({
        ok: { version: '1.0.8', development: false, configured: true, requires_system_authorization: false },
      });
      const check = await launcher.invoke('check_launcher_update');
      expect(check.ok).toMatchObject({ available: true, version: '1.1.0' });
      expect(await launcher.invoke('download_launcher_update')).toEqual({ ok: null });
      // On success there is no answer: the installer takes over and the launcher ends.
      void launcher.invoke('install_launcher_update').catch(() => undefined);
      expect(await launcher.waitForExit(30_000)).toBe(true);
    } finally {
      await launcher.quit();
    }

    await waitUntil(async () => /started\.|did not start/.test(await newLog()), 'the installer to finish', 120_000);
    expect(await newLog()).toContain('Varkhold Launcher 1.1.0 started.');
    expect(await link('current')).toBe('versions/1.1.0');
    expect(await link('previous')).toBe('versions/1.0.8');
    expect(await version(command('varkhold-launcher'))).toBe('Varkhold Launcher 1.1.0');
    expect(await version(join(programRoot(), 'versions', '1.0.8', 'bin', 'varkhold-launcher'))).toBe('Varkhold Launcher 1.0.8');
    expect((await processesBelow(join(programRoot(), 'versions', '1.1.0'))).length).toBeGreaterThan(0);
    await endLaunchersBelow(programRoot());
    expect(JSON.parse(await readFile(settingsFile(), 'utf8'))).toEqual(SETTINGS);
  });

  it('uninstalls the program, the entry and the icons; the player data stays unless asked', async () => {
    await execFileAsync(command('varkhold-launcher-uninstall'), [], { env: session() });
    expect(await exists(programRoot())).toBe(false);
    expect(await exists(command('varkhold-launcher'))).toBe(false);
    expect(await exists(command('varkhold-launcher-uninstall'))).toBe(false);
    expect(await exists(join(folders.dataHome, 'applications', 'varkhold-launcher.desktop'))).toBe(false);
    expect(await exists(join(folders.dataHome, 'icons', 'hicolor', '48x48', 'apps', 'varkhold-launcher.png'))).toBe(false);
    expect(JSON.parse(await readFile(settingsFile(), 'utf8'))).toEqual(SETTINGS);

    expect((await runInstaller(OLD(), '--install-mode', 'quiet', '--no-start')).code).toBe(0);
    await execFileAsync(command('varkhold-launcher-uninstall'), ['--remove-player-data'], { env: session() });
    expect(await exists(programRoot())).toBe(false);
    expect(await exists(folders.appData)).toBe(false);
  });
});

describe('the program of the Debian package', () => {
  it('reports its updater as not configured: the package manager brings its updates', async () => {
    const root = artefact('VARKHOLD_DEB_ROOT');
    const launcher = await LauncherWindow.start({ binary: join(root, 'usr', 'games', 'varkhold-launcher') });
    try {
      expect(await launcher.invoke('launcher_update_info')).toEqual({
        ok: { version: '1.0.8', development: false, configured: false, requires_system_authorization: false },
      });
      expect(await launcher.invoke('check_launcher_update')).toEqual({ error: 'UPDATER_NOT_CONFIGURED' });
    } finally {
      await launcher.quit();
    }
  });
});
