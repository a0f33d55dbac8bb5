// The rooms of src/ and the one direction imports may run in: a room may import only itself
// and the rooms listed before it, so nothing low reaches up and no two rooms lean on each other.
// A new folder of src/ fails the check until it is placed here.
/** From the bottom up. `config` and `main` are the files src/config.ts and src/main.ts. */
const rooms = [
  'core', // small tools with no knowledge of the launcher
  'config', // the page's compiled-in settings
  'host', // the bridge to the desktop program
  'settings', // the player's stored settings and the languages they choose from
  'i18n', // texts and their translations
  'context', // the signed-in user, platform, picture copies, overlays, the shell's observable state
  'backend', // the backend client and session
  'updater', // the launcher's own updates
  'library', // seasons: catalogue, downloads, installation, launch
  'game-updates', // updates of installed seasons
  'support', // tickets and the rules of the texts sent to support
  'help', // problem reports and contact
  'news', // the news feed
  'notifications', // the notification centre
  'account', // profile, avatar, username, guest sign-in
  'interlocks', // which long operations stop which others, asked of the feature rooms
  'online-play', // the web build of a season in the launcher's window
  'pages', // one module per page (and the library page's season card), composing the rooms below
  'shell', // start-up, routing and the shell's own view
  'main', // the entry point
];

const path = (room) =>
  room === 'config' || room === 'main' ? `^src/${room}(\\.test)?\\.ts$` : `^src/${room}/`;

const upward = rooms.slice(0, -1).map((room, index) => ({
  name: `${room}-reaches-up`,
  comment: `${room} may use only the rooms listed before it`,
  severity: 'error',
  from: { path: path(room) },
  to: { path: rooms.slice(index + 1).map(path) },
}));

module.exports = {
  forbidden: [
    ...upward,
    {
      name: 'room-unplaced',
      comment: 'every folder of src/ is a room with a place in the list',
      severity: 'error',
      from: {
        path: '^src/',
        pathNot: [...rooms.map(path), '^src/test-support/', '^src/styles/'],
      },
      to: {},
    },
    {
      // Test files may also use the fakes in test-support; nothing else may.
      name: 'test-support-outside-tests',
      severity: 'error',
      from: { path: '^src/', pathNot: ['\\.test\\.ts$', '^src/test-support/'] },
      to: { path: '^src/test-support/' },
    },
    {
      // The page's code never imports the build scripts; a test may, to check what they make.
      name: 'build-scripts-outside-tests',
      severity: 'error',
      from: { path: '^src/', pathNot: '\\.test\\.ts$' },
      to: { path: '^build/' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: 'node_modules' },
    tsConfig: { fileName: 'tsconfig.json' },
    tsPreCompilationDeps: true,
  },
};
