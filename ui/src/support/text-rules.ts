// Character rules shared by problem reports and support conversations. Lengths count code
// points, so an emoji is one character for the player. The backend counts its own way (the
// local stand-in counts UTF-16 units), so a text of many characters beyond the basic plane
// may pass here and still be refused there.

/** Length in characters (code points), not UTF-16 units. */
export function charCount(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

// U+0000 to U+001F and U+007F.
const CONTROL = /[\u0000-\u001f\u007f]/;
// The same, but tab, line feed and carriage return are allowed.
const CONTROL_EXCEPT_LINES = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/;

export function hasControlCharacter(text: string): boolean {
  return CONTROL.test(text);
}

/** Control characters other than tab, line feed and carriage return (multi-line texts). */
export function hasControlCharacterBesidesLines(text: string): boolean {
  return CONTROL_EXCEPT_LINES.test(text);
}

/** A reference players quote: 4 to 80 letters, digits or hyphens, starting with a letter or digit. */
export const REFERENCE_PATTERN = /^[A-Za-z0-9][A-Za-z0-9-]{3,79}$/;

export function isReference(value: unknown): value is string {
  return typeof value === 'string' && REFERENCE_PATTERN.test(value);
}

/**
 * A multi-line text as a multipart form carries it: every line break (LF, CR or CRLF) is
 * sent as CRLF, so it counts two characters on the other side.
 */
export function asSentInForm(text: string): string {
  return text.replace(/\r\n|\r|\n/g, '\r\n');
}
