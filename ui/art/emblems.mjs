// The window background, the gold button face and the brand logo.
import { Defs, darken, grainFilter, grainRect, lighten, n, poly, rng, smooth } from './lib/util.mjs';
import { castle, clouds, pineRow, ridge, ridgeShape, vgrad } from './lib/scene.mjs';

const blurs = (defs) => {
  const cache = {};
  return (sd) => {
    if (!cache[sd]) {
      cache[sd] = defs.id('b');
      defs.add(`<filter id="${cache[sd]}" x="-30%" y="-30%" width="160%" height="160%"><feGaussianBlur stdDeviation="${sd}"/></filter>`);
    }
    return cache[sd];
  };
};

// ---------------------------------------------------------------------------------------------
// Window background, 1980×1080: a dim painted valley under a warm glow, on aged vellum, with
// faint gilded corner flourishes. It sits under a dark veil, so it only needs to give warmth
// and texture; nothing in it competes with text.

export const FONDO = { width: 1980, height: 1080 };

export function fondoSvg() {
  const W = FONDO.width;
  const H = FONDO.height;
  const r = rng('fondo');
  const defs = new Defs('f');
  const blur = blurs(defs);
  const out = [];
  const bg = defs.id('g');
  defs.add(`<radialGradient id="${bg}" cx=".5" cy=".32" r=".85"><stop offset="0" stop-color="#5a3520"/><stop offset=".35" stop-color="#3a2216"/><stop offset=".75" stop-color="#1e120c"/><stop offset="1" stop-color="#0e0806"/></radialGradient>`);
  out.push(`<rect width="${W}" height="${H}" fill="url(#${bg})"/>`);
  out.push(clouds(r, { count: 26, x1: W, y0: 80, y1: 460, rx: [200, 460], ry: [14, 36], dark: '#2a180f', lit: '#7a4a2a', blur: blur(14), litDy: 12, opacity: 0.6 }));
  const far = ridge(r, { x1: W + 40, base: 720, noise: 30, peaks: [[240, 200, 320], [700, 150, 260], [1250, 230, 300], [1700, 180, 320]] });
  out.push(`<path d="${ridgeShape(far)}" fill="#3a2418" opacity=".9"/>`);
  out.push(`<rect y="660" width="${W}" height="140" fill="#6a4028" opacity=".4" filter="url(#${blur(30)})"/>`);
  const keep = castle(r, 1000, 640, 1);
  keep.tower(1000, 30, 110, 38);
  keep.tower(966, 20, 74, 28);
  keep.tower(1034, 22, 84, 30);
  keep.shapes.push(poly([[950, 640], [950, 610], [1050, 610], [1050, 640]]));
  const hill = smooth([[700, 1000], [780, 820], [880, 720], [940, 656], [980, 638], [1030, 638], [1075, 662], [1140, 730], [1240, 830], [1320, 1000]], true, 0.7);
  out.push(`<path d="${hill}${keep.shapes.join('')}" fill="#2a1810"/>`);
  const mid = ridge(r, { x1: W + 40, base: 860, noise: 22, peaks: [[100, 180, 400], [1900, 200, 420], [600, 60, 300], [1400, 80, 300]] });
  out.push(`<path d="${ridgeShape(mid)}" fill="#24150e"/>`);
  out.push(`<path d="${pineRow(r, { x1: W + 40, base: 960, h: [70, 150], gap: [18, 36] })}" fill="#180e09"/>`);
  out.push(`<rect y="980" width="${W}" height="100" fill="#100906"/>`);

  // Gilded flourishes in the four corners.
  const flourish = (sx, sy) => {
    const x0 = sx < 0 ? 0 : W;
    const y0 = sy < 0 ? 0 : H;
    const P = (x, y) => `${n(x0 - sx * x)},${n(y0 - sy * y)}`;
    let d = `M${P(40, 40)}L${P(420, 40)}M${P(40, 40)}L${P(40, 300)}`;
    d += `M${P(60, 60)}C${P(180, 60)} ${P(220, 110)} ${P(200, 160)}C${P(185, 200)} ${P(130, 190)} ${P(140, 150)}C${P(148, 120)} ${P(185, 125)} ${P(180, 145)}`;
    d += `M${P(60, 60)}C${P(60, 180)} ${P(110, 220)} ${P(160, 200)}C${P(200, 185)} ${P(190, 130)} ${P(150, 140)}`;
    d += `M${P(200, 160)}C${P(260, 120)} ${P(330, 70)} ${P(400, 62)}M${P(160, 200)}C${P(120, 260)} ${P(70, 330)} ${P(62, 400)}`;
    d += `M${P(300, 82)}q${n(-sx * 20)},${n(-sy * 18)} ${n(-sx * 40)},${n(-sy * 4)}M${P(82, 300)}q${n(-sx * 18)},${n(-sy * 20)} ${n(-sx * 4)},${n(-sy * 40)}`;
    return d;
  };
  const corners = [flourish(-1, -1), flourish(1, -1), flourish(-1, 1), flourish(1, 1)].join('');
  out.push(`<path d="${corners}" fill="none" stroke="#c69858" stroke-width="3" opacity=".28" stroke-linecap="round"/>`);
  out.push(`<path d="${corners}" fill="none" stroke="#f3cf86" stroke-width="8" opacity=".08" filter="url(#${blur(4)})"/>`);

  // Vellum texture and vignette.
  const vellum = defs.id('f');
  defs.add(grainFilter(vellum, { seed: 4, freq: 0.008, octaves: 5 }));
  const fibres = defs.id('f');
  defs.add(grainFilter(fibres, { seed: 9, freq: 0.06, octaves: 3 }));
  const grain = defs.id('f');
  defs.add(grainFilter(grain, { seed: 2, freq: 0.8 }));
  const vig = defs.id('g');
  defs.add(`<radialGradient id="${vig}" cx=".5" cy=".45" r=".75"><stop offset=".45" stop-color="#080504" stop-opacity="0"/><stop offset="1" stop-color="#080504" stop-opacity=".85"/></radialGradient>`);
  out.push(grainRect(vellum, W, H, 0.35) + grainRect(fibres, W, H, 0.22) + grainRect(grain, W, H, 0.25));
  out.push(`<rect width="${W}" height="${H}" fill="url(#${vig})"/>`);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">${defs}${out.join('')}</svg>\n`;
}

