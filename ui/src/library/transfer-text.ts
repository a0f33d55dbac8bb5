// The line under a progress bar's percent: "12.4 MB/s · 3 min left", in the interface's
// language and number format.

import { html, type Markup } from '../core/escape';
import { formatByteSize } from '../core/byte-size';
import { formattingLocale, msg, t } from '../i18n/i18n';
import type { TransferReading } from './transfer-rate';

export const TIME_LEFT_TEXT = {
  seconds: msg('{seconds} s left'),
  minutes: msg('{minutes} min left'),
  hours: msg('{hours} h {minutes} min left'),
} as const;

/** Beyond this the estimate says nothing useful; only the speed is shown. */
const LONGEST_ESTIMATE_S = 100 * 3600;

/**
 * Up to a minute in steps of five seconds, then whole minutes under an hour, then hours and
 * minutes; always rounded up. (So the count is never 1 s or 1 min, which reads better in the
 * languages where a count of one takes another verb form.)
 */
export function timeLeftText(secondsLeft: number | null): string {
  if (secondsLeft === null || !Number.isFinite(secondsLeft) || secondsLeft < 0 || secondsLeft > LONGEST_ESTIMATE_S) return '';
  const number = new Intl.NumberFormat(formattingLocale(), { maximumFractionDigits: 0 });
  const seconds = Math.max(5, Math.ceil(secondsLeft / 5) * 5);
  if (seconds <= 60) return t(TIME_LEFT_TEXT.seconds, { seconds: number.format(seconds) });
  const minutes = Math.ceil(secondsLeft / 60);
  if (minutes < 60) return t(TIME_LEFT_TEXT.minutes, { minutes: number.format(minutes) });
  return t(TIME_LEFT_TEXT.hours, { hours: number.format(Math.floor(minutes / 60)), minutes: number.format(minutes % 60) });
}

/** The whole line, or '' when there is nothing to show yet. */
export function transferText(reading: TransferReading | null): string {
  if (reading === null) return '';
  const speed = `${formatByteSize(reading.bytesPerSecond, formattingLocale())}/s`;
  const left = timeLeftText(reading.secondsLeft);
  return left ? `${speed} · ${left}` : speed;
}

/** The line's markup; it is kept (empty and hidden) while there is no reading. */
export function renderTransferLine(reading: TransferReading | null): Markup {
  const text = transferText(reading);
  return html`<p class="transfer-rate"${text ? '' : html` hidden`}>${text}</p>`;
}

/** Patches a line rendered by `renderTransferLine`. */
export function setTransferLine(line: HTMLElement | null, reading: TransferReading | null): void {
  if (!line) return;
  const text = transferText(reading);
  if (line.textContent !== text) line.textContent = text;
  line.hidden = text === '';
}
