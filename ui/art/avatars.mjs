// Fifty painted bust portraits for the account avatars, drawn as 512×512 SVG.
// Each portrait comes from one row of the cast table below; the seeded generator only adds
// small variations (particles, strands, folds), so a row always yields the same picture.
import { Defs, darken, grainFilter, grainRect, lighten, mix, n, poly, rng, smooth } from './lib/util.mjs';

export const AVATAR_IDS = [
  'amber', 'ash', 'aspen', 'birch', 'bramble', 'cinder', 'clover', 'coral', 'dawn', 'drake',
  'dusk', 'ember', 'fable', 'fern', 'flint', 'frost', 'gale', 'garnet', 'harbor', 'hazel',
  'heron', 'iris', 'ivy', 'jade', 'juniper', 'lark', 'lotus', 'lumen', 'maple', 'meadow',
  'mist', 'moss', 'nova', 'oak', 'onyx', 'opal', 'pike', 'quill', 'raven', 'reed',
  'rowan', 'sable', 'sage', 'slate', 'sparrow', 'storm', 'thistle', 'tide', 'willow', 'wren',
];

const SKIN = {
  porcelain: '#f0d2bf',
  fair: '#e7b895',
  beige: '#d7a07a',
  olive: '#bf8c62',
  tan: '#a8704b',
  brown: '#875434',
  deep: '#6a3e26',
  ebony: '#4b2b1b',
  frostblue: '#bccad6',
  ashgrey: '#a39a92',
  dryad: '#9fae7e',
  gold: '#e2c28f',
};

const HAIR = {
  black: '#191312',
  blueblack: '#141a2a',
  darkbrown: '#3a2417',
  brown: '#5e3a22',
  chestnut: '#74391c',
  auburn: '#8e3a1b',
  copper: '#b7572a',
  red: '#a3261c',
  golden: '#caa050',
  ashblond: '#b9a88a',
  sandy: '#a88a5c',
  white: '#e4e0d8',
  silver: '#b9bcc2',
  grey: '#8a8782',
  lavender: '#b8a6cf',
  green: '#3e5a2c',
  teal: '#1f3a3d',
  violet: '#3a2347',
  pearl: '#ecd9de',
  whitegold: '#f1dfa8',
};

const EYES = {
  brown: '#5a341d',
  darkbrown: '#3a2212',
  hazel: '#7a6a2c',
  green: '#3f7a3c',
  blue: '#3e6fa8',
  ice: '#9fd3f0',
  grey: '#7b8791',
  amber: '#c98a22',
  violet: '#7a4fb0',
  gold: '#e0b64a',
  sea: '#2f8c86',
  red: '#a3322a',
};

// The cast. Fields: sex (f/m) shapes jaw, brows and lashes; skin, hair, eyes name the tables
// above; style is the haircut; cloth is [kind, colour, trim]; bg is [glow, mid, edge];
// motif is the background pattern; extras are small marks that make a face recognisable.
const CAST = {
  amber: { sex: 'f', skin: 'fair', hair: 'copper', style: 'longwavy', eyes: 'amber', cloth: ['robe', '#8a4b16', '#e0b458'], bg: ['#f2b248', '#7a3d12', '#1c0d06'], motif: 'rays', extras: ['earrings'], mouth: 'smile' },
  ash: { sex: 'm', skin: 'porcelain', hair: 'white', style: 'short', eyes: 'grey', cloth: ['cloak', '#2f2d2e', '#8e8a86'], bg: ['#c9622a', '#3a2a26', '#0c0909'], motif: 'embers', extras: ['scar', 'stubble'], brows: 'stern', light: 1 },
  aspen: { sex: 'f', skin: 'porcelain', hair: 'ashblond', style: 'longstraight', eyes: 'green', cloth: ['tunic', '#5d6b35', '#d9c27a'], bg: ['#e8d06a', '#6b6a1e', '#161708'], motif: 'leaves', leaf: ['#e7c84a', '#c98f2a', '#f2e08a'], extras: ['elf'], light: -1 },
  birch: { sex: 'm', skin: 'fair', hair: 'silver', style: 'ponytail', eyes: 'blue', cloth: ['robe', '#c9c6bc', '#8a9a6a'], bg: ['#cfe0c0', '#4d6148', '#0f1610'], motif: 'leaves', leaf: ['#b8d08a', '#e8ecd0', '#7ea05a'], extras: ['elf'], light: 1 },
  bramble: { sex: 'm', skin: 'tan', hair: 'darkbrown', style: 'curlyshort', eyes: 'brown', cloth: ['leather', '#5a3620', '#a07a48'], bg: ['#8fae5a', '#2e4020', '#0b1108'], motif: 'forest', extras: ['beard'], brows: 'stern', light: -1 },
  cinder: { sex: 'f', skin: 'olive', hair: 'black', style: 'undercut', eyes: 'amber', cloth: ['armor', '#3a3432', '#a3683a'], bg: ['#e0502a', '#5a1a10', '#120505'], motif: 'embers', extras: ['warpaint'], paint: '#1a1212', brows: 'stern', light: 1 },
  clover: { sex: 'f', skin: 'fair', hair: 'copper', style: 'braids', eyes: 'green', cloth: ['tunic', '#3f6b34', '#e6d28a'], bg: ['#a8d86a', '#356b2a', '#0a1a08'], motif: 'clover', extras: ['freckles'], mouth: 'smile', light: -1 },
  coral: { sex: 'f', skin: 'deep', hair: 'black', style: 'afro', eyes: 'brown', cloth: ['robe', '#c4533c', '#f0c060'], bg: ['#5ad0c8', '#1a5a62', '#061618'], motif: 'waves', extras: ['earrings'], mouth: 'smile', light: 1 },
  dawn: { sex: 'f', skin: 'beige', hair: 'golden', style: 'bun', eyes: 'blue', cloth: ['robe', '#b0566a', '#f2cf7a'], bg: ['#ffc08a', '#a04a5a', '#2a0f1a'], motif: 'rays', extras: ['circlet'], gem: '#e8506a', mouth: 'smile', light: -1 },
  drake: { sex: 'm', skin: 'tan', hair: 'black', style: 'swept', eyes: 'gold', cloth: ['armor', '#6b3a1c', '#d09a48'], bg: ['#ff7a2a', '#6a1e0c', '#140604'], motif: 'embers', extras: ['horns', 'glow', 'stubble'], brows: 'stern', light: 1 },
  dusk: { sex: 'm', skin: 'brown', hair: 'black', style: 'hood', hood: '#3e2a5c', eyes: 'violet', cloth: ['cloak', '#3e2a5c', '#c2a0e0'], bg: ['#b07ad8', '#3a2050', '#0b0614'], motif: 'stars', extras: ['stubble'], light: -1 },
  ember: { sex: 'f', skin: 'fair', hair: 'red', style: 'longstraight', eyes: 'amber', cloth: ['fur', '#5a1812', '#d8b48a'], bg: ['#ff8a3a', '#7a2410', '#180704'], motif: 'embers', extras: [], light: -1 },
  fable: { sex: 'f', skin: 'beige', hair: 'grey', style: 'bun', eyes: 'blue', cloth: ['robe', '#24406e', '#e0bb62'], bg: ['#8fb0e8', '#24305a', '#080b18'], motif: 'stars', extras: ['old', 'earrings'], mouth: 'smile', light: 1 },
  fern: { sex: 'f', skin: 'olive', hair: 'darkbrown', style: 'longwavy', eyes: 'green', cloth: ['tunic', '#2f5a36', '#b8c878'], bg: ['#7ed08a', '#1e4a2c', '#06120a'], motif: 'ferns', extras: ['wreath'], light: 1 },
  flint: { sex: 'm', skin: 'brown', hair: 'black', style: 'bald', eyes: 'brown', cloth: ['armor', '#4a4e56', '#b8a070'], bg: ['#a8b8c8', '#3a4450', '#0a0d10'], motif: 'sparks', extras: ['beard', 'tattoo'], beardLen: 0.35, brows: 'stern', light: -1 },
  frost: { sex: 'f', skin: 'frostblue', hair: 'white', style: 'longstraight', eyes: 'ice', cloth: ['fur', '#6f8fb0', '#f2f4f8'], bg: ['#bfe6ff', '#3a6a9a', '#07121f'], motif: 'snow', extras: ['circlet', 'glow'], gem: '#9fe0ff', light: 1 },
  gale: { sex: 'm', skin: 'beige', hair: 'golden', style: 'windswept', eyes: 'grey', cloth: ['cloak', '#2f6a6a', '#c8b070'], bg: ['#a8d0cc', '#33555a', '#0a1416'], motif: 'wind', extras: ['stubble'], mouth: 'smirk', light: -1 },
  garnet: { sex: 'f', skin: 'deep', hair: 'black', style: 'wrap', wrap: '#7a1426', eyes: 'brown', cloth: ['robe', '#7a1426', '#e8b860'], bg: ['#e05060', '#5a1020', '#14040a'], motif: 'rune', extras: ['earrings', 'circlet'], gem: '#c0182e', light: 1 },
  harbor: { sex: 'm', skin: 'tan', hair: 'grey', style: 'curlyshort', eyes: 'blue', cloth: ['coat', '#22324e', '#c0a060'], bg: ['#8ab8d8', '#1e3a58', '#060e18'], motif: 'waves', extras: ['beard', 'old'], beardLen: 0.3, mouth: 'smile', light: -1 },
  hazel: { sex: 'f', skin: 'beige', hair: 'chestnut', style: 'ponytail', eyes: 'hazel', cloth: ['leather', '#6a4426', '#c09058'], bg: ['#d0a860', '#5a4020', '#140e06'], motif: 'leaves', leaf: ['#b07a2a', '#d0a040', '#7a5a20'], extras: ['freckles'], light: 1 },
  heron: { sex: 'm', skin: 'porcelain', hair: 'black', style: 'longstraight', eyes: 'grey', cloth: ['robe', '#5a6a78', '#c8d0d8'], bg: ['#c0d8dc', '#46606a', '#0c1416'], motif: 'reeds', extras: ['elf'], light: -1 },
  iris: { sex: 'f', skin: 'fair', hair: 'violet', style: 'bob', eyes: 'violet', cloth: ['robe', '#2a2a6a', '#b0a0e8'], bg: ['#9a7af0', '#38206e', '#0c0618'], motif: 'petals', petal: ['#8a6ae0', '#c0a8ff', '#5a3ab0'], extras: ['earrings'], light: 1 },
  ivy: { sex: 'f', skin: 'dryad', hair: 'green', style: 'longwavy', eyes: 'gold', cloth: ['tunic', '#2a4a22', '#8ab050'], bg: ['#b8e070', '#2a5020', '#071206'], motif: 'vines', extras: ['elf', 'wreath'], light: -1 },
  jade: { sex: 'm', skin: 'beige', hair: 'black', style: 'topknot', eyes: 'brown', cloth: ['robe', '#1e6a4e', '#e0c060'], bg: ['#6ae0b0', '#145040', '#04120e'], motif: 'rune', extras: [], brows: 'stern', light: 1 },
  juniper: { sex: 'f', skin: 'brown', hair: 'darkbrown', style: 'braids', eyes: 'hazel', cloth: ['cloak', '#2a4e52', '#c0a860'], bg: ['#7ab8b0', '#1e4444', '#061010'], motif: 'forest', extras: ['earrings'], light: -1 },
  lark: { sex: 'f', skin: 'fair', hair: 'golden', style: 'messy', eyes: 'blue', cloth: ['tunic', '#b08a2a', '#f0e0a0'], bg: ['#bfe0ff', '#5a88b8', '#142438'], motif: 'birds', extras: ['freckles'], mouth: 'smile', light: 1 },
  lotus: { sex: 'f', skin: 'beige', hair: 'black', style: 'longstraight', eyes: 'brown', cloth: ['robe', '#e0a0b0', '#f8f0e0'], bg: ['#f0a8c8', '#6a3060', '#160816'], motif: 'petals', petal: ['#f8c0d8', '#ffe0ec', '#e080a8'], extras: ['flower'], light: -1 },
  lumen: { sex: 'm', skin: 'gold', hair: 'whitegold', style: 'short', eyes: 'ice', cloth: ['robe', '#e8dcc0', '#d8a848'], bg: ['#fff0b0', '#b08a3a', '#2a1e08'], motif: 'rays', extras: ['glow', 'tattoo'], light: 1 },
  maple: { sex: 'm', skin: 'fair', hair: 'auburn', style: 'short', eyes: 'brown', cloth: ['fur', '#4a3020', '#a07850'], bg: ['#f08040', '#7a2a10', '#1a0804'], motif: 'leaves', leaf: ['#d8401a', '#f07a2a', '#a02010'], extras: ['beard'], beardLen: 0.6, light: -1 },
  meadow: { sex: 'f', skin: 'tan', hair: 'sandy', style: 'longwavy', eyes: 'green', cloth: ['tunic', '#c0a040', '#f8f0c0'], bg: ['#e8f0a0', '#6a8a3a', '#141c08'], motif: 'petals', petal: ['#fff0a0', '#ffffff', '#f0c0e0'], extras: ['flower', 'freckles'], mouth: 'smile', light: 1 },
  mist: { sex: 'f', skin: 'ashgrey', hair: 'silver', style: 'hood', hood: '#8a929a', eyes: 'ice', cloth: ['cloak', '#6a727a', '#d0d8e0'], bg: ['#dfe8ee', '#6a7880', '#101417'], motif: 'mist', extras: ['glow'], light: -1 },
  moss: { sex: 'm', skin: 'deep', hair: 'black', style: 'locs', eyes: 'amber', cloth: ['leather', '#3e4a22', '#a0a860'], bg: ['#a0c860', '#2a3e18', '#080e04'], motif: 'forest', extras: ['stubble'], light: 1 },
  nova: { sex: 'f', skin: 'ebony', hair: 'silver', style: 'buzz', eyes: 'ice', cloth: ['armor', '#2a3450', '#c8d0e8'], bg: ['#7aa0ff', '#1a2460', '#04061a'], motif: 'stars', extras: ['glow', 'tattoo', 'earrings'], light: -1 },
  oak: { sex: 'm', skin: 'tan', hair: 'brown', style: 'short', eyes: 'brown', cloth: ['leather', '#4a3220', '#8a6a3a'], bg: ['#c0a860', '#3e3a1a', '#0e0c04'], motif: 'leaves', leaf: ['#6a8a2a', '#8aa040', '#4a6a1a'], extras: ['beard', 'wreath'], beardLen: 0.9, mouth: 'smile', light: 1 },
  onyx: { sex: 'm', skin: 'ebony', hair: 'black', style: 'buzz', eyes: 'amber', cloth: ['armor', '#1a1a1e', '#d0a040'], bg: ['#8a5ac0', '#2a1640', '#07040c'], motif: 'rune', extras: ['earrings', 'goatee'], brows: 'stern', light: 1 },
  opal: { sex: 'f', skin: 'porcelain', hair: 'pearl', style: 'longwavy', eyes: 'blue', cloth: ['robe', '#4a8a9a', '#f0d8e8'], bg: ['#e0c8f0', '#4a5a8a', '#0c0e1c'], motif: 'sparkles', extras: ['circlet'], gem: '#9af0e0', mouth: 'smile', light: -1 },
  pike: { sex: 'm', skin: 'fair', hair: 'darkbrown', style: 'cropped', eyes: 'grey', cloth: ['armor', '#5a6068', '#9aa0a8'], bg: ['#9ab0c0', '#34404c', '#0a0e12'], motif: 'banners', extras: ['scar', 'stubble'], brows: 'stern', light: -1 },
  quill: { sex: 'm', skin: 'beige', hair: 'brown', style: 'messy', eyes: 'brown', cloth: ['tunic', '#5a3a2a', '#d0b070'], bg: ['#e8c890', '#6a4a2a', '#181008'], motif: 'letters', extras: ['feather'], mouth: 'smirk', light: 1 },
  raven: { sex: 'f', skin: 'porcelain', hair: 'blueblack', style: 'longstraight', eyes: 'red', cloth: ['feathers', '#15151e', '#5a6a9a'], bg: ['#6a7ab0', '#1a1e36', '#05060c'], motif: 'feathers', extras: [], brows: 'stern', light: 1 },
  reed: { sex: 'm', skin: 'olive', hair: 'sandy', style: 'bob', eyes: 'hazel', cloth: ['leather', '#4e5a3a', '#b0a070'], bg: ['#c8d890', '#3e5a40', '#0a140c'], motif: 'reeds', extras: ['stubble'], light: 1 },
  rowan: { sex: 'm', skin: 'fair', hair: 'copper', style: 'wavyshort', eyes: 'green', cloth: ['cloak', '#2a4a2a', '#d8a848'], bg: ['#e05a3a', '#4a1a14', '#100504'], motif: 'berries', extras: ['beard'], beardLen: 0.35, light: -1 },
  sable: { sex: 'f', skin: 'brown', hair: 'black', style: 'curlylong', eyes: 'darkbrown', cloth: ['fur', '#2a1a14', '#6a4a38'], bg: ['#c09070', '#3a2418', '#0c0704'], motif: 'snow', extras: ['earrings'], light: 1 },
  sage: { sex: 'm', skin: 'olive', hair: 'white', style: 'bald', eyes: 'grey', cloth: ['robe', '#6a7a5a', '#d8c890'], bg: ['#c8d8a8', '#4a5a3a', '#0e120a'], motif: 'rune', extras: ['beard', 'old'], beardLen: 1.3, mouth: 'smile', light: -1 },
  slate: { sex: 'm', skin: 'porcelain', hair: 'darkbrown', style: 'swept', eyes: 'grey', cloth: ['coat', '#3a4048', '#8a96a0'], bg: ['#8aa0b8', '#2a3440', '#080a0e'], motif: 'mist', extras: ['stubble'], mouth: 'smirk', light: 1 },
  sparrow: { sex: 'f', skin: 'tan', hair: 'brown', style: 'pixie', eyes: 'brown', cloth: ['leather', '#6a4a30', '#c8a070'], bg: ['#f0c890', '#7a5a3a', '#1a1008'], motif: 'birds', extras: ['freckles'], mouth: 'smile', light: -1 },
  storm: { sex: 'm', skin: 'deep', hair: 'white', style: 'locs', eyes: 'ice', cloth: ['cloak', '#22284a', '#a0b0e0'], bg: ['#8090f0', '#20244e', '#05060f'], motif: 'lightning', extras: ['glow'], brows: 'stern', light: -1 },
  thistle: { sex: 'f', skin: 'fair', hair: 'lavender', style: 'braids', eyes: 'violet', cloth: ['tunic', '#4a3a5e', '#a8c080'], bg: ['#c890e0', '#3e2e50', '#0c0810'], motif: 'thistles', extras: ['freckles'], light: 1 },
  tide: { sex: 'm', skin: 'tan', hair: 'teal', style: 'longwavy', eyes: 'sea', cloth: ['coat', '#1e4a50', '#e0d0a0'], bg: ['#50c8c0', '#14404a', '#041012'], motif: 'waves', extras: ['earrings', 'stubble'], light: 1 },
  willow: { sex: 'f', skin: 'fair', hair: 'ashblond', style: 'verylong', eyes: 'green', cloth: ['robe', '#6a8060', '#e0e8c0'], bg: ['#c8e0b0', '#3e5a3a', '#0a120a'], motif: 'willow', extras: ['elf', 'circlet'], gem: '#7ad0a0', light: -1 },
  wren: { sex: 'f', skin: 'brown', hair: 'darkbrown', style: 'spacebuns', eyes: 'brown', cloth: ['tunic', '#b0602a', '#f0d090'], bg: ['#f0a860', '#6a3a1a', '#180c04'], motif: 'birds', extras: ['freckles'], mouth: 'smile', light: 1 },
};

