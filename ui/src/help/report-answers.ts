// The answers of the report function: a confirmed reference, or a code with its text.

import { msg } from '../i18n/i18n';
import { isReference } from '../support/text-rules';

export const REPORT_TEXTS = {
  AUTH_REQUIRED: msg('Sign in with a confirmed Varkhold account to send a report.'),
  INVALID_REPORT: msg('Check the report fields and try again.'),
  ATTACHMENT_TOO_LARGE: msg('Screenshots exceed the allowed size. Use up to 3 images, 4 MiB each and 8 MiB in total.'),
  INVALID_ATTACHMENT: msg('A screenshot could not be accepted. Choose PNG, JPEG or WebP images and try again.'),
  TOO_MANY_REPORTS: msg('You have sent several reports recently. Please wait before trying again.'),
  REPORT_PENDING: msg('Your report is still being processed. Wait a moment, then retry this same report.'),
  SEND_UNAVAILABLE: msg('We could not confirm that your report was sent. Your draft is here; please try again or contact us by email.'),
  SUPPORT_UNAVAILABLE: msg('Report delivery is temporarily unavailable. Your draft is here; please contact us by email.'),
  EMAIL_NOT_CONFIRMED: msg('Confirm your Varkhold email address before sending a report here. You can still contact us by email.'),
  REPORT_CONFLICT: msg('This report reference belongs to a different submission. Edit your draft before trying again.'),
} as const;

const CODE_TEXTS: Readonly<Record<string, string>> = {
  AUTH_REQUIRED: REPORT_TEXTS.AUTH_REQUIRED,
  INVALID_REPORT: REPORT_TEXTS.INVALID_REPORT,
  INVALID_CONTENT_TYPE: REPORT_TEXTS.INVALID_REPORT,
  ATTACHMENT_TOO_LARGE: REPORT_TEXTS.ATTACHMENT_TOO_LARGE,
  REPORT_TOO_LARGE: REPORT_TEXTS.ATTACHMENT_TOO_LARGE,
  INVALID_ATTACHMENT: REPORT_TEXTS.INVALID_ATTACHMENT,
  TOO_MANY_REPORTS: REPORT_TEXTS.TOO_MANY_REPORTS,
  RATE_LIMITED: REPORT_TEXTS.TOO_MANY_REPORTS,
  REPORT_PENDING: REPORT_TEXTS.REPORT_PENDING,
  SEND_UNAVAILABLE: REPORT_TEXTS.SEND_UNAVAILABLE,
  REQUEST_TIMEOUT: REPORT_TEXTS.SEND_UNAVAILABLE,
  SMTP_CONFIG_UNAVAILABLE: REPORT_TEXTS.SUPPORT_UNAVAILABLE,
  SUPPORT_UNAVAILABLE: REPORT_TEXTS.SUPPORT_UNAVAILABLE,
  EMAIL_NOT_CONFIRMED: REPORT_TEXTS.EMAIL_NOT_CONFIRMED,
  REPORT_CONFLICT: REPORT_TEXTS.REPORT_CONFLICT,
};

export const MAX_RETRY_SECONDS = 86400;

export type ReportOutcome =
  | { sent: true; reference: string }
  | { sent: false; message: string; retryAfterSeconds: number | null };

/** A wait the player is told about: a whole number of seconds from 1 to a day. */
export function retryHint(value: unknown): number | null {
  return Number.isSafeInteger(value) && (value as number) >= 1 && (value as number) <= MAX_RETRY_SECONDS ? (value as number) : null;
}

/**
 * Reads the backend's answer. Only `ok` true with a valid reference counts as sent; an
 * unknown code or an unreadable answer is an unconfirmed delivery, which invites a retry
 * of the same report.
 */
export function readReportAnswer(answer: unknown): ReportOutcome {
  const unconfirmed: ReportOutcome = { sent: false, message: REPORT_TEXTS.SEND_UNAVAILABLE, retryAfterSeconds: null };
  if (typeof answer !== 'object' || answer === null || Array.isArray(answer)) return unconfirmed;
  const record = answer as Record<string, unknown>;
  if (record.ok === true) return isReference(record.reference) ? { sent: true, reference: record.reference } : unconfirmed;
  if (record.ok !== false || typeof record.code !== 'string' || !Object.hasOwn(CODE_TEXTS, record.code)) return unconfirmed;
  return { sent: false, message: CODE_TEXTS[record.code] as string, retryAfterSeconds: retryHint(record.retryAfterSeconds) };
}
