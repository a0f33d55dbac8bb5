// Landscape pieces shared by the season covers and the window background: ridges with lit
// facets, clouds, fog, trees, castles, figures and particles. All take a seeded generator.
import { darken, lighten, mix, n, poly, smooth } from './util.mjs';

/** A mountain range as a list of [x, y] points from x0 to x1. */
export function ridge(r, { x0 = -40, x1 = 1960, base, peaks = [], noise = 30, rough = 0.55, depth = 8 }) {
  const height = (x) => {
    let best = 0;
    for (const [px, ph, pw, sharp = 1.3] of peaks) {
      const t = Math.abs(x - px) / pw;
      if (t < 1) best = Math.max(best, ph * Math.pow(1 - t, sharp));
    }
    return best;
  };
  let pts = [
    [x0, base - height(x0)],
    [x1, base - height(x1)],
  ];
  let amp = noise;
  for (let k = 0; k < depth; k++) {
    const next = [];
    for (let i = 0; i < pts.length - 1; i++) {
      const [ax, ay] = pts[i];
      const [bx, by] = pts[i + 1];
      const mx = (ax + bx) / 2;
      const baseY = base - height(mx);
      // Follow the designed shape, then displace.
      const my = (ay + by) / 2 * 0.5 + baseY * 0.5 + r.range(-amp, amp);
      next.push(pts[i], [mx, my]);
    }
    next.push(pts[pts.length - 1]);
    pts = next;
    amp *= rough;
  }
  return pts;
}

/** Closes a ridge down to y = bottom. */
export function ridgeShape(pts, bottom = 1200) {
  return poly([...pts, [pts[pts.length - 1][0], bottom], [pts[0][0], bottom]]);
}

/** Light catching the faces of a ridge turned toward the light (at x = lightX). */
export function facets(pts, lightX, depthPx, colour, opacity, r) {
  let d = '';
  for (let i = 1; i < pts.length - 1; i++) {
    const [x, y] = pts[i];
    if (!(y < pts[i - 1][1] && y <= pts[i + 1][1])) continue; // local peak
    const dir = lightX > x ? 1 : -1;
    const face = [[x, y]];
    let j = i + dir;
    while (j > 0 && j < pts.length - 1 && Math.abs(pts[j][0] - x) < depthPx * 2.2) {
      face.push(pts[j]);
      if (pts[j][1] < pts[j - dir][1] - 2) break;
      j += dir;
    }
    if (face.length < 3) continue;
    const last = face[face.length - 1];
    const drop = depthPx * r.range(0.5, 1.1);
    face.push([x + (last[0] - x) * 0.35, y + drop], [x + dir * r.range(-6, 4), y + drop * r.range(0.35, 0.7)]);
    d += poly(face);
  }
  return `<path d="${d}" fill="${colour}" opacity="${opacity}"/>`;
}

/** A vertical gradient definition. */
export function vgrad(id, stops, x1 = 0, y1 = 0, x2 = 0, y2 = 1) {
  return `<linearGradient id="${id}" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}">${stops
    .map(([o, c, a = 1]) => `<stop offset="${o}" stop-color="${c}" stop-opacity="${a}"/>`)
    .join('')}</linearGradient>`;
}

/** A radial glow definition. */
export function glowGrad(id, colour, inner = 1, mid = 0.35) {
  return `<radialGradient id="${id}"><stop offset="0" stop-color="${colour}" stop-opacity="${inner}"/><stop offset=".35" stop-color="${colour}" stop-opacity="${mid}"/><stop offset="1" stop-color="${colour}" stop-opacity="0"/></radialGradient>`;
}

/** Soft cloud banks: many blurred ellipses with a lit underside. */
export function clouds(r, { count, x0 = 0, x1 = 1920, y0, y1, rx = [120, 360], ry = [18, 46], dark, lit, blur, litDy = 10, opacity = 0.8 }) {
  let body = '';
  let light = '';
  for (let i = 0; i < count; i++) {
    const x = r.range(x0, x1);
    const y = r.range(y0, y1);
    const a = r.range(rx[0], rx[1]);
    const b = r.range(ry[0], ry[1]);
    body += `<ellipse cx="${n(x)}" cy="${n(y)}" rx="${n(a)}" ry="${n(b)}"/>`;
    light += `<ellipse cx="${n(x + r.range(-20, 20))}" cy="${n(y + litDy)}" rx="${n(a * 0.8)}" ry="${n(b * 0.45)}"/>`;
  }
  return `<g fill="${lit}" opacity="${opacity}" filter="url(#${blur})">${light}</g><g fill="${dark}" opacity="${opacity}" filter="url(#${blur})">${body}</g>`;
}

/** A row of conifers standing on y = base. */
export function pineRow(r, { x0 = -40, x1 = 1960, base, h = [60, 120], gap = [14, 30], jitter = 10 }) {
  let d = '';
  let x = x0;
  while (x < x1) {
    const ht = r.range(h[0], h[1]);
    const wd = ht * r.range(0.22, 0.3);
    const b = base + r.range(-jitter, jitter);
    const tiers = Math.max(4, Math.round(ht / 18));
    let left = [];
    let right = [];
    for (let t = 1; t <= tiers; t++) {
      const yy = b - ht + (ht * t) / tiers;
      const ww = (wd * t) / tiers;
      right.push([x + ww, yy], [x + ww * 0.45, yy - 2]);
      left.push([x - ww * 0.45, yy - 2], [x - ww, yy]);
    }
    d += poly([[x, b - ht - 6], ...right, [x + wd * 0.6, b + 40], [x - wd * 0.6, b + 40], ...left.reverse()]);
    x += r.range(gap[0], gap[1]);
  }
  return d;
}

