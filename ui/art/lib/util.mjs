// Small helpers shared by the art generators: seeded randomness, colours, path smoothing.

/** Deterministic 32-bit generator (mulberry32); the same seed always draws the same picture. */
export function rng(seed) {
  let a = typeof seed === 'number' ? seed >>> 0 : hashString(String(seed));
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.range = (lo, hi) => lo + (hi - lo) * next();
  next.int = (lo, hi) => Math.floor(lo + (hi - lo + 1) * next());
  next.pick = (list) => list[Math.floor(next() * list.length)];
  next.chance = (p) => next() < p;
  return next;
}

export function hashString(s) {
  let h = 2166136261 >>> 0;
  for (const ch of s) h = Math.imul(h ^ ch.codePointAt(0), 16777619) >>> 0;
  return h;
}

const toRgb = (hex) => {
  const v = hex.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(v.slice(i, i + 2), 16));
};
const toHex = (rgb) =>
  '#' + rgb.map((c) => Math.max(0, Math.min(255, Math.round(c))).toString(16).padStart(2, '0')).join('');

/** Linear mix of two #rrggbb colours; t=0 gives a, t=1 gives b. */
export function mix(a, b, t) {
  const x = toRgb(a);
  const y = toRgb(b);
  return toHex(x.map((c, i) => c + (y[i] - c) * t));
}
export const lighten = (c, t) => mix(c, '#ffffff', t);
export const darken = (c, t) => mix(c, '#000000', t);

/** Rounds numbers for compact SVG output. */
export const n = (v) => (Math.round(v * 10) / 10).toString();

/** Smooth closed or open path through points (Catmull-Rom converted to cubic Béziers). */
export function smooth(points, closed = true, tension = 1) {
  const p = points;
  const len = p.length;
  const get = (i) => (closed ? p[(i + len) % len] : p[Math.max(0, Math.min(len - 1, i))]);
  let d = `M${n(p[0][0])},${n(p[0][1])}`;
  const last = closed ? len : len - 1;
  for (let i = 0; i < last; i++) {
    const p0 = get(i - 1);
    const p1 = get(i);
    const p2 = get(i + 1);
    const p3 = get(i + 2);
    const k = tension / 6;
    const c1 = [p1[0] + (p2[0] - p0[0]) * k, p1[1] + (p2[1] - p0[1]) * k];
    const c2 = [p2[0] - (p3[0] - p1[0]) * k, p2[1] - (p3[1] - p1[1]) * k];
    d += `C${n(c1[0])},${n(c1[1])} ${n(c2[0])},${n(c2[1])} ${n(p2[0])},${n(p2[1])}`;
  }
  return closed ? d + 'Z' : d;
}

/** Straight polyline path. */
export function poly(points, closed = true) {
  return 'M' + points.map(([x, y]) => `${n(x)},${n(y)}`).join('L') + (closed ? 'Z' : '');
}

/** Mirrors a list of points around the vertical line x = cx (order reversed). */
export function mirror(points, cx) {
  return points.map(([x, y]) => [2 * cx - x, y]).reverse();
}

/** Collects <defs> entries with unique ids. */
export class Defs {
  constructor(prefix = 'd') {
    this.prefix = prefix;
    this.items = [];
    this.count = 0;
  }
  id(kind) {
    this.count += 1;
    return `${this.prefix}${kind}${this.count}`;
  }
  add(markup) {
    this.items.push(markup);
  }
  toString() {
    return `<defs>${this.items.join('')}</defs>`;
  }
}

/** Film grain: grey fractal noise, meant for a rectangle blended with soft-light over a picture. */
export function grainFilter(id, { freq = 0.85, seed = 1, octaves = 2 } = {}) {
  return `<filter id="${id}" x="0" y="0" width="100%" height="100%" color-interpolation-filters="sRGB"><feTurbulence type="fractalNoise" baseFrequency="${freq}" numOctaves="${octaves}" seed="${seed}" stitchTiles="stitch"/><feColorMatrix type="saturate" values="0"/><feComponentTransfer><feFuncA type="linear" slope="0" intercept="1"/></feComponentTransfer></filter>`;
}

/** A full-size rectangle of grain. */
export function grainRect(id, w, h, opacity = 0.3) {
  return `<rect width="${w}" height="${h}" filter="url(#${id})" opacity="${opacity}" style="mix-blend-mode:soft-light"/>`;
}
