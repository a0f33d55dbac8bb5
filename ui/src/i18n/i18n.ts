// The current language, the translator and the rules that translate texts arriving from
// the launcher core, the backend and the network layer.

import { formatByteSizePair } from '../core/byte-size';
import { errorText } from '../core/errors';
import { SerialQueue } from '../core/serial-queue';
import { settings } from '../settings/settings-store';
import { CATALOGUE } from './catalogue';
import { DEFAULT_LANGUAGE, LANGUAGE_INFO, type Language } from '../settings/languages';

export type Values = Readonly<Record<string, string | number | boolean | null | undefined>>;

/** Raised on the window once a new language is stored and current. */
export const LANGUAGE_CHANGED_EVENT = 'launcher-language-changed';

let current: Language = DEFAULT_LANGUAGE;
const switchQueue = new SerialQueue();
const missing = new Set<string>();

export function currentLanguage(): Language {
  return current;
}

/** Locale for numbers, percentages and change-history dates. */
export function formattingLocale(): string {
  return LANGUAGE_INFO[current].locale;
}

export function ticketDateLocale(): string {
  return LANGUAGE_INFO[current].ticketDateLocale;
}

export function newsDateLocale(): string {
  return LANGUAGE_INFO[current].newsDateLocale;
}

/**
 * Marks an interface text that is translated later (kept in a table, passed around).
 * It returns the text unchanged; the catalogue check finds texts through it.
 */
export function msg<T extends string>(text: T): T {
  return text;
}

/**
 * Translates an interface text of this page: the current language's catalogue row, or the
 * English text where there is none. Placeholders named in `values` are filled afterwards,
 * so values are never translated; unknown placeholders keep their braces.
 */
export function t(text: string, values?: Values): string {
  if (current !== 'en' && !CATALOGUE.has(text)) missing.add(text);
  return fill(lookup(text), values);
}

/** Interface texts that had no row in the current language (tests read this). */
export function missingTranslations(): string[] {
  return [...missing];
}

export function clearMissingTranslations(): void {
  missing.clear();
}

function lookup(text: string): string {
  if (current === 'en') return text;
  const row = CATALOGUE.get(text);
  if (!row) return text;
  return current === 'es' ? row[0] : row[1];
}

