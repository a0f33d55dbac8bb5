// Failure codes of the support conversations and the texts the player reads.

import { msg } from '../i18n/i18n';

const TEXTS: Readonly<Record<string, string>> = {
  AUTH_REQUIRED: msg('Sign in with a confirmed Varkhold account to see your reports.'),
  EMAIL_NOT_CONFIRMED: msg('Confirm your Varkhold email address to see your reports.'),
  INVALID_REQUEST: msg('Check your reply and try again.'),
  NOT_FOUND: msg('This report is not available. Refresh your reports and try again.'),
  TICKET_CLOSED: msg('This report is closed. You can send a new report from Help.'),
  TICKET_LIMIT: msg('This conversation has reached its limit. Please send a new report.'),
  REPORT_CONFLICT: msg('This reply could not be confirmed. Edit it before trying again.'),
  TOO_MANY_REPORTS: msg('You have sent several replies recently. Please wait before trying again.'),
  SUPPORT_UNAVAILABLE: msg('Your reports are temporarily unavailable. Please try again.'),
  UPDATE_BUSY: msg('Wait for the launcher update to finish before sending your reply. Your draft is kept here.'),
};

/** A failed call of the support-conversation function: `code` is the backend's (or a local) code. */
export class TicketFailure extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = 'TicketFailure';
  }
}

/** The text of a failure; unknown codes and anything thrown that is not a code are "unavailable". */
export function ticketFailureText(error: unknown): string {
  const code = error instanceof TicketFailure ? error.code : 'SUPPORT_UNAVAILABLE';
  return TEXTS[code] ?? (TEXTS.SUPPORT_UNAVAILABLE as string);
}

export const TICKET_TEXTS = TEXTS;
