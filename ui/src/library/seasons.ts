import { msg } from '../i18n/i18n';

export const SEASONS = [1, 2, 3] as const;
export type SeasonNumber = (typeof SEASONS)[number];

export interface SeasonInfo {
  season: SeasonNumber;
  title: string;
  subtitle: string;
  cover: string;
}

/** The seasons the library shows, in order; titles and subtitles are catalogue texts. */
export const SEASON_INFO: readonly SeasonInfo[] = [
  { season: 1, title: msg('Season 1'), subtitle: msg('The Beginning'), cover: '/images/seasons/season-1.png' },
  { season: 2, title: msg('Season 2'), subtitle: msg('The Adventure Continues'), cover: '/images/seasons/season-2.png' },
  { season: 3, title: msg('Season 3'), subtitle: msg('Thalvorn'), cover: '/images/seasons/season-3.png' },
];

export function isSeasonNumber(value: unknown): value is SeasonNumber {
  return value === 1 || value === 2 || value === 3;
}