const S = 512;
const CX = 256;

/** Builds the SVG text of one avatar. */
export function avatarSvg(id) {
  const sitter = CAST[id];
  if (!sitter) throw new Error(`unknown avatar ${id}`);
  const r = rng(`avatar:${id}`);
  const defs = new Defs('a');
  const L = sitter.light ?? 1; // +1: light from the right, -1: from the left
  const fem = sitter.sex === 'f';
  const skin = SKIN[sitter.skin];
  const hair = HAIR[sitter.hair];
  const [glow, mid, edge] = sitter.bg;
  const rim = lighten(glow, 0.25);
  const has = (x) => sitter.extras.includes(x);

  // Face geometry.
  const w = fem ? r.range(64, 69) : r.range(69, 75);
  const h = fem ? r.range(88, 93) : r.range(90, 96);
  const cy = 236;
  const E = cy - h * 0.06; // eye line
  const g = { cx: CX, cy, w, h, E, L, fem };

  const blur = {};
  const blurId = (sd) => {
    if (!blur[sd]) {
      blur[sd] = defs.id('b');
      defs.add(`<filter id="${blur[sd]}" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="${sd}"/></filter>`);
    }
    return blur[sd];
  };
  // Light-side mask for rim strokes.
  const rimMask = defs.id('m');
  const rimGrad = defs.id('g');
  defs.add(
    `<linearGradient id="${rimGrad}" gradientUnits="userSpaceOnUse" x1="${L > 0 ? 512 : 0}" y1="40" x2="${L > 0 ? 190 : 322}" y2="300"><stop offset="0" stop-color="#fff"/><stop offset=".55" stop-color="#fff" stop-opacity=".5"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>` +
      `<mask id="${rimMask}" maskUnits="userSpaceOnUse" x="0" y="0" width="512" height="512"><rect width="512" height="512" fill="url(#${rimGrad})"/></mask>`,
  );

  /** A filled shape lit from the light side, with an optional rim of background light. */
  const shaded = (d, base, { rimWidth = 6, rimOpacity = 0.6, strength = 1, vertical = 0.25, user = null, outline = 0.5 } = {}) => {
    const gid = defs.id('g');
    const lo = L > 0 ? 1 : 0;
    const coords = user
      ? `gradientUnits="userSpaceOnUse" x1="${n(user[0])}" y1="${n(user[1])}" x2="${n(user[2])}" y2="${n(user[3])}"`
      : `x1="${lo}" y1="0" x2="${1 - lo}" y2="${vertical}"`;
    defs.add(
      `<linearGradient id="${gid}" ${coords}><stop offset="0" stop-color="${lighten(base, 0.16 * strength)}"/><stop offset=".45" stop-color="${base}"/><stop offset="1" stop-color="${darken(base, 0.42 * strength)}"/></linearGradient>`,
    );
    let out = `<path d="${d}" fill="url(#${gid})"${outline ? ` stroke="${darken(base, 0.65)}" stroke-width="2" stroke-opacity="${outline}"` : ''}/>`;
    if (rimWidth > 0) {
      const cid = defs.id('c');
      defs.add(`<clipPath id="${cid}"><path d="${d}"/></clipPath>`);
      out += `<g mask="url(#${rimMask})"><path d="${d}" fill="none" stroke="${rim}" stroke-width="${rimWidth * 2}" clip-path="url(#${cid})" opacity="${rimOpacity}"/></g>`;
    }
    return out;
  };
  const clipOf = (d) => {
    const cid = defs.id('c');
    defs.add(`<clipPath id="${cid}"><path d="${d}"/></clipPath>`);
    return cid;
  };

  const layers = [];

  // ---- Background -------------------------------------------------------------------------
  const bgId = defs.id('g');
  defs.add(
    `<radialGradient id="${bgId}" cx="${n(0.5 + L * 0.12)}" cy=".36" r=".78"><stop offset="0" stop-color="${glow}"/><stop offset=".38" stop-color="${mix(glow, mid, 0.6)}"/><stop offset=".7" stop-color="${mid}"/><stop offset="1" stop-color="${edge}"/></radialGradient>`,
  );
  layers.push(`<rect width="${S}" height="${S}" fill="url(#${bgId})"/>`);
  layers.push(motifBack(sitter, r, defs, blurId, g));

  const figureStart = layers.length;

  // ---- Hair behind the head -----------------------------------------------------------------
  const hairStyle = HAIR_STYLES[sitter.style];
  const hairCtx = { ...g, r, hair, skin, sitter, shaded, defs, blurId };
  if (hairStyle.back) layers.push(hairStyle.back(hairCtx));

  // ---- Neck and body ------------------------------------------------------------------------
  const nw = w * (fem ? 0.48 : 0.58);
  const neck = smooth(
    [
      [CX - nw, cy + h * 0.2],
      [CX - nw * 1.02, cy + h * 0.9],
      [CX - nw * 1.25, 392],
      [CX + nw * 1.25, 392],
      [CX + nw * 1.02, cy + h * 0.9],
      [CX + nw, cy + h * 0.2],
    ],
    true,
    0.6,
  );
  layers.push(shaded(neck, darken(skin, 0.12), { rimWidth: 3, user: [CX + L * nw * 1.3, 0, CX - L * nw * 1.3, 60] }));
  const neckClip = clipOf(neck);
  layers.push(
    `<g clip-path="url(#${neckClip})"><ellipse cx="${CX}" cy="${n(cy + h * 0.98)}" rx="${n(w * 0.95)}" ry="${n(h * 0.32)}" fill="#000" opacity=".45" filter="url(#${blurId(9)})"/></g>`,
  );
  layers.push(`<g transform="translate(0 -22)">${CLOTHES[sitter.cloth[0]]({ ...g, r, sitter, shaded, defs, blurId, nw, clipOf, skin, rimMask })}</g>`);

  // ---- Head ---------------------------------------------------------------------------------
  layers.push(ears({ ...g, skin, shaded, elf: has('elf') }));
  const face = facePath(g, fem ? 0.66 : 0.8, fem ? 0.2 : 0.3);
  const skull = `M${n(CX - w * 0.99)},${n(cy - h * 0.1)}A${n(w * 0.99)},${n(h * 1.02)} 0 0 1 ${n(CX + w * 0.99)},${n(cy - h * 0.1)}Z`;
  const skinUser = [CX + L * w * 1.1, cy - h, CX - L * w * 1.1, cy + h * 0.4];
  layers.push(shaded(skull, skin, { rimWidth: 4, user: skinUser, strength: 0.85 }));
  layers.push(shaded(face, skin, { rimWidth: 4, user: skinUser, strength: 0.85 }));
  const faceClip = clipOf(`${face}${skull}`);
  const hairFront = hairStyle.front ? hairStyle.front(hairCtx) : null;

  // Modelling inside the face: form shadow, sockets, blush, highlights, hair shadow.
  const blushCol = mix(skin, '#c0503a', 0.55);
  const eyeX = w * 0.4;
  const m = [];
  m.push(`<ellipse cx="${n(CX - L * w * 0.95)}" cy="${n(cy + h * 0.1)}" rx="${n(w * 0.55)}" ry="${n(h * 1.1)}" fill="${darken(skin, 0.55)}" opacity=".38" filter="url(#${blurId(16)})"/>`);
  for (const s of [-1, 1]) {
    m.push(`<ellipse cx="${n(CX + s * eyeX)}" cy="${n(E - 3)}" rx="${n(w * 0.27)}" ry="${n(h * 0.13)}" fill="${darken(skin, 0.45)}" opacity=".32" filter="url(#${blurId(5)})"/>`);
    m.push(`<ellipse cx="${n(CX + s * w * 0.52)}" cy="${n(cy + h * 0.3)}" rx="${n(w * 0.24)}" ry="${n(h * 0.13)}" fill="${blushCol}" opacity="${fem ? 0.3 : 0.16}" filter="url(#${blurId(8)})"/>`);
  }
  m.push(`<ellipse cx="${n(CX + L * w * 0.28)}" cy="${n(cy - h * 0.52)}" rx="${n(w * 0.38)}" ry="${n(h * 0.2)}" fill="#fff" opacity=".14" filter="url(#${blurId(9)})"/>`);
  m.push(`<ellipse cx="${n(CX + L * w * 0.55)}" cy="${n(cy + h * 0.2)}" rx="${n(w * 0.18)}" ry="${n(h * 0.12)}" fill="#fff" opacity=".12" filter="url(#${blurId(7)})"/>`);
  // Jaw underside.
  m.push(`<ellipse cx="${CX}" cy="${n(cy + h * 1.08)}" rx="${n(w * 0.7)}" ry="${n(h * 0.18)}" fill="${darken(skin, 0.5)}" opacity=".35" filter="url(#${blurId(7)})"/>`);
  if (hairFront && !hairStyle.noShadow) {
    m.push(`<path d="${hairFront}" transform="translate(${n(-L * 3)},9)" fill="#000" opacity=".38" filter="url(#${blurId(6)})"/>`);
  }
  if (has('old')) m.push(ageLines(g, skin));
  if (has('freckles')) m.push(freckles(g, r, skin));
  if (has('stubble')) m.push(stubble(g, hair, blurId));
  layers.push(`<g clip-path="url(#${faceClip})">${m.join('')}</g>`);
  if (has('warpaint')) layers.push(warpaint(g, sitter.paint, faceClip, blurId));
  if (has('tattoo')) layers.push(tattoo(g, has('glow') ? lighten(glow, 0.3) : darken(skin, 0.45), has('glow'), blurId, faceClip));

  layers.push(features({ ...g, skin, hair, sitter, eyes: EYES[sitter.eyes], glowing: has('glow'), blurId, defs, glow }));
  if (has('scar')) layers.push(scar(g, skin));
  if (has('beard') || has('goatee')) layers.push(beard({ ...g, hair, shaded, r, len: sitter.beardLen ?? 0.5, goatee: has('goatee'), blurId }));
  if (has('beard') || has('goatee')) layers.push(mouth({ ...g, skin, sitter, onlyLips: true }));

  // ---- Hair in front --------------------------------------------------------------------------
  if (hairStyle.frontLayer) layers.push(hairStyle.frontLayer(hairCtx));
  else if (hairFront) layers.push(hairPaint(hairFront, hairCtx));
  if (hairStyle.over) layers.push(hairStyle.over(hairCtx));

  // ---- Adornments -------------------------------------------------------------------------------
  const adorn = { ...g, r, sitter, defs, blurId, shaded, glow, hair };
  if (has('earrings') && !hairStyle.hidesEars) layers.push(earrings(adorn));
  if (has('circlet')) layers.push(circlet(adorn));
  if (has('wreath')) layers.push(wreath(adorn));
  if (has('horns')) layers.push(horns(adorn));
  if (has('feather')) layers.push(feather(adorn));
  if (has('flower')) layers.push(flower(adorn));

  // The figure is drawn at a comfortable size, then enlarged so the face reads well when small.
  const figure = layers.splice(figureStart).join('');
  layers.push(`<g transform="translate(256 262) scale(1.22) translate(-256 -262)">${figure}</g>`);

  // ---- Atmosphere -------------------------------------------------------------------------------
  layers.push(motifFront(sitter, r, defs, blurId, g));
  const vig = defs.id('g');
  defs.add(
    `<radialGradient id="${vig}" cx=".5" cy=".42" r=".72"><stop offset=".55" stop-color="${edge}" stop-opacity="0"/><stop offset="1" stop-color="${edge}" stop-opacity=".75"/></radialGradient>`,
  );
  const low = defs.id('g');
  defs.add(
    `<linearGradient id="${low}" x1="0" y1="0" x2="0" y2="1"><stop offset=".62" stop-color="${edge}" stop-opacity="0"/><stop offset="1" stop-color="${edge}" stop-opacity=".7"/></linearGradient>`,
  );
  layers.push(`<rect width="${S}" height="${S}" fill="url(#${low})"/><rect width="${S}" height="${S}" fill="url(#${vig})"/>`);
  const grain = defs.id('f');
  defs.add(grainFilter(grain, { seed: r.int(1, 999), freq: 0.8 }));
  layers.push(grainRect(grain, S, S, 0.28));

  return `<svg xmlns="http://www.w3.org/2000/svg" width="${S}" height="${S}" viewBox="0 0 ${S} ${S}">${defs}${layers.join('')}</svg>\n`;
}

// ---------------------------------------------------------------------------------------------
// Face parts

