import { Emitter } from '../core/store';
import { msg } from '../i18n/i18n';
import type { UserRecord } from './user';

export type PageId = 'home' | 'library' | 'account' | 'settings' | 'help';

export interface PageInfo {
  id: PageId;
  label: string;
  icon: string;
}

/** The five pages in navigation order. */
export const PAGES: readonly PageInfo[] = [
  { id: 'home', label: msg('Home'), icon: '⌂' },
  { id: 'library', label: msg('My Library'), icon: '▤' },
  { id: 'account', label: msg('My Account'), icon: '♙' },
  { id: 'settings', label: msg('Settings'), icon: '⚙' },
  { id: 'help', label: msg('Help'), icon: '?' },
];

export function isPageId(value: unknown): value is PageId {
  return PAGES.some((page) => page.id === value);
}

/** The shell's own state; one instance for the page's lifetime. */
export interface ShellState {
  page: PageId;
  user: UserRecord | null;
  /** The user id of the session cached at start, if any. */
  cachedUserId: string | null;
  languageLoaded: boolean;
  platformIdentified: boolean;
  authInitialised: boolean;
  onlineGameOpen: boolean;
  onlineGameStarting: boolean;
  /** Set by the notification centre: open the reports panel on the next help-page render. */
  openReportsOnNextHelpRender: boolean;
}

export const shell: ShellState = {
  page: 'home',
  user: null,
  cachedUserId: null,
  languageLoaded: false,
  platformIdentified: false,
  authInitialised: false,
  onlineGameOpen: false,
  onlineGameStarting: false,
  openReportsOnNextHelpRender: false,
};

/** Notified when the online-game flags change (they take part in the activity interlocks). */
export const onlineGameChanges = new Emitter();

export function setOnlineGameStarting(starting: boolean): void {
  if (shell.onlineGameStarting === starting) return;
  shell.onlineGameStarting = starting;
  onlineGameChanges.notify();
}

export function setOnlineGameOpen(open: boolean): void {
  if (shell.onlineGameOpen === open) return;
  shell.onlineGameOpen = open;
  onlineGameChanges.notify();
}

/** Unit tests start from a fresh shell. */
export function resetShellForTests(): void {
  Object.assign(shell, {
    page: 'home',
    user: null,
    cachedUserId: null,
    languageLoaded: false,
    platformIdentified: false,
    authInitialised: false,
    onlineGameOpen: false,
    onlineGameStarting: false,
    openReportsOnNextHelpRender: false,
  } satisfies ShellState);
  onlineGameChanges.clear();
}
