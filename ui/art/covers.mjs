// The three season covers, 1920×1080. One painted style — layered silhouettes in atmospheric
// perspective, a great light in the middle, grain — with a mood per season:
//   1 "The Beginning": dawn over the valley, a traveller before the distant keep.
//   2 "The Adventure Continues": moonlit road through the pines toward a mountain gate.
//   3 "Thalvorn": the spired citadel on its rock under a blood-red eclipse.
// The subject sits in the middle third; the top and bottom stay dark for titles.
import { Defs, grainFilter, grainRect, rng } from './lib/util.mjs';
import {
  castle,
  clouds,
  darken,
  facets,
  flock,
  glowGrad,
  lighten,
  mix,
  motes,
  n,
  pineRow,
  poly,
  rays,
  ridge,
  ridgeShape,
  smooth,
  vgrad,
  wanderer,
} from './lib/scene.mjs';

export const W = 1920;
export const H = 1080;

function frame(defs, body, { edge = '#000', seed = 1, top = 0.55, bottom = 0.7 }) {
  const vig = defs.id('g');
  defs.add(`<radialGradient id="${vig}" cx=".5" cy=".5" r=".75"><stop offset=".5" stop-color="${edge}" stop-opacity="0"/><stop offset="1" stop-color="${edge}" stop-opacity=".8"/></radialGradient>`);
  const tb = defs.id('g');
  defs.add(vgrad(tb, [[0, edge, top], [0.22, edge, 0], [0.7, edge, 0], [1, edge, bottom]]));
  const grain = defs.id('f');
  defs.add(grainFilter(grain, { seed, freq: 0.75 }));
  const canvas = defs.id('f');
  defs.add(grainFilter(canvas, { seed: seed + 7, freq: 0.012, octaves: 4 }));
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">${defs}` +
    body +
    `<rect width="${W}" height="${H}" fill="url(#${tb})"/><rect width="${W}" height="${H}" fill="url(#${vig})"/>` +
    grainRect(canvas, W, H, 0.35) +
    grainRect(grain, W, H, 0.22) +
    `</svg>\n`
  );
}

function blurs(defs) {
  const cache = {};
  return (sd) => {
    if (!cache[sd]) {
      cache[sd] = defs.id('b');
      defs.add(`<filter id="${cache[sd]}" x="-30%" y="-30%" width="160%" height="160%"><feGaussianBlur stdDeviation="${sd}"/></filter>`);
    }
    return cache[sd];
  };
}

/** A layer with a vertical gradient fill. */
function layer(defs, d, stops) {
  const id = defs.id('g');
  defs.add(vgrad(id, stops));
  return `<path d="${d}" fill="url(#${id})"/>`;
}

/** Rough edges for a painted feel: displaces a group by low-frequency noise. */
function roughen(defs, seed, scale = 6, freq = 0.02) {
  const id = defs.id('f');
  defs.add(
    `<filter id="${id}" x="-5%" y="-5%" width="110%" height="110%"><feTurbulence type="fractalNoise" baseFrequency="${freq}" numOctaves="3" seed="${seed}" result="t"/><feDisplacementMap in="SourceGraphic" in2="t" scale="${scale}" xChannelSelector="R" yChannelSelector="G"/></filter>`,
  );
  return id;
}

// ---------------------------------------------------------------------------------------------

