// @ts-check
// Command line of the local stack; `devstack help` lists the commands.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { spawn, spawnSync } from 'node:child_process';
import { makeConfig, statePaths, launcherEnv, DEVSTACK_DIR } from './config.js';

const HELP = `Usage: devstack/devstack COMMAND [options]

Stack:
  setup [--game-binary PATH] [--launcher-installer PATH] [--windows-launcher-installer PATH] [--force]
                       install dependencies, create keys and content (idempotent); the launcher
                       release is the installer given, else build/dev/packages' 1.1.0 .run, else a stand-in
                       (for Windows: the .exe given, else a stand-in)
  start                start in the background and wait until every port answers
  stop                 stop the stack started with "start"
  status               tell whether the stack runs (exit 0) or not (exit 3)
  serve                run in the foreground, logging requests
  env                  print the launcher's dev overrides for this stack
  test                 run the contract tests

Accounts and support (work on the database, running or not):
  mail [--pending]     list the confirmation links sent (newest first)
  confirm EMAIL        confirm an account's e-mail address
  reports              list the problem reports and their conversations
  reply REF TEXT...    post a support reply to a report (reference or ticket id)
  downloads SEASON on|off   switch a season's downloads
`;

// A second stack (a test of this command line) can run beside the usual one
// with its own state folder and ports.
const portList = process.env.VARKHOLD_DEVSTACK_PORTS?.split(',').map(Number);
const config = makeConfig({
  stateDir: process.env.VARKHOLD_DEVSTACK_STATE_DIR || undefined,
  ports: portList?.length === 6 && portList.every((n) => Number.isInteger(n) && n > 0)
    ? { api: portList[0], storage: portList[1], releases: portList[2], web1: portList[3], web2: portList[4], web3: portList[5] }
    : undefined,
});
const paths = statePaths(config);

/** @param {string} message */
function die(message) {
  process.stderr.write(`devstack: ${message}\n`);
  process.exit(1);
}

/** @param {number} port */
function portAnswers(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.setTimeout(1000);
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
    socket.once('timeout', () => { socket.destroy(); resolve(false); });
  });
}

/** The pid of a stack this command started, if it still runs. */
function runningPid() {
  let pid;
  try { pid = Number(fs.readFileSync(paths.pidFile, 'utf8').trim()); } catch { return null; }
  if (!Number.isInteger(pid) || pid <= 0) return null;
  try {
    const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    return cmdline.includes(path.join(DEVSTACK_DIR, 'src', 'cli.js')) && cmdline.includes('serve') ? pid : null;
  } catch {
    return null;
  }
}

async function allPortsAnswer() {
  for (const port of Object.values(config.ports)) if (!(await portAnswers(port))) return false;
  return true;
}

function openDb() {
  return import('./db.js').then(({ openDatabase }) => openDatabase(paths.database));
}

