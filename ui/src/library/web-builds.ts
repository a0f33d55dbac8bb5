// The web build of each season, played inside the launcher. The hosts are deployment values;
// paths, queries and the name of the language parameter belong to each build.

import { config } from '../config';
import type { Language } from '../settings/languages';
import type { SeasonNumber } from './seasons';

const WEB_BUILDS: Readonly<Record<SeasonNumber, { pathAndQuery: string; languageParameter: string }>> = {
  1: { pathAndQuery: '/releases/1.1.9-launcher.20261025/index.html?vk_loader_revision=20261027', languageParameter: 'vk_loader_language' },
  2: { pathAndQuery: '/releases/2.0-launcher.20261024/index.html?vk_loader_revision=20261027', languageParameter: 'vk_loader_language' },
  3: { pathAndQuery: '/releases/4.0-launcher.20261022/index.html', languageParameter: 'vk_language' },
};

/**
 * The address of a season's web build. The launcher's parameters travel in the fragment, so
 * they reach the game's own scripts but are never sent to the server.
 */
export function webBuildUrl(season: SeasonNumber, language: Language): string {
  const build = WEB_BUILDS[season];
  const url = new URL(build.pathAndQuery, config.webBuildOrigins[season - 1]);
  url.hash = new URLSearchParams({ vk_launcher: '1', [build.languageParameter]: language }).toString();
  return url.href;
}
