// The shell: start-up order, the render routine, the chrome refresh and navigation.

import { avatarPickerRedrawn, disposeAvatarPicker } from '../account/avatar-picker';
import type { AuthSource } from '../backend/client';
import { Hooks } from '../core/hooks';
import { capturePlace, restorePlace } from '../core/place';
import type { Markup } from '../core/escape';
import { closeChangeHistory, openChangeHistory } from '../game-updates/change-history';
import { gameUpdates } from '../game-updates/game-update-store';
import { reportDraft } from '../help/report-draft';
import { dialogs, invoke } from '../host/bridge';
import { currentLanguage, LANGUAGE_CHANGED_EVENT, loadLanguage, t } from '../i18n/i18n';
import { allSeasonStores, setSeasonActionGuard } from '../library/season-store';
import { exitOnlineFullscreen, leaveOnlinePlay, onlineFullscreenActive, startOnlinePlay } from '../online-play/online-play';
import { isSeasonNumber } from '../library/seasons';
import { news } from '../news/news-service';
import { bindNotificationCentre, startNotificationCentre, stopNotificationCentre } from '../notifications/notification-centre';
import { bindAccountPage, renderAccountPage } from '../pages/account-page';
import { bindHelpPage, renderHelpPage } from '../pages/help-page';
import { bindHomePage, focusLatestNews, renderHomePage } from '../pages/home-page';
import { bindLibraryPage, refreshLibraryCards, renderLibraryPage } from '../pages/library-page';
import {
  bindSettingsPage,
  languageSelectorFocused,
  refreshSettingsChrome,
  renderSettingsPage,
  restoreLanguageSelectorFocus,
} from '../pages/settings-page';
import { settings, UPDATE_PREFERENCE_CHANGED_EVENT } from '../settings/settings-store';
import { tickets } from '../support/ticket-state';
import { launcherUpdater } from '../updater/launcher-updater';
import { refreshUpdateNotice } from '../updater/update-views';
import { readCachedSession } from './cached-session';
import {
  gameUpdateBlocked,
  gameUpdateRunning,
  launcherBusyForUpdater,
  launcherUpdateBusy,
  onlinePlayBlocked,
  seasonActionBlocked,
} from '../interlocks/interlocks';
import { closeTopOverlay } from '../context/overlays';
import { renderShell } from './shell-view';
import { identifyPlatform, isOnlineOnly, platformKind } from '../context/platform';
import { onlineGameChanges, setOnlineGameOpen, shell, type PageId } from '../context/shell-state';
import { isConfirmed, type UserRecord } from '../context/user';

/** What the shell needs from the backend client's authentication. */

export type { AuthSource };

export interface StartOptions {
  backendUrl: string;
  auth: AuthSource | null;
  storage?: Storage | null;
}

const MOUNT_ID = 'app';
let pageHooks = new Hooks();
let appHooks = new Hooks();
let lastRenderedPage: PageId | null = null;
/** Page, user and language of the last drawn render (null: nothing drawn since). */
let lastRenderedView: string | null = null;
let started = false;

function mount(): HTMLElement | null {
  return document.getElementById(MOUNT_ID);
}

// --- Navigation ------------------------------------------------------------------------------

/** Goes to a page and renders it. */
export function navigate(page: PageId, options: { focusNav?: boolean } = {}): void {
  shell.page = page;
  render();
  if (options.focusNav) mount()?.querySelector<HTMLElement>(`[data-nav="${page}"]`)?.focus();
}

const notificationCallbacks = {
  openNews: (newsId: string) => {
    navigate('home');
    focusLatestNews();
    news.markSeen(newsId).catch((error: unknown) => console.warn('Could not remember the post as seen:', error));
  },
  openReports: () => {
    if (isConfirmed(shell.user)) shell.openReportsOnNextHelpRender = true;
    navigate('help');
    mount()?.querySelector<HTMLElement>('#my-reports-button')?.focus();
  },
  openLauncherUpdates: () => {
    navigate('settings');
    const card = document.getElementById('updates-card');
    card?.scrollIntoView({ block: 'start', behavior: 'auto' });
    card?.focus({ preventScroll: true });
  },
  openGameUpdates: (_season: number) => {
    navigate('library');
    openChangeHistory();
  },
};

// --- Render ------------------------------------------------------------------------------------

function pageMarkup(page: PageId): Markup {
  switch (page) {
    case 'home':
      return renderHomePage();
    case 'library':
      return renderLibraryPage();
    case 'account':
      return renderAccountPage(shell.user);
    case 'settings':
      return renderSettingsPage();
    case 'help':
      return renderHelpPage({ android: platformKind() === 'android' });
  }
}