/** @param {string[]} args */
async function main(args) {
  const [command, ...rest] = args;
  switch (command) {
    case 'setup': {
      const binaryAt = rest.indexOf('--game-binary');
      if (binaryAt >= 0) {
        if (!rest[binaryAt + 1]) die('--game-binary needs a path');
        config.gameBinary = rest[binaryAt + 1];
        if (!fs.existsSync(config.gameBinary)) die(`no game binary at ${config.gameBinary}`);
      }
      const installerAt = rest.indexOf('--launcher-installer');
      if (installerAt >= 0) {
        if (!rest[installerAt + 1]) die('--launcher-installer needs a path');
        config.launcherInstaller = rest[installerAt + 1];
        if (!fs.existsSync(config.launcherInstaller)) die(`no installer at ${config.launcherInstaller}`);
      } else {
        // The real release, once scripts/package --preset dev --next has built it.
        const { LAUNCHER_INSTALLER_BUILD_PATH } = await import('./content/seed.js');
        if (fs.existsSync(LAUNCHER_INSTALLER_BUILD_PATH)) config.launcherInstaller = LAUNCHER_INSTALLER_BUILD_PATH;
      }
      const windowsAt = rest.indexOf('--windows-launcher-installer');
      if (windowsAt >= 0) {
        if (!rest[windowsAt + 1]) die('--windows-launcher-installer needs a path');
        config.windowsLauncherInstaller = rest[windowsAt + 1];
        if (!fs.existsSync(config.windowsLauncherInstaller)) die(`no installer at ${config.windowsLauncherInstaller}`);
      }
      const { setup } = await import('./stack.js');
      const result = setup(config, { forceContent: rest.includes('--force') });
      if (result.keys.length) console.log(`devstack: created ${result.keys.join(', ')} in ${paths.keys}`);
      if (result.content.rebuilt) {
        console.log(`devstack: built demo content (${result.content.gameBinary ? `game binary ${result.content.gameBinary}` : 'stand-in game script'}, `
          + `${config.launcherInstaller ? `launcher installer ${config.launcherInstaller}` : 'stand-in launcher installer'})`);
      }
      return;
    }

    case 'serve': {
      const { startStack } = await import('./stack.js');
      const stack = await startStack(config);
      console.log(`devstack: serving (API ${config.apiUrl}, storage :${stack.ports.storage}, releases :${stack.ports.releases}, `
        + `web builds :${stack.ports.web1}-${stack.ports.web3})`);
      const stop = () => { stack.close().then(() => process.exit(0)); };
      process.on('SIGINT', stop);
      process.on('SIGTERM', stop);
      return;
    }

    case 'start': {
      if (runningPid() && (await allPortsAnswer())) {
        console.log('devstack: already running');
        return;
      }
      if (!fs.existsSync(paths.index)) die('not set up; run devstack/devstack setup first');
      const log = fs.openSync(paths.log, 'a', 0o600);
      const child = spawn(process.execPath, [path.join(DEVSTACK_DIR, 'src', 'cli.js'), 'serve'], {
        detached: true, stdio: ['ignore', log, log], cwd: DEVSTACK_DIR,
      });
      child.unref();
      fs.writeFileSync(paths.pidFile, `${child.pid}\n`);
      let exited = false;
      child.once('exit', () => { exited = true; });
      const deadline = Date.now() + 60_000; // generous: the machine may be busy compiling
      while (Date.now() < deadline && !exited) {
        if (await allPortsAnswer()) {
          console.log(`devstack: started (pid ${child.pid}, log ${paths.log})`);
          process.exit(0);
        }
        await new Promise((r) => setTimeout(r, 200));
      }
      if (!exited && child.pid) process.kill(child.pid, 'SIGTERM');
      fs.rmSync(paths.pidFile, { force: true });
      const tail = fs.readFileSync(paths.log, 'utf8').split('\n').slice(-15).join('\n');
      die(`the stack did not come up; last log lines:\n${tail}`);
      return;
    }

    case 'stop': {
      const pid = runningPid();
      if (!pid) {
        fs.rmSync(paths.pidFile, { force: true });
        console.log('devstack: not running');
        return;
      }
      process.kill(pid, 'SIGTERM');
      const deadline = Date.now() + 10_000;
      while (Date.now() < deadline && runningPid() === pid) await new Promise((r) => setTimeout(r, 100));
      if (runningPid() === pid) process.kill(pid, 'SIGKILL');
      fs.rmSync(paths.pidFile, { force: true });
      console.log('devstack: stopped');
      return;
    }

    case 'status': {
      const pid = runningPid();
      const up = await allPortsAnswer();
      if (pid && up) {
        console.log(`devstack: running (pid ${pid}); API ${config.apiUrl}`);
        return;
      }
      console.log(up ? 'devstack: ports answer, but not from a stack started here' : 'devstack: not running');
      process.exitCode = up ? 0 : 3;
      return;
    }

    case 'env':
      for (const [name, value] of Object.entries(launcherEnv(config, config.ports))) console.log(`${name}=${value}`);
      return;

    case 'test': {
      const files = fs.readdirSync(path.join(DEVSTACK_DIR, 'test')).filter((f) => f.endsWith('.test.js')).sort()
        .map((f) => path.join('test', f));
      const tsc = path.join(DEVSTACK_DIR, 'node_modules', 'typescript', 'bin', 'tsc');
      const checked = spawnSync(process.execPath, [tsc, '-p', DEVSTACK_DIR], { stdio: 'inherit' });
      if (checked.status !== 0) die('type check failed');
      const child = spawn(process.execPath, ['--test', '--test-concurrency=1', ...files, ...rest], { cwd: DEVSTACK_DIR, stdio: 'inherit' });
      child.on('exit', (code) => process.exit(code ?? 1));
      return;
    }

    case 'mail': {
      const { listMail } = await import('./api/dev.js');
      const mails = listMail(await openDb(), rest.includes('--pending'));
      if (!mails.length) console.log('No confirmation mail.');
      for (const m of mails) console.log(`${m.created_at}  ${m.email}${m.confirmed ? '  (confirmed)' : ''}\n  ${m.link}`);
      return;
    }

    case 'confirm': {
      if (!rest[0]) die('usage: devstack confirm EMAIL');
      const db = await openDb();
      const { confirmEmail } = await import('./api/dev.js');
      const ctx = /** @type {any} */ ({ db, config, log: (/** @type {string} */ l) => console.log(`devstack: ${l}`) });
      if (!confirmEmail(ctx, rest[0])) die(`no account with the e-mail address ${rest[0]}`);
      return;
    }

    case 'reports': {
      const { listAllReports } = await import('./api/tickets.js');
      const reports = listAllReports(await openDb());
      if (!reports.length) console.log('No reports.');
      for (const r of reports) {
        console.log(`${r.reference}  ${r.status.padEnd(8)}  ${r.updated_at}  ${r.email}  "${r.subject}"`);
        console.log(`  ticket ${r.id}; ${r.last_sequence} message(s), ${r.attachments} screenshot(s); category ${r.category}`
          + `${r.season ? `, season ${r.season}` : ''}${r.chapter ? `, chapter ${r.chapter}` : ''}; ${r.language}, launcher ${r.launcher_version}`);
        console.log(`  last (${r.last_author}): ${String(r.last_message).replace(/\s+/g, ' ').slice(0, 100)}`);
      }
      return;
    }

    case 'reply': {
      const [ticket, ...words] = rest;
      if (!ticket || !words.length) die('usage: devstack reply REFERENCE TEXT...');
      const { postSupportReply } = await import('./api/tickets.js');
      try {
        const { ticket: t, sequence } = postSupportReply(await openDb(), ticket, words.join(' '), new Date().toISOString());
        console.log(`devstack: replied to ${t.reference} (message ${sequence})`);
      } catch (err) {
        die(/** @type {Error} */ (err).message);
      }
      return;
    }

    case 'downloads': {
      const season = Number(rest[0]);
      if (![1, 2, 3].includes(season) || !['on', 'off'].includes(rest[1])) die('usage: devstack downloads SEASON on|off');
      const { getSetting, setSetting } = await import('./db.js');
      const db = await openDb();
      const disabled = new Set(/** @type {number[]} */ (getSetting(db, 'downloads-disabled') ?? []));
      if (rest[1] === 'on') disabled.delete(season); else disabled.add(season);
      setSetting(db, 'downloads-disabled', [...disabled].sort());
      console.log(`devstack: season ${season} downloads ${rest[1]}`);
      return;
    }

    case undefined:
    case 'help':
    case '--help':
    case '-h':
      process.stdout.write(HELP);
      return;

    default:
      process.stderr.write(HELP);
      process.exit(2);
  }
}

main(process.argv.slice(2)).catch((err) => die(err?.stack ?? String(err)));