/** A castle silhouette standing on (x, base); returns [silhouette path, window rectangles]. */
export function castle(r, x, base, s, { spires = true, gothic = false } = {}) {
  const shapes = [];
  const windows = [];
  const tower = (cx, w, h, roof) => {
    const top = base - h * s;
    const half = (w * s) / 2;
    shapes.push(poly([[cx - half, base], [cx - half, top], [cx + half, top], [cx + half, base]]));
    // Battlements.
    const k = Math.max(2, Math.round(w / 6));
    for (let i = 0; i < k; i++) {
      if (i % 2 === 0) {
        const bx = cx - half + (i * 2 * half) / k;
        shapes.push(poly([[bx, top], [bx, top - 4 * s], [bx + (2 * half) / k, top - 4 * s], [bx + (2 * half) / k, top]]));
      }
    }
    if (roof) {
      const rh = roof * s;
      const over = gothic ? 1.0 : 1.15;
      shapes.push(poly([[cx - half * over, top + 1], [cx, top - rh], [cx + half * over, top + 1]]));
      if (spires) shapes.push(poly([[cx - 0.6 * s, top - rh + 2], [cx, top - rh - 14 * s], [cx + 0.6 * s, top - rh + 2]]));
      if (gothic) {
        for (const sx of [-1, 1]) {
          shapes.push(poly([[cx + sx * half * 0.9, top + 2], [cx + sx * half * 0.75, top - rh * 0.45], [cx + sx * half * 0.6, top + 2]]));
        }
      }
    }
    const rows = Math.floor((h * s) / (16 * s));
    for (let i = 1; i < rows; i++) {
      if (r.chance(0.45)) {
        const wy = top + i * 16 * s;
        windows.push([cx + r.range(-half * 0.4, half * 0.4), wy, 2.6 * s, 5 * s]);
      }
    }
  };
  return { tower, shapes, windows };
}

/** A cloaked walker seen from behind, feet at (x, y), height in px; dir +1 faces right. */
export function wanderer(x, y, height, { dir = 1, staff = true, sword = false, wind = 1 } = {}) {
  const k = height / 100;
  const P = (px, py) => [x + px * k * dir, y + py * k];
  const body = smooth(
    [
      P(0, -100),
      P(5.5, -97),
      P(7, -90),
      P(12, -84),
      P(15, -70),
      P(17, -40),
      P(19, -10),
      P(15, 0),
      P(5, -1),
      P(-6, 0),
      P(-18 - 14 * wind, -6),
      P(-30 - 18 * wind, -14),
      P(-20 - 8 * wind, -30),
      P(-16, -55),
      P(-13, -80),
      P(-7, -90),
      P(-5.5, -97),
    ],
    true,
    0.7,
  );
  let d = body;
  if (staff) {
    d += poly([P(21, -118), P(23.5, -118), P(23, 2), P(20.5, 2)]);
    d += smooth([P(22, -126), P(26, -120), P(22, -115), P(18, -120)]);
  }
  if (sword) {
    d += poly([P(24, -60), P(26, -60), P(26, 0), P(25, 4), P(24, 0)]);
    d += poly([P(19, -60), P(31, -60), P(31, -57), P(19, -57)]);
  }
  return d;
}

/** Dots rising or falling; returns circles. */
export function motes(r, { count, x0 = 0, x1 = 1920, y0, y1, size = [1, 3], colours, blurId, blurChance = 0.3 }) {
  let out = '';
  for (let i = 0; i < count; i++) {
    const c = r.pick(colours);
    const rad = r.range(size[0], size[1]);
    const soft = r.chance(blurChance);
    out += `<circle cx="${n(r.range(x0, x1))}" cy="${n(r.range(y0, y1))}" r="${n(soft ? rad * 2 : rad)}" fill="${c}" opacity="${n(r.range(0.35, 0.95))}"${soft && blurId ? ` filter="url(#${blurId})"` : ''}/>`;
  }
  return out;
}

/** Birds as small curved wing marks. */
export function flock(r, { count, x0, x1, y0, y1, size = [6, 14], colour }) {
  let d = '';
  for (let i = 0; i < count; i++) {
    const x = r.range(x0, x1);
    const y = r.range(y0, y1);
    const s = r.range(size[0], size[1]);
    const lift = r.range(0.3, 0.9);
    d += `M${n(x - s)},${n(y - s * 0.2)}Q${n(x - s * 0.5)},${n(y - s * lift)} ${n(x)},${n(y + s * 0.15)}Q${n(x + s * 0.5)},${n(y - s * lift)} ${n(x + s)},${n(y - s * 0.2)}Q${n(x + s * 0.5)},${n(y - s * lift * 0.4)} ${n(x)},${n(y + s * 0.35)}Q${n(x - s * 0.5)},${n(y - s * lift * 0.4)} ${n(x - s)},${n(y - s * 0.2)}Z`;
  }
  return `<path d="${d}" fill="${colour}"/>`;
}

/** Beams of light fanning out from (x, y). */
export function rays(r, { x, y, count, length, spread = [0, Math.PI * 2], width = [0.01, 0.04] }) {
  let d = '';
  for (let i = 0; i < count; i++) {
    const a = r.range(spread[0], spread[1]);
    const w = r.range(width[0], width[1]);
    d += poly([
      [x, y],
      [x + Math.cos(a - w) * length, y + Math.sin(a - w) * length],
      [x + Math.cos(a + w) * length, y + Math.sin(a + w) * length],
    ]);
  }
  return d;
}

export { darken, lighten, mix, n, poly, smooth };
