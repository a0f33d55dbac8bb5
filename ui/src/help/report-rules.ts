// What a problem report may contain: the draft fields, the screenshot limits and the form
// the backend receives. Messages are English catalogue keys, translated where shown.

import { msg } from '../i18n/i18n';
import { asSentInForm, charCount, hasControlCharacter, hasControlCharacterBesidesLines } from '../support/text-rules';

export const CATEGORIES = ['launcher', 'game', 'account', 'other'] as const;
export type Category = (typeof CATEGORIES)[number];
export const MODES = ['launcher', 'download', 'web'] as const;
export type Mode = (typeof MODES)[number];
export const SEASON_CHOICES = ['', '1', '2', '3'] as const;

export interface ReportFields {
  subject: string;
  description: string;
  category: string;
  season: string;
  mode: string;
  chapter: string;
}

export const EMPTY_FIELDS: Readonly<ReportFields> = {
  subject: '',
  description: '',
  category: 'game',
  season: '',
  mode: 'download',
  chapter: '',
};

export const SUBJECT_MAX = 120;
export const DESCRIPTION_MAX = 6000;
export const CHAPTER_MAX = 100;

export const INVALID_FIELDS = msg('Check the report fields and try again.');

/** The first rule the draft breaks, or null when it may be sent. */
export function checkDraft(fields: ReportFields): string | null {
  const subject = fields.subject.trim();
  const description = fields.description.trim();
  const chapter = fields.chapter.trim();
  const subjectLength = charCount(subject);
  if (subjectLength < 5 || subjectLength > SUBJECT_MAX) return msg('Write a subject of 5 to 120 characters.');
  // Counted as sent: the form turns each line break into CRLF.
  const descriptionLength = charCount(asSentInForm(description));
  if (descriptionLength < 20 || descriptionLength > DESCRIPTION_MAX) return msg('Describe the problem in 20 to 6,000 characters.');
  const valid =
    (CATEGORIES as readonly string[]).includes(fields.category) &&
    (MODES as readonly string[]).includes(fields.mode) &&
    (SEASON_CHOICES as readonly string[]).includes(fields.season) &&
    charCount(chapter) <= CHAPTER_MAX &&
    !hasControlCharacter(fields.subject) &&
    !hasControlCharacter(fields.chapter) &&
    !hasControlCharacterBesidesLines(fields.description);
  return valid ? null : INVALID_FIELDS;
}

/** What the form's controls hold, before the category decides which of them count. */
export interface FormInput {
  subject: string;
  description: string;
  category: string;
  season: string;
  chapter: string;
  /** "Online game" is chosen under "Where does it happen?". */
  online: boolean;
}

/**
 * The draft fields from the form: season and chapter only count for the game; the mode
 * follows the category (and on Android a game is always played online).
 */
export function collectFields(input: FormInput, options: { android: boolean }): ReportFields {
  const game = input.category === 'game';
  return {
    subject: input.subject,
    description: input.description,
    category: input.category,
    season: game ? input.season : '',
    chapter: game ? input.chapter : '',
    mode: game ? (options.android || input.online ? 'web' : 'download') : 'launcher',
  };
}

// --- Screenshots -------------------------------------------------------------------------------

export const MAX_SCREENSHOTS = 3;
export const MAX_SCREENSHOT_BYTES = 4 * 1024 * 1024;
export const MAX_SCREENSHOTS_TOTAL_BYTES = 8 * 1024 * 1024;

export const SCREENSHOT_EXTENSIONS: Readonly<Record<string, string>> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/webp': 'webp',
};

export interface ScreenshotLike {
  readonly type: string;
  readonly size: number;
}

/** The first limit the screenshots break together, or null. */
export function checkScreenshots(files: readonly ScreenshotLike[]): string | null {
  if (files.length > MAX_SCREENSHOTS) return msg('Choose up to 3 screenshots.');
  if (files.some((file) => !(file.type in SCREENSHOT_EXTENSIONS) || !(file.size > 0))) return msg('Choose PNG, JPEG or WebP images.');
  if (files.some((file) => file.size > MAX_SCREENSHOT_BYTES)) return msg('Each screenshot must be 4 MiB or smaller.');
  const total = files.reduce((sum, file) => sum + file.size, 0);
  if (total > MAX_SCREENSHOTS_TOTAL_BYTES) return msg('Screenshots must total 8 MiB or less.');
  return null;
}

/** The name a screenshot travels under: its position and the extension of its type. */
export function screenshotPartName(file: ScreenshotLike, position: number): string {
  return `capture-${position}.${SCREENSHOT_EXTENSIONS[file.type] ?? 'png'}`;
}

export interface ReportMetadata {
  language: string;
  launcherVersion: string;
}

/**
 * The multipart form in the order the backend reads it: the nine fields, then one
 * `attachment` part per screenshot.
 */
export function buildReportForm(reportId: string, fields: ReportFields, metadata: ReportMetadata, screenshots: readonly File[]): FormData {
  const form = new FormData();
  form.append('reportId', reportId);
  form.append('subject', fields.subject.trim());
  form.append('description', fields.description.trim());
  form.append('category', fields.category);
  form.append('season', fields.season);
  form.append('mode', fields.mode);
  form.append('chapter', fields.chapter.trim());
  form.append('language', metadata.language);
  form.append('launcherVersion', metadata.launcherVersion);
  screenshots.forEach((file, index) => form.append('attachment', file, screenshotPartName(file, index + 1)));
  return form;
}
