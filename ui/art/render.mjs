// Writes every SVG source under ui/art/svg/ and rasterises it into ui/images/ at its final size.
//
//   node render.mjs            everything
//   node render.mjs avatars    only jobs whose output path contains "avatars"
//
// Rasterising uses Debian's Chromium through playwright-core; nothing is downloaded.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import { AVATAR_IDS } from './avatars.mjs';
import { jobs } from './jobs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const images = resolve(here, '..', 'images');
const filter = process.argv[2] ?? '';

const selected = jobs().filter((job) => job.out.includes(filter));
if (selected.length === 0) {
  console.error(`no job matches "${filter}"`);
  process.exit(1);
}

// 1. Sources.
for (const job of selected) {
  const svgPath = join(here, 'svg', job.svg);
  mkdirSync(dirname(svgPath), { recursive: true });
  writeFileSync(svgPath, job.source());
  job.svgPath = svgPath;
}

// The avatar list the page validates ids against.
writeFileSync(join(images, 'avatars', 'ids.json'), JSON.stringify(AVATAR_IDS, null, 2) + '\n');

// 2. Rasters, one page at a time (the machine is shared).
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
try {
  const page = await browser.newPage({ viewport: { width: 512, height: 512 }, deviceScaleFactor: 1 });
  for (const job of selected) {
    await page.setViewportSize({ width: job.width, height: job.height });
    await page.goto(pathToFileURL(job.svgPath).href, { waitUntil: 'load' });
    const out = join(images, job.out);
    mkdirSync(dirname(out), { recursive: true });
    const shot = { path: out, clip: { x: 0, y: 0, width: job.width, height: job.height } };
    if (job.format === 'jpeg') await page.screenshot({ ...shot, type: 'jpeg', quality: job.quality ?? 85 });
    else await page.screenshot({ ...shot, type: 'png', omitBackground: Boolean(job.transparent) });
    if (job.quantize) quantize(out);
    console.log(`${job.out} ${job.width}x${job.height}`);
  }
} finally {
  await browser.close();
}

/** Shrinks a large PNG with pngquant (Debian package pngquant), keeping it when the tool is missing. */
function quantize(file) {
  try {
    execFileSync('pngquant', ['--quality', '85-98', '--speed', '1', '--force', '--output', file, file]);
  } catch (error) {
    console.warn(`pngquant skipped for ${file}: ${error.message}`);
  }
}
