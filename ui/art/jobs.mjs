// The list of pictures: where each SVG source is written and which raster it becomes.
import { AVATAR_IDS, avatarSvg } from './avatars.mjs';

export function jobs() {
  const list = [];
  for (const id of AVATAR_IDS) {
    list.push({ svg: `avatars/${id}.svg`, out: `avatars/${id}.jpg`, width: 512, height: 512, format: 'jpeg', quality: 86, source: () => avatarSvg(id) });
  }
  return list;
}
