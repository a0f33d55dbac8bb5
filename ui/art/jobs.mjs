// The list of pictures: where each SVG source is written and which raster it becomes.
import { AVATAR_IDS, avatarSvg } from './avatars.mjs';
import { BUTTON, FONDO, LOGO, buttonSvg, fondoSvg, logoSvg } from './emblems.mjs';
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
  list.push({ svg: 'fondo.svg', out: 'fondo.jpg', ...FONDO, format: 'jpeg', quality: 85, source: fondoSvg });
  list.push({ svg: 'boton_idle.svg', out: 'boton_idle.png', ...BUTTON, format: 'png', transparent: true, quantize: true, source: buttonSvg });
  list.push({ svg: 'android-icon_foreground.svg', out: 'android-icon_foreground.png', ...LOGO, format: 'png', transparent: true, source: logoSvg });
  return list;
}
