// The game's community pages, in the order the home page shows them: the addresses are
// deployment values, the names are shown translated, the icons are the page's own.

import { COMMUNITY_LINKS, type CommunityLink as ConfiguredLink } from '../config';
import { msg } from '../i18n/i18n';

export interface CommunityLink {
  id: ConfiguredLink['id'];
  name: string;
  icon: string;
  url: string;
}

const LOOK: Readonly<Record<ConfiguredLink['id'], { name: string; icon: string }>> = {
  website: { name: msg('Official website'), icon: '/images/android-icon_foreground.png' },
  patreon: { name: msg('Patreon'), icon: '/images/platforms/patreon.svg' },
  itch: { name: msg('itch.io'), icon: '/images/platforms/itchio.svg' },
  instagram: { name: msg('Instagram'), icon: '/images/community/instagram.svg' },
  x: { name: msg('X'), icon: '/images/community/x.svg' },
  bluesky: { name: msg('Bluesky'), icon: '/images/community/bluesky.svg' },
};

/** The links with their addresses; an entry without an address is left out. */
export function communityLinks(configured: readonly ConfiguredLink[] = COMMUNITY_LINKS): CommunityLink[] {
  return configured.filter((link) => link.url !== '').map((link) => ({ ...LOOK[link.id], id: link.id, url: link.url }));
}
