// @ts-check
// The demo content the stack publishes: the three seasons with their base
// builds and one published update each, the change history, the news posts
// and the newer launcher release. Texts only; seed.js turns them into files.

/** Season table of the launcher: folder, executable and archive names. */
export const SEASONS = [
  { season: 1, folder: 'Season 1', executable: 'Varkhold_Chap_10_S1.exe', archive: 'varkhold-season-1.zip' },
  { season: 2, folder: 'Season 2', executable: 'Varkhold_Season_2.exe', archive: 'varkhold-season-2.zip' },
  { season: 3, folder: 'Season 3', executable: 'Varkhold.exe', archive: 'varkhold-test.zip' },
];

/** Platforms with published builds; the demo game is a Linux program. */
export const PUBLISHED_PLATFORMS = ['linux'];

/**
 * Per season: the base revision in the archive and the published update.
 * `changes` rewrite files, `additions` add them, `removals` delete them.
 */
export const RELEASES = {
  1: {
    base: { revision: '1.1.9', published_at: '2026-10-25T12:00:00Z' },
    update: {
      release_id: 'season-1-1.2.0',
      revision: '1.2.0',
      announce: true,
      requires_new_game: false,
      published_at: '2026-11-18T16:00:00Z',
      title: {
        en: 'Season 1: chapter 10 polish',
        es: 'Temporada 1: pulido del capítulo 10',
        de: 'Staffel 1: Feinschliff für Kapitel 10',
      },
      notes: {
        en: 'Fixes typos in the harbour scenes and adds the missing epilogue art.',
        es: 'Corrige erratas en las escenas del puerto y agrega el arte del epílogo que faltaba.',
        de: 'Behebt Tippfehler in den Hafenszenen und ergänzt das fehlende Epilog-Bild.',
      },
      changes: ['game/script.rpy'],
      additions: ['game/images/epilogue.png'],
      removals: ['game/old-intro.rpy'],
      modes: { 'game/script.rpy': 420 },
    },
  },
  2: {
    base: { revision: '2.0.0', published_at: '2026-10-24T12:00:00Z' },
    update: {
      release_id: 'season-2-2.0.1',
      revision: '2.0.1',
      announce: false,
      requires_new_game: false,
      published_at: '2026-11-30T09:30:00Z',
      title: { en: '', es: '', de: '' },
      notes: { en: '', es: '', de: '' },
      changes: ['game/script.rpy', 'game/options.rpy'],
      additions: ['game/tl/es/script.rpy'],
      removals: ['game/old-intro.rpy'],
      modes: {},
    },
  },
  3: {
    base: { revision: '4.0.0', published_at: '2026-10-22T12:00:00Z' },
    update: {
      release_id: 'season-3-4.0.1',
      revision: '4.0.1',
      announce: true,
      requires_new_game: true,
      published_at: '2026-12-08T18:00:00Z',
      title: {
        en: 'Season 3: Thalvorn, chapter 2',
        es: 'Temporada 3: Thalvorn, capítulo 2',
        de: 'Staffel 3: Thalvorn, Kapitel 2',
      },
      notes: {
        en: 'Adds the second chapter of Thalvorn. Start a new game to see the reworked opening.',
        es: 'Agrega el segundo capítulo de Thalvorn. Empezá una partida nueva para ver la apertura renovada.',
        de: 'Fügt das zweite Kapitel von Thalvorn hinzu. Starte ein neues Spiel, um den überarbeiteten Anfang zu sehen.',
      },
      changes: ['game/script.rpy'],
      additions: ['game/chapter2.rpy', 'game/tools/check-saves.sh'],
      removals: ['game/old-intro.rpy'],
      modes: { 'game/tools/check-saves.sh': 493, 'game/chapter2.rpy': 420 },
    },
  },
};

/** The launcher release the release host offers (newer than the running 1.0.8). */
export const LAUNCHER_RELEASE = {
  version: '1.1.0',
  notes: 'Game updates now resume after an interruption.\nThe news feed keeps working offline for a day.\nSmaller fixes in the account page.',
  pub_date: '2026-12-01T12:00:00Z',
};

export const CHANGE_HISTORY_LAUNCHER = [
  {
    id: 'launcher-1.0.8', version: '1.0.8', published_at: '2026-10-20T10:00:00Z',
    title: { de: 'Support-Unterhaltungen im Launcher', en: 'Support conversations in the launcher', es: 'Conversaciones de soporte en el launcher' },
  },
  {
    id: 'launcher-1.1.0', version: '1.1.0', published_at: '2026-12-01T12:00:00Z',
    title: { de: 'Fortsetzbare Spielupdates', en: 'Resumable game updates', es: 'Actualizaciones de juego reanudables' },
  },
];

export const BASE_TITLES = {
  1: { de: 'Staffel 1 im Launcher', en: 'Season 1 in the launcher', es: 'Temporada 1 en el launcher' },
  2: { de: 'Staffel 2 im Launcher', en: 'Season 2 in the launcher', es: 'Temporada 2 en el launcher' },
  3: { de: 'Staffel 3: Thalvorn erscheint', en: 'Season 3: Thalvorn arrives', es: 'Temporada 3: llega Thalvorn' },
};

/** News posts as the news function publishes them (newest three at a time). */
export const NEWS = [
  {
    id: 'thalvorn-chapter-2-out-now',
    title: 'Thalvorn, chapter 2 is out now',
    excerpt: 'The second chapter of Season 3 is live in the launcher. Start a new game to see the reworked opening.',
    publishedAt: '2026-12-08T18:00:00.000Z',
    url: 'https://www.patreon.com/posts/thalvorn-chapter-2-out-now-120001',
    image: true,
    membersOnly: false,
  },
  {
    id: 'members-preview-chapter-3',
    title: 'Members preview: chapter 3 sketches',
    excerpt: '',
    publishedAt: '2026-12-05T12:00:00.000Z',
    url: 'https://www.patreon.com/posts/members-preview-chapter-3-119874',
    image: false,
    membersOnly: true,
  },
  {
    id: 'launcher-1-1-0',
    title: 'Launcher 1.1.0: resumable game updates',
    excerpt: 'Game updates now pick up where they stopped, and the news feed keeps working offline for a day.',
    publishedAt: '2026-12-01T12:00:00.000Z',
    url: 'https://www.patreon.com/posts/launcher-1-1-0-119502',
    image: true,
    membersOnly: false,
  },
  {
    id: 'season-1-polish',
    title: 'Season 1 gets a fresh coat of paint',
    excerpt: 'Typos in the harbour scenes are gone and the epilogue finally has its art.',
    publishedAt: '2026-11-18T16:00:00.000Z',
    url: 'https://www.patreon.com/posts/season-1-polish-118233',
    image: true,
    membersOnly: false,
  },
  {
    id: 'welcome-to-the-launcher',
    title: 'Welcome to the Varkhold launcher',
    excerpt: 'Install every season, keep it current and read the news in one place.',
    publishedAt: '2026-10-20T10:00:00.000Z',
    url: 'https://www.patreon.com/posts/welcome-to-the-launcher-116010',
    image: true,
    membersOnly: false,
  },
];
