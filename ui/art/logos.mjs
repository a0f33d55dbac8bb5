// Copies the community logos from the simple-icons package (CC0) into ui/images/ and writes a
// SOURCES.md beside them. The path data is unchanged; only a fill colour from the launcher's
// palette is added so the marks read on the dark theme.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const images = resolve(here, '..', 'images');
const pkgDir = join(here, 'node_modules', 'simple-icons');
const { version } = JSON.parse(readFileSync(join(pkgDir, 'package.json'), 'utf8'));
const fill = '#f2d4a3';

const groups = {
  platforms: [
    ['patreon', 'patreon.svg'],
    ['itchdotio', 'itchio.svg'],
  ],
  community: [
    ['instagram', 'instagram.svg'],
    ['x', 'x.svg'],
    ['bluesky', 'bluesky.svg'],
  ],
};

for (const [folder, icons] of Object.entries(groups)) {
  const dir = join(images, folder);
  mkdirSync(dir, { recursive: true });
  const rows = [];
  for (const [slug, file] of icons) {
    const svg = readFileSync(join(pkgDir, 'icons', `${slug}.svg`), 'utf8').trim();
    const title = /<title>(.*?)<\/title>/.exec(svg)?.[1] ?? slug;
    writeFileSync(join(dir, file), svg.replace('<svg ', `<svg fill="${fill}" `) + '\n');
    rows.push(`| \`${file}\` | ${title} | \`icons/${slug}.svg\` |`);
  }
  writeFileSync(
    join(dir, 'SOURCES.md'),
    `# Sources of these logos

The logos in this folder come from the npm package \`simple-icons\` version ${version}, whose
icons are released under CC0 1.0 Universal (public-domain dedication). The path data is
unchanged; a fill colour (${fill}, from the launcher's palette) was added to each \`<svg>\`
element. Regenerate with \`node logos.mjs\` in \`ui/art/\`.

The marks remain trademarks of their owners; the launcher shows them only as links to the
game's pages on those services.

| file | mark | file in the package |
|---|---|---|
${rows.join('\n')}
`,
  );
  console.log(`${folder}: ${icons.map(([, f]) => f).join(', ')}`);
}
