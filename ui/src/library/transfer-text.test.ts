import { afterEach, describe, expect, it } from 'vitest';
import { setLanguageForTests } from '../i18n/i18n';
import type { Language } from '../settings/languages';
import { timeLeftText, transferText } from './transfer-text';

afterEach(() => setLanguageForTests('en'));

describe('speed and time left', () => {
  it.each<[Language, number | null, string]>([
    ['en', 0.4, '5 s left'],
    ['en', 12.2, '15 s left'],
    ['en', 59.5, '60 s left'],
    ['en', 60.5, '2 min left'],
    ['en', 170, '3 min left'],
    ['en', 3725, '1 h 3 min left'],
    ['es', 42, 'faltan 45 s'],
    ['es', 7260, 'faltan 2 h 1 min'],
    ['de', 42, 'noch 45 s'],
    ['de', 600, 'noch 10 Min.'],
    ['de', 7260, 'noch 2 Std. 1 Min.'],
    // Nothing useful to say: no estimate, or one beyond a hundred hours.
    ['en', null, ''],
    ['en', 400 * 3600, ''],
  ])('%s, %j seconds: %j', (language, seconds, expected) => {
    setLanguageForTests(language);
    expect(timeLeftText(seconds)).toBe(expected);
  });

  it.each<[Language, string]>([
    ['en', '12.4\u00a0MB/s · 3 min left'],
    ['es', '12,4\u00a0MB/s · faltan 3 min'],
    ['de', '12,4\u00a0MB/s · noch 3 Min.'],
  ])('the whole line in %s', (language, expected) => {
    setLanguageForTests(language);
    expect(transferText({ bytesPerSecond: 12_400_000, secondsLeft: 170 })).toBe(expected);
  });

  it('shows the speed alone while nothing moves, and nothing without a reading', () => {
    expect(transferText({ bytesPerSecond: 0, secondsLeft: null })).toBe('0\u00a0B/s');
    expect(transferText(null)).toBe('');
  });
});