/** Redraws the whole shell for the current page, user and language. */
export function render(): void {
  reportDraft.setUser(shell.user);
  tickets.setUser(shell.user);

  const root = mount();
  const drawn = root !== null && shell.languageLoaded && shell.platformIdentified && !shell.onlineGameOpen;
  // An open dialog belongs to one page, player and language. A redraw of that same view (a
  // session refresh, the window's focus, a saved profile) keeps it open with its selection
  // and any save it runs; any other change closes it.
  const view = drawn ? `${shell.page}\u0000${shell.user?.id ?? ''}\u0000${currentLanguage()}` : null;
  const sameView = view !== null && view === lastRenderedView;
  lastRenderedView = view;
  if (!sameView) {
    disposeAvatarPicker();
    closeChangeHistory({ returnFocus: false });
  }
  if (!drawn) return;

  pageHooks.dispose();
  pageHooks = new Hooks();
  const hooks = pageHooks;
  const page = shell.page;
  const freshVisit = lastRenderedPage !== page;
  lastRenderedPage = page;

  // Same page: the player keeps focus, caret and scroll; a new page starts at its top.
  const place = freshVisit ? null : capturePlace(root);
  root.innerHTML = renderShell({
    page,
    user: shell.user,
    version: launcherUpdater.getState().currentVersion,
    content: pageMarkup(page),
  }).value;

  hooks.add(bindNotificationCentre(root.querySelector('.notification-centre'), notificationCallbacks));
  if (page === 'home') hooks.add(bindHomePage(root, { goToLibrary: () => navigate('library') }));
  if (page === 'help') {
    const openReports = shell.openReportsOnNextHelpRender;
    shell.openReportsOnNextHelpRender = false;
    hooks.add(bindHelpPage(root, { openReports, navigate: (target) => navigate(target) }));
  }

  // A portrait whose image fails shows its initials.
  for (const image of root.querySelectorAll<HTMLImageElement>('.avatar-portrait .avatar-image')) {
    hooks.listen(image, 'error', () => image.remove(), { once: true });
  }

  if (page === 'library') {
    hooks.add(bindLibraryPage(root));
    void gameUpdates.checkNow();
    if (!isOnlineOnly()) for (const store of allSeasonStores()) void store.refreshInstalled();
  } else if (page === 'account') {
    hooks.add(
      bindAccountPage(root, {
        user: shell.user,
        rerender: () => render(),
        onUserChanged: (user) => {
          if (shell.user && user.id === shell.user.id) {
            setUser(user);
            render();
          }
        },
      }),
    );
  } else if (page === 'settings') {
    hooks.add(bindSettingsPage(root, { freshVisit }));
  }
  refreshChrome();
  if (place) {
    restorePlace(root, place);
    // The control that had the focus is gone (a sign-in replaced the form, say): the page's
    // title takes it, so a keyboard player stays on the page instead of starting over.
    const active = document.activeElement;
    if (place.focus && (!active || active === document.body)) {
      const title = root.querySelector<HTMLElement>('.page-content h1');
      if (title) {
        title.tabIndex = -1;
        title.focus({ preventScroll: true });
      }
    }
  }
  if (sameView) avatarPickerRedrawn();
}

/** The cheap refresh after a store change: version, notice, Play Online and the library cards. */
export function refreshChrome(): void {
  const root = mount();
  if (!root || lastRenderedPage === null || shell.onlineGameOpen) return;
  const updater = launcherUpdater.getState();
  if (shell.page === 'settings') refreshSettingsChrome(root);
  const versionLine = root.querySelector('#launcher-version-line');
  if (versionLine) versionLine.textContent = t('Launcher {version}', { version: updater.currentVersion });
  refreshUpdateNotice(root, updater, platformKind());
  const playBlocked = launcherUpdateBusy() || gameUpdateRunning() || shell.onlineGameStarting;
  for (const button of root.querySelectorAll<HTMLButtonElement>('[data-play-online]')) button.disabled = playBlocked;
  if (shell.page === 'library') refreshLibraryCards(root);
}

// --- User --------------------------------------------------------------------------------------

function setUser(user: UserRecord | null): void {
  shell.user = user;
  reportDraft.setUser(user);
  tickets.setUser(user);
  for (const store of allSeasonStores()) store.setUser(user);
  gameUpdates.setUser(user);
}

function asUserRecord(value: unknown): UserRecord | null {
  if (typeof value !== 'object' || value === null) return null;
  const id = (value as { id?: unknown }).id;
  return typeof id === 'string' && id !== '' ? (value as UserRecord) : null;
}

// --- Delegated actions -------------------------------------------------------------------------

function onPlayOnline(season: number): void {
  if (launcherUpdateBusy() || gameUpdateRunning()) return;
  if (!isSeasonNumber(season)) {
    void dialogs.message(t('Season {season}: Online version coming soon!', { season })).catch((error) => {
      console.warn('Could not show the message box:', error);
    });
    return;
  }
  if (onlinePlayBlocked()) return;
  void startOnlinePlay(season, {
    returnToLauncher: () => {
      setOnlineGameOpen(false);
      navigate('home');
    },
    activityChanged: () => launcherUpdater.activityChanged(),
  });
}

