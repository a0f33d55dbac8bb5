// Every fixed failure text the launcher core can answer a command with reaches the player in
// Spanish and German. The texts are read from the core's C++ sources, so a text added there
// without a catalogue row (or a frame rule in the translator) fails here.
//
// How the texts are found, and what this cannot see:
// - Comments are removed first; string literals are kept whole (escapes and adjacent literals
//   joined). Raw string literals are blanked: a failure text written as one is not seen.
// - `fail(X)`, `failed(X)` (the network layer's) and `blocked(X)` calls are read with balanced parentheses. X counts when it is a
//   literal, `std::string(<literal or constant>)`, a constant `kName` defined in any source file
//   as `constexpr std::string_view kName = "…"`, a `fmt::format("…", …)` (each `{}` becomes a
//   variable part) or `"…" + something` (a fixed start followed by a variable part). Anything
//   else is a lower-level error passed on (`fail(std::move(x).error())`, an operating-system
//   text, a libzip text): those are not fixed texts and are not checked.
// - A reason handed through a text parameter named `reason` to `blocked(reason)` is taken
//   from the callers of that function (the argument in the `reason` position); a call that passes
//   anything but a literal or a constant there is reported, since its text cannot be followed.
// - Texts built by helpers that return a string instead of failing directly (the command
//   registry's argument errors, a record's `describe()`) are not seen; they describe the page's
//   own mistakes and are not meant for players.
// - Any literal that begins with "Game update blocked: " is taken as well.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { localiseMessage, setLanguageForTests } from './i18n';

const REPO_ROOT = join(__dirname, '..', '..', '..');
const CORE_ROOT = join(REPO_ROOT, 'src');
const UI_SOURCE_ROOT = join(REPO_ROOT, 'ui', 'src');

const GAME_UPDATE_BLOCKED = 'Game update blocked: ';

/**
 * Files whose failure texts never reach the page as they are. Each keeps its own reason:
 * a text added to any other file must be translated or listed one by one below.
 */
const INTERNAL_FILES: ReadonlyMap<string, string> = new Map([
  // The URL parser's reasons are always replaced by the caller's own text ("Invalid download URL",
  // "Untrusted download host", a blocked update reason or an updater code).
  ['net/url.cpp', 'URL parser reasons, replaced by their callers'],
  // Only the updater's codes reach the page; the release channel's and the signature check's
  // texts are dropped by the commands on purpose.
  ['launcher_updater/minisign.cpp', 'signature check, dropped behind UPDATER_* codes'],
  ['launcher_updater/update_policy.cpp', 'release policy, dropped behind UPDATER_* codes'],
  ['launcher_updater/release_channel.cpp', 'release channel, dropped behind UPDATER_* codes'],
  // The window program's own start-up, its developer options, the page protocol and the asset
  // scheme: failures of the program or of the page's code, never of the player's action.
  ['host/window/dev_options.cpp', 'developer options read at start'],
  ['host/window/asset_paths.cpp', 'paths of the page itself'],
  ['host/window_win32/webview_window.cpp', 'window start-up (Windows)'],
  ['host/window_win32/launcher_app_win32.cpp', 'malformed request from the page (Windows)'],
  ['host/window/launcher_window.cpp', 'window start-up'],
  ['host/window/page_bridge.cpp', 'malformed request from the page'],
  ['host/bridge/stdio_bridge.cpp', 'the line protocol of the test bridge'],
  // The window search's reasons end in "Could not check the game startup status."
  ['platform/desktop_windows_x11.cpp', 'window search, reported as a startup-check failure'],
  ['platform/desktop_windows_win32.cpp', 'window search, reported as a startup-check failure'],
]);

