import { describe, expect, it } from 'vitest';
import { validUsername } from './username';

describe('username rule', () => {
  it.each([
    ['  Ana  ', 'Ana'],
    ['Ab', null],
    ['.dot', null],
    ['_under', null],
    ['Édrin.of-the_North', 'Édrin.of-the_North'],
    ['9lives', '9lives'],
    ['名前です', '名前です'],
    ['a'.repeat(24), 'a'.repeat(24)],
    ['a'.repeat(25), null],
    // A base letter with a combining accent is one character once normalised.
    ['a'.repeat(23) + 'e\u0301', 'a'.repeat(23) + '\u00e9'],
    ['क्षत्रिय', 'क्षत्रिय'],
    ['two words', null],
    ['emoji🙂', null],
    [42, null],
  ])('%j gives %j', (input, expected) => {
    expect(validUsername(input)).toBe(expected);
  });
});
