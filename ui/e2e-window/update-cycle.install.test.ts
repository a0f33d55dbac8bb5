// The launcher's own update, end to end with the real artefacts: the .run installer of 1.0.8 puts
// the launcher into a temporary HOME, the installed window program checks, downloads and installs
// the 1.1.0 the devstack publishes (the real installer, signed with the stack's key), the installer
// replaces it and starts 1.1.0, and 1.0.8 stays as the fall-back. A 1.1.0 that cannot start leads
// back to 1.0.8, and automatic updates then leave that 1.1.0 alone; the uninstall command leaves
// the player's data alone unless asked. An installer killed at any step leaves a working launcher
// and nothing behind after the next installation.
//
// scripts/tests.d/50-packaging builds the installers and runs this file under Xvfb with
// VARKHOLD_INSTALLER_OLD, VARKHOLD_INSTALLER_NEW and VARKHOLD_INSTALLER_BROKEN set.

import { execFile, spawn } from 'node:child_process';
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
const rolledBackFile = () => join(folders.appData, 'rolled-back-launcher-version');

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
  return runInstallerIn(session(), installer, ...options);
}

async function runInstallerIn(env: Record<string, string>, installer: string, ...options: string[]): Promise<{ code: number; output: string }> {
  try {
    const { stdout, stderr } = await execFileAsync('sh', [installer, '--', ...options], { env, timeout: 120_000 });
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

/** The `flock` processes whose parent is `pid`. */
async function lockWaitersOf(pid: number): Promise<number[]> {
  const found: number[] = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (stat.includes('(flock)') && Number(fields[1]) === pid) found.push(Number(entry));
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
    expect(await readFile(rolledBackFile(), 'utf8')).toBe('1.1.0\n');
    // The installer started the old version again so the player is not left without a launcher.
    await waitUntil(async () => (await processesBelow(join(programRoot(), 'versions', '1.0.8'))).length > 0, '1.0.8 to run again', 15_000);
    await endLaunchersBelow(programRoot());
    expect(JSON.parse(await readFile(settingsFile(), 'utf8'))).toEqual(SETTINGS);
  });

  it('does not install the 1.1.0 that did not start again on its own, with automatic updates on', async () => {
    const logBefore = await logText();
    await writeFile(settingsFile(), JSON.stringify({ ...SETTINGS, 'automatic-updates-enabled': true }));
    const launcher = await LauncherWindow.start({
      folders,
      binary: command('varkhold-launcher'),
      env: { ...stack.env, XDG_STATE_HOME: session().XDG_STATE_HOME, TMPDIR: session().TMPDIR },
    });
    try {
      await launcher.goTo('settings');
      // The automatic check at start has found 1.1.0 and settled on leaving it alone.
      await launcher.waitFor(
        async () => (await launcher.text('#launcher-update-status')) === 'Launcher version 1.1.0 did not start last time, so it is not installed automatically.',
        'the automatic check to pass over 1.1.0',
        60_000,
      );
      expect(await processRunning(launcher.pid)).toBe(true);
      expect(await link('current')).toBe('versions/1.0.8');
      expect(await logText()).toBe(logBefore);
      // The check the player starts still offers it, saying it did not start last time.
      await launcher.click('#check-updates-button');
      await launcher.waitFor(
        async () => (await launcher.text('#launcher-update-status')) === 'Launcher version 1.1.0 is available. It did not start last time.',
        'the offer after a check of the player',
        60_000,
      );
    } finally {
      await launcher.quit();
    }
    await writeFile(settingsFile(), JSON.stringify(SETTINGS));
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
      expect(check.ok).toMatchObject({ available: true, version: '1.1.0', did_not_start: true });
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
    // 1.1.0 started this time: nothing to hold against it any more.
    expect(await exists(rolledBackFile())).toBe(false);
    await endLaunchersBelow(programRoot());
    expect(JSON.parse(await readFile(settingsFile(), 'utf8'))).toEqual(SETTINGS);
  });

  it('uninstalls only once the installation in progress has let go of its lock', async () => {
    const holder = spawn('flock', [join(programRoot(), '.installing.lock'), 'sh', '-c', 'echo held; read line'], { stdio: ['pipe', 'pipe', 'ignore'] });
    await new Promise<void>((held) => holder.stdout!.once('data', () => held()));
    const uninstaller = spawn(command('varkhold-launcher-uninstall'), [], { env: session(), stdio: 'ignore' });
    const ended = new Promise<number | null>((done) => uninstaller.once('exit', (code) => done(code)));
    try {
      // The uninstaller sits in its own flock, waiting for the lock.
      await waitUntil(async () => (await lockWaitersOf(uninstaller.pid!)).length > 0, 'the uninstaller to wait for the lock', 15_000);
      expect(await link('current')).toBe('versions/1.1.0');
    } finally {
      holder.stdin!.end('\n');
    }
    expect(await ended).toBe(0);
    expect(await exists(programRoot())).toBe(false);
    expect((await runInstaller(NEW(), '--install-mode', 'quiet', '--no-start')).code).toBe(0);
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

/** Everything in `folder` whose name says it was left half-done (hidden or temporary). */
async function leftoversIn(folder: string): Promise<string[]> {
  const names = await readdir(folder).catch(() => [] as string[]);
  return names.filter((name) => (name.startsWith('.') && name !== '.installing.lock') || name.includes('.new-')).map((name) => join(folder, name));
}

describe('an installation cut short', () => {
  // Test hook of the installer: VARKHOLD_INSTALLER_TEST_KILL_AT makes it kill itself at that point.
  it.each([
    ['staged', 'Varkhold Launcher 1.0.8', false],
    ['placed', 'Varkhold Launcher 1.0.8', false],
    ['starting', 'Varkhold Launcher 1.0.8', false],
    ['switched', 'Varkhold Launcher 1.1.0', true],
    ['linked', 'Varkhold Launcher 1.1.0', true],
  ])('killed at %s still leaves %s working, and the next installation clears what was left', async (point, working, switched) => {
    expect((await runInstaller(OLD(), '--install-mode', 'quiet', '--no-start')).code).toBe(0);
    const before = { current: await link('current'), previous: await link('previous') };
    const killed = await runInstallerIn({ ...session(), VARKHOLD_INSTALLER_TEST_KILL_AT: point }, NEW(), '--install-mode', 'quiet');
    expect(killed.code, killed.output).not.toBe(0);
    expect(await version(command('varkhold-launcher'))).toBe(working);
    if (!switched) {
      // Until the new version has started, the version in use and its fall-back stay as they were.
      expect({ current: await link('current'), previous: await link('previous') }).toEqual(before);
      for (const target of [before.current, before.previous]) if (target) expect(await exists(join(programRoot(), target))).toBe(true);
    }
    expect(await exists(command('varkhold-launcher-uninstall'))).toBe(true);
    await endLaunchersBelow(programRoot());

    const next = await runInstaller(NEW(), '--install-mode', 'quiet', '--no-start');
    expect(next.code, next.output).toBe(0);
    expect(await version(command('varkhold-launcher'))).toBe('Varkhold Launcher 1.1.0');
    const places = [programRoot(), join(programRoot(), 'versions'), join(home(), '.local', 'bin'), join(folders.dataHome, 'applications')];
    expect((await Promise.all(places.map(leftoversIn))).flat()).toEqual([]);
    // Only the current version and its fall-back stay.
    const kept = [await link('current'), await link('previous')].filter((target) => target !== null).map((target) => target!.replace('versions/', ''));
    expect((await readdir(join(programRoot(), 'versions'))).sort()).toEqual(kept.sort());
  });

  it('waits for the launcher that handed over, never for another process that took its number', async () => {
    const other = spawn('sleep', ['600'], { stdio: 'ignore' });
    try {
      const stat = await readFile(`/proc/${other.pid}/stat`, 'utf8');
      const started = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]!;
      // The number now names a process that started at another time than the launcher did.
      const logBefore = (await logText()).length;
      const handover = { ...session(), VARKHOLD_HANDOVER_PID: String(other.pid), VARKHOLD_HANDOVER_START: String(Number(started) + 1) };
      const { code, output } = await runInstallerIn(handover, OLD(), '--install-mode', 'quiet', '--no-start');
      expect(code, output).toBe(0);
      const log = (await logText()).slice(logBefore);
      expect(log).toContain('Waiting for Varkhold Launcher to close…');
      expect(log).not.toContain('did not close within 30 seconds');
      expect(await processRunning(other.pid!)).toBe(true);
    } finally {
      other.kill();
    }
  });

  it('installs without starting when there is no display, and says so', async () => {
    const { code, output } = await runInstallerIn({ ...session(), DISPLAY: '', XAUTHORITY: '' }, OLD(), '--install-mode', 'passive');
    expect(code, output).toBe(0);
    expect(output).toContain('Varkhold Launcher 1.0.8 is installed. No display was found, so it was not started.');
    // A version installed again goes beside the copy it replaces, as versions/<version>~<n>.
    expect(await link('current')).toMatch(/^versions\/1\.0\.8(~\d+)?$/);
    expect(await link('previous')).toMatch(/^versions\/1\.1\.0(~\d+)?$/);
    expect(await processesBelow(programRoot())).toEqual([]);
  });

  it('writes a menu entry that starts the launcher from a home folder with & % \' ; and spaces in its name', async () => {
    const root = await mkdtemp(join(tmpdir(), 'vk-odd-home-'));
    const oddHome = join(root, "player & 100% it's; odd");
    const dataHome = join(oddHome, '.local', 'share');
    await mkdir(join(root, 'tmp'), { recursive: true });
    const env = { ...session(), HOME: oddHome, XDG_DATA_HOME: dataHome, XDG_STATE_HOME: join(root, 'state'), TMPDIR: join(root, 'tmp') };
    try {
      const { code, output } = await runInstallerIn(env, OLD(), '--install-mode', 'quiet', '--no-start');
      expect(code, output).toBe(0);
      const entryFile = join(dataHome, 'applications', 'varkhold-launcher.desktop');
      await execFileAsync('desktop-file-validate', [entryFile]);
      const execLine = (await readFile(entryFile, 'utf8')).split('\n').find((line) => line.startsWith('Exec='));
      const program = join(dataHome, 'varkhold-launcher', 'current', 'bin', 'varkhold-launcher');
      expect(desktopExecArguments(execLine!.slice('Exec='.length))).toEqual([program]);
      expect((await execFileAsync(program, ['--version'], { env })).stdout.trim()).toBe('Varkhold Launcher 1.0.8');
    } finally {
      await rm(root, { recursive: true, force: true });
    }
  });
});

const RESERVED = new Set([' ', '\t', '\n', '"', "'", '\\', '>', '<', '~', '|', '&', ';', '$', '*', '?', '#', '(', ')', '`']);

/**
 * The arguments of a desktop entry's Exec value, read as a menu reads it: the string escapes
 * first, then the quoting (reserved characters only inside double quotes, where a backslash
 * escapes " ` $ and itself), then "%%" as a literal percent sign.
 */
function desktopExecArguments(value: string): string[] {
  const STRING_ESCAPES: Record<string, string> = { s: ' ', n: '\n', t: '\t', r: '\r', '\\': '\\' };
  let text = '';
  for (let i = 0; i < value.length; i += 1) {
    if (value[i] !== '\\') text += value[i];
    else {
      i += 1;
      const escaped = STRING_ESCAPES[value[i] ?? ''];
      if (escaped === undefined) throw new Error(`unknown string escape in ${value}`);
      text += escaped;
    }
  }
  const args: string[] = [];
  let current: string | null = null;
  let quoted = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charAt(i);
    if (quoted) {
      if (c === '"') quoted = false;
      else if (c === '\\') {
        i += 1;
        if (!'"`$\\'.includes(text[i] ?? 'x')) throw new Error(`bad escape in a quoted argument of ${value}`);
        current = (current ?? '') + text[i];
      } else current = (current ?? '') + c;
    } else if (c === ' ') {
      if (current !== null) args.push(current);
      current = null;
    } else if (c === '"') {
      quoted = true;
      current ??= '';
    } else {
      if (RESERVED.has(c)) throw new Error(`reserved character ${JSON.stringify(c)} outside quotes in ${value}`);
      current = (current ?? '') + c;
    }
  }
  if (quoted) throw new Error(`unclosed quote in ${value}`);
  if (current !== null) args.push(current);
  return args.map((arg) => {
    if (arg.replace(/%%/g, '').includes('%')) throw new Error(`field code in ${arg}`);
    return arg.replace(/%%/g, '%');
  });
}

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