/** Single texts, in files that otherwise speak to the player, that are not for players. */
const INTERNAL_TEXTS: ReadonlyMap<string, string> = new Map([
  // Decoding of the update's own records and manifest: each ends in a blocked reason
  // ("invalid update journal", "invalid installed version") or an argument error for the page.
  ['not JSON', 'record decoding, reported as a blocked reason'],
  ['not a JSON object', 'record decoding, reported as a blocked reason'],
  ['not valid JSON', 'manifest decoding: an argument error, a fault of the page'],
  ['key `removedFiles`: expected an array', 'manifest argument error: a fault of the page'],
  // The network layer: a CA file comes only from a developer override, and request URLs are
  // checked before any request is made.
  ['Cannot read the CA file {}: {}', 'a developer override of the network layer'],
  ['The CA file {} holds no certificate', 'a developer override of the network layer'],
  ['Unsupported URL scheme: {}', 'URLs are checked before a request'],
  ['Invalid request URL: {}', 'URLs are checked before a request'],
  ['Invalid If-Range value', 'validators come from a response header, which holds no line break'],
  // Kept download bytes that cannot be used are dropped and the download starts clean.
  ['kept bytes changed', 'keeping a download\'s bytes failed: they are deleted instead'],
  ['kept bytes are shorter than recorded', 'unusable kept bytes: the download starts clean'],
  ['Response body exceeds {} bytes', 'read whole only by the release channel, whose texts are dropped'],
  // Commands and bridge requests the page should never make.
  ['This command is not available yet.', 'a command the page does not call'],
  ['This command is only available on Android.', 'a command the page does not call on this platform'],
  ['Unsupported launcher language', 'the page sends only its own languages'],
  ['Invalid download operation ID', 'the page makes its own operation identifiers'],
  ['Internal error: {}', 'an exception escaped a command: a fault of the program'],
  ['Not a URL: {}', 'the page opens only its own links'],
  ['Links with the scheme `{}` cannot be opened', 'the page opens only its own links'],
  ['Only an absolute path can be shown in its folder', 'the page shows only its own folders'],
  ['Invalid store file name: {}', 'the page names its own store files'],
  ['The main window is not allowed to use `{}`', 'a permission the page was never given'],
  // A download whose start event could not be sent: the page never sees the answer either.
  ['Could not report download start', 'the event channel itself failed'],
]);

// ---------------------------------------------------------------------------------------------
// Reading the C++ sources

interface Source {
  file: string;
  code: string;
}

function coreFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    // The publishing program is the studio's terminal tool: its texts never reach the page.
    if (statSync(path).isDirectory()) return ['testing', 'testdata', 'publish'].includes(name) ? [] : coreFiles(path);
    return /\.(cpp|h)$/.test(name) && !/_test\.cpp$/.test(name) ? [path] : [];
  });
}

/** The source with comments blanked out; string and character literals stay as they are. */
function withoutComments(text: string): string {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const c = text[i]!;
    const raw = /^R"([^()\\\s]{0,16})\(/.exec(text.slice(i, i + 20));
    if (raw && !/\w/.test(text[i - 1] ?? '')) {
      // A raw literal (embedded script and the like) is never a failure text: kept as "".
      const end = text.indexOf(`)${raw[1]}"`, i + raw[0].length);
      out += '""';
      i = end < 0 ? text.length : end + raw[1]!.length + 2;
    } else if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < text.length && text[j] !== c && text[j] !== '\n') j += text[j] === '\\' ? 2 : 1;
      out += text.slice(i, j + 1);
      i = j + 1;
    } else if (text.startsWith('//', i)) {
      const end = text.indexOf('\n', i);
      i = end < 0 ? text.length : end;
    } else if (text.startsWith('/*', i)) {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 2;
      out += ' ';
    } else {
      out += c;
      i += 1;
    }
  }
  return out;
}

const ESCAPES: Record<string, string> = { n: '\n', t: '\t', '"': '"', "'": "'", '\\': '\\' };

/** The value of one or more adjacent string literals, when `expression` is exactly that. */
function literalValue(expression: string): string | undefined {
  const parts = /^(?:\s*"(?:\\.|[^"\\])*")+\s*$/.test(expression) ? expression.match(/"(?:\\.|[^"\\])*"/g) : null;
  if (!parts) return undefined;
  return parts.map((part) => part.slice(1, -1).replace(/\\(.)/g, (_, e: string) => ESCAPES[e] ?? e)).join('');
}

