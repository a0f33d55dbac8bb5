// Makes the smaller copies of the large pictures listed in src/context/image-copies.json, into
// images/sized/. Run it after changing a picture or the table (ImageMagick's `convert`):
//   node build/make-image-copies.mjs
// The copies are kept in the repository like the pictures themselves, so building the page
// needs no image tools.

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = dirname(dirname(fileURLToPath(import.meta.url)));
const table = JSON.parse(readFileSync(join(root, 'src/context/image-copies.json'), 'utf8'));
/** @param {string} address a page address under /images/ */
const onDisk = (address) => join(root, address.slice(1));

/**
 * The pictures a table row stands for (a `*` matches the file names of one folder).
 * @param {string} pattern
 */
function picturesOf(pattern) {
  const star = pattern.indexOf('*');
  if (star < 0) return [pattern];
  const folder = pattern.slice(0, pattern.lastIndexOf('/', star) + 1);
  const suffix = pattern.slice(star + 1);
  return readdirSync(onDisk(folder))
    .filter((name) => name.endsWith(suffix))
    .sort()
    .map((name) => folder + name);
}

rmSync(onDisk(table.folder), { recursive: true, force: true });
for (const original of table.originals) {
  for (const picture of picturesOf(original.path)) {
    for (const width of original.copies) {
      const relative = picture.slice('/images/'.length);
      const target = onDisk(`${table.folder}/${relative.slice(0, relative.lastIndexOf('.'))}-${width}.${original.format}`);
      mkdirSync(dirname(target), { recursive: true });
      const quality = original.format === 'jpg' ? ['-quality', '88', '-sampling-factor', '4:2:0'] : [];
      execFileSync('convert', [onDisk(picture), '-filter', 'Lanczos', '-resize', `${width}x`, '-strip', ...quality, target]);
      console.log(target.slice(root.length + 1));
    }
  }
}