// ---------------------------------------------------------------------------------------------
// Gold button face, 1920×512 (15:4), stretched behind the main buttons. A bevelled gold plate
// in a dark bronze rim with an engraved inner line and small end ornaments; the middle stays
// an even mid gold so both light text with a dark shadow and dark text with a light shadow read.

export const BUTTON = { width: 1920, height: 512 };

export function buttonSvg() {
  const W = BUTTON.width;
  const H = BUTTON.height;
  const defs = new Defs('k');
  const blur = blurs(defs);
  const out = [];
  const rr = (inset, rad) => `M${inset + rad},${inset}H${W - inset - rad}A${rad},${rad} 0 0 1 ${W - inset},${inset + rad}V${H - inset - rad}A${rad},${rad} 0 0 1 ${W - inset - rad},${H - inset}H${inset + rad}A${rad},${rad} 0 0 1 ${inset},${H - inset - rad}V${inset + rad}A${rad},${rad} 0 0 1 ${inset + rad},${inset}Z`;
  const rim = defs.id('g');
  defs.add(vgrad(rim, [[0, '#8a5a26'], [0.5, '#4a2c12'], [1, '#2a180a']]));
  const bevel = defs.id('g');
  defs.add(vgrad(bevel, [[0, '#fff0bc'], [0.35, '#e8bd68'], [0.7, '#a87530'], [1, '#6a4418']]));
  const face = defs.id('g');
  defs.add(vgrad(face, [[0, '#f0c460'], [0.45, '#d49a36'], [0.75, '#b97c26'], [1, '#8a5416']]));
  const gloss = defs.id('g');
  defs.add(vgrad(gloss, [[0, '#fff6d8', 0.55], [0.5, '#fff6d8', 0.08], [1, '#fff6d8', 0]]));
  const brushed = defs.id('f');
  defs.add(
    `<filter id="${brushed}" x="0" y="0" width="100%" height="100%" color-interpolation-filters="sRGB"><feTurbulence type="fractalNoise" baseFrequency="0.0015 0.35" numOctaves="2" seed="3"/><feColorMatrix type="saturate" values="0"/><feComponentTransfer><feFuncA type="linear" slope="0" intercept="1"/></feComponentTransfer></filter>`,
  );
  const faceClip = defs.id('c');
  defs.add(`<clipPath id="${faceClip}"><path d="${rr(40, 92)}"/></clipPath>`);

  out.push(`<path d="${rr(0, 128)}" fill="url(#${rim})"/>`);
  out.push(`<path d="${rr(14, 116)}" fill="url(#${bevel})"/>`);
  out.push(`<path d="${rr(40, 92)}" fill="url(#${face})"/>`);
  out.push(
    `<g clip-path="url(#${faceClip})"><rect width="${W}" height="${H}" filter="url(#${brushed})" opacity=".14" style="mix-blend-mode:soft-light"/>` +
      `<ellipse cx="${W / 2}" cy="${H * 0.32}" rx="${W * 0.55}" ry="${H * 0.34}" fill="url(#${gloss})"/>` +
      `<ellipse cx="${W / 2}" cy="${H * 1.05}" rx="${W * 0.5}" ry="${H * 0.25}" fill="#5a3612" opacity=".35" filter="url(#${blur(30)})"/>` +
      `<path d="${rr(40, 92)}" fill="none" stroke="#5a3a14" stroke-width="16" opacity=".35" filter="url(#${blur(8)})"/></g>`,
  );
  // Engraved inner line: a dark groove with a light lip under it.
  out.push(`<path d="${rr(66, 70)}" fill="none" stroke="#fff0c0" stroke-width="4" opacity=".45" transform="translate(0 3)"/>`);
  out.push(`<path d="${rr(66, 70)}" fill="none" stroke="#6a4216" stroke-width="4" opacity=".6"/>`);
  // End ornaments: a diamond with curling arms.
  const ornament = (cx, dir) => {
    const cy = H / 2;
    let d = `M${cx},${cy - 46}L${cx + 30},${cy}L${cx},${cy + 46}L${cx - 30},${cy}Z`;
    d += `M${cx + dir * 40},${cy}C${cx + dir * 90},${cy - 60} ${cx + dir * 150},${cy - 40} ${cx + dir * 140},${cy - 12}C${cx + dir * 134},${cy + 6} ${cx + dir * 110},${cy} ${cx + dir * 116},${cy - 16}`;
    d += `M${cx + dir * 40},${cy}C${cx + dir * 90},${cy + 60} ${cx + dir * 150},${cy + 40} ${cx + dir * 140},${cy + 12}C${cx + dir * 134},${cy - 6} ${cx + dir * 110},${cy} ${cx + dir * 116},${cy + 16}`;
    return d;
  };
  const orn = ornament(150, 1) + ornament(W - 150, -1);
  out.push(`<path d="${orn}" fill="none" stroke="#fff0c0" stroke-width="6" opacity=".4" transform="translate(0 3)"/>`);
  out.push(`<path d="${orn}" fill="none" stroke="#6a4216" stroke-width="6" opacity=".65"/>`);
  out.push(`<path d="M150,${H / 2 - 22}L165,${H / 2}L150,${H / 2 + 22}L135,${H / 2}ZM${W - 150},${H / 2 - 22}L${W - 135},${H / 2}L${W - 150},${H / 2 + 22}L${W - 165},${H / 2}Z" fill="#7a2a1a" opacity=".85"/>`);
  // Top-edge sparkle.
  out.push(`<path d="M${W * 0.3},${17}H${W * 0.7}" stroke="#fffbe8" stroke-width="4" opacity=".7" stroke-linecap="round" filter="url(#${blur(2)})"/>`);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">${defs}${out.join('')}</svg>\n`;
}

