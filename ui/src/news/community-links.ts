// The game's community pages, in the order the home page shows them. The addresses are
// deployment values; the names are shown translated, the icons are the page's own.

import { msg } from '../i18n/i18n';

export type CommunityId = 'website' | 'patreon' | 'itch' | 'instagram' | 'x' | 'bluesky';

export interface CommunityLink {
  id: CommunityId;
  name: string;
  icon: string;
  url: string;
}

const ENTRIES: ReadonlyArray<Omit<CommunityLink, 'url'>> = [
  { id: 'website', name: msg('Official website'), icon: '/images/android-icon_foreground.png' },
  { id: 'patreon', name: msg('Patreon'), icon: '/images/platforms/patreon.svg' },
  { id: 'itch', name: msg('itch.io'), icon: '/images/platforms/itchio.svg' },
  { id: 'instagram', name: msg('Instagram'), icon: '/images/community/instagram.svg' },
  { id: 'x', name: msg('X'), icon: '/images/community/x.svg' },
  { id: 'bluesky', name: msg('Bluesky'), icon: '/images/community/bluesky.svg' },
];

/** The links with their addresses; an entry without an address is left out. */
export function communityLinks(addresses: Partial<Record<CommunityId, string>>): CommunityLink[] {
  return ENTRIES.flatMap((entry) => {
    const url = addresses[entry.id];
    return typeof url === 'string' && url !== '' ? [{ ...entry, url }] : [];
  });
}