/** The arguments of the call whose opening parenthesis is at `open`, split at top-level commas. */
function callArguments(code: string, open: number): string[] {
  const args: string[] = [];
  let depth = 0;
  let start = open + 1;
  for (let i = open; i < code.length; i += 1) {
    const c = code[i]!;
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < code.length && code[j] !== c) j += code[j] === '\\' ? 2 : 1;
      i = j;
    } else if (c === '(' || c === '[' || c === '{') {
      depth += 1;
    } else if (c === ')' || c === ']' || c === '}') {
      depth -= 1;
      if (depth === 0) {
        args.push(code.slice(start, i).trim());
        return args;
      }
    } else if (c === ',' && depth === 1) {
      args.push(code.slice(start, i).trim());
      start = i + 1;
    }
  }
  return args;
}

/** Every call of `name(…)` in the code, with its arguments. */
function* calls(code: string, name: string): Generator<string[]> {
  const pattern = new RegExp(`(?<![\\w:.>])(?:vk::|::vk::)?${name}\\s*\\(`, 'g');
  for (const match of code.matchAll(pattern)) {
    yield callArguments(code, match.index + match[0].length - 1);
  }
}

type Found = { kind: 'text'; text: string } | { kind: 'unresolved'; expression: string } | { kind: 'passed-on' };

function readSources(): Source[] {
  return coreFiles(CORE_ROOT).map((path) => ({
    file: relative(CORE_ROOT, path),
    code: withoutComments(readFileSync(path, 'utf8')),
  }));
}

const CONSTANT_DEFINITION = /\b(k[A-Z]\w*)\s*=\s*((?:"(?:\\.|[^"\\])*"\s*)+);/g;

/** String constants defined in `code`, by name. */
function stringConstants(code: string): Map<string, string> {
  const constants = new Map<string, string>();
  for (const match of code.matchAll(CONSTANT_DEFINITION)) {
    const value = literalValue(match[2]!);
    if (value !== undefined) constants.set(match[1]!, value);
  }
  return constants;
}