// ---------------------------------------------------------------------------------------------
// Logo, 512×512 with transparency: a gilded heater shield on a crimson field bearing a V made
// of two blades, a small keep between them and a star above.

export const LOGO = { width: 512, height: 512 };

export function logoSvg() {
  const S = 512;
  const defs = new Defs('l');
  const blur = blurs(defs);
  const out = [];
  const cx = 256;
  const shield = (inset) => {
    const t = 36 + inset;
    const l = 70 + inset;
    const rgt = S - 70 - inset;
    const mid = 300;
    return `M${l},${t}H${rgt}V${mid - 90}C${rgt},${mid + 40} ${cx + 110 - inset * 0.5},${S - 90 - inset * 0.2} ${cx},${S - 30 - inset * 1.3}C${cx - 110 + inset * 0.5},${S - 90 - inset * 0.2} ${l},${mid + 40} ${l},${mid - 90}Z`;
  };
  const gold = defs.id('g');
  defs.add(vgrad(gold, [[0, '#fff0b8'], [0.3, '#e2b55e'], [0.6, '#b07a30'], [0.8, '#e6c070'], [1, '#8a5a20']], 0, 0, 0.3, 1));
  const field = defs.id('g');
  defs.add(`<radialGradient id="${field}" cx=".5" cy=".35" r=".75"><stop offset="0" stop-color="#8a2a20"/><stop offset=".55" stop-color="#561814"/><stop offset="1" stop-color="#2a0a0a"/></radialGradient>`);
  const bladeG = defs.id('g');
  defs.add(vgrad(bladeG, [[0, '#fff4cc'], [0.4, '#f0cc78'], [1, '#b88232']], 0, 0, 1, 1));

  out.push(`<path d="${shield(-6)}" fill="#000" opacity=".55" filter="url(#${blur(8)})" transform="translate(0 8)"/>`);
  out.push(`<path d="${shield(0)}" fill="#3a220c"/>`);
  out.push(`<path d="${shield(6)}" fill="url(#${gold})"/>`);
  out.push(`<path d="${shield(26)}" fill="#4a2a0e"/>`);
  out.push(`<path d="${shield(30)}" fill="url(#${field})"/>`);
  // Diapered field: a faint lattice.
  const clip = defs.id('c');
  defs.add(`<clipPath id="${clip}"><path d="${shield(30)}"/></clipPath>`);
  let lattice = '';
  for (let k = -600; k < 600; k += 44) lattice += `M${k},0L${k + 600},600M${k + 600},0L${k},600`;
  out.push(`<g clip-path="url(#${clip})"><path d="${lattice}" stroke="#ffb080" stroke-width="1.5" opacity=".08"/><ellipse cx="${cx}" cy="140" rx="170" ry="90" fill="#ff9a70" opacity=".15" filter="url(#${blur(20)})"/></g>`);
  out.push(`<path d="${shield(17)}" fill="none" stroke="#fff6d0" stroke-width="2" opacity=".6"/>`);

  // The V: two blades meeting at the point, hilts at the top.
  const blade = (x0, y0, x1, y1, w) => {
    const dx = x1 - x0;
    const dy = y1 - y0;
    const len = Math.hypot(dx, dy);
    const nx = (-dy / len) * w;
    const ny = (dx / len) * w;
    return poly([[x0 + nx, y0 + ny], [x1 + nx * 0.15, y1 + ny * 0.15], [x1 - nx * 0.15, y1 - ny * 0.15], [x0 - nx, y0 - ny]]);
  };
  const tip = [cx, 398];
  const lTop = [150, 118];
  const rTop = [362, 118];
  let v = blade(lTop[0], lTop[1], tip[0] - 4, tip[1], 17) + blade(rTop[0], rTop[1], tip[0] + 4, tip[1], 17);
  // Cross-guards and pommels.
  const guard = (x, y, a) => {
    const c = Math.cos(a);
    const s = Math.sin(a);
    const P = (u, w) => [x + u * c - w * s, y + u * s + w * c];
    return poly([P(-36, -6), P(36, -6), P(40, 0), P(36, 6), P(-36, 6), P(-40, 0)]);
  };
  const angL = Math.atan2(tip[1] - lTop[1], tip[0] - lTop[0]) + Math.PI / 2;
  const angR = Math.atan2(tip[1] - rTop[1], tip[0] - rTop[0]) + Math.PI / 2;
  v += guard(lTop[0] + 8, lTop[1] + 20, angL) + guard(rTop[0] - 8, rTop[1] + 20, angR);
  v += `M${lTop[0] - 13},${lTop[1] - 22}a12,12 0 1 0 0.1,0ZM${rTop[0] + 13},${rTop[1] - 22}a12,12 0 1 0 0.1,0Z`;
  v += poly([[lTop[0] - 6, lTop[1] - 12], [lTop[0] + 4, lTop[1] - 14], [lTop[0] + 12, lTop[1] + 10], [lTop[0] + 2, lTop[1] + 14]]);
  v += poly([[rTop[0] + 6, rTop[1] - 12], [rTop[0] - 4, rTop[1] - 14], [rTop[0] - 12, rTop[1] + 10], [rTop[0] - 2, rTop[1] + 14]]);
  out.push(`<path d="${v}" fill="#1a0806" opacity=".6" filter="url(#${blur(4)})" transform="translate(3 6)"/>`);
  out.push(`<path d="${v}" fill="url(#${bladeG})" stroke="#5a3410" stroke-width="3" stroke-linejoin="round"/>`);
  // Fullers down the blades.
  out.push(`<path d="M${lTop[0] + 18},${lTop[1] + 40}L${tip[0] - 10},${tip[1] - 40}M${rTop[0] - 18},${rTop[1] + 40}L${tip[0] + 10},${tip[1] - 40}" stroke="#8a5a20" stroke-width="3.5" opacity=".7"/>`);

  // The keep between the blades, and the star above it.
  const keep = [];
  const kb = 300;
  keep.push(poly([[cx - 30, kb], [cx - 30, kb - 70], [cx + 30, kb - 70], [cx + 30, kb]]));
  keep.push(poly([[cx - 36, kb - 70], [cx, kb - 118], [cx + 36, kb - 70]]));
  for (const sx of [-1, 1]) {
    keep.push(poly([[cx + sx * 30, kb], [cx + sx * 30, kb - 44], [cx + sx * 52, kb - 44], [cx + sx * 52, kb]].map(([x, y]) => [x, y])));
    keep.push(poly([[cx + sx * 28, kb - 44], [cx + sx * 41, kb - 72], [cx + sx * 54, kb - 44]]));
  }
  out.push(`<path d="${keep.join('')}" fill="url(#${bladeG})" stroke="#5a3410" stroke-width="2.5" stroke-linejoin="round"/>`);
  out.push(`<path d="M${cx - 9},${kb}v-22a9,9 0 0 1 18,0v22Z" fill="#3a0e0a"/><rect x="${cx - 5}" y="${kb - 56}" width="10" height="14" rx="5" fill="#3a0e0a"/>`);
  const star = (x, y, rad) => {
    const pts = [];
    for (let i = 0; i < 8; i++) {
      const a = (i / 8) * Math.PI * 2 - Math.PI / 2;
      const rr = i % 2 === 0 ? rad : rad * 0.32;
      pts.push([x + Math.cos(a) * rr, y + Math.sin(a) * rr]);
    }
    return poly(pts);
  };
  out.push(`<circle cx="${cx}" cy="112" r="26" fill="#ffe0a0" opacity=".45" filter="url(#${blur(8)})"/>`);
  out.push(`<path d="${star(cx, 112, 26)}" fill="#fff3cc" stroke="#7a4a14" stroke-width="2"/>`);
  // Highlight along the shield's upper rim.
  out.push(`<path d="M${76},${44}H${S - 76}" stroke="#fffbe6" stroke-width="3" opacity=".8" stroke-linecap="round"/>`);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${S}" height="${S}" viewBox="0 0 ${S} ${S}">${defs}${out.join('')}</svg>\n`;
}

export { darken, lighten };
