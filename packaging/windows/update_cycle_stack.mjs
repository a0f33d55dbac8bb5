// The local backend for the Windows update cycle's test (update_cycle_test.sh): a stack on ports
// the system picks, in the state folder given (the test has put the release-signing keys the
// Windows build trusts there), publishing the Windows installer given as its 1.1.0 release. Its
// certificates are RSA ones, since Wine's TLS refuses the EC chain a stack makes otherwise.
//
//   node update_cycle_stack.mjs STATE_FOLDER WINDOWS_INSTALLER READY_FILE
//
// Once every server listens it writes READY_FILE: one line with the release host's port, the
// storage host's port and the authority's certificate file, separated by spaces. Standard output
// carries the stack's request log. Runs until SIGTERM.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const [stateDir, windowsLauncherInstaller, readyFile] = process.argv.slice(2);
if (!stateDir || !windowsLauncherInstaller || !readyFile) {
  process.stderr.write('usage: node update_cycle_stack.mjs STATE_FOLDER WINDOWS_INSTALLER READY_FILE\n');
  process.exit(2);
}
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const { startEphemeralStack } = await import(pathToFileURL(path.join(repo, 'devstack', 'src', 'test-stack.js')).href);
const { statePaths } = await import(pathToFileURL(path.join(repo, 'devstack', 'src', 'config.js')).href);

const stack = await startEphemeralStack({ stateDir, windowsLauncherInstaller, tlsKeyType: 'rsa', quiet: false });
fs.writeFileSync(`${readyFile}.writing`, `${stack.ports.releases} ${stack.ports.storage} ${statePaths(stack.config).caCert}\n`);
fs.renameSync(`${readyFile}.writing`, readyFile);

const close = () => stack.close().then(() => process.exit(0));
process.once('SIGTERM', close);
process.once('SIGINT', close);