function facePath({ cx, cy, w, h }, jaw, chin) {
  const T = cy - h;
  return (
    `M${n(cx)},${n(T)}` +
    `C${n(cx + w * 0.62)},${n(T)} ${n(cx + w)},${n(cy - h * 0.62)} ${n(cx + w)},${n(cy - h * 0.12)}` +
    `C${n(cx + w)},${n(cy + h * 0.3)} ${n(cx + w * (jaw + 0.12))},${n(cy + h * 0.62)} ${n(cx + w * chin)},${n(cy + h * 0.93)}` +
    `Q${n(cx)},${n(cy + h * 1.06)} ${n(cx - w * chin)},${n(cy + h * 0.93)}` +
    `C${n(cx - w * (jaw + 0.12))},${n(cy + h * 0.62)} ${n(cx - w)},${n(cy + h * 0.3)} ${n(cx - w)},${n(cy - h * 0.12)}` +
    `C${n(cx - w)},${n(cy - h * 0.62)} ${n(cx - w * 0.62)},${n(T)} ${n(cx)},${n(T)}Z`
  );
}

function ears({ cx, w, h, E, skin, shaded, elf }) {
  let out = '';
  for (const s of [-1, 1]) {
    const x = cx + s * w * 0.96;
    const y = E + h * 0.14;
    const d = elf
      ? smooth([
          [x - s * 6, y - h * 0.16],
          [x + s * w * 0.22, y - h * 0.3],
          [x + s * w * 0.5, y - h * 0.62],
          [x + s * w * 0.28, y - h * 0.12],
          [x + s * w * 0.14, y + h * 0.16],
          [x - s * 4, y + h * 0.2],
        ])
      : smooth([
          [x - s * 6, y - h * 0.16],
          [x + s * w * 0.14, y - h * 0.2],
          [x + s * w * 0.2, y],
          [x + s * w * 0.1, y + h * 0.2],
          [x - s * 4, y + h * 0.2],
        ]);
    out += shaded(d, darken(skin, 0.06), { rimWidth: 3 });
    out += `<path d="M${n(x + s * w * 0.04)},${n(y - h * 0.08)}q${n(s * w * 0.1)},${n(h * 0.06)} 0,${n(h * 0.2)}" fill="none" stroke="${darken(skin, 0.4)}" stroke-width="3" opacity=".5" stroke-linecap="round"/>`;
  }
  return out;
}

function features({ cx, cy, w, h, E, L, fem, skin, hair, sitter, eyes, glowing, blurId, defs, glow }) {
  const out = [];
  const eyeX = w * 0.4;
  const ew = w * 0.2;
  const eh = ew * (fem ? 0.56 : 0.48);
  const lid = '#24140c';
  const stern = sitter.brows === 'stern';
  for (const s of [-1, 1]) {
    const ex = cx + s * eyeX;
    const ey = E;
    const tilt = fem ? -2 : 0;
    const almond =
      `M${n(ex - ew)},${n(ey + (s < 0 ? tilt : 0))}` +
      `C${n(ex - ew * 0.45)},${n(ey - eh * 1.25)} ${n(ex + ew * 0.45)},${n(ey - eh * 1.25)} ${n(ex + ew)},${n(ey + (s > 0 ? tilt : 0))}` +
      `C${n(ex + ew * 0.45)},${n(ey + eh * 0.95)} ${n(ex - ew * 0.45)},${n(ey + eh * 0.95)} ${n(ex - ew)},${n(ey + (s < 0 ? tilt : 0))}Z`;
    const cid = defs.id('c');
    defs.add(`<clipPath id="${cid}"><path d="${almond}"/></clipPath>`);
    const irisR = eh * 1.02;
    const look = L * 1.5;
    const ig = defs.id('g');
    defs.add(
      `<radialGradient id="${ig}" cx=".5" cy=".45" r=".6"><stop offset="0" stop-color="${lighten(eyes, glowing ? 0.7 : 0.35)}"/><stop offset=".6" stop-color="${eyes}"/><stop offset="1" stop-color="${darken(eyes, 0.55)}"/></radialGradient>`,
    );
    out.push(`<path d="${almond}" fill="${glowing ? lighten(eyes, 0.5) : '#e9ddd0'}"/>`);
    out.push(
      `<g clip-path="url(#${cid})"><circle cx="${n(ex + look)}" cy="${n(ey)}" r="${n(irisR)}" fill="url(#${ig})"/>` +
        (glowing ? '' : `<circle cx="${n(ex + look)}" cy="${n(ey)}" r="${n(irisR * 0.42)}" fill="#0c0706"/>`) +
        `<ellipse cx="${n(ex)}" cy="${n(ey - eh * 0.9)}" rx="${n(ew * 1.1)}" ry="${n(eh * 0.6)}" fill="#000" opacity=".35" filter="url(#${blurId(2)})"/></g>`,
    );
    out.push(`<circle cx="${n(ex + look + L * irisR * 0.35)}" cy="${n(ey - irisR * 0.35)}" r="${n(irisR * 0.24)}" fill="#fff" opacity=".9"/>`);
    if (glowing) {
      out.push(`<ellipse cx="${n(ex)}" cy="${n(ey)}" rx="${n(ew * 1.5)}" ry="${n(eh * 1.6)}" fill="${lighten(eyes, 0.3)}" opacity=".45" filter="url(#${blurId(5)})"/>`);
    }
    // Upper lid and lashes.
    const outer = ex + s * ew;
    out.push(
      `<path d="M${n(ex - s * ew * 1.02)},${n(ey + 1)}C${n(ex - s * ew * 0.45)},${n(ey - eh * 1.32)} ${n(ex + s * ew * 0.45)},${n(ey - eh * 1.32)} ${n(outer + s * (fem ? 5 : 1))},${n(ey - (fem ? 4 : 0))}" fill="none" stroke="${lid}" stroke-width="${fem ? 4.2 : 3.4}" stroke-linecap="round"/>`,
    );
    out.push(
      `<path d="M${n(ex - ew * 0.7)},${n(ey + eh * 0.82)}Q${n(ex)},${n(ey + eh * 1.15)} ${n(ex + ew * 0.7)},${n(ey + eh * 0.82)}" fill="none" stroke="${darken(skin, 0.45)}" stroke-width="1.6" opacity=".55"/>`,
    );
    // Crease above the eye.
    out.push(
      `<path d="M${n(ex - ew * 0.8)},${n(ey - eh * 1.35)}Q${n(ex)},${n(ey - eh * 2)} ${n(ex + ew * 0.8)},${n(ey - eh * 1.35)}" fill="none" stroke="${darken(skin, 0.35)}" stroke-width="1.5" opacity=".45"/>`,
    );
    // Brow.
    const by = ey - eh * 2.6 - (fem ? 3 : 0);
    const inner = cx + s * w * 0.14;
    const outerB = cx + s * w * 0.66;
    const innerY = by + (stern ? 6 : fem ? 1 : 2);
    const bw = fem ? 4 : 7;
    const brow = darken(hair === '#e4e0d8' || hair === '#f1dfa8' || hair === '#ecd9de' ? '#9a9088' : hair, 0.15);
    out.push(
      `<path d="M${n(inner)},${n(innerY + bw * 0.3)}Q${n((inner + outerB) / 2)},${n(by - (stern ? 3 : 7))} ${n(outerB)},${n(by + 5)}" fill="none" stroke="${brow}" stroke-width="${bw}" stroke-linecap="round"/>`,
    );
  }
  // Nose.
  const ny = cy + h * 0.36;
  out.push(
    `<path d="M${n(cx - L * 6)},${n(E + 8)}C${n(cx - L * 10)},${n(ny - h * 0.25)} ${n(cx - L * 14)},${n(ny - 12)} ${n(cx - L * 12)},${n(ny - 2)}" fill="none" stroke="${darken(skin, 0.4)}" stroke-width="4" opacity=".35" filter="url(#${blurId(2)})"/>`,
  );
  out.push(
    `<path d="M${n(cx - w * 0.17)},${n(ny - 3)}C${n(cx - w * 0.1)},${n(ny + 6)} ${n(cx + w * 0.1)},${n(ny + 6)} ${n(cx + w * 0.17)},${n(ny - 3)}" fill="none" stroke="${darken(skin, 0.45)}" stroke-width="3" opacity=".55" stroke-linecap="round"/>`,
  );
  out.push(`<ellipse cx="${n(cx + L * 3)}" cy="${n(ny - 7)}" rx="5" ry="4" fill="#fff" opacity=".25" filter="url(#${blurId(2)})"/>`);
  out.push(mouth({ cx, cy, w, h, L, fem, skin, sitter }));
  return out.join('');
}

function mouth({ cx, cy, w, h, L, fem, skin, sitter, onlyLips = false }) {
  const my = cy + h * 0.62;
  const mw = w * (fem ? 0.3 : 0.32);
  const kind = sitter.mouth ?? 'neutral';
  const lipCol = mix(skin, fem ? '#b8404a' : '#9a4a40', fem ? 0.42 : 0.28);
  let lc = 0;
  let rc = 0;
  if (kind === 'smile') lc = rc = -5;
  if (kind === 'smirk') {
    rc = L > 0 ? -6 : 0;
    lc = L > 0 ? 0 : -6;
  }
  const line = `M${n(cx - mw)},${n(my + lc)}Q${n(cx - mw * 0.45)},${n(my + 3)} ${n(cx)},${n(my + 2)}Q${n(cx + mw * 0.45)},${n(my + 3)} ${n(cx + mw)},${n(my + rc)}`;
  const lower = `M${n(cx - mw * 0.8)},${n(my + lc * 0.5)}Q${n(cx)},${n(my + h * (fem ? 0.16 : 0.12))} ${n(cx + mw * 0.8)},${n(my + rc * 0.5)}Z`;
  const upper = `M${n(cx - mw)},${n(my + lc)}Q${n(cx - mw * 0.5)},${n(my - h * 0.08)} ${n(cx - 2)},${n(my - h * 0.055)}L${n(cx + 2)},${n(my - h * 0.055)}Q${n(cx + mw * 0.5)},${n(my - h * 0.08)} ${n(cx + mw)},${n(my + rc)}Z`;
  let out = `<path d="${lower}" fill="${lipCol}"/><path d="${upper}" fill="${darken(lipCol, 0.12)}"/>`;
  out += `<ellipse cx="${n(cx + L * 3)}" cy="${n(my + h * 0.06)}" rx="${n(mw * 0.35)}" ry="2.5" fill="#fff" opacity=".22"/>`;
  out += `<path d="${line}" fill="none" stroke="${darken(lipCol, 0.55)}" stroke-width="2.6" stroke-linecap="round"/>`;
  if (!onlyLips) {
    out += `<path d="M${n(cx - 5)},${n(my + h * 0.2)}Q${n(cx)},${n(my + h * 0.23)} ${n(cx + 5)},${n(my + h * 0.2)}" fill="none" stroke="${darken(skin, 0.35)}" stroke-width="2" opacity=".4"/>`;
  }
  return out;
}

function ageLines({ cx, cy, w, h, E }, skin) {
  const c = darken(skin, 0.4);
  let out = '';
  for (const s of [-1, 1]) {
    out += `<path d="M${n(cx + s * w * 0.22)},${n(cy + h * 0.32)}Q${n(cx + s * w * 0.42)},${n(cy + h * 0.55)} ${n(cx + s * w * 0.38)},${n(cy + h * 0.72)}" fill="none" stroke="${c}" stroke-width="2.2" opacity=".45"/>`;
    out += `<path d="M${n(cx + s * w * 0.7)},${n(E + 4)}l${n(s * 10)},-4M${n(cx + s * w * 0.7)},${n(E + 9)}l${n(s * 10)},3" fill="none" stroke="${c}" stroke-width="1.6" opacity=".4"/>`;
  }
  out += `<path d="M${n(cx - w * 0.4)},${n(cy - h * 0.62)}q${n(w * 0.4)},-6 ${n(w * 0.8)},0M${n(cx - w * 0.3)},${n(cy - h * 0.52)}q${n(w * 0.3)},-5 ${n(w * 0.6)},0" fill="none" stroke="${c}" stroke-width="1.6" opacity=".35"/>`;
  return out;
}

function freckles({ cx, cy, w, h }, r, skin) {
  let out = '';
  for (let i = 0; i < 26; i++) {
    const s = i % 2 ? 1 : -1;
    const x = cx + s * r.range(w * 0.12, w * 0.62);
    const y = cy + h * r.range(0.08, 0.36);
    out += `<circle cx="${n(x)}" cy="${n(y)}" r="${n(r.range(1, 2))}" fill="${darken(skin, 0.35)}" opacity=".55"/>`;
  }
  return out;
}

function stubble({ cx, cy, w, h }, hair, blurId) {
  const d = smooth([
    [cx - w * 1.0, cy + h * 0.05],
    [cx - w * 0.9, cy + h * 0.55],
    [cx - w * 0.45, cy + h * 1.0],
    [cx, cy + h * 1.08],
    [cx + w * 0.45, cy + h * 1.0],
    [cx + w * 0.9, cy + h * 0.55],
    [cx + w * 1.0, cy + h * 0.05],
    [cx + w * 0.75, cy + h * 0.32],
    [cx + w * 0.3, cy + h * 0.46],
    [cx, cy + h * 0.45],
    [cx - w * 0.3, cy + h * 0.46],
    [cx - w * 0.75, cy + h * 0.32],
  ]);
  return `<path d="${d}" fill="${darken(hair, 0.2)}" opacity=".28" filter="url(#${blurId(3)})"/>`;
}

function scar({ cx, w, h, E, L }, skin) {
  const x = cx - L * w * 0.42;
  return `<path d="M${n(x - 10)},${n(E - h * 0.3)}L${n(x + 6)},${n(E + h * 0.28)}" stroke="${lighten(skin, 0.35)}" stroke-width="4" stroke-linecap="round" opacity=".8"/><path d="M${n(x - 9)},${n(E - h * 0.3)}L${n(x + 7)},${n(E + h * 0.28)}" stroke="${darken(skin, 0.45)}" stroke-width="1.2" opacity=".7" transform="translate(2,0)"/>`;
}

function warpaint({ cx, w, h, E }, colour, faceClip, blurId) {
  let d = '';
  for (const s of [-1, 1]) {
    for (let i = 0; i < 2; i++) {
      const y = E + h * (0.16 + i * 0.11);
      d += `M${n(cx + s * w * 0.28)},${n(y)}L${n(cx + s * w * 1.05)},${n(y - 4)}`;
    }
  }
  return `<g clip-path="url(#${faceClip})"><path d="${d}" stroke="${colour}" stroke-width="7" stroke-linecap="round" opacity=".75" filter="url(#${blurId(0.8)})"/></g>`;
}

function tattoo({ cx, cy, h }, colour, glowing, blurId, faceClip) {
  const y = cy - h * 0.56;
  const d = `M${cx},${n(y - 14)}L${cx + 9},${n(y)}L${cx},${n(y + 14)}L${cx - 9},${n(y)}ZM${cx - 22},${n(y + 4)}l8,-4M${cx + 22},${n(y + 4)}l-8,-4M${cx},${n(y + 20)}v8`;
  let out = `<path d="${d}" fill="none" stroke="${colour}" stroke-width="2.6" stroke-linecap="round" opacity=".9"/>`;
  if (glowing) out = `<path d="${d}" fill="none" stroke="${colour}" stroke-width="6" opacity=".6" filter="url(#${blurId(3)})"/>` + out;
  return `<g clip-path="url(#${faceClip})">${out}</g>`;
}