function onMountClick(event: Event): void {
  const target = event.target as Element | null;
  const nav = target?.closest<HTMLElement>('[data-nav]');
  if (nav?.dataset.nav) {
    navigate(nav.dataset.nav as PageId, { focusNav: true });
    return;
  }
  const play = target?.closest<HTMLButtonElement>('[data-play-online]');
  if (play && !play.disabled) {
    onPlayOnline(Number(play.dataset.playOnline));
    return;
  }
  if (target?.closest('[data-open-settings]')) navigate('settings');
}

function onAndroidBack(): void {
  if (platformKind() !== 'android') return;
  if (closeTopOverlay()) return;
  if (onlineFullscreenActive()) {
    void exitOnlineFullscreen();
    return;
  }
  if (shell.onlineGameOpen) {
    leaveOnlinePlay();
    return;
  }
  if (shell.page !== 'home') {
    navigate('home');
    return;
  }
  void invoke('android_request_exit').catch((error) => console.warn('Could not leave the launcher:', error));
}

// --- Start-up ----------------------------------------------------------------------------------

/** Starts the page: runs once, when the document has loaded. */
export function startApp(options: StartOptions): void {
  if (started) return;
  started = true;

  // 1. The session cached by the backend client, read before the client says anything.
  const readCache = () => readCachedSession(options.backendUrl, options.storage);
  shell.cachedUserId = readCache()?.id ?? null;

  // 2. Window listeners and delegated clicks on the mount element.
  appHooks.listen(window, LANGUAGE_CHANGED_EVENT, () => {
    const hadFocus = languageSelectorFocused();
    render();
    if (hadFocus) restoreLanguageSelectorFocus();
  });
  appHooks.listen(window, UPDATE_PREFERENCE_CHANGED_EVENT, (event) => {
    const enabled = (event as CustomEvent<unknown>).detail;
    if (typeof enabled === 'boolean') launcherUpdater.preferenceChanged(enabled);
  });
  appHooks.listen(window, 'vk-android-back', onAndroidBack);
  const root = mount();
  if (root) appHooks.listen(root, 'click', onMountClick);

  // 3. Chrome refresh on store changes; the updater hears of every change that can end a busy period.
  const activityChanged = () => launcherUpdater.activityChanged();
  for (const store of allSeasonStores()) {
    appHooks.add(store.subscribe(refreshChrome));
    appHooks.add(store.subscribe(activityChanged));
  }
  appHooks.add(launcherUpdater.subscribe(refreshChrome));
  appHooks.add(gameUpdates.subscribe(refreshChrome));
  appHooks.add(gameUpdates.subscribe(activityChanged));
  appHooks.add(reportDraft.subscribe(activityChanged));
  appHooks.add(tickets.subscribe(activityChanged));
  appHooks.add(onlineGameChanges.subscribe(refreshChrome));
  appHooks.add(onlineGameChanges.subscribe(activityChanged));

  // 4. Background services, stopped once at page unload.
  startNotificationCentre();
  news.startPolling();
  tickets.startPolling();
  appHooks.listen(
    window,
    'pagehide',
    () => {
      stopNotificationCentre();
      news.stopPolling();
      tickets.stopPolling();
      gameUpdates.stopPolling();
      disposeAvatarPicker();
      closeChangeHistory({ returnFocus: false });
      launcherUpdater.dispose();
      pageHooks.dispose();
    },
    { once: true },
  );

  // 5. Platform identification; rendering waits for it.
  void identifyPlatform()
    .catch(() => {
      console.warn('Could not identify the launcher platform. Local games are unavailable.');
    })
    .then(() => {
      document.body.classList.toggle('android-launcher', platformKind() === 'android');
      shell.platformIdentified = true;
      setSeasonActionGuard(seasonActionBlocked);
      gameUpdates.startPolling(gameUpdateBlocked);
      render();
      void launcherUpdater.initialize({ isBusy: launcherBusyForUpdater, readPreference: () => settings.readAutomaticUpdates() });
    });

  // 6. The saved language; rendering waits for it too.
  void loadLanguage().then(() => {
    shell.languageLoaded = true;
    render();
  });

  // 7. Authentication changes from the backend client.
  if (options.auth) {
    let sawInitialSession = false;
    appHooks.add(
      options.auth.onAuthStateChange((event, session) => {
        if (event === 'INITIAL_SESSION') {
          if (sawInitialSession) return;
          sawInitialSession = true;
        }
        let user = asUserRecord(session?.user);
        if (event === 'INITIAL_SESSION' && !session) {
          // Offline start: the client could not restore the session, but the cached one
          // still names the player who was signed in when the page started.
          const cached = readCache();
          user = cached && cached.id === shell.cachedUserId ? cached : null;
        }
        shell.authInitialised = true;
        setUser(user);
        render();
      }),
    );
  }
}

/** Unit tests start the shell more than once. */
export function resetAppForTests(): void {
  appHooks.dispose();
  pageHooks.dispose();
  appHooks = new Hooks();
  pageHooks = new Hooks();
  started = false;
  lastRenderedPage = null;
  lastRenderedView = null;
}
