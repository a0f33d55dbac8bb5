// Smaller copies of the large pictures. The art is drawn far below its own size (a 1920-pixel
// cover in a 500-pixel card, a 512-pixel portrait in a 64-pixel tile), and the web engine keeps
// every picture it shows decoded at full size: about 8 MB for each cover. The originals stay the
// pictures' addresses; `srcset` offers the copies beside them, so the engine decodes the
// smallest one that is sharp at the size and pixel density it draws, and a large enough display
// still gets the original. `build/make-image-copies.mjs` makes the copies from this table.
import { html, type Markup } from '../core/escape';
import table from './image-copies.json';

interface Original {
  readonly path: string;
  readonly width: number;
  readonly copies: readonly number[];
  readonly format: string;
}

const ORIGINALS: readonly Original[] = table.originals;

/** Where the copy of `path` that is `width` pixels wide lives. */
export function copyPath(path: string, width: number, format: string): string {
  const relative = path.slice('/images/'.length);
  const stem = relative.slice(0, relative.lastIndexOf('.'));
  return `${table.folder}/${stem}-${width}.${format}`;
}

function originalOf(path: string): Original | undefined {
  return ORIGINALS.find((original) => {
    const star = original.path.indexOf('*');
    if (star < 0) return original.path === path;
    const before = original.path.slice(0, star);
    const after = original.path.slice(star + 1);
    const middle = path.slice(before.length, path.length - after.length);
    return path.startsWith(before) && path.endsWith(after) && middle.length > 0 && !middle.includes('/');
  });
}

/** The `srcset` of a picture: its copies and itself, each with its width; '' for a picture without copies. */
export function srcsetFor(path: string): string {
  const original = originalOf(path);
  if (!original) return '';
  const copies = original.copies.map((width) => `${copyPath(path, width, original.format)} ${width}w`);
  return [...copies, `${path} ${original.width}w`].join(', ');
}

/**
 * The address attributes of an `<img>` showing `path`: `src`, and where copies exist `srcset`
 * with `sizes`, the widest the picture is drawn (a CSS length or a media-condition list).
 */
export function pictureSource(path: string, sizes: string): Markup {
  const srcset = srcsetFor(path);
  return srcset ? html`src="${path}" srcset="${srcset}" sizes="${sizes}"` : html`src="${path}"`;
}

/** The widest a portrait is drawn (the profile's). */
export const PORTRAIT_SIZES = '112px';
