// Builds the page into dist/ (or $VARKHOLD_UI_DIST, where the window program's build puts it):
// index.html, assets/ (style sheet, main module, path-service module) and a copy of images/.
// Deployment values come from the environment (build/config.mjs).

import { build } from 'esbuild';
import { cp, mkdir, rm, copyFile, access } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { resolveConfig } from './config.mjs';

const root = dirname(dirname(fileURLToPath(import.meta.url)));
const dist = process.env.VARKHOLD_UI_DIST || join(root, 'dist');
const config = resolveConfig(process.env);
const target = ['es2022', 'chrome110', 'safari16'];

await rm(dist, { recursive: true, force: true });
await mkdir(join(dist, 'assets'), { recursive: true });

/** @type {import('esbuild').BuildOptions} */
const common = { bundle: true, minify: true, target, legalComments: 'none', logLevel: 'warning' };

await Promise.all([
  build({
    ...common,
    entryPoints: [join(root, 'src/main.ts')],
    outfile: join(dist, 'assets/index.js'),
    format: 'esm',
    define: { __VARKHOLD_CONFIG__: JSON.stringify(config) },
  }),
  build({
    ...common,
    entryPoints: [join(root, 'src/host/path-service.ts')],
    outfile: join(dist, 'assets/path-service.js'),
    format: 'esm',
  }),
  build({
    ...common,
    entryPoints: [join(root, 'src/styles/main.css')],
    outfile: join(dist, 'assets/index.css'),
    external: ['/images/*'],
  }),
]);

await copyFile(join(root, 'index.html'), join(dist, 'index.html'));
const images = join(root, 'images');
if (await exists(images)) await cp(images, join(dist, 'images'), { recursive: true });
else await mkdir(join(dist, 'images'));

/** @param {string} path */
async function exists(path) {
  try {
    await access(path);
    return true;
  } catch {
    return false;
  }
}