export function season1() {
  const r = rng('season-1');
  const defs = new Defs('s');
  const blur = blurs(defs);
  const out = [];
  const sunX = 1085;
  const sunY = 600;

  const sky = defs.id('g');
  defs.add(vgrad(sky, [[0, '#150c1c'], [0.25, '#3a1e30'], [0.45, '#8a4a44'], [0.55, '#d8874e'], [0.6, '#f0b46a'], [0.7, '#e89a58']]));
  out.push(`<rect width="${W}" height="${H}" fill="url(#${sky})"/>`);
  const sun = defs.id('g');
  defs.add(glowGrad(sun, '#ffd890', 1, 0.45));
  out.push(`<circle cx="${sunX}" cy="${sunY}" r="900" fill="url(#${sun})" opacity=".55"/>`);
  out.push(`<circle cx="${sunX}" cy="${sunY}" r="320" fill="url(#${sun})" opacity=".8"/>`);
  out.push(`<circle cx="${sunX}" cy="${sunY}" r="62" fill="#fff4d6"/>`);

  // Clouds: high violet streaks, lower gold-lit banks.
  out.push(clouds(r, { count: 26, y0: 70, y1: 300, rx: [180, 420], ry: [10, 26], dark: '#3a2236', lit: '#b06a5a', blur: blur(10), litDy: 12, opacity: 0.75 }));
  out.push(clouds(r, { count: 22, y0: 330, y1: 500, rx: [140, 360], ry: [12, 30], dark: '#9a5848', lit: '#ffd090', blur: blur(8), litDy: 10, opacity: 0.7 }));
  // Sun rays.
  out.push(`<path d="${rays(r, { x: sunX, y: sunY, count: 26, length: 1300, spread: [Math.PI * 1.05, Math.PI * 1.95], width: [0.008, 0.025] })}" fill="#ffe2a8" opacity=".07" filter="url(#${blur(12)})"/>`);

  // Far range.
  const far = ridge(r, { base: 650, noise: 40, peaks: [[200, 150, 300], [520, 210, 260], [760, 120, 200], [1320, 190, 260], [1620, 240, 300], [1880, 150, 260]] });
  out.push(layer(defs, ridgeShape(far), [[0, '#c48070'], [0.25, '#d89a78'], [0.4, '#e8b07a']]));
  out.push(`<g filter="url(#${blur(1.5)})">${facets(far, sunX, 60, '#ffd6a0', 0.2, r)}</g>`);
  out.push(`<rect y="560" width="${W}" height="200" fill="#f0b070" opacity=".35" filter="url(#${blur(30)})"/>`);

  // The keep on its crag, backlit by the sun.
  const crag = smooth([[640, 820], [760, 740], [840, 640], [880, 585], [930, 568], [1010, 566], [1060, 580], [1110, 640], [1200, 720], [1320, 820], [1320, 900], [640, 900]], true, 0.7);
  const keep = castle(r, 960, 570, 1, { spires: true });
  keep.tower(872, 20, 62, 26);
  keep.tower(1050, 22, 74, 28);
  keep.tower(912, 28, 104, 36);
  keep.tower(1008, 30, 118, 40);
  keep.tower(958, 42, 156, 52);
  keep.shapes.push(poly([[868, 570], [868, 526], [1054, 526], [1054, 570]]));
  for (let x = 868; x < 1054; x += 10) keep.shapes.push(poly([[x, 526], [x, 520], [x + 5, 520], [x + 5, 526]]));
  const keepCol = '#4e2a34';
  out.push(`<path d="${keep.shapes.join('')}" fill="#ffd49a" opacity=".55" filter="url(#${blur(6)})"/>`);
  const cragRough = roughen(defs, 17, 18, 0.02);
  out.push(`<g filter="url(#${cragRough})">${layer(defs, crag, [[0, keepCol], [1, darken(keepCol, 0.45)]])}<path d="M1010,572L1060,585L1110,640L1150,690L1100,660L1050,620L1020,600Z M1075,640L1140,720L1180,760L1120,720Z" fill="#ffb070" opacity=".28"/></g>`);
  out.push(`<path d="${keep.shapes.join('')}" fill="${keepCol}"/>`);
  out.push(`<g fill="#ffcf7a">${keep.windows.map(([x, y, w, h]) => `<rect x="${n(x)}" y="${n(y)}" width="${n(w)}" height="${n(h)}"/>`).join('')}</g>`);
  out.push(`<path d="M958,${570 - 156 - 52 - 12}v-10q12,3 22,0q-3,5 0,10q-11,3 -22,0" fill="#8a2222"/>`);

  // Middle hills with mist.
  const mid = ridge(r, { base: 800, noise: 26, peaks: [[120, 170, 360], [520, 90, 300], [1500, 140, 380], [1850, 210, 300]] });
  out.push(layer(defs, ridgeShape(mid), [[0, '#6a3a3e'], [0.3, '#4a2830']]));
  out.push(`<g filter="url(#${blur(1.5)})">${facets(mid, sunX, 40, '#f0a070', 0.16, r)}</g>`);
  out.push(`<rect y="740" width="${W}" height="120" fill="#f0a070" opacity=".35" filter="url(#${blur(24)})"/>`);
  // River glinting in the valley.

  // Forest rows.
  out.push(`<path d="${pineRow(r, { base: 880, h: [40, 80], gap: [10, 22] })}" fill="#3a1e24" opacity=".9" filter="url(#${blur(1.2)})"/>`);
  out.push(`<rect y="860" width="${W}" height="60" fill="#c07058" opacity=".25" filter="url(#${blur(16)})"/>`);
  out.push(`<path d="${pineRow(r, { base: 960, h: [70, 140], gap: [16, 34] })}" fill="#24121a"/>`);

  // Foreground ledge with the traveller.
  const ledge = smooth([[-40, 880], [300, 900], [560, 930], [700, 935], [790, 948], [830, 990], [900, 1100], [-40, 1100]], true, 0.8);
  const rough = roughen(defs, 11, 10, 0.03);
  out.push(`<g filter="url(#${rough})">${layer(defs, ledge, [[0, '#1e1016'], [1, '#0a0608']])}</g>`);
  out.push(`<path d="M300,900Q560,925 790,948" fill="none" stroke="#ffb070" stroke-width="3" opacity=".5" filter="url(#${blur(1.5)})"/>`);
  const right = smooth([[1300, 1100], [1500, 990], [1700, 960], [1960, 930], [1960, 1100]]);
  out.push(`<g filter="url(#${rough})">${layer(defs, right, [[0, '#1a0e14'], [1, '#080507']])}</g>`);
  out.push(`<path d="${wanderer(745, 942, 150, { dir: 1, staff: true, wind: 1.2 })}" fill="#0d070a"/>`);
  out.push(`<path d="${wanderer(745, 942, 150, { dir: 1, staff: true, wind: 1.2 })}" fill="none" stroke="#ffc080" stroke-width="2" opacity=".45" transform="translate(1.5,0)"/>`);

  out.push(flock(r, { count: 7, x0: 1150, x1: 1400, y0: 380, y1: 470, size: [5, 10], colour: '#2a141c' }));
  out.push(motes(r, { count: 60, y0: 500, y1: 1000, colours: ['#ffe0a0', '#ffc878'], size: [1, 2.4], blurId: blur(1.5) }));

  return frame(defs, out.join(''), { edge: '#0c0608', seed: 3 });
}

