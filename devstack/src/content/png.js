// @ts-check
// Draws the small demo pictures (news images, in-game art) as PNG files:
// a dusk sky gradient, a moon and a row of hills, coloured per picture.
import zlib from 'node:zlib';
import { crc32 } from './zip.js';

/** @param {string} type @param {Buffer} data */
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const typeAndData = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typeAndData));
  return Buffer.concat([len, typeAndData, crc]);
}

/**
 * @param {number} width @param {number} height
 * @param {{top: number[], bottom: number[], hills: number[], moon: number[], moonX: number}} palette
 * @returns {Buffer}
 */
export function drawScene(width, height, palette) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  const moonR = Math.round(height * 0.12);
  const moonX = Math.round(width * palette.moonX);
  const moonY = Math.round(height * 0.3);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    raw[row] = 0; // filter: none
    const t = y / (height - 1);
    for (let x = 0; x < width; x++) {
      let c = palette.top.map((v, i) => Math.round(v + (palette.bottom[i] - v) * t));
      const dx = x - moonX;
      const dy = y - moonY;
      if (dx * dx + dy * dy <= moonR * moonR) c = palette.moon;
      const hill = height * 0.72 + Math.sin(x / width * Math.PI * 3 + palette.moonX * 7) * height * 0.06;
      if (y > hill) c = palette.hills.map((v) => Math.max(0, v - Math.round((y - hill) * 0.15)));
      const p = row + 1 + x * 3;
      raw[p] = c[0]; raw[p + 1] = c[1]; raw[p + 2] = c[2];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A small set of palettes, picked by index. */
export const PALETTES = [
  { top: [24, 18, 48], bottom: [196, 98, 70], hills: [40, 30, 52], moon: [250, 236, 200], moonX: 0.72 },
  { top: [10, 30, 60], bottom: [90, 150, 170], hills: [20, 50, 45], moon: [235, 240, 250], moonX: 0.25 },
  { top: [40, 10, 30], bottom: [220, 160, 90], hills: [60, 25, 30], moon: [255, 220, 160], moonX: 0.55 },
  { top: [5, 5, 20], bottom: [60, 40, 110], hills: [15, 15, 35], moon: [210, 210, 255], moonX: 0.4 },
  { top: [30, 45, 30], bottom: [200, 190, 120], hills: [35, 60, 35], moon: [255, 250, 220], moonX: 0.82 },
];