function beard({ cx, cy, w, h, hair, shaded, r, len, goatee, blurId }) {
  const bottom = cy + h * (1.05 + len * 0.55);
  let d;
  if (goatee) {
    d = smooth([
      [cx - w * 0.34, cy + h * 0.5],
      [cx - w * 0.32, cy + h * 0.88],
      [cx, bottom + 4],
      [cx + w * 0.32, cy + h * 0.88],
      [cx + w * 0.34, cy + h * 0.5],
      [cx + w * 0.2, cy + h * 0.47],
      [cx, cy + h * 0.46],
      [cx - w * 0.2, cy + h * 0.47],
    ]);
  } else {
    const pts = [
      [cx - w * 1.0, cy - h * 0.02],
      [cx - w * 1.04, cy + h * 0.5],
      [cx - w * (0.75 + len * 0.1), cy + h * (0.95 + len * 0.25)],
      [cx - w * 0.35, bottom - 6],
      [cx, bottom],
      [cx + w * 0.35, bottom - 6],
      [cx + w * (0.75 + len * 0.1), cy + h * (0.95 + len * 0.25)],
      [cx + w * 1.04, cy + h * 0.5],
      [cx + w * 1.0, cy - h * 0.02],
      [cx + w * 0.86, cy + h * 0.05],
      [cx + w * 0.72, cy + h * 0.38],
      [cx + w * 0.36, cy + h * 0.44],
      [cx, cy + h * 0.42],
      [cx - w * 0.36, cy + h * 0.44],
      [cx - w * 0.72, cy + h * 0.38],
      [cx - w * 0.86, cy + h * 0.05],
    ];
    d = smooth(pts, true, 0.9);
  }
  let out = shaded(d, hair, { rimWidth: 4, vertical: 0.6 });
  // Strands.
  let strands = '';
  const cid = `beardclip${Math.round(cx + len * 100)}`;
  for (let i = 0; i < 34; i++) {
    const x = cx + r.range(-w * 0.9, w * 0.9);
    const y0 = cy + h * r.range(0.45, 0.9);
    strands += `M${n(x)},${n(y0)}q${n((cx - x) * 0.08)},${n(h * 0.2)} ${n((cx - x) * 0.15)},${n(h * (0.2 + len * 0.3))}`;
  }
  out += `<clipPath id="${cid}"><path d="${d}"/></clipPath><path clip-path="url(#${cid})" d="${strands}" fill="none" stroke="${lighten(hair, 0.22)}" stroke-width="1.6" opacity=".45"/>`;
  // Moustache.
  const my = cy + h * 0.55;
  const mo = `M${n(cx)},${n(my - h * 0.12)}C${n(cx - w * 0.2)},${n(my - h * 0.16)} ${n(cx - w * 0.42)},${n(my - h * 0.08)} ${n(cx - w * 0.44)},${n(my + h * 0.12)}C${n(cx - w * 0.3)},${n(my)} ${n(cx - w * 0.15)},${n(my - h * 0.02)} ${n(cx)},${n(my - h * 0.02)}C${n(cx + w * 0.15)},${n(my - h * 0.02)} ${n(cx + w * 0.3)},${n(my)} ${n(cx + w * 0.44)},${n(my + h * 0.12)}C${n(cx + w * 0.42)},${n(my - h * 0.08)} ${n(cx + w * 0.2)},${n(my - h * 0.16)} ${n(cx)},${n(my - h * 0.12)}Z`;
  out += shaded(mo, lighten(hair, 0.05), { rimWidth: 2 });
  out += `<path d="${mo}" fill="none" stroke="#000" stroke-width="2" opacity=".25" filter="url(#${blurId(1.5)})"/>`;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Hair

/** Fills a hair shape with a lit gradient, a sheen band and strands. */
function hairPaint(d, { cx, cy, w, h, L, hair, shaded, r, defs, blurId }, strandsFrom = null, outline = 0.35) {
  let out = shaded(d, hair, { rimWidth: 6, rimOpacity: 0.7, vertical: 0.5, outline });
  const cid = defs.id('c');
  defs.add(`<clipPath id="${cid}"><path d="${d}"/></clipPath>`);
  let strands = '';
  const top = strandsFrom ?? [cx, cy - h * 1.2];
  for (let i = 0; i < 46; i++) {
    const a = r.range(-Math.PI * 0.95, -Math.PI * 0.05);
    const len = r.range(h * 0.5, h * 1.6);
    const x0 = top[0] + Math.cos(a) * w * 0.2;
    const y0 = top[1] + r.range(0, 10);
    const x1 = top[0] + Math.cos(a) * w * r.range(1.0, 1.5);
    const y1 = y0 + len * r.range(0.3, 1);
    strands += `M${n(x0)},${n(y0)}Q${n((x0 + x1) / 2 + Math.cos(a) * w * 0.4)},${n(y0 + 6)} ${n(x1)},${n(y1)}`;
  }
  out += `<g clip-path="url(#${cid})"><path d="${strands}" fill="none" stroke="${lighten(hair, 0.3)}" stroke-width="1.4" opacity=".3"/>`;
  out += `<path d="${strands}" transform="translate(3,4)" fill="none" stroke="${darken(hair, 0.5)}" stroke-width="1.6" opacity=".35"/>`;
  out += `<ellipse cx="${n(cx + L * w * 0.45)}" cy="${n(cy - h * 0.95)}" rx="${n(w * 0.45)}" ry="${n(h * 0.14)}" transform="rotate(${n(L * 25)} ${n(cx + L * w * 0.45)} ${n(cy - h * 0.95)})" fill="${lighten(hair, 0.5)}" opacity=".28" filter="url(#${blurId(6)})"/></g>`;
  return out;
}

const capOuter = ({ cx, cy, w, h, E }, vol = 1, top = 1.22) => {
  const oy = cy - h * 0.2;
  const P = (x, y) => [cx + (x - cx) * vol, oy + (y - oy) * vol];
  return [
    P(cx - w * 1.08, E + h * 0.05),
    P(cx - w * 1.16, cy - h * 0.5),
    P(cx - w * 0.86, cy - h * 1.04),
    P(cx - w * 0.3, cy - h * top),
    P(cx + w * 0.3, cy - h * top),
    P(cx + w * 0.86, cy - h * 1.04),
    P(cx + w * 1.16, cy - h * 0.5),
    P(cx + w * 1.08, E + h * 0.05),
  ];
};

// Hairlines, listed from the right temple to the left one.
const HAIRLINES = {
  plain: ({ cx, cy, w, h, E }) => [
    [cx + w * 0.95, E - h * 0.05],
    [cx + w * 0.9, cy - h * 0.46],
    [cx + w * 0.5, cy - h * 0.66],
    [cx, cy - h * 0.62],
    [cx - w * 0.5, cy - h * 0.66],
    [cx - w * 0.9, cy - h * 0.46],
    [cx - w * 0.95, E - h * 0.05],
  ],
  parted: ({ cx, cy, w, h, E }) => [
    [cx + w * 0.98, E + h * 0.1],
    [cx + w * 0.86, cy - h * 0.36],
    [cx + w * 0.45, cy - h * 0.58],
    [cx + w * 0.06, cy - h * 0.8],
    [cx - w * 0.06, cy - h * 0.8],
    [cx - w * 0.45, cy - h * 0.58],
    [cx - w * 0.86, cy - h * 0.36],
    [cx - w * 0.98, E + h * 0.1],
  ],
  fringe: ({ cx, cy, w, h, E }) => {
    const pts = [[cx + w * 0.97, E]];
    const k = 7;
    for (let i = 0; i <= k; i++) {
      const t = i / k;
      const x = cx + w * 0.88 - t * w * 1.76;
      const tip = i % 2 === 0;
      pts.push([x, cy - h * (tip ? 0.3 : 0.42) - Math.abs(t - 0.5) * h * 0.1]);
    }
    pts.push([cx - w * 0.97, E]);
    return pts;
  },
  swept: ({ cx, cy, w, h, E, L }) => {
    const s = -L; // the fringe falls toward the shadow side
    const pts = [
      [cx - s * w * 0.95, E - h * 0.1],
      [cx - s * w * 0.9, cy - h * 0.55],
      [cx - s * w * 0.45, cy - h * 0.7],
      [cx, cy - h * 0.58],
      [cx + s * w * 0.45, cy - h * 0.42],
      [cx + s * w * 0.85, cy - h * 0.28],
      [cx + s * w * 0.97, E],
    ];
    return s > 0 ? pts : pts;
  },
  messy: ({ cx, cy, w, h, E }) => {
    const pts = [[cx + w * 0.98, E + h * 0.05]];
    const ys = [0.32, 0.46, 0.3, 0.5, 0.34, 0.48, 0.28, 0.44, 0.35];
    ys.forEach((y, i) => pts.push([cx + w * 0.9 - (i / (ys.length - 1)) * w * 1.8, cy - h * y]));
    pts.push([cx - w * 0.98, E + h * 0.05]);
    return pts;
  },
  high: ({ cx, cy, w, h, E }) => [
    [cx + w * 0.95, E - h * 0.1],
    [cx + w * 0.88, cy - h * 0.55],
    [cx + w * 0.45, cy - h * 0.78],
    [cx, cy - h * 0.74],
    [cx - w * 0.45, cy - h * 0.78],
    [cx - w * 0.88, cy - h * 0.55],
    [cx - w * 0.95, E - h * 0.1],
  ],
};

/** Hairline points must run from the right temple to the left one. */
const rightToLeft = (pts) => (pts[0][0] < pts[pts.length - 1][0] ? pts.slice().reverse() : pts);

const cap = (g, line, vol = 1, top = 1.22) => {
  const outer = capOuter(g, vol, top);
  const inner = rightToLeft(HAIRLINES[line](g));
  return smooth([...outer, ...inner], true, 0.9);
};

/** Back hair falling to `bottom`, optionally wavy. */
const backHair = ({ cx, cy, w, h, r }, bottom, width = 1.45, wave = 0) => {
  const pts = [
    [cx, cy - h * 1.24],
    [cx + w * 1.05, cy - h * 1.0],
    [cx + w * 1.3, cy - h * 0.3],
  ];
  const steps = 4;
  for (let i = 1; i <= steps; i++) {
    const t = i / steps;
    const y = cy - h * 0.3 + (bottom - (cy - h * 0.3)) * t;
    pts.push([cx + w * (1.3 + (width - 1.3) * t) + (wave ? Math.sin(i * 2.1) * wave : 0), y]);
  }
  const tips = 5;
  for (let i = 1; i < tips; i++) {
    const x = cx + w * width - (i / tips) * w * width * 2;
    pts.push([x, bottom + (i % 2 ? 10 : -6) + r.range(-4, 4)]);
  }
  for (let i = steps; i >= 1; i--) {
    const t = i / steps;
    const y = cy - h * 0.3 + (bottom - (cy - h * 0.3)) * t;
    pts.push([cx - w * (1.3 + (width - 1.3) * t) - (wave ? Math.sin(i * 2.1 + 1) * wave : 0), y]);
  }
  pts.push([cx - w * 1.3, cy - h * 0.3], [cx - w * 1.05, cy - h * 1.0]);
  return smooth(pts, true, 0.9);
};

/** Locks falling in front of the shoulders, framing the face. */
const sideLocks = ({ cx, cy, w, h, E }, bottom, wave = 0, spread = 1.25) => {
  let d = '';
  for (const s of [-1, 1]) {
    const pts = [
      [cx + s * w * 0.5, cy - h * 0.9],
      [cx + s * w * 1.1, cy - h * 0.6],
      [cx + s * w * 1.26, E],
      [cx + s * w * (spread + 0.08) + s * wave, cy + h * 0.8],
      [cx + s * w * (spread + 0.14), bottom - 24],
      [cx + s * w * (spread - 0.02), bottom],
      [cx + s * w * (spread - 0.3) - s * wave * 0.5, bottom - 44],
      [cx + s * w * 0.96, cy + h * 0.78],
      [cx + s * w * 0.9, cy + h * 0.2],
      [cx + s * w * 0.86, E - h * 0.25],
      [cx + s * w * 0.62, cy - h * 0.62],
    ];
    d += smooth(s < 0 ? pts.reverse() : pts, true, 0.9);
  }
  return d;
};

/** Closed outline around a centre line whose width runs from w0 to w1. */
export function taper(points, w0, w1) {
  const left = [];
  const right = [];
  for (let i = 0; i < points.length; i++) {
    const p = points[i];
    const a = points[Math.max(0, i - 1)];
    const b = points[Math.min(points.length - 1, i + 1)];
    const dx = b[0] - a[0];
    const dy = b[1] - a[1];
    const len = Math.hypot(dx, dy) || 1;
    const t = i / (points.length - 1);
    const half = (w0 + (w1 - w0) * t) / 2;
    left.push([p[0] - (dy / len) * half, p[1] + (dx / len) * half]);
    right.push([p[0] + (dy / len) * half, p[1] - (dx / len) * half]);
  }
  return smooth([...left, ...right.reverse()], true, 0.8);
}

const HAIR_STYLES = {
  short: { front: (c) => cap(c, 'plain', 1.0, 1.22) },
  cropped: { front: (c) => cap(c, 'high', 0.97, 1.14) },
  swept: { front: (c) => cap(c, 'swept', 1.04, 1.3) },
  windswept: {
    front: (c) => {
      const { cx, cy, w, h, L } = c;
      const base = capOuter(c, 1.04, 1.3);
      const s = -L;
      // Locks blown toward the shadow side.
      const blown = [
        [cx + s * w * 1.5, cy - h * 1.1],
        [cx + s * w * 1.3, cy - h * 0.95],
        [cx + s * w * 1.62, cy - h * 0.75],
        [cx + s * w * 1.25, cy - h * 0.62],
      ];
      const outer = s > 0 ? [...base.slice(0, 5), ...blown, ...base.slice(6)] : [...base.slice(0, 2), ...blown.map(([x, y]) => [x, y]).reverse(), ...base.slice(3)];
      return smooth([...outer, ...rightToLeft(HAIRLINES.swept(c))], true, 0.9);
    },
  },
  messy: {
    front: (c) => {
      const { cx, cy, w, h } = c;
      const outer = capOuter(c, 1.08, 1.25).flatMap((p, i, arr) => {
        if (i === arr.length - 1) return [p];
        const q = arr[i + 1];
        const mx = (p[0] + q[0]) / 2;
        const my = (p[1] + q[1]) / 2;
        const dx = mx - cx;
        const dy = my - (cy - h * 0.2);
        const len = Math.hypot(dx, dy);
        return [p, [mx + (dx / len) * 14, my + (dy / len) * 14]];
      });
      return smooth([...outer, ...HAIRLINES.messy(c)], true, 0.8);
    },
  },
  pixie: {
    front: (c) => {
      const { cx, cy, w, h, E, L } = c;
      const outer = capOuter(c, 1.05, 1.26);
      const s = -L;
      const inner = [
        [cx - s * w * 1.0, E + h * 0.18],
        [cx - s * w * 0.9, cy - h * 0.4],
        [cx - s * w * 0.4, cy - h * 0.62],
        [cx + s * w * 0.2, cy - h * 0.4],
        [cx + s * w * 0.3, cy - h * 0.52],
        [cx + s * w * 0.7, cy - h * 0.25],
        [cx + s * w * 1.02, E + h * 0.2],
      ];
      const ordered = rightToLeft(inner);
      return smooth([...outer, ...ordered], true, 0.85);
    },
  },
  undercut: {
    back: (c) => {
      const { cx, cy, w, h, hair } = c;
      // Shaved sides: a dark shadow of stubble over the skull.
      return `<path d="M${n(cx - w * 1.0)},${n(cy - h * 0.1)}A${n(w)},${n(h * 1.1)} 0 0 1 ${n(cx + w * 1.0)},${n(cy - h * 0.1)}Z" fill="${darken(hair, 0.1)}" opacity=".9"/>`;
    },
    front: (c) => {
      const { cx, cy, w, h, L } = c;
      const s = -L;
      return smooth(
        [
          [cx - s * w * 0.55, cy - h * 0.62],
          [cx - s * w * 0.75, cy - h * 1.05],
          [cx - s * w * 0.2, cy - h * 1.42],
          [cx + s * w * 0.6, cy - h * 1.35],
          [cx + s * w * 1.35, cy - h * 0.95],
          [cx + s * w * 1.15, cy - h * 0.7],
          [cx + s * w * 1.25, cy - h * 0.3],
          [cx + s * w * 0.8, cy - h * 0.52],
          [cx + s * w * 0.2, cy - h * 0.62],
        ],
        true,
        0.9,
      );
    },
    over: (c) => {
      const { cx, cy, w, h, L, hair } = c;
      // Shaved side stubble texture on the visible flank.
      return `<path d="M${n(cx + L * w * 0.6)},${n(cy - h * 0.95)}Q${n(cx + L * w * 1.05)},${n(cy - h * 0.7)} ${n(cx + L * w * 1.0)},${n(cy - h * 0.1)}" fill="none" stroke="${lighten(hair, 0.3)}" stroke-width="3" opacity=".25"/>`;
    },
  },
  buzz: {
    noShadow: true,
    front: (c) => cap(c, 'high', 0.985, 1.06),
    frontLayer: (c) => {
      const d = cap(c, 'high', 0.985, 1.06);
      const { hair, shaded } = c;
      return `<g opacity=".82">${shaded(d, hair, { rimWidth: 4, vertical: 0.5 })}</g>`;
    },
  },
  bald: {
    noShadow: true,
    front: () => null,
    frontLayer: (c) => {
      const { cx, cy, w, h, L, hair } = c;
      // A fringe of hair around the back of the head and a shine on the scalp.
      let out = '';
      if (c.sitter.extras.includes('old')) {
        for (const s of [-1, 1]) {
          out += c.shaded(
            smooth([
              [cx + s * w * 0.92, cy - h * 0.55],
              [cx + s * w * 1.14, cy - h * 0.3],
              [cx + s * w * 1.1, cy + h * 0.1],
              [cx + s * w * 0.96, cy + h * 0.05],
              [cx + s * w * 0.98, cy - h * 0.3],
            ]),
            hair,
            { rimWidth: 3 },
          );
        }
      }
      out += `<ellipse cx="${n(cx + L * w * 0.35)}" cy="${n(cy - h * 0.92)}" rx="${n(w * 0.32)}" ry="${n(h * 0.12)}" transform="rotate(${n(L * 20)} ${n(cx + L * w * 0.35)} ${n(cy - h * 0.92)})" fill="#fff" opacity=".3" filter="url(#${c.blurId(5)})"/>`;
      return out;
    },
  },
  longstraight: {
    hidesEars: true,
    back: (c) => hairPaint(backHair(c, 470, 1.42), c),
    front: (c) => cap(c, 'parted', 1.04, 1.24),
    frontLayer: (c) => hairPaint(cap(c, 'parted', 1.04, 1.24), c) + hairPaint(sideLocks(c, 440), c, null, 0),
  },
  verylong: {
    hidesEars: true,
    back: (c) => hairPaint(backHair(c, 530, 1.55), c),
    front: (c) => cap(c, 'parted', 1.04, 1.24),
    frontLayer: (c) => hairPaint(cap(c, 'parted', 1.04, 1.24), c) + hairPaint(sideLocks(c, 500, 6, 1.3), c, null, 0),
  },
  longwavy: {
    hidesEars: true,
    back: (c) => hairPaint(backHair(c, 465, 1.6, 16), c),
    front: (c) => cap(c, 'parted', 1.08, 1.28),
    frontLayer: (c) => hairPaint(cap(c, 'parted', 1.08, 1.28), c) + hairPaint(sideLocks(c, 430, 14, 1.35), c, null, 0),
  },
  curlylong: {
    back: (c) => {
      const d = backHair(c, 470, 1.7, 22);
      return hairPaint(d, c) + curlTexture(d, c);
    },
    front: (c) => cap(c, 'parted', 1.1, 1.3),
    frontLayer: (c) => {
      const top = cap(c, 'parted', 1.1, 1.3);
      const locks = sideLocks(c, 440, 18, 1.45);
      return hairPaint(top, c) + curlTexture(top, c) + hairPaint(locks, c, null, 0) + curlTexture(locks, c);
    },
  },
  bob: {
    back: (c) => hairPaint(backHair(c, c.cy + c.h * 0.9, 1.32), c),
    front: (c) => cap(c, 'fringe', 1.05, 1.24),
    frontLayer: (c) => hairPaint(cap(c, 'fringe', 1.05, 1.24), c) + hairPaint(sideLocks(c, c.cy + c.h * 0.92, 0, 1.18), c, null, 0),
    hidesEars: true,
  },
  wavyshort: {
    front: (c) => {
      const outer = capOuter(c, 1.1, 1.3);
      return smooth([...outer, ...rightToLeft(HAIRLINES.swept(c))], true, 0.9);
    },
  },
  ponytail: {
    back: (c) => {
      const { cx, cy, w, h, L } = c;
      const s = -L;
      const d = smooth([
        [cx + s * w * 0.6, cy - h * 1.05],
        [cx + s * w * 1.45, cy - h * 0.6],
        [cx + s * w * 1.6, cy + h * 0.3],
        [cx + s * w * 1.5, cy + h * 1.3],
        [cx + s * w * 1.7, 470],
        [cx + s * w * 1.2, cy + h * 1.2],
        [cx + s * w * 1.15, cy + h * 0.2],
        [cx + s * w * 0.8, cy - h * 0.5],
      ]);
      return hairPaint(d, c, [cx + s * w * 0.9, cy - h * 0.9]);
    },
    front: (c) => cap(c, 'high', 1.0, 1.2),
  },
  bun: {
    back: (c) => {
      const { cx, cy, w, h } = c;
      const d = `M${n(cx - w * 0.5)},${n(cy - h * 1.2)}a${n(w * 0.5)},${n(h * 0.42)} 0 1 1 ${n(w)},0a${n(w * 0.5)},${n(h * 0.42)} 0 1 1 ${n(-w)},0Z`;
      return hairPaint(d, c, [cx, cy - h * 1.6]);
    },
    front: (c) => cap(c, 'parted', 1.0, 1.18),
  },
  topknot: {
    back: (c) => {
      const { cx, cy, w, h, defs } = c;
      const d = `M${n(cx - w * 0.3)},${n(cy - h * 1.32)}a${n(w * 0.3)},${n(h * 0.27)} 0 1 1 ${n(w * 0.6)},0a${n(w * 0.3)},${n(h * 0.27)} 0 1 1 ${n(-w * 0.6)},0Z`;
      return hairPaint(d, c, [cx, cy - h * 1.6]);
    },
    front: (c) => cap(c, 'high', 1.0, 1.18),
    over: (c) => {
      const { cx, cy, w, h } = c;
      return `<rect x="${n(cx - w * 0.32)}" y="${n(cy - h * 1.2)}" width="${n(w * 0.64)}" height="9" rx="4" fill="#c9a046"/><rect x="${n(cx - w * 0.32)}" y="${n(cy - h * 1.2)}" width="${n(w * 0.64)}" height="3" rx="1.5" fill="#f5dc96" opacity=".8"/>`;
    },
  },
  spacebuns: {
    back: (c) => {
      const { cx, cy, w, h } = c;
      let out = '';
      for (const s of [-1, 1]) {
        const x = cx + s * w * 0.78;
        const y = cy - h * 1.08;
        out += curlBall(c, x, y, w * 0.42);
      }
      return out;
    },
    front: (c) => cap(c, 'parted', 1.02, 1.2),
  },
  braids: {
    front: (c) => cap(c, 'parted', 1.03, 1.22),
    over: (c) => {
      const { cx, cy, w, h, E } = c;
      let out = '';
      for (const s of [-1, 1]) {
        let x = cx + s * w * 1.02;
        let y = E + h * 0.2;
        for (let i = 0; i < 9; i++) {
          const rx = w * 0.2 - i * 0.6;
          const d = `M${n(x - rx)},${n(y)}a${n(rx)},${n(rx * 0.8)} 0 1 0 ${n(rx * 2)},0a${n(rx)},${n(rx * 0.8)} 0 1 0 ${n(-rx * 2)},0Z`;
          out += c.shaded(d, c.hair, { rimWidth: 3 });
          out += `<path d="M${n(x - rx * 0.8)},${n(y + 2)}q${n(rx * 0.8)},${n(rx * 0.6)} ${n(rx * 1.6)},0" fill="none" stroke="${darken(c.hair, 0.5)}" stroke-width="2" opacity=".6"/>`;
          y += rx * 1.25;
          x += s * 3.2;
        }
        out += `<rect x="${n(x - 8)}" y="${n(y - 6)}" width="16" height="9" rx="3" fill="#c9a046"/>`;
        out += c.shaded(`M${n(x - 7)},${n(y + 2)}l-3,22h20l-3,-22Z`, c.hair, { rimWidth: 2 });
      }
      return out;
    },
  },
  afro: {
    back: (c) => curlCloud(c, 1.65, 1.5, 0.42, 30, null),
    front: (c) => cap(c, 'plain', 1.02, 1.2),
    frontLayer: (c) => curlFringe(c, 'plain'),
  },
  curlyshort: {
    back: (c) => curlCloud(c, 1.2, 1.22, 0.3, 18, null),
    front: (c) => cap(c, 'plain', 1.0, 1.18),
    frontLayer: (c) => curlFringe(c, 'plain'),
  },
  locs: {
    back: (c) => locs(c, true),
    front: (c) => cap(c, 'high', 1.02, 1.24),
    over: (c) => locs(c, false),
  },
  wrap: {
    back: (c) => {
      const { cx, cy, w, h, sitter } = c;
      const d = smooth([
        [cx - w * 1.1, cy - h * 0.3],
        [cx - w * 1.25, cy - h * 1.1],
        [cx - w * 0.6, cy - h * 1.7],
        [cx + w * 0.3, cy - h * 1.85],
        [cx + w * 1.15, cy - h * 1.4],
        [cx + w * 1.2, cy - h * 0.3],
      ]);
      return c.shaded(d, sitter.wrap, { rimWidth: 6 });
    },
    front: (c) => cap(c, 'high', 1.0, 1.15),
    noShadow: false,
    frontLayer: (c) => {
      const { cx, cy, w, h, sitter } = c;
      const band = smooth([
        [cx - w * 1.06, cy - h * 0.35],
        [cx - w * 0.9, cy - h * 0.9],
        [cx, cy - h * 1.0],
        [cx + w * 0.9, cy - h * 0.9],
        [cx + w * 1.06, cy - h * 0.35],
        [cx + w * 0.85, cy - h * 0.55],
        [cx, cy - h * 0.68],
        [cx - w * 0.85, cy - h * 0.55],
      ]);
      let out = c.shaded(band, lighten(sitter.wrap, 0.08), { rimWidth: 4 });
      // Folds.
      out += `<path d="M${n(cx - w * 0.8)},${n(cy - h * 1.25)}Q${n(cx)},${n(cy - h * 1.55)} ${n(cx + w * 0.9)},${n(cy - h * 1.15)}M${n(cx - w * 0.9)},${n(cy - h * 0.95)}Q${n(cx)},${n(cy - h * 1.3)} ${n(cx + w * 1.0)},${n(cy - h * 0.85)}" fill="none" stroke="${darken(sitter.wrap, 0.5)}" stroke-width="4" opacity=".45" filter="url(#${c.blurId(1.5)})"/>`;
      out += `<path d="M${n(cx - w * 0.6)},${n(cy - h * 0.8)}Q${n(cx)},${n(cy - h * 0.92)} ${n(cx + w * 0.6)},${n(cy - h * 0.8)}" fill="none" stroke="#e8b860" stroke-width="3" opacity=".9"/>`;
      return out;
    },
    hidesEars: false,
  },
  hood: {
    back: (c) => {
      const { cx, cy, w, h, sitter } = c;
      return c.shaded(hoodOuter(c), darken(sitter.hood, 0.15), { rimWidth: 7 }) + `<path d="${hoodInner(c)}" fill="${darken(sitter.hood, 0.75)}"/>`;
    },
    front: (c) => {
      const { cx, cy, w, h } = c;
      // Only a fringe shows under the hood.
      return smooth([
        [cx - w * 0.95, cy - h * 0.2],
        [cx - w * 0.8, cy - h * 1.0],
        [cx + w * 0.8, cy - h * 1.0],
        [cx + w * 0.95, cy - h * 0.2],
        [cx + w * 0.6, cy - h * 0.48],
        [cx + w * 0.15, cy - h * 0.4],
        [cx - w * 0.3, cy - h * 0.55],
        [cx - w * 0.7, cy - h * 0.42],
      ]);
    },
    frontLayer: (c) => {
      const { cx, cy, w, h, sitter, L } = c;
      const fringe = HAIR_STYLES.hood.front(c);
      let out = hairPaint(fringe, c);
      // Rim of the hood (outer minus opening) and its shadow on the face.
      const ring = `${hoodOuter(c)}${hoodInner(c, 0.96)}`;
      const cid = c.defs.id('c');
      c.defs.add(`<clipPath id="${cid}"><path d="${hoodInner(c)}"/></clipPath>`);
      out += `<g clip-path="url(#${cid})"><path d="${hoodOuter(c)}" fill="none" stroke="#000" stroke-width="30" opacity=".55" filter="url(#${c.blurId(10)})"/></g>`;
      out += `<g fill-rule="evenodd">${c.shaded(ring, sitter.hood, { rimWidth: 7 }).replace('<path ', '<path fill-rule="evenodd" ')}</g>`;
      out += `<path d="${hoodInner(c, 0.96)}" fill="none" stroke="${lighten(sitter.hood, 0.2)}" stroke-width="2.5" opacity=".55"/>`;
      // A fold down the middle of the hood.
      out += `<path d="M${n(cx + L * 8)},${n(cy - h * 1.55)}Q${n(cx + L * 14)},${n(cy - h * 1.3)} ${n(cx + L * 6)},${n(cy - h * 1.14)}" fill="none" stroke="${darken(sitter.hood, 0.5)}" stroke-width="3" opacity=".5"/>`;
      return out;
    },
    hidesEars: true,
  },
};

function hoodOuter({ cx, cy, w, h }) {
  return smooth(
    [
      [cx, cy - h * 1.62],
      [cx + w * 0.95, cy - h * 1.3],
      [cx + w * 1.55, cy - h * 0.4],
      [cx + w * 1.7, cy + h * 0.7],
      [cx + w * 2.2, 420],
      [cx + w * 2.0, 530],
      [cx - w * 2.0, 530],
      [cx - w * 2.2, 420],
      [cx - w * 1.7, cy + h * 0.7],
      [cx - w * 1.55, cy - h * 0.4],
      [cx - w * 0.95, cy - h * 1.3],
    ],
    true,
    0.9,
  );
}

function hoodInner({ cx, cy, w, h }, k = 1) {
  return smooth(
    [
      [cx, cy - h * 1.22 * k],
      [cx + w * 1.12 * k, cy - h * 0.7 * k],
      [cx + w * 1.22 * k, cy + h * 0.3],
      [cx + w * 0.95 * k, cy + h * 1.0],
      [cx, cy + h * 1.4],
      [cx - w * 0.95 * k, cy + h * 1.0],
      [cx - w * 1.22 * k, cy + h * 0.3],
      [cx - w * 1.12 * k, cy - h * 0.7 * k],
    ],
    true,
    1,
  );
}

/** One ball of curls (for space buns). */
function curlBall(c, x, y, rad) {
  const { hair, defs, r } = c;
  const gid = defs.id('g');
  defs.add(
    `<radialGradient id="${gid}" cx="${n(0.5 + c.L * 0.2)}" cy=".35" r=".7"><stop offset="0" stop-color="${lighten(hair, 0.25)}"/><stop offset=".6" stop-color="${hair}"/><stop offset="1" stop-color="${darken(hair, 0.5)}"/></radialGradient>`,
  );
  let out = `<circle cx="${n(x)}" cy="${n(y)}" r="${n(rad)}" fill="url(#${gid})"/>`;
  for (let i = 0; i < 16; i++) {
    const a = r.range(0, Math.PI * 2);
    const d = r.range(0, rad * 0.8);
    out += `<circle cx="${n(x + Math.cos(a) * d)}" cy="${n(y + Math.sin(a) * d)}" r="${n(r.range(4, 8))}" fill="none" stroke="${lighten(hair, 0.25)}" stroke-width="1.6" opacity=".35"/>`;
  }
  return out;
}

/** A cloud of curls around the head; `bottom` lets it fall to the shoulders. */
function curlCloud(c, rxk, ryk, lift, rad, bottom) {
  const { cx, cy, w, h, hair, defs, r, L } = c;
  const ox = cx;
  const oy = cy - h * lift;
  const rx = w * rxk;
  const ry = h * ryk;
  const gid = defs.id('g');
  defs.add(
    `<radialGradient id="${gid}" gradientUnits="userSpaceOnUse" cx="${n(ox + L * rx * 0.4)}" cy="${n(oy - ry * 0.5)}" r="${n(Math.max(rx, ry) * 1.3)}"><stop offset="0" stop-color="${lighten(hair, 0.22)}"/><stop offset=".5" stop-color="${hair}"/><stop offset="1" stop-color="${darken(hair, 0.55)}"/></radialGradient>`,
  );
  let shape = '';
  const k = bottom ? 46 : 30;
  for (let i = 0; i < k; i++) {
    const a = (i / k) * Math.PI * 2;
    let x = ox + Math.cos(a) * rx;
    let y = oy + Math.sin(a) * ry;
    if (bottom && Math.sin(a) > 0.2) y = Math.min(bottom, oy + Math.sin(a) * (bottom - oy));
    if (!bottom && Math.sin(a) > 0.55) continue;
    const rr = rad * r.range(0.8, 1.15) * (bottom && Math.sin(a) > 0 ? 0.7 : 1);
    shape += `M${n(x - rr)},${n(y)}a${n(rr)},${n(rr)} 0 1 0 ${n(rr * 2)},0a${n(rr)},${n(rr)} 0 1 0 ${n(-rr * 2)},0Z`;
  }
  const core = bottom
    ? smooth([
        [ox, oy - ry],
        [ox + rx, oy - ry * 0.2],
        [ox + rx * 1.02, bottom - rad],
        [ox - rx * 1.02, bottom - rad],
        [ox - rx, oy - ry * 0.2],
      ])
    : `M${n(ox - rx)},${n(oy)}a${n(rx)},${n(ry)} 0 1 0 ${n(rx * 2)},0a${n(rx)},${n(ry)} 0 1 0 ${n(-rx * 2)},0Z`;
  let out = `<path d="${core}${shape}" fill="url(#${gid})"/>`;
  // Curl texture.
  let curls = '';
  for (let i = 0; i < 90; i++) {
    const a = r.range(0, Math.PI * 2);
    const d = Math.sqrt(r()) * 0.95;
    const x = ox + Math.cos(a) * rx * d;
    let y = oy + Math.sin(a) * ry * d;
    if (bottom && Math.sin(a) > 0) y = oy + Math.sin(a) * (bottom - oy) * d;
    const rr = r.range(3, 7);
    curls += `M${n(x - rr)},${n(y)}a${n(rr)},${n(rr)} 0 1 1 ${n(rr * 1.6)},${n(rr * 0.6)}`;
  }
  out += `<path d="${curls}" fill="none" stroke="${lighten(hair, 0.3)}" stroke-width="1.8" opacity=".32"/>`;
  out += `<path d="${curls}" transform="translate(2,3)" fill="none" stroke="${darken(hair, 0.6)}" stroke-width="1.8" opacity=".35"/>`;
  // Rim light on the lit edge.
  const cid = defs.id('c');
  defs.add(`<clipPath id="${cid}"><path d="${core}${shape}"/></clipPath>`);
  const rimMaskCurl = defs.id('m');
  defs.add(
    `<mask id="${rimMaskCurl}" maskUnits="userSpaceOnUse" x="0" y="0" width="512" height="512"><path d="${core}${shape}" fill="#fff"/><path d="${core}${shape}" fill="#000" transform="translate(${n(-L * 4)},4)"/></mask>`,
  );
  out = out.replace(`<path d="${core}${shape}" fill="url(#${gid})"/>`, `<path d="${core}${shape}" fill="url(#${gid})"/><rect width="512" height="512" fill="${lighten(c.sitter.bg[0], 0.25)}" opacity=".3" mask="url(#${rimMaskCurl})"/>`);
  return out;
}

/** Small curls scattered inside a hair shape. */
function curlTexture(d, c) {
  const { defs, r, hair } = c;
  const cid = defs.id('c');
  defs.add(`<clipPath id="${cid}"><path d="${d}"/></clipPath>`);
  let curls = '';
  for (let i = 0; i < 160; i++) {
    const x = r.range(100, 412);
    const y = r.range(90, 480);
    const rr = r.range(3, 6);
    curls += `M${n(x - rr)},${n(y)}a${n(rr)},${n(rr)} 0 1 1 ${n(rr * 1.6)},${n(rr * 0.6)}`;
  }
  return `<g clip-path="url(#${cid})"><path d="${curls}" fill="none" stroke="${lighten(hair, 0.3)}" stroke-width="1.7" opacity=".35"/><path d="${curls}" transform="translate(2,3)" fill="none" stroke="${darken(hair, 0.6)}" stroke-width="1.7" opacity=".4"/></g>`;
}

function curlFringe(c, line) {
  const { r, hair } = c;
  const pts = HAIRLINES[line](c);
  const base = cap(c, line, 1.02, 1.2);
  let out = hairPaint(base, c);
  let shape = '';
  for (let i = 1; i < pts.length - 1; i++) {
    for (let t = 0; t < 1; t += 0.34) {
      const x = pts[i][0] + (pts[i + 1][0] - pts[i][0]) * t;
      const y = pts[i][1] + (pts[i + 1][1] - pts[i][1]) * t;
      const rr = r.range(8, 12);
      shape += `M${n(x - rr)},${n(y - 4)}a${n(rr)},${n(rr)} 0 1 0 ${n(rr * 2)},0a${n(rr)},${n(rr)} 0 1 0 ${n(-rr * 2)},0Z`;
    }
  }
  out += c.shaded(shape, hair, { rimWidth: 0, vertical: 1, outline: 0 });
  return out;
}

function locs(c, behind) {
  const { cx, cy, w, h, r, hair, L } = c;
  let out = '';
  const count = behind ? 16 : 6;
  for (let i = 0; i < count; i++) {
    const t = count === 1 ? 0 : i / (count - 1);
    let s;
    let x0;
    if (behind) {
      x0 = cx - w * 1.05 + t * w * 2.1;
      s = x0 < cx ? -1 : 1;
    } else {
      s = i < count / 2 ? -1 : 1;
      x0 = cx + s * w * (0.85 + (i % 3) * 0.1);
    }
    const y0 = behind ? cy - h * 1.1 + Math.abs(x0 - cx) * 0.4 : cy - h * 0.55 + (i % 3) * 10;
    const x1 = cx + s * w * (behind ? 1.3 + Math.abs(t - 0.5) : 1.15 + (i % 3) * 0.12);
    const y1 = behind ? r.range(430, 500) : r.range(380, 440);
    const d = `M${n(x0)},${n(y0)}C${n(x0 + s * 30)},${n(y0 + 40)} ${n(x1 - s * 10)},${n(y1 - 120)} ${n(x1)},${n(y1)}`;
    const col = i % 2 ? hair : lighten(hair, 0.08);
    out += `<path d="${d}" fill="none" stroke="${darken(col, 0.35)}" stroke-width="17" stroke-linecap="round"/>`;
    out += `<path d="${d}" fill="none" stroke="${col}" stroke-width="13" stroke-linecap="round"/>`;
    out += `<path d="${d}" transform="translate(${n(L * 3)},0)" fill="none" stroke="${lighten(col, 0.35)}" stroke-width="3" stroke-linecap="round" opacity=".55" stroke-dasharray="6 5"/>`;
  }
  if (behind) {
    out += hairPaint(cap(c, 'high', 1.02, 1.24), c);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Clothes

const shoulders = ({ nw }, broad = 1) => {
  const cx = CX;
  const k = broad;
  return smooth(
    [
      [cx - nw * 1.2, 372],
      [cx - 110 * k, 386],
      [cx - 190 * k, 418],
      [cx - 228 * k, 470],
      [cx - 240 * k, 540],
      [cx + 240 * k, 540],
      [cx + 228 * k, 470],
      [cx + 190 * k, 418],
      [cx + 110 * k, 386],
      [cx + nw * 1.2, 372],
    ],
    true,
    0.8,
  );
};

const folds = (c, colour, count = 5) => {
  const { r } = c;
  let d = '';
  for (let i = 0; i < count; i++) {
    const s = i % 2 ? 1 : -1;
    const x = CX + s * r.range(60, 200);
    d += `M${n(x)},${n(r.range(400, 430))}Q${n(x + s * 10)},${n(470)} ${n(x + s * r.range(5, 25))},520`;
  }
  return `<path d="${d}" fill="none" stroke="${colour}" stroke-width="7" opacity=".35" filter="url(#${c.blurId(3)})"/>`;
};

const trimBand = (d, trim, width = 9) =>
  `<path d="${d}" fill="none" stroke="${darken(trim, 0.45)}" stroke-width="${width + 3}" stroke-linejoin="round"/><path d="${d}" fill="none" stroke="${trim}" stroke-width="${width}" stroke-linejoin="round"/><path d="${d}" fill="none" stroke="${lighten(trim, 0.45)}" stroke-width="${width * 0.25}" stroke-dasharray="2 7" stroke-linecap="round" opacity=".9"/>`;

const gem = (x, y, rad, colour) =>
  `<circle cx="${n(x)}" cy="${n(y)}" r="${n(rad + 3)}" fill="#8a6424"/><circle cx="${n(x)}" cy="${n(y)}" r="${n(rad + 1.5)}" fill="#e2b95c"/><circle cx="${n(x)}" cy="${n(y)}" r="${n(rad)}" fill="${colour}"/><circle cx="${n(x - rad * 0.35)}" cy="${n(y - rad * 0.35)}" r="${n(rad * 0.35)}" fill="#fff" opacity=".75"/>`;

const CLOTHES = {
  robe: (c) => {
    const [, col, trim] = c.sitter.cloth;
    const body = shoulders(c, 1.0);
    let out = c.shaded(body, col, { rimWidth: 6 });
    out += folds(c, darken(col, 0.5));
    const v = `M${n(CX - c.nw * 1.25)},372L${CX},486L${n(CX + c.nw * 1.25)},372Z`;
    out += c.shaded(v, lighten(col, 0.18), { rimWidth: 0 });
    out += `<path d="${v}" fill="#000" opacity=".25"/>`;
    out += trimBand(`M${n(CX - c.nw * 1.3)},370L${CX},488L${n(CX + c.nw * 1.3)},370`, trim, 11);
    out += trimBand(`M${n(CX - 200)},430Q${n(CX - 170)},400 ${n(CX - 120)},392`, trim, 6);
    out += trimBand(`M${n(CX + 200)},430Q${n(CX + 170)},400 ${n(CX + 120)},392`, trim, 6);
    return out;
  },
  cloak: (c) => {
    const [, col, trim] = c.sitter.cloth;
    const body = shoulders(c, 1.02);
    let out = c.shaded(body, col, { rimWidth: 6 });
    out += folds(c, darken(col, 0.55), 6);
    const tunic = `M${n(CX - c.nw * 1.1)},374Q${CX},402 ${n(CX + c.nw * 1.1)},374L${n(CX + 34)},530L${n(CX - 34)},530Z`;
    out += c.shaded(tunic, mix(col, '#d8c8a8', 0.35), { rimWidth: 0 });
    out += `<path d="M${n(CX - 40)},390L${n(CX - 62)},530M${n(CX + 40)},390L${n(CX + 62)},530" stroke="${darken(col, 0.6)}" stroke-width="10" opacity=".7"/>`;
    out += `<path d="M${n(CX - 48)},396Q${CX},416 ${n(CX + 48)},396" fill="none" stroke="${trim}" stroke-width="4"/>`;
    out += gem(CX - 52, 398, 9, mix(trim, '#c03020', 0.5)) + gem(CX + 52, 398, 9, mix(trim, '#c03020', 0.5));
    return out;
  },
  coat: (c) => {
    const [, col, trim] = c.sitter.cloth;
    const body = shoulders(c, 1.03);
    let out = c.shaded(body, col, { rimWidth: 6 });
    out += folds(c, darken(col, 0.5), 4);
    // High collar with lapels.
    for (const s of [-1, 1]) {
      const lapel = smooth([
        [CX + s * c.nw * 1.25, 350],
        [CX + s * c.nw * 1.7, 372],
        [CX + s * 95, 420],
        [CX + s * 18, 520],
        [CX + s * 10, 470],
        [CX + s * c.nw * 0.9, 385],
      ]);
      out += c.shaded(lapel, lighten(col, 0.1), { rimWidth: 4 });
      out += `<path d="M${n(CX + s * c.nw * 1.6)},376Q${n(CX + s * 90)},425 ${n(CX + s * 20)},515" fill="none" stroke="${trim}" stroke-width="2.5" opacity=".8"/>`;
    }
    out += `<path d="M${n(CX - c.nw * 0.9)},385L${CX},470L${n(CX + c.nw * 0.9)},385Z" fill="${mix(col, '#e8dcc0', 0.6)}"/>`;
    for (let i = 0; i < 3; i++) {
      for (const s of [-1, 1]) out += `<circle cx="${CX + s * 46}" cy="${440 + i * 28}" r="5" fill="${trim}" stroke="${darken(trim, 0.5)}" stroke-width="1.5"/>`;
    }
    return out;
  },
  tunic: (c) => {
    const [, col, trim] = c.sitter.cloth;
    const body = shoulders(c, 0.98);
    let out = c.shaded(body, col, { rimWidth: 6 });
    out += folds(c, darken(col, 0.45), 4);
    out += `<path d="M${n(CX - c.nw * 1.3)},374Q${CX},420 ${n(CX + c.nw * 1.3)},374" fill="none" stroke="${darken(col, 0.55)}" stroke-width="6"/>`;
    out += trimBand(`M${n(CX - c.nw * 1.35)},378Q${CX},426 ${n(CX + c.nw * 1.35)},378`, trim, 7);
    out += `<path d="M${CX},412L${CX},470" stroke="${darken(col, 0.5)}" stroke-width="3"/>`;
    out += `<path d="M${CX - 8},425l16,8M${CX - 8},445l16,8M${CX + 8},425l-16,8M${CX + 8},445l-16,8" stroke="${trim}" stroke-width="2.4"/>`;
    return out;
  },
  leather: (c) => {
    const [, col, trim] = c.sitter.cloth;
    const body = shoulders(c, 1.02);
    let out = c.shaded(body, col, { rimWidth: 6 });
    out += `<path d="M${n(CX - c.nw * 1.2)},376L${CX},440L${n(CX + c.nw * 1.2)},376Z" fill="${mix(col, '#d8c0a0', 0.45)}"/>`;
    out += `<path d="M${n(CX - c.nw * 1.2)},376L${CX},440L${n(CX + c.nw * 1.2)},376" fill="none" stroke="${darken(col, 0.5)}" stroke-width="5"/>`;
    out += `<path d="M${CX - 14},395l28,10M${CX - 14},410l28,-10M${CX - 10},420l20,6" stroke="${trim}" stroke-width="2.4"/>`;
    // Strap across the chest with a buckle.
    const strap = `M${n(CX - 175)},412L${n(CX + 120)},540L${n(CX + 160)},540L${n(CX - 150)},396Z`;
    out += c.shaded(strap, darken(col, 0.35), { rimWidth: 0 });
    out += `<path d="M${n(CX - 170)},410L${n(CX + 135)},540" stroke="${trim}" stroke-width="1.5" stroke-dasharray="5 5" opacity=".6"/>`;
    out += `<rect x="${n(CX - 70)}" y="440" width="26" height="22" rx="3" transform="rotate(24 ${n(CX - 57)} 451)" fill="none" stroke="${trim}" stroke-width="4"/>`;
    out += `<ellipse cx="${n(CX + L0(c) * 165)}" cy="430" rx="52" ry="34" transform="rotate(${n(L0(c) * 25)} ${n(CX + L0(c) * 165)} 430)" fill="${darken(col, 0.25)}" opacity=".7"/>`;
    return out;
  },
  armor: (c) => {
    const [, col, trim] = c.sitter.cloth;
    const body = shoulders(c, 1.05);
    let out = c.shaded(body, darken(col, 0.25), { rimWidth: 4 });
    // Gorget.
    const gorget = smooth([
      [CX - c.nw * 1.5, 362],
      [CX, 372],
      [CX + c.nw * 1.5, 362],
      [CX + c.nw * 1.9, 405],
      [CX, 428],
      [CX - c.nw * 1.9, 405],
    ]);
    out += metal(c, gorget, col);
    out += `<path d="M${n(CX - c.nw * 1.7)},390Q${CX},408 ${n(CX + c.nw * 1.7)},390" fill="none" stroke="${trim}" stroke-width="3"/>`;
    // Breastplate.
    const chest = `M${n(CX - 120)},430Q${CX},410 ${n(CX + 120)},430L${n(CX + 110)},540L${n(CX - 110)},540Z`;
    out += metal(c, chest, col);
    out += `<path d="M${CX},424L${CX},540" stroke="${lighten(col, 0.35)}" stroke-width="3" opacity=".6"/>`;
    // Pauldrons.
    for (const s of [-1, 1]) {
      for (let k = 0; k < 3; k++) {
        const x = CX + s * (150 + k * 16);
        const y = 425 + k * 30;
        const d = `M${n(x - 78)},${n(y + 12)}Q${n(x - 70)},${n(y - 50)} ${n(x)},${n(y - 52)}Q${n(x + 70)},${n(y - 50)} ${n(x + 78)},${n(y + 12)}Q${n(x)},${n(y - 8)} ${n(x - 78)},${n(y + 12)}Z`;
        out += metal(c, d, k === 0 ? col : darken(col, 0.1 * k));
        out += `<path d="M${n(x - 70)},${n(y + 6)}Q${n(x)},${n(y - 12)} ${n(x + 70)},${n(y + 6)}" fill="none" stroke="${trim}" stroke-width="3"/>`;
      }
      out += `<circle cx="${CX + s * 120}" cy="405" r="4" fill="${lighten(trim, 0.3)}"/>`;
    }
    return out;
  },
  fur: (c) => {
    const [, col, furCol] = c.sitter.cloth;
    const body = shoulders(c, 1.05);
    let out = c.shaded(body, col, { rimWidth: 6 });
    out += folds(c, darken(col, 0.5), 4);
    // Fur collar: overlapping tufts along a band over the shoulders.
    const { r } = c;
    const spine = (t) => {
      // t in [-1, 1] runs from the left shoulder over the neck to the right one.
      const x = CX + t * 205;
      const y = 392 + Math.pow(Math.abs(t), 1.6) * 70 - (1 - Math.abs(t)) * 4;
      return [x, y];
    };
    const band = [];
    for (let i = 0; i <= 20; i++) band.push(spine(-1 + i / 10));
    const upper = band.map(([x, y]) => [x, y - 22]);
    const lower = band.map(([x, y]) => [x, y + 26]).reverse();
    out += c.shaded(smooth([...upper, ...lower], true, 0.8), darken(furCol, 0.25), { rimWidth: 4, outline: 0 });
    // Soft under-layer, then many short curved hairs in three tones.
    out += `<path d="${smooth([...upper, ...lower], true, 0.8)}" fill="${darken(furCol, 0.35)}" filter="url(#${c.blurId(5)})"/>`;
    const hairs = [[], [], []];
    for (let i = 0; i < 420; i++) {
      const t = r.range(-1.04, 1.04);
      const [x, y] = spine(t);
      const off = r.range(-26, 28);
      const up = off < 2;
      const ang = Math.atan2(up ? -1 : 1, r.range(-0.9, 0.9) + t * 0.8);
      const len = r.range(9, 20);
      const bend = r.range(-6, 6);
      const x0 = x;
      const y0 = y + off * 0.8;
      const x1 = x0 + Math.cos(ang) * len;
      const y1 = y0 + Math.sin(ang) * len;
      hairs[r.int(0, 2)].push(`M${n(x0)},${n(y0)}Q${n((x0 + x1) / 2 + bend)},${n((y0 + y1) / 2)} ${n(x1)},${n(y1)}`);
    }
    const tones = [darken(furCol, 0.45), darken(furCol, 0.15), lighten(furCol, 0.15)];
    hairs.forEach((list, k) => {
      out += `<path d="${list.join('')}" fill="none" stroke="${tones[k]}" stroke-width="${4 - k}" stroke-linecap="round" opacity=".9"/>`;
    });
    out += `<g mask="url(#${c.rimMask})"><path d="${smooth(upper, false)}" fill="none" stroke="${lighten(c.sitter.bg[0], 0.3)}" stroke-width="6" opacity=".5" filter="url(#${c.blurId(3)})"/></g>`;
    return out;
  },
  feathers: (c) => {
    const [, col, sheen] = c.sitter.cloth;
    const body = shoulders(c, 1.05);
    let out = c.shaded(body, col, { rimWidth: 6 });
    const { r } = c;
    for (let row = 0; row < 4; row++) {
      for (let i = 0; i < 12; i++) {
        const t = (i + (row % 2) * 0.5) / 11;
        const x = CX - 230 + t * 460;
        const y = 395 + row * 34 + Math.abs(x - CX) * 0.25;
        if (Math.abs(x - CX) < c.nw * 1.1 && row === 0) continue;
        const d = `M${n(x)},${n(y - 30)}Q${n(x + 16)},${n(y)} ${n(x)},${n(y + 34)}Q${n(x - 16)},${n(y)} ${n(x)},${n(y - 30)}Z`;
        out += c.shaded(d, mix(col, sheen, r.range(0.05, 0.3)), { rimWidth: 2 });
        out += `<path d="M${n(x)},${n(y - 26)}L${n(x)},${n(y + 30)}" stroke="${sheen}" stroke-width="1.2" opacity=".5"/>`;
      }
    }
    return out;
  },
};

const L0 = (c) => c.L;

function metal(c, d, col) {
  const gid = c.defs.id('g');
  c.defs.add(
    `<linearGradient id="${gid}" x1="${c.L > 0 ? 1 : 0}" y1="0" x2="${c.L > 0 ? 0 : 1}" y2="1"><stop offset="0" stop-color="${lighten(col, 0.55)}"/><stop offset=".25" stop-color="${lighten(col, 0.15)}"/><stop offset=".5" stop-color="${darken(col, 0.35)}"/><stop offset=".72" stop-color="${col}"/><stop offset="1" stop-color="${darken(col, 0.6)}"/></linearGradient>`,
  );
  const cid = c.defs.id('c');
  c.defs.add(`<clipPath id="${cid}"><path d="${d}"/></clipPath>`);
  return `<path d="${d}" fill="url(#${gid})"/><path d="${d}" fill="none" stroke="${darken(col, 0.7)}" stroke-width="2.5"/><g clip-path="url(#${cid})"><path d="${d}" fill="none" stroke="${lighten(c.sitter.bg[0], 0.3)}" stroke-width="5" opacity=".45" transform="translate(${n(-c.L * 2)},3)"/></g>`;
}

// ---------------------------------------------------------------------------------------------
// Adornments

function earrings({ cx, w, h, E, sitter }) {
  let out = '';
  const col = '#e2b95c';
  for (const s of [-1, 1]) {
    const x = cx + s * w * 1.02;
    const y = E + h * 0.36;
    out += `<circle cx="${n(x)}" cy="${n(y + 9)}" r="8" fill="none" stroke="#7a5418" stroke-width="4.5"/><circle cx="${n(x)}" cy="${n(y + 9)}" r="8" fill="none" stroke="${col}" stroke-width="2.5"/>`;
    if (sitter.gem) out += `<circle cx="${n(x)}" cy="${n(y + 18)}" r="4" fill="${sitter.gem}"/>`;
  }
  return out;
}

function circlet({ cx, cy, w, h, sitter }) {
  const y = cy - h * 0.6;
  const d = `M${n(cx - w * 1.04)},${n(y + 8)}Q${n(cx)},${n(y - 16)} ${n(cx + w * 1.04)},${n(y + 8)}`;
  let out = `<path d="${d}" fill="none" stroke="#6a4a18" stroke-width="8"/><path d="${d}" fill="none" stroke="#e2bd62" stroke-width="5"/><path d="${d}" fill="none" stroke="#fff3c0" stroke-width="1.5" opacity=".7" transform="translate(0,-1.5)"/>`;
  out += `<path d="M${cx},${n(y - 22)}l10,14l-10,12l-10,-12Z" fill="#e2bd62" stroke="#6a4a18" stroke-width="2"/>`;
  out += gem(cx, y - 6, 6, sitter.gem ?? '#5ab0e0');
  return out;
}

function wreath({ cx, cy, w, h, r, sitter }) {
  const leafCol = sitter.skin === 'dryad' ? '#6a9a3a' : '#5a7a2a';
  let out = '';
  const y0 = cy - h * 0.78;
  for (let i = 0; i < 15; i++) {
    const t = i / 14;
    const a = Math.PI * (1.02 + t * 0.96);
    const x = cx + Math.cos(a) * w * 1.08;
    const y = y0 + Math.sin(a) * h * 0.42 + h * 0.32;
    const ang = (a * 180) / Math.PI + 90 + r.range(-25, 25);
    const col = i % 3 === 0 ? lighten(leafCol, 0.25) : i % 3 === 1 ? leafCol : darken(leafCol, 0.2);
    out += `<g transform="translate(${n(x)} ${n(y)}) rotate(${n(ang)})"><path d="M0,0Q9,-10 0,-26Q-9,-10 0,0Z" fill="${col}" stroke="${darken(leafCol, 0.5)}" stroke-width="1.2"/><path d="M0,-2L0,-22" stroke="${darken(leafCol, 0.4)}" stroke-width="1"/></g>`;
  }
  return out;
}

function horns({ cx, cy, w, h, L, shaded }) {
  let out = '';
  for (const s of [-1, 1]) {
    const x = cx + s * w * 0.62;
    const y = cy - h * 0.92;
    const line = [
      [x, y + 6],
      [x + s * 10, y - 22],
      [x + s * 34, y - 46],
      [x + s * 66, y - 52],
      [x + s * 88, y - 38],
      [x + s * 96, y - 16],
    ];
    const d = taper(line, 30, 3);
    out += shaded(d, '#4a3a30', { rimWidth: 4, vertical: 1 });
    let rings = '';
    for (let i = 1; i < 4; i++) {
      const [px, py] = line[i];
      rings += `M${n(px - 9)},${n(py - s * 2 + 6)}q${n(6 * s)},${n(-8)} ${n(16)},${n(-10 * s)}`;
    }
    out += `<path d="${rings}" fill="none" stroke="#1a120e" stroke-width="2" opacity=".55"/>`;
  }
  return out;
}

function feather({ cx, cy, w, h, L }) {
  const s = -L;
  const x = cx + s * w * 0.95;
  const y = cy - h * 0.7;
  const d = `M${n(x)},${n(y)}Q${n(x + s * 40)},${n(y - 70)} ${n(x + s * 30)},${n(y - 130)}Q${n(x + s * 5)},${n(y - 70)} ${n(x)},${n(y)}Z`;
  return `<path d="${d}" fill="#efe6d4" stroke="#8a7a60" stroke-width="1.5"/><path d="M${n(x)},${n(y + 10)}Q${n(x + s * 18)},${n(y - 60)} ${n(x + s * 30)},${n(y - 128)}" fill="none" stroke="#7a6a50" stroke-width="2"/><path d="M${n(x + s * 6)},${n(y - 30)}l${n(s * 14)},-4M${n(x + s * 12)},${n(y - 55)}l${n(s * 12)},-6M${n(x + s * 18)},${n(y - 80)}l${n(s * 10)},-6" stroke="#b0a080" stroke-width="1.4"/><path d="M${n(x - s * 2)},${n(y + 8)}l${n(s * -5)},14" stroke="#2a1a10" stroke-width="3" stroke-linecap="round"/>`;
}

function flower({ cx, cy, w, h, L }) {
  const s = -L;
  const x = cx + s * w * 0.88;
  const y = cy - h * 0.72;
  let out = '';
  for (let i = 0; i < 6; i++) {
    const a = (i / 6) * 360;
    out += `<ellipse cx="${n(x)}" cy="${n(y - 12)}" rx="8" ry="14" transform="rotate(${a} ${n(x)} ${n(y)})" fill="#f6d6e4" stroke="#c07090" stroke-width="1.2"/>`;
  }
  out += `<circle cx="${n(x)}" cy="${n(y)}" r="6" fill="#f0c040" stroke="#a07020" stroke-width="1.2"/>`;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

function motifBack(sitter, r, defs, blurId, g) {
  const [glow, mid] = sitter.bg;
  const out = [];
  const halo = defs.id('g');
  defs.add(
    `<radialGradient id="${halo}"><stop offset="0" stop-color="${lighten(glow, 0.35)}" stop-opacity=".75"/><stop offset=".5" stop-color="${glow}" stop-opacity=".25"/><stop offset="1" stop-color="${glow}" stop-opacity="0"/></radialGradient>`,
  );
  out.push(`<circle cx="${n(CX + g.L * 30)}" cy="200" r="230" fill="url(#${halo})"/>`);
  const light = lighten(glow, 0.3);
  switch (sitter.motif) {
    case 'rays': {
      let d = '';
      for (let i = 0; i < 18; i++) {
        const a = (i / 18) * Math.PI * 2 + 0.1;
        const a2 = a + 0.07;
        d += `M${CX},210L${n(CX + Math.cos(a) * 420)},${n(210 + Math.sin(a) * 420)}L${n(CX + Math.cos(a2) * 420)},${n(210 + Math.sin(a2) * 420)}Z`;
      }
      out.push(`<path d="${d}" fill="${light}" opacity=".22" filter="url(#${blurId(4)})"/>`);
      break;
    }
    case 'embers':
    case 'sparks':
      out.push(particles(r, 46, sitter.motif === 'sparks' ? '#fff4d0' : '#ffb050', blurId, [1, 3.2], 0.4));
      out.push(smokeBands(r, darken(mid, 0.3), blurId));
      break;
    case 'snow':
      out.push(particles(r, 70, '#ffffff', blurId, [1, 3.6], 0.1));
      break;
    case 'stars': {
      let d = '';
      for (let i = 0; i < 90; i++) d += `M${n(r.range(0, 512))},${n(r.range(0, 360))}h.1`;
      out.push(`<path d="${d}" stroke="#fff" stroke-width="${n(2.2)}" stroke-linecap="round" opacity=".75"/>`);
      for (let i = 0; i < 6; i++) out.push(sparkle(r.range(30, 480), r.range(20, 260), r.range(5, 11), '#fff'));
      out.push(`<ellipse cx="${n(CX - g.L * 150)}" cy="120" rx="200" ry="60" transform="rotate(-25 256 120)" fill="${light}" opacity=".18" filter="url(#${blurId(30)})"/>`);
      break;
    }
    case 'sparkles':
      for (let i = 0; i < 16; i++) out.push(sparkle(r.range(20, 490), r.range(20, 420), r.range(4, 10), r.pick(['#fff', '#f0d0ff', '#c0fff0'])));
      out.push(`<ellipse cx="140" cy="120" rx="160" ry="70" fill="#f0b0d0" opacity=".22" filter="url(#${blurId(30)})"/><ellipse cx="400" cy="300" rx="140" ry="80" fill="#80e0d0" opacity=".2" filter="url(#${blurId(30)})"/>`);
      break;
    case 'leaves':
    case 'berries':
      out.push(leaves(r, sitter.leaf ?? ['#c0302a', '#e05a3a', '#7a1a14'], blurId, 16, sitter.motif === 'berries'));
      break;
    case 'clover':
      out.push(clovers(r, blurId));
      break;
    case 'ferns':
    case 'vines':
      out.push(fronds(r, sitter.motif === 'vines' ? '#3a6a2a' : '#2a5a30', blurId));
      break;
    case 'mist':
    case 'wind':
      out.push(mistBands(r, light, blurId, sitter.motif === 'wind'));
      break;
    case 'waves':
      out.push(waves(r, light, mid));
      break;
    case 'rune':
      out.push(runeRing(r, light, blurId));
      break;
    case 'petals':
      out.push(petals(r, sitter.petal, blurId, 18));
      break;
    case 'thistles':
      out.push(thistles(r, blurId));
      break;
    case 'lightning':
      out.push(lightning(r, light, blurId));
      break;
    case 'birds':
      out.push(birds(r, darken(mid, 0.5)));
      break;
    case 'feathers':
      out.push(featherDrift(r, '#0c0d16', blurId, 10));
      break;
    case 'forest':
      out.push(pines(r, darken(mid, 0.45), blurId));
      break;
    case 'reeds':
      out.push(reeds(r, darken(mid, 0.35), blurId));
      break;
    case 'banners':
      out.push(banners(r, darken(mid, 0.3), blurId));
      break;
    case 'letters':
      out.push(letters(r, darken(glow, 0.45), blurId));
      break;
    case 'moon':
    default:
      break;
  }
  return out.join('');
}

function motifFront(sitter, r, defs, blurId) {
  switch (sitter.motif) {
    case 'embers':
      return particles(r, 10, '#ffc060', blurId, [2, 4.5], 0.9);
    case 'snow':
      return particles(r, 14, '#ffffff', blurId, [2.5, 5], 0.9);
    case 'petals':
      return petals(r, sitter.petal, blurId, 4, true);
    case 'leaves':
      return leaves(r, sitter.leaf, blurId, 3, false, true);
    case 'feathers':
      return featherDrift(r, '#05060c', blurId, 2, true);
    case 'sparkles':
      return sparkle(r.range(60, 120), r.range(380, 460), 9, '#fff') + sparkle(r.range(400, 460), r.range(360, 440), 7, '#fff');
    default:
      return '';
  }
}

function particles(r, count, colour, blurId, [lo, hi], lowBias) {
  let out = '';
  for (let i = 0; i < count; i++) {
    const x = r.range(0, 512);
    const y = 512 - Math.pow(r(), 1 + lowBias) * 512;
    const rad = r.range(lo, hi);
    const soft = r.chance(0.35);
    out += `<circle cx="${n(x)}" cy="${n(y)}" r="${n(soft ? rad * 1.8 : rad)}" fill="${colour}" opacity="${n(r.range(0.4, 0.95))}"${soft ? ` filter="url(#${blurId(2)})"` : ''}/>`;
  }
  return `<g>${out}</g>`;
}

function smokeBands(r, colour, blurId) {
  let out = '';
  for (let i = 0; i < 4; i++) {
    out += `<ellipse cx="${n(r.range(40, 470))}" cy="${n(r.range(60, 460))}" rx="${n(r.range(120, 220))}" ry="${n(r.range(25, 50))}" fill="${colour}" opacity=".35" filter="url(#${blurId(22)})"/>`;
  }
  return out;
}

function sparkle(x, y, s, colour) {
  return `<path d="M${n(x)},${n(y - s)}Q${n(x + s * 0.12)},${n(y - s * 0.12)} ${n(x + s)},${n(y)}Q${n(x + s * 0.12)},${n(y + s * 0.12)} ${n(x)},${n(y + s)}Q${n(x - s * 0.12)},${n(y + s * 0.12)} ${n(x - s)},${n(y)}Q${n(x - s * 0.12)},${n(y - s * 0.12)} ${n(x)},${n(y - s)}Z" fill="${colour}" opacity=".85"/>`;
}

function leafPath() {
  return 'M0,0C10,-10 10,-26 0,-36C-10,-26 -10,-10 0,0Z';
}

function leaves(r, colours, blurId, count, berries = false, front = false) {
  let out = '';
  for (let i = 0; i < count; i++) {
    const x = front ? r.pick([r.range(10, 90), r.range(420, 500)]) : r.range(0, 512);
    const y = front ? r.range(300, 480) : r.range(0, 430);
    const sc = front ? r.range(1.6, 2.2) : r.range(0.7, 1.4);
    const col = r.pick(colours);
    const soft = front || r.chance(0.3);
    out += `<g transform="translate(${n(x)} ${n(y)}) rotate(${n(r.range(0, 360))}) scale(${n(sc)})"${soft ? ` filter="url(#${blurId(front ? 3 : 1.5)})"` : ''} opacity="${front ? 0.9 : n(r.range(0.55, 0.9))}"><path d="${leafPath()}" fill="${col}"/><path d="M0,-2L0,-32" stroke="${darken(col, 0.35)}" stroke-width="1.4"/></g>`;
    if (berries && !front && i % 2 === 0) {
      const bx = x + 20;
      const by = y + 10;
      out += `<circle cx="${n(bx)}" cy="${n(by)}" r="6" fill="#d0281a"/><circle cx="${n(bx + 10)}" cy="${n(by + 5)}" r="5.5" fill="#b01e14"/><circle cx="${n(bx + 3)}" cy="${n(by + 12)}" r="5" fill="#e03a22"/><circle cx="${n(bx - 2)}" cy="${n(by - 2)}" r="1.8" fill="#fff" opacity=".7"/>`;
    }
  }
  return out;
}

function clovers(r, blurId) {
  let out = '';
  for (let i = 0; i < 12; i++) {
    const x = r.range(0, 512);
    const y = r.range(0, 440);
    const sc = r.range(0.7, 1.3);
    const col = r.pick(['#6ab04a', '#4a8a34', '#8ad060']);
    let leaf = '';
    for (let k = 0; k < 3; k++) leaf += `<path d="M0,0C-14,-8 -14,-26 0,-20C14,-26 14,-8 0,0Z" transform="rotate(${k * 120})" fill="${col}"/>`;
    out += `<g transform="translate(${n(x)} ${n(y)}) rotate(${n(r.range(0, 360))}) scale(${n(sc)})" opacity="${n(r.range(0.5, 0.85))}"${r.chance(0.3) ? ` filter="url(#${blurId(1.5)})"` : ''}>${leaf}<path d="M0,0q4,14 -2,24" stroke="${col}" stroke-width="2.5" fill="none"/></g>`;
  }
  return out;
}

function fronds(r, colour, blurId) {
  let out = '';
  for (let i = 0; i < 7; i++) {
    const x = r.range(0, 512);
    const y = r.range(300, 540);
    const ang = r.range(-50, 50);
    const len = r.range(140, 260);
    let d = `M0,0L0,${n(-len)}`;
    for (let k = 1; k < 14; k++) {
      const yy = (-len * k) / 14;
      const l = 30 * (1 - k / 15);
      d += `M0,${n(yy)}q${n(l * 0.6)},-6 ${n(l)},-${n(l * 0.5)}M0,${n(yy)}q${n(-l * 0.6)},-6 ${n(-l)},-${n(l * 0.5)}`;
    }
    out += `<g transform="translate(${n(x)} ${n(y)}) rotate(${n(ang)})" opacity=".55"${i % 2 ? ` filter="url(#${blurId(2)})"` : ''}><path d="${d}" stroke="${lighten(colour, r.range(0, 0.3))}" stroke-width="5" stroke-linecap="round" fill="none"/></g>`;
  }
  return out;
}

function mistBands(r, colour, blurId, wind) {
  let out = '';
  for (let i = 0; i < 7; i++) {
    const y = r.range(40, 480);
    if (wind) {
      const x = r.range(-60, 300);
      out += `<path d="M${n(x)},${n(y)}q${n(80)},-20 ${n(160)},0t${n(160)},0q30,10 20,28" fill="none" stroke="${colour}" stroke-width="${n(r.range(2, 5))}" opacity=".35" stroke-linecap="round"/>`;
    } else {
      out += `<ellipse cx="${n(r.range(0, 512))}" cy="${n(y)}" rx="${n(r.range(140, 260))}" ry="${n(r.range(14, 30))}" fill="${colour}" opacity=".3" filter="url(#${blurId(14)})"/>`;
    }
  }
  return out;
}

function waves(r, light, mid) {
  let out = '';
  for (let i = 0; i < 9; i++) {
    const y = 250 + i * 32;
    const ph = r.range(0, 60);
    let d = `M${n(-60 + ph)},${n(y)}`;
    for (let k = 0; k < 8; k++) d += `q30,-16 60,0t60,0`;
    out += `<path d="${d}" fill="none" stroke="${i % 2 ? light : lighten(mid, 0.2)}" stroke-width="${n(1.5 + i * 0.3)}" opacity="${n(0.2 + i * 0.03)}"/>`;
  }
  return out;
}

function runeRing(r, light, blurId) {
  const cx = CX;
  const cy = 215;
  let glyphs = '';
  const count = 24;
  for (let i = 0; i < count; i++) {
    const a = (i / count) * Math.PI * 2;
    const x = cx + Math.cos(a) * 200;
    const y = cy + Math.sin(a) * 200;
    const rot = (a * 180) / Math.PI + 90;
    const shape = r.pick(['M0,-8V8M0,-8L6,-2', 'M-5,-8L5,8M5,-8L-5,8', 'M-5,8V-8L5,0L-5,8', 'M0,-8V8M-5,-2H5', 'M-5,-8L0,0L5,-8M0,0V8', 'M-5,8L0,-8L5,8']);
    glyphs += `<path d="${shape}" transform="translate(${n(x)} ${n(y)}) rotate(${n(rot)})"/>`;
  }
  const ring = `<circle cx="${cx}" cy="${cy}" r="184" fill="none" stroke-width="2"/><circle cx="${cx}" cy="${cy}" r="216" fill="none" stroke-width="2"/><g fill="none" stroke-width="2.4" stroke-linecap="round">${glyphs}</g>`;
  return `<g stroke="${light}" opacity=".5" filter="url(#${blurId(4)})">${ring}</g><g stroke="${light}" opacity=".55">${ring}</g>`;
}

function petals(r, colours, blurId, count, front = false) {
  let out = '';
  for (let i = 0; i < count; i++) {
    const x = front ? r.pick([r.range(10, 100), r.range(410, 500)]) : r.range(0, 512);
    const y = front ? r.range(280, 490) : r.range(0, 460);
    const sc = front ? r.range(1.5, 2.2) : r.range(0.7, 1.3);
    const col = r.pick(colours);
    out += `<g transform="translate(${n(x)} ${n(y)}) rotate(${n(r.range(0, 360))}) scale(${n(sc)})" opacity="${front ? 0.9 : n(r.range(0.5, 0.9))}"${front || r.chance(0.3) ? ` filter="url(#${blurId(front ? 2.5 : 1.2)})"` : ''}><path d="M0,0C8,-4 10,-16 4,-22C2,-18 -2,-18 -4,-22C-10,-16 -8,-4 0,0Z" fill="${col}"/></g>`;
  }
  return out;
}

function thistles(r, blurId) {
  let out = '';
  for (let i = 0; i < 7; i++) {
    const x = r.range(10, 500);
    const y = r.range(40, 440);
    const sc = r.range(0.7, 1.2);
    let spikes = '';
    for (let k = 0; k < 9; k++) spikes += `<path d="M0,-14L${n(-14 + k * 3.5)},-38" stroke="#c07ae0" stroke-width="2.5"/>`;
    out += `<g transform="translate(${n(x)} ${n(y)}) rotate(${n(r.range(-30, 30))}) scale(${n(sc)})" opacity=".7"${r.chance(0.4) ? ` filter="url(#${blurId(1.5)})"` : ''}>${spikes}<ellipse cx="0" cy="-4" rx="12" ry="14" fill="#5a8a4a"/><path d="M-10,-8l20,10M10,-8l-20,10" stroke="#3a6a2a" stroke-width="2"/><path d="M0,10v40" stroke="#4a7a3a" stroke-width="3"/></g>`;
  }
  return out;
}

function lightning(r, light, blurId) {
  let out = '';
  for (let b = 0; b < 2; b++) {
    let x = b ? r.range(360, 470) : r.range(40, 150);
    let y = -10;
    let d = `M${n(x)},${n(y)}`;
    while (y < 330) {
      x += r.range(-28, 28);
      y += r.range(25, 45);
      d += `L${n(x)},${n(y)}`;
    }
    out += `<path d="${d}" fill="none" stroke="${light}" stroke-width="10" opacity=".5" filter="url(#${blurId(6)})"/><path d="${d}" fill="none" stroke="#fff" stroke-width="2.5" opacity=".9"/>`;
  }
  for (let i = 0; i < 5; i++) {
    out += `<ellipse cx="${n(r.range(0, 512))}" cy="${n(r.range(0, 160))}" rx="${n(r.range(100, 180))}" ry="${n(r.range(30, 60))}" fill="#0a0c1c" opacity=".45" filter="url(#${blurId(18)})"/>`;
  }
  return out;
}

function birds(r, colour) {
  let out = '';
  for (let i = 0; i < 9; i++) {
    const x = r.range(20, 490);
    const y = r.range(30, 220);
    if (Math.abs(x - CX) < 120 && y > 90) continue;
    const s = r.range(0.6, 1.4);
    out += `<path transform="translate(${n(x)} ${n(y)}) scale(${n(s)})" d="M-18,-2Q-9,-10 0,2Q9,-10 18,-2Q9,-5 0,6Q-9,-5 -18,-2Z" fill="${colour}" opacity=".8"/>`;
  }
  return out;
}

function featherDrift(r, colour, blurId, count, front = false) {
  let out = '';
  for (let i = 0; i < count; i++) {
    const x = front ? r.pick([r.range(20, 90), r.range(420, 490)]) : r.range(0, 512);
    const y = front ? r.range(330, 470) : r.range(0, 430);
    const sc = front ? 1.8 : r.range(0.8, 1.4);
    out += `<g transform="translate(${n(x)} ${n(y)}) rotate(${n(r.range(0, 360))}) scale(${n(sc)})" opacity=".85"${front ? ` filter="url(#${blurId(2.5)})"` : ''}><path d="M0,0Q10,-20 2,-46Q-8,-20 0,0Z" fill="${colour}" stroke="#3a4470" stroke-width="1"/><path d="M0,4L1,-44" stroke="#5a6aa0" stroke-width="1"/></g>`;
  }
  return out;
}

function pines(r, colour, blurId) {
  let out = '';
  for (const [depth, count, base, op] of [
    [0, 9, 330, 0.45],
    [1, 8, 380, 0.75],
  ]) {
    let d = '';
    for (let i = 0; i < count; i++) {
      const x = (i / (count - 1)) * 540 - 14 + r.range(-20, 20);
      const ht = r.range(150, 230) * (depth ? 1.1 : 0.85);
      const wd = ht * 0.28;
      let path = `M${n(x)},${n(base - ht)}`;
      const tiers = 5;
      for (let t = 1; t <= tiers; t++) {
        const yy = base - ht + (ht * t) / tiers;
        const ww = (wd * t) / tiers;
        path += `L${n(x + ww)},${n(yy)}L${n(x + ww * 0.55)},${n(yy)}`;
      }
      path += `L${n(x + 4)},${n(base + 60)}L${n(x - 4)},${n(base + 60)}`;
      for (let t = tiers; t >= 1; t--) {
        const yy = base - ht + (ht * t) / tiers;
        const ww = (wd * t) / tiers;
        path += `L${n(x - ww * 0.55)},${n(yy)}L${n(x - ww)},${n(yy)}`;
      }
      d += path + 'Z';
    }
    out += `<path d="${d}" fill="${depth ? colour : lighten(colour, 0.25)}" opacity="${op}"${depth ? '' : ` filter="url(#${blurId(2)})"`}/>`;
  }
  return out;
}

function reeds(r, colour, blurId) {
  let out = '';
  for (let i = 0; i < 26; i++) {
    const x = r.range(0, 512);
    const top = r.range(150, 330);
    const bend = r.range(-30, 30);
    const col = lighten(colour, r.range(0, 0.25));
    out += `<path d="M${n(x)},520Q${n(x + bend * 0.3)},${n((top + 520) / 2)} ${n(x + bend)},${n(top)}" fill="none" stroke="${col}" stroke-width="${n(r.range(2, 4))}" opacity=".6"/>`;
    if (i % 3 === 0) out += `<ellipse cx="${n(x + bend)}" cy="${n(top + 12)}" rx="4.5" ry="16" transform="rotate(${n(bend * 0.6)} ${n(x + bend)} ${n(top + 12)})" fill="${darken(col, 0.3)}" opacity=".75"/>`;
  }
  return out;
}

function banners(r, colour, blurId) {
  let out = '';
  for (const x of [70, 442]) {
    const d = `M${x - 40},30L${x + 40},30L${x + 40},250L${x},220L${x - 40},250Z`;
    out += `<path d="${d}" fill="${colour}" opacity=".7" filter="url(#${blurId(1.5)})"/><path d="M${x - 40},30L${x + 40},30" stroke="#b8a070" stroke-width="4" opacity=".6"/><path d="M${x},80l16,30l-16,30l-16,-30Z" fill="#b8a070" opacity=".45"/>`;
  }
  return out;
}

function letters(r, colour, blurId) {
  let out = '';
  for (let row = 0; row < 14; row++) {
    const y = 30 + row * 34;
    let d = '';
    let x = r.range(-10, 20);
    while (x < 512) {
      const wd = r.range(14, 46);
      d += `M${n(x)},${n(y)}h${n(wd)}`;
      x += wd + r.range(8, 14);
    }
    out += `<path d="${d}" stroke="${colour}" stroke-width="5" stroke-linecap="round" opacity=".3"/>`;
  }
  return `<g filter="url(#${blurId(0.8)})">${out}</g>`;
}