// ---------------------------------------------------------------------------------------------

export function season2() {
  const r = rng('season-2');
  const defs = new Defs('s');
  const blur = blurs(defs);
  const out = [];
  const moonX = 960;
  const moonY = 360;

  const sky = defs.id('g');
  defs.add(vgrad(sky, [[0, '#040810'], [0.3, '#0a1a2a'], [0.5, '#17384a'], [0.62, '#2a5a66']]));
  out.push(`<rect width="${W}" height="${H}" fill="url(#${sky})"/>`);
  out.push(motes(r, { count: 260, y0: 0, y1: 520, colours: ['#ffffff', '#cfe8ff', '#fff2d0'], size: [0.6, 1.8], blurChance: 0.05, blurId: blur(1) }));
  const mg = defs.id('g');
  defs.add(glowGrad(mg, '#bfe6f0', 0.9, 0.3));
  out.push(`<circle cx="${moonX}" cy="${moonY}" r="700" fill="url(#${mg})" opacity=".35"/>`);
  out.push(`<circle cx="${moonX}" cy="${moonY}" r="260" fill="url(#${mg})" opacity=".6"/>`);
  const moonFill = defs.id('g');
  defs.add(`<radialGradient id="${moonFill}" cx=".42" cy=".4" r=".65"><stop offset="0" stop-color="#fbfaf0"/><stop offset=".7" stop-color="#dce8e2"/><stop offset="1" stop-color="#a8c0c0"/></radialGradient>`);
  out.push(`<circle cx="${moonX}" cy="${moonY}" r="118" fill="url(#${moonFill})"/>`);
  let craters = '';
  for (let i = 0; i < 14; i++) {
    const a = r.range(0, Math.PI * 2);
    const d = Math.sqrt(r()) * 90;
    craters += `<circle cx="${n(moonX + Math.cos(a) * d)}" cy="${n(moonY + Math.sin(a) * d)}" r="${n(r.range(5, 22))}"/>`;
  }
  out.push(`<g fill="#8aa4a8" opacity=".16" filter="url(#${blur(4)})">${craters}</g>`);
  out.push(clouds(r, { count: 9, x0: 0, x1: 640, y0: 250, y1: 470, rx: [180, 380], ry: [8, 20], dark: '#1c3444', lit: '#9ac8d0', blur: blur(9), litDy: -8, opacity: 0.5 }));
  out.push(clouds(r, { count: 9, x0: 1280, x1: 1920, y0: 250, y1: 470, rx: [180, 380], ry: [8, 20], dark: '#1c3444', lit: '#9ac8d0', blur: blur(9), litDy: -8, opacity: 0.5 }));
  out.push(clouds(r, { count: 14, y0: 60, y1: 200, rx: [200, 420], ry: [10, 24], dark: '#0c1a26', lit: '#3a6070', blur: blur(12), litDy: 10, opacity: 0.7 }));

  // Snowy far peaks with the pass in the middle.
  const far = ridge(r, { base: 640, noise: 26, rough: 0.5, peaks: [[300, 260, 330, 1.1], [640, 320, 260, 1.2], [1290, 330, 270, 1.2], [1600, 260, 320, 1.1], [960, 60, 160]] });
  out.push(layer(defs, ridgeShape(far), [[0, '#7a9aa6'], [0.25, '#4a6a78'], [0.45, '#2e4a58']]));
  out.push(`<g filter="url(#${blur(1.2)})">${facets(far, moonX, 70, '#e8f6ff', 0.42, r)}</g>`);
  const saddle = smooth([[760, 720], [860, 650], [920, 606], [960, 600], [1000, 606], [1060, 650], [1160, 720], [1160, 760], [760, 760]], true, 0.7);
  out.push(layer(defs, saddle, [[0, '#3e5e6c'], [0.6, '#2e4a58']]));
  out.push(`<path d="M860,650Q920,606 960,600" fill="none" stroke="#cfe8f0" stroke-width="3" opacity=".35" filter="url(#${blur(1.5)})"/>`);
  out.push(`<rect y="590" width="${W}" height="120" fill="#6a98a4" opacity=".4" filter="url(#${blur(26)})"/>`);

  // The gate in the pass.
  const gate = [];
  const gx = 960;
  const gy = 600;
  gate.push(poly([[gx - 70, gy], [gx - 70, gy - 90], [gx - 48, gy - 96], [gx - 48, gy]]));
  gate.push(poly([[gx + 48, gy], [gx + 48, gy - 96], [gx + 70, gy - 90], [gx + 70, gy]]));
  gate.push(`M${gx - 52},${gy - 70}Q${gx},${gy - 130} ${gx + 52},${gy - 70}L${gx + 52},${gy - 92}Q${gx},${gy - 150} ${gx - 52},${gy - 92}Z`);
  gate.push(poly([[gx - 62, gy - 96], [gx - 56, gy - 112], [gx - 50, gy - 96]]));
  out.push(`<path d="${gate.join('')}" fill="#1c2e38"/>`);
  out.push(`<circle cx="${gx}" cy="${gy - 40}" r="40" fill="#ffb060" opacity=".25" filter="url(#${blur(12)})"/><rect x="${gx - 3}" y="${gy - 46}" width="6" height="9" fill="#ffd490"/>`);

  // Middle slopes and forests framing the road.
  const midL = ridge(r, { x0: -40, x1: 900, base: 800, noise: 24, peaks: [[100, 230, 500], [600, 90, 300]] });
  const midR = ridge(r, { x0: 1020, x1: 1960, base: 800, noise: 24, peaks: [[1800, 240, 500], [1300, 80, 300]] });
  out.push(layer(defs, ridgeShape(midL), [[0, '#1e3a44'], [1, '#0c1a20']]));
  out.push(layer(defs, ridgeShape(midR), [[0, '#1e3a44'], [1, '#0c1a20']]));
  out.push(`<rect y="690" width="${W}" height="130" fill="#4a7a84" opacity=".35" filter="url(#${blur(22)})"/>`);
  out.push(`<path d="${pineRow(r, { x0: -40, x1: 760, base: 770, h: [60, 120], gap: [10, 22] })}${pineRow(r, { x0: 1160, x1: 1960, base: 770, h: [60, 120], gap: [10, 22] })}" fill="#10242c" filter="url(#${blur(1)})"/>`);

  // The road, moonlit, winding from the bottom to the gate.
  const road = smooth([[gx - 6, gy + 2], [gx - 40, 680], [1090, 760], [880, 860], [760, 960], [640, 1100], [1180, 1100], [1010, 960], [1160, 860], [1130, 760], [gx + 8, 680], [gx + 8, gy + 2]], true, 0.7);
  out.push(layer(defs, road, [[0, '#6a8e96'], [0.5, '#3a5a62'], [1, '#1a2a30']]));
  out.push(`<path d="${road}" fill="none" stroke="#0c181c" stroke-width="3" opacity=".6"/>`);

  // Near forest, tall and dark.
  out.push(`<path d="${pineRow(r, { x0: -60, x1: 700, base: 1000, h: [180, 360], gap: [40, 80], jitter: 30 })}${pineRow(r, { x0: 1250, x1: 1990, base: 1000, h: [180, 360], gap: [40, 80], jitter: 30 })}" fill="#061014"/>`);
  out.push(`<path d="${pineRow(r, { x0: -80, x1: 420, base: 1120, h: [360, 520], gap: [90, 140], jitter: 30 })}${pineRow(r, { x0: 1520, x1: 2000, base: 1120, h: [360, 520], gap: [90, 140], jitter: 30 })}" fill="#020607"/>`);

  // Two travellers, one with a lantern.
  out.push(`<circle cx="975" cy="815" r="70" fill="#ffb060" opacity=".35" filter="url(#${blur(20)})"/>`);
  out.push(`<path d="${wanderer(930, 858, 104, { dir: -1, staff: true, wind: 0.6 })}${wanderer(995, 852, 96, { dir: 1, staff: false, wind: 0.5 })}" fill="#081014"/>`);
  out.push(`<path d="M1012,800v22" stroke="#081014" stroke-width="2.5"/><rect x="1006" y="821" width="12" height="15" rx="2" fill="#ffd08a"/><circle cx="1012" cy="829" r="26" fill="#ffc070" opacity=".55" filter="url(#${blur(8)})"/>`);
  out.push(`<path d="M1040,862C1020,870 980,872 940,866" fill="none" stroke="#ffb060" stroke-width="6" opacity=".25" filter="url(#${blur(6)})"/>`);

  out.push(motes(r, { count: 40, x0: 600, x1: 1400, y0: 700, y1: 1000, colours: ['#ffd890', '#fff0b0'], size: [1, 2.6], blurId: blur(1.5), blurChance: 0.5 }));
  return frame(defs, out.join(''), { edge: '#020508', seed: 5 });
}

