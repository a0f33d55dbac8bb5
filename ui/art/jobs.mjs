// The list of pictures: where each SVG source is written and which raster it becomes.
import { AVATAR_IDS, avatarSvg } from './avatars.mjs';
import { H as COVER_H, W as COVER_W, season1, season2, season3 } from './covers.mjs';

export function jobs() {
  const list = [];
  for (const id of AVATAR_IDS) {
    list.push({ svg: `avatars/${id}.svg`, out: `avatars/${id}.jpg`, width: 512, height: 512, format: 'jpeg', quality: 86, source: () => avatarSvg(id) });
  }
  const seasons = [season1, season2, season3];
  seasons.forEach((draw, i) => {
    list.push({ svg: `seasons/season-${i + 1}.svg`, out: `seasons/season-${i + 1}.png`, width: COVER_W, height: COVER_H, format: 'png', quantize: true, source: draw });
  });
  return list;
}