/** The fixed text of a failure expression; variable parts become `{}`. */
function textOf(expression: string, constants: ReadonlyMap<string, string>): Found {
  const unwrapped = /^std::string\s*\(([\s\S]*)\)$/.exec(expression)?.[1]?.trim() ?? expression;
  const literal = literalValue(unwrapped);
  if (literal !== undefined) return { kind: 'text', text: literal };
  if (/^k[A-Z]\w*$/.test(unwrapped)) {
    const value = constants.get(unwrapped);
    return value === undefined ? { kind: 'unresolved', expression } : { kind: 'text', text: value };
  }
  const format = /^fmt::format\s*\(\s*((?:"(?:\\.|[^"\\])*"\s*)+)[,)]/.exec(unwrapped);
  if (format) return { kind: 'text', text: literalValue(format[1]!)! };
  const concatenated = /^((?:"(?:\\.|[^"\\])*"\s*)+)\+/.exec(unwrapped);
  if (concatenated) return { kind: 'text', text: `${literalValue(concatenated[1]!)!}{}` };
  return { kind: 'passed-on' };
}

interface CoreText {
  text: string;
  file: string;
}

/** A text parameter named `reason`: by value, by reference or as a view. */
const REASON_PARAMETER = String.raw`(?:std::string_view|const\s+std::string\s*&|std::string|const\s+char\s*\*)\s*reason\b`;

/**
 * Functions that pass a text parameter named `reason` on to `blocked`, by parameter
 * position. A parameter list the pattern cannot read (one with parentheses inside) would let
 * its callers' reasons go unchecked, so each such file is reported.
 */
function reasonForwarders(sources: readonly Source[]): { forwarders: Map<string, number>; unreadable: string[] } {
  const forwarders = new Map<string, number>();
  const unreadable: string[] = [];
  const parameter = new RegExp(REASON_PARAMETER, 'g');
  const declaration = new RegExp(String.raw`\b(\w+)\s*\(([^()]*${REASON_PARAMETER}[^()]*)\)`, 'g');
  for (const { file, code } of sources) {
    const declarations = [...code.matchAll(declaration)];
    if (declarations.length !== [...code.matchAll(parameter)].length) {
      unreadable.push(`${file}: a parameter list with a \`reason\` that cannot be read`);
    }
    for (const match of declarations) {
      const position = match[2]!.split(',').findIndex((part) => new RegExp(REASON_PARAMETER).test(part));
      if (match[1] !== 'blocked' && match[1] !== 'blocked_text') forwarders.set(match[1]!, position);
    }
  }
  return { forwarders, unreadable };
}

function coreTexts(): { blockedReasons: CoreText[]; failures: CoreText[]; unresolved: string[] } {
  const sources = readSources();
  // A file's own constants first (two files may each have a `kUnsafePath`), then the headers'.
  const shared = stringConstants(sources.filter(({ file }) => file.endsWith('.h')).map(({ code }) => code).join('\n'));
  const { forwarders, unreadable } = reasonForwarders(sources);
  const blockedReasons: CoreText[] = [];
  const failures: CoreText[] = [];
  const unresolved: string[] = [...unreadable];
  const take = (found: Found, file: string, into: CoreText[], passedOn: (expression: string) => boolean, expression: string) => {
    if (found.kind === 'text') into.push({ text: found.text, file });
    else if (found.kind === 'unresolved' || !passedOn(expression)) unresolved.push(`${file}: ${expression}`);
  };

  for (const { file, code } of sources) {
    if (file === join('game_updater', 'blocked.h')) continue;
    const constants = new Map([...shared, ...stringConstants(code)]);
    for (const name of ['blocked', 'blocked_text']) {
      for (const [argument = ''] of calls(code, name)) {
        // `reason` is a forwarder's own parameter: its callers are read below.
        take(textOf(argument, constants), file, blockedReasons, (e) => e === 'reason', argument);
      }
    }
    for (const [name, position] of forwarders) {
      for (const args of calls(code, name)) {
        const argument = args[position];
        // The declaration itself, or a call that passes its own `reason` on.
        if (argument === undefined || new RegExp(REASON_PARAMETER).test(argument) || argument === 'reason') continue;
        take(textOf(argument, constants), file, blockedReasons, () => false, argument);
      }
    }
    // `failed(…)` is the network layer's failure; its text arrives as the detail of a download's.
    for (const name of ['fail', 'failed']) {
      for (const [argument = ''] of calls(code, name)) {
        take(textOf(argument, constants), file, failures, () => true, argument);
      }
    }
    for (const match of code.matchAll(/"(?:\\.|[^"\\])*"/g)) {
      const literal = literalValue(match[0])!;
      if (literal.startsWith(GAME_UPDATE_BLOCKED) && literal.length > GAME_UPDATE_BLOCKED.length) {
        blockedReasons.push({ text: literal.slice(GAME_UPDATE_BLOCKED.length), file });
      }
    }
  }
  return { blockedReasons, failures, unresolved };
}

// ---------------------------------------------------------------------------------------------

/** Sample values for the variable parts of texts whose parts have a shape of their own. */
const SAMPLES: Readonly<Record<string, readonly string[]>> = {
  'Download server returned HTTP {}': ['404 Not Found'],
  'Not enough free space in {}: {} bytes needed, {} bytes free': ['/home/player/Games', '2400000000', '1104000000'],
};
/** A detail the catalogue does not know: it must come through unchanged inside a translated frame. */
const UNKNOWN_DETAIL = 'zz unknown detail (os error 99)';

/** A message as the core would send it: a season number inside the text, an unknown detail at its end. */
function sampleMessage(template: string): { message: string; detail?: string } {
  const samples = SAMPLES[template];
  if (samples) {
    let index = 0;
    return { message: template.replace(/\{\}/g, () => samples[index++] ?? '2') };
  }
  const framed = template.endsWith(': {}');
  const head = framed ? template.slice(0, -2) : template;
  const message = head.replace(/\{\}/g, '2') + (framed ? UNKNOWN_DETAIL : '');
  return framed ? { message, detail: UNKNOWN_DETAIL } : { message };
}