// ---------------------------------------------------------------------------------------------

export function season3() {
  const r = rng('season-3');
  const defs = new Defs('s');
  const blur = blurs(defs);
  const out = [];
  const ex = 960;
  const ey = 330;

  const sky = defs.id('g');
  defs.add(vgrad(sky, [[0, '#0e0306'], [0.25, '#320810'], [0.45, '#7a1a18'], [0.6, '#b8361e'], [0.7, '#6a1610']]));
  out.push(`<rect width="${W}" height="${H}" fill="url(#${sky})"/>`);
  const cor = defs.id('g');
  defs.add(glowGrad(cor, '#ff7a3a', 1, 0.4));
  out.push(`<circle cx="${ex}" cy="${ey}" r="820" fill="url(#${cor})" opacity=".45"/>`);
  out.push(`<circle cx="${ex}" cy="${ey}" r="300" fill="url(#${cor})" opacity=".9"/>`);
  out.push(`<circle cx="${ex}" cy="${ey}" r="168" fill="#ffcf8a" filter="url(#${blur(10)})"/>`);
  out.push(`<circle cx="${ex}" cy="${ey}" r="158" fill="#1a0508"/>`);
  out.push(`<circle cx="${ex - 12}" cy="${ey - 8}" r="150" fill="#0c0204"/>`);
  out.push(`<path d="${rays(r, { x: ex, y: ey, count: 40, length: 1200, width: [0.004, 0.015] })}" fill="#ff9a5a" opacity=".07" filter="url(#${blur(10)})"/>`);
  // Storm clouds, lit red from below.
  out.push(clouds(r, { count: 30, y0: 20, y1: 260, rx: [220, 480], ry: [16, 40], dark: '#1a0508', lit: '#a02818', blur: blur(12), litDy: 16, opacity: 0.85 }));
  out.push(clouds(r, { count: 20, y0: 420, y1: 560, rx: [160, 380], ry: [10, 26], dark: '#4a0e10', lit: '#ff7040', blur: blur(9), litDy: -8, opacity: 0.6 }));

  // Far cliffs.
  const far = ridge(r, { base: 700, noise: 40, peaks: [[160, 250, 260, 0.9], [430, 180, 200], [1500, 200, 230], [1780, 280, 260, 0.9]] });
  out.push(layer(defs, ridgeShape(far), [[0, '#5a1414'], [0.3, '#3a0c0e']]));
  out.push(facets(far, ex, 50, '#ff8a50', 0.3, r));
  out.push(`<rect y="620" width="${W}" height="160" fill="#d0401e" opacity=".35" filter="url(#${blur(30)})"/>`);

  // Thalvorn: the citadel on a pillar of rock.
  const rock = smooth([[760, 1100], [800, 820], [840, 700], [880, 640], [1040, 640], [1080, 700], [1110, 820], [1160, 1100]], true, 0.7);
  const rough = roughen(defs, 23, 14, 0.025);
  const cit = castle(r, ex, 646, 1, { spires: true, gothic: true });
  cit.tower(836, 16, 58, 30);
  cit.tower(1086, 16, 64, 30);
  cit.tower(866, 24, 112, 46);
  cit.tower(1054, 24, 126, 48);
  cit.tower(906, 30, 178, 64);
  cit.tower(1014, 32, 196, 70);
  cit.tower(960, 46, 252, 92);
  cit.shapes.push(poly([[828, 646], [828, 592], [1094, 592], [1094, 646]]));
  for (let x = 828; x < 1094; x += 12) cit.shapes.push(poly([[x, 592], [x, 584], [x + 6, 584], [x + 6, 592]]));
  const citCol = '#16060a';
  out.push(`<path d="${cit.shapes.join('')}" fill="#ff8a4a" opacity=".6" filter="url(#${blur(7)})"/>`);
  out.push(`<g filter="url(#${rough})">${layer(defs, rock, [[0, '#24080c'], [1, '#0a0204']])}</g>`);
  out.push(`<path d="${cit.shapes.join('')}" fill="${citCol}"/>`);
  out.push(`<g fill="#ff9a4a">${cit.windows.map(([x, y, w, h]) => `<rect x="${n(x)}" y="${n(y)}" width="${n(w)}" height="${n(h)}"/>`).join('')}</g>`);
  out.push(`<g fill="#ff6a2a" opacity=".5" filter="url(#${blur(4)})">${cit.windows.map(([x, y, w, h]) => `<rect x="${n(x - 2)}" y="${n(y - 2)}" width="${n(w + 4)}" height="${n(h + 4)}"/>`).join('')}</g>`);

  // Chasm glow and the bridge.
  out.push(`<rect y="820" width="${W}" height="140" fill="#ff5a20" opacity=".28" filter="url(#${blur(30)})"/>`);
  // An arched stone bridge from the near cliff to the rock.
  const bx0 = 420;
  const by0 = 902;
  const bx1 = 842;
  const by1 = 760;
  const at = (t) => [bx0 + (bx1 - bx0) * t, by0 + (by1 - by0) * t - Math.sin(t * Math.PI) * 30];
  const top = [];
  for (let i = 0; i <= 20; i++) top.push(at(i / 20));
  const under = [];
  const spans = 4;
  for (let k = spans; k >= 1; k--) {
    const ta = k / spans;
    const tb = (k - 1) / spans;
    const [xa, ya] = at(ta);
    const [xb, yb] = at(tb);
    under.push([xa, ya + 60], [(xa + xb) / 2, (ya + yb) / 2 + 22], [xb, yb + 60]);
  }
  let piers = '';
  for (let k = 1; k < spans; k++) {
    const [x, y] = at(k / spans);
    piers += poly([[x - 9, y + 40], [x + 9, y + 40], [x + 16, 1100], [x - 16, 1100]]);
  }
  const deck = smooth([...top, ...top.slice().reverse().map(([x, y]) => [x, y + 16])], true, 0.5);
  let arches = '';
  for (let k = 0; k < spans; k++) {
    const [xa, ya] = at(k / spans);
    const [xb, yb] = at((k + 1) / spans);
    arches += `M${n(xa)},${n(ya + 12)}L${n(xb)},${n(yb + 12)}L${n(xb - 8)},${n(yb + 70)}Q${n((xa + xb) / 2)},${n((ya + yb) / 2 + 6)} ${n(xa + 8)},${n(ya + 70)}Z`;
  }
  out.push(`<path d="${deck}${arches}${piers}" fill="#12050a"/>`);
  out.push(`<path d="${smooth(top, false)}" fill="none" stroke="#ff7a40" stroke-width="2" opacity=".45"/>`);
  out.push(`<rect y="940" width="${W}" height="160" fill="#ff5a20" opacity=".12" filter="url(#${blur(30)})"/>`);

  // Near cliffs and the watcher.
  const nearL = smooth([[-40, 820], [200, 840], [420, 900], [560, 960], [640, 1100], [-40, 1100]], true, 0.8);
  const nearR = smooth([[1960, 780], [1700, 820], [1460, 900], [1320, 980], [1240, 1100], [1960, 1100]], true, 0.8);
  out.push(`<g filter="url(#${rough})">${layer(defs, nearL, [[0, '#1a0508'], [1, '#050102']])}${layer(defs, nearR, [[0, '#1a0508'], [1, '#050102']])}</g>`);
  out.push(`<path d="M-40,820Q200,835 420,900" fill="none" stroke="#ff6a30" stroke-width="3" opacity=".4" filter="url(#${blur(2)})"/>`);
  const fig = wanderer(470, 912, 140, { dir: 1, staff: false, sword: true, wind: 1.4 });
  out.push(`<path d="${fig}" fill="#050102"/><path d="${fig}" fill="none" stroke="#ff7a40" stroke-width="2" opacity=".5" transform="translate(1.5,0)"/>`);

  out.push(flock(r, { count: 14, x0: 1080, x1: 1500, y0: 330, y1: 520, size: [6, 14], colour: '#0a0204' }));
  out.push(flock(r, { count: 6, x0: 520, x1: 760, y0: 250, y1: 380, size: [5, 10], colour: '#0a0204' }));
  out.push(motes(r, { count: 110, y0: 420, y1: 1080, colours: ['#ffb060', '#ff7a30', '#ffd890'], size: [1, 3], blurId: blur(1.5), blurChance: 0.4 }));
  return frame(defs, out.join(''), { edge: '#050102', seed: 7 });
}