function fill(text: string, values: Values | undefined): string {
  if (!values) return text;
  return text.replace(/\{([A-Za-z][A-Za-z0-9_]*)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

// ---------------------------------------------------------------------------------------------
// Texts from elsewhere

const CODE_TEXTS: ReadonlyArray<[readonly string[], string]> = [
  [['GAME_UPDATE_RECOVERY_REQUIRED'], 'A previous game update was interrupted. Select Update game to recover and finish it.'],
  [['GAME_UPDATE_GAME_RUNNING'], 'Close the game before updating it, even if you opened it outside the launcher.'],
  [['UPDATER_GAME_BUSY', 'UPDATER_BUSY'], 'Close the game and wait for other downloads before updating.'],
];

/** Prefixes of the core's messages that carry a lower-level detail, tried in this order. */
export const CORE_PREFIXES: readonly string[] = [
  'Cannot open ZIP: ',
  'Cannot read ZIP: ',
  'Download request failed: ',
  'Download interrupted: ',
  'Could not write file: ',
  'Installation task failed: ',
  'Cannot create installation folder: ',
  'Invalid ZIP archive: ',
  'Cannot prepare installation: ',
  'ZIP entry error: ',
  'Cannot create game file: ',
  'Extraction failed: ',
  'Cannot finish installation: ',
  'Cannot access game directory: ',
  'Cannot access game executable: ',
  'Could not launch Varkhold: ',
];

/**
 * Further frames of the core's messages, tried after those above: the update engine's reasons
 * (each looked up as a detail), and the frames of the download, archive and desktop services.
 */
export const FURTHER_CORE_FRAMES: readonly string[] = [
  'Game update blocked: ',
  'Could not publish download: ',
  'Read error: ',
  'Could not open the link: ',
  'The item does not exist: ',
  'Could not open the file chooser: ',
  'Could not show the item in its folder: ',
];

/**
 * Core messages with a variable part inside: each capture fills the named placeholder of the
 * row; a part named `error` is a lower-level message and is localised on its own.
 */
const CORE_FORMS: ReadonlyArray<[RegExp, string, readonly string[]]> = [
  [/^Season (\d+) is already installed in this location\.$/, 'Season {season} is already installed in this location.', ['season']],
  [/^Downloaded ZIP not found\. Download Season (\d+) first\.$/, 'Downloaded ZIP not found. Download Season {season} first.', ['season']],
  [/^Installation incomplete: ([^\r\n]+) not found$/, 'Installation incomplete: {file} not found', ['file']],
  // A store file of this page (a plain file name) and what went wrong with it.
  [/^Could not read ([^\s:/\\]+): ([\s\S]+)$/, 'Could not read {file}: {error}', ['file', 'error']],
  [/^Could not save ([^\s:/\\]+): ([\s\S]+)$/, 'Could not save {file}: {error}', ['file', 'error']],
];

const HTTP_STATUS = /^Download server returned HTTP (\d{3}(?: [^\r\n]+)?)$/;
const INCOMPLETE = /^Incomplete download: (\d+)\/(\d+) bytes$/;
// The folder may hold any character, a colon or a line break included: the counts are read from the end.
const FREE_SPACE = /^Not enough free space in ([\s\S]+): (\d+) bytes needed, (\d+) bytes free$/;
const OS_ERROR = /^(.+) \(os error (\d+)\)$/;

/** The free-space refusal with both sizes in the interface's units and number format. */
function freeSpaceText(folder: string, needed: string, available: string): string {
  const [neededText, availableText] = formatByteSizePair(Number(needed), Number(available), formattingLocale());
  return t('Not enough free space in {folder}: {needed} needed, {available} free.', {
    folder,
    needed: neededText,
    available: availableText,
  });
}

/**
 * Translates a text that came from the launcher core, the backend or the network layer.
 * Known codes become this page's own texts; messages with a known frame are translated
 * frame and detail apart; anything else is looked up as it is and shown unchanged when
 * the catalogue does not know it.
 */
export function localiseMessage(message: string): string {
  for (const [codes, text] of CODE_TEXTS) {
    if (codes.includes(message)) return t(text);
  }
  const http = HTTP_STATUS.exec(message);
  if (http) return t('Download server returned HTTP {status}', { status: http[1] });
  const incomplete = INCOMPLETE.exec(message);
  if (incomplete) {
    return t('Incomplete download: {downloaded}/{expected} bytes', { downloaded: incomplete[1], expected: incomplete[2] });
  }
  const freeSpace = FREE_SPACE.exec(message);
  if (freeSpace) return freeSpaceText(freeSpace[1]!, freeSpace[2]!, freeSpace[3]!);
  for (const prefix of [...CORE_PREFIXES, ...FURTHER_CORE_FRAMES]) {
    if (message.startsWith(prefix)) {
      return t(`${prefix}{error}`, { error: localiseMessage(message.slice(prefix.length)) });
    }
  }
  for (const [pattern, text, names] of CORE_FORMS) {
    const parts = pattern.exec(message);
    if (!parts) continue;
    const values = Object.fromEntries(
      names.map((name, index) => [name, name === 'error' ? localiseMessage(parts[index + 1]!) : parts[index + 1]]),
    );
    return t(text, values);
  }
  // An operating-system text with its number: translated when the catalogue knows the text.
  const osError = OS_ERROR.exec(message);
  if (osError && CATALOGUE.has(osError[1]!)) {
    return t('{error} (os error {code})', { error: lookup(osError[1]!), code: osError[2] });
  }
  return fill(lookup(message), undefined);
}

/** The localised text of an error (its message, or the text form of what was thrown). */
export function localiseError(error: unknown): string {
  return localiseMessage(errorText(error));
}

// ---------------------------------------------------------------------------------------------
// Loading and switching

function apply(language: Language): void {
  current = language;
  if (typeof document !== 'undefined') document.documentElement.lang = language;
}

/** Reads the stored language at start. A failure keeps English. */
export async function loadLanguage(): Promise<Language> {
  try {
    apply(await settings.readLanguage());
  } catch (error) {
    console.warn('Could not load launcher language:', error);
    apply(DEFAULT_LANGUAGE);
  }
  return current;
}

/**
 * Stores and applies a new language, then raises `launcher-language-changed` so the shell
 * redraws everything. Switches run one at a time; a failed save leaves the language as it was.
 */
export function switchLanguage(language: Language): Promise<void> {
  return switchQueue.run(async () => {
    await settings.writeLanguage(language);
    apply(language);
    if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent(LANGUAGE_CHANGED_EVENT));
  });
}

/** Unit tests set the language directly. */
export function setLanguageForTests(language: Language): void {
  apply(language);
}
