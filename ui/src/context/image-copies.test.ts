import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { srcsetFor } from './image-copies';
import table from './image-copies.json';

const ui = join(dirname(fileURLToPath(import.meta.url)), '../..');
const onDisk = (address: string) => join(ui, address.slice(1));

/** A PNG's or baseline/progressive JPEG's width, read from its header. */
function widthOf(file: string): number {
  const bytes = readFileSync(file);
  if (bytes.readUInt32BE(0) === 0x89504e47) return bytes.readUInt32BE(16);
  for (let at = 2; at + 9 < bytes.length; ) {
    const marker = bytes.readUInt16BE(at);
    if (marker === 0xffc0 || marker === 0xffc2) return bytes.readUInt16BE(at + 7);
    at += 2 + bytes.readUInt16BE(at + 2);
  }
  throw new Error(`${file}: not a PNG or JPEG`);
}

/** Every address of the form srcset gives, with its width. */
function candidates(srcset: string): Array<[string, number]> {
  return srcset.split(', ').map((candidate) => {
    const [address, width] = candidate.split(' ');
    return [address!, Number(width!.slice(0, -1))];
  });
}

function picturesOf(pattern: string): string[] {
  const star = pattern.indexOf('*');
  if (star < 0) return [pattern];
  const folder = pattern.slice(0, pattern.lastIndexOf('/', star) + 1);
  return readdirSync(onDisk(folder))
    .filter((name) => name.endsWith(pattern.slice(star + 1)))
    .map((name) => folder + name);
}

describe('smaller copies of the large pictures', () => {
  it('exist for every listed picture at the width the page announces, the original included', () => {
    // A copy missing or made from an older table would show nothing, or a blurred picture.
    let checked = 0;
    for (const original of table.originals) {
      for (const picture of picturesOf(original.path)) {
        for (const [address, width] of candidates(srcsetFor(picture))) {
          expect(widthOf(onDisk(address)), address).toBe(width);
          checked += 1;
        }
      }
    }
    expect(checked).toBeGreaterThan(50);
  });

  it('are offered beside the original and only for listed pictures', () => {
    expect(srcsetFor('/images/seasons/season-2.png')).toBe(
      '/images/sized/seasons/season-2-640.jpg 640w, /images/sized/seasons/season-2-1280.jpg 1280w, /images/seasons/season-2.png 1920w',
    );
    expect(srcsetFor('/images/avatars/raven.jpg')).toBe('/images/sized/avatars/raven-256.jpg 256w, /images/avatars/raven.jpg 512w');
    expect(srcsetFor('/images/avatars/nested/raven.jpg')).toBe('');
    expect(srcsetFor('/images/flags/en.svg')).toBe('');
  });

  it('named in the style sheets exist, as every other picture there', () => {
    const styles = join(ui, 'src/styles');
    for (const sheet of readdirSync(styles)) {
      const text = readFileSync(join(styles, sheet), 'utf8');
      for (const [, address] of text.matchAll(/url\('([^']+)'\)/g)) {
        if (address!.startsWith('/images/')) expect(() => readFileSync(onDisk(address!)), `${sheet}: ${address}`).not.toThrow();
      }
    }
  });
});
