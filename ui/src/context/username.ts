export const USERNAME_RULE =
  'Use 3 to 24 characters: letters, numbers, dots, hyphens or underscores. Start with a letter or number.';

const PATTERN = /^[\p{L}\p{N}][\p{L}\p{M}\p{N}._-]*$/u;

/** NFC-normalised and trimmed. */
export function normaliseUsername(value: string): string {
  return value.normalize('NFC').trim();
}

/** The normalised name when it passes the username rule, else null. */
export function validUsername(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const name = normaliseUsername(value);
  const length = [...name].length;
  return length >= 3 && length <= 24 && PATTERN.test(name) ? name : null;
}
