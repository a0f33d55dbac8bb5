import { html, type Markup } from '../core/escape';
import { PORTRAIT_SIZES, pictureSource } from '../context/image-copies';
import { avatarImage, type AvatarId } from '../context/avatars';
import { userAvatar, type UserRecord } from '../context/user';

/** A square portrait: the initials "VK" with the avatar image (if any) laid over them. */
export function renderPortrait(id: AvatarId | null, className = ''): Markup {
  return html`<span class="avatar-portrait ${className}">
    <span class="avatar-initials" aria-hidden="true">VK</span>
    ${id ? html`<img class="avatar-image" ${pictureSource(avatarImage(id), PORTRAIT_SIZES)} alt="">` : ''}
  </span>`;
}

/** The user's portrait: the initials "VK" with the avatar image (if any) laid over them. */
export function avatarPortrait(user: UserRecord | null, className = ''): Markup {
  return renderPortrait(userAvatar(user), className);
}
