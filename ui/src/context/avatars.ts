/** The 50 avatar ids, sorted; each has `/images/avatars/<id>.jpg`. */
export const AVATAR_IDS = [
  'amber', 'ash', 'aspen', 'birch', 'bramble', 'cinder', 'clover', 'coral', 'dawn', 'drake',
  'dusk', 'ember', 'fable', 'fern', 'flint', 'frost', 'gale', 'garnet', 'harbor', 'hazel',
  'heron', 'iris', 'ivy', 'jade', 'juniper', 'lark', 'lotus', 'lumen', 'maple', 'meadow',
  'mist', 'moss', 'nova', 'oak', 'onyx', 'opal', 'pike', 'quill', 'raven', 'reed',
  'rowan', 'sable', 'sage', 'slate', 'sparrow', 'storm', 'thistle', 'tide', 'willow', 'wren',
] as const;

export type AvatarId = (typeof AVATAR_IDS)[number];

const KNOWN = new Set<string>(AVATAR_IDS);

export function isAvatarId(value: unknown): value is AvatarId {
  return typeof value === 'string' && KNOWN.has(value);
}

export function avatarImage(id: AvatarId): string {
  return `/images/avatars/${id}.jpg`;
}

/** The display name: the id capitalised (never translated). */
export function avatarName(id: AvatarId): string {
  return id.charAt(0).toUpperCase() + id.slice(1);
}