function uiSourceText(): string {
  const read = (folder: string): string[] =>
    readdirSync(folder).flatMap((name) => {
      const path = join(folder, name);
      if (statSync(path).isDirectory()) return read(path);
      return /\.ts$/.test(name) && !/\.test\.ts$/.test(name) ? [readFileSync(path, 'utf8')] : [];
    });
  return read(UI_SOURCE_ROOT).join('\n');
}

const isCode = (text: string) => /^[A-Z][A-Z0-9_]+$/.test(text);

/**
 * Codes the page does not name: a failed check, download or install of a launcher update
 * shows that operation's own failure text for any code it has no text of its own for.
 */
const CODES_WITH_THE_OPERATIONS_TEXT = new Set(['UPDATER_CHECK_FAILED', 'UPDATER_DOWNLOAD_FAILED', 'UPDATER_INSTALL_FAILED']);

afterEach(() => setLanguageForTests('en'));

describe('failure texts of the launcher core', () => {
  const { blockedReasons, failures, unresolved } = coreTexts();
  const internal = (found: CoreText) =>
    INTERNAL_FILES.has(found.file.split('\\').join('/')) || INTERNAL_TEXTS.has(found.text) || found.text === '';

  it('are all found in the sources', () => {
    // A failure text the extraction could not follow, and a sanity check that it still finds the
    // texts at all (a change of style in the sources would otherwise make every check pass).
    expect(unresolved).toEqual([]);
    expect(blockedReasons.map(({ text }) => text)).toEqual(expect.arrayContaining(['unsafe file path', 'cannot prepare game file']));
    expect(failures.map(({ text }) => text)).toEqual(
      expect.arrayContaining(['Could not write file: {}', 'Invalid download URL', 'GAME_UPDATE_RECOVERY_REQUIRED']),
    );
  });

  it('read in Spanish and German, frame and detail translated apart', () => {
    const untranslated: string[] = [];
    const check = (where: string, template: string, message: string, expectDetail: string | undefined, reason?: string) => {
      for (const language of ['es', 'de'] as const) {
        setLanguageForTests(language);
        const shown = localiseMessage(message);
        const problem =
          shown === message
            ? 'shown in English'
            : expectDetail !== undefined && !shown.endsWith(expectDetail)
              ? `lost its detail: ${shown}`
              : reason !== undefined && shown.includes(reason)
                ? `reason left in English: ${shown}`
                : undefined;
        if (problem) untranslated.push(`${language} ${where}: ${JSON.stringify(template)} ${problem}`);
      }
    };
    for (const found of blockedReasons) {
      const { message, detail } = sampleMessage(found.text);
      // A reason is looked up as a detail of the frame: both must be translated.
      const reasonWords = detail === undefined ? message : message.slice(0, -detail.length);
      check(found.file, `${GAME_UPDATE_BLOCKED}${found.text}`, `${GAME_UPDATE_BLOCKED}${message}`, detail, reasonWords);
    }
    for (const found of failures) {
      if (internal(found) || isCode(found.text)) continue;
      const { message, detail } = sampleMessage(found.text);
      check(found.file, found.text, message, detail);
    }
    expect([...new Set(untranslated)]).toEqual([]);
  });

  it('that are codes are each replaced by a text of the page', () => {
    const page = uiSourceText();
    const codes = new Set(failures.filter((found) => isCode(found.text)).map(({ text }) => text));
    expect(codes.size).toBeGreaterThan(0);
    const unnamed = [...codes].filter((code) => !page.includes(`'${code}'`) && !page.includes(`${code}:`));
    expect(unnamed.filter((code) => !CODES_WITH_THE_OPERATIONS_TEXT.has(code))).toEqual([]);
  });

  it('keep their list of internal files honest: each still sends failure texts', () => {
    // A file listed whole must not hide texts under a name that moved; single texts may be
    // listed ahead of the code that sends them.
    const files = new Set([...blockedReasons, ...failures].map(({ file }) => file.split('\\').join('/')));
    expect([...INTERNAL_FILES.keys()].filter((file) => !files.has(file))).toEqual([]);
  });
});
