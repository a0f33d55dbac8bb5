import { describe, expect, it } from 'vitest';
import { formatByteSize, formatByteSizePair } from './byte-size';

const nbsp = (text: string) => text.replace(/ /g, '\u00a0');

describe('byte sizes', () => {
  it.each([
    [0, 'en-GB', '0 B'],
    [999, 'en-GB', '999 B'],
    [1000, 'en-GB', '1.0 kB'],
    [12_400_000, 'es-ES', '12,4 MB'],
    [2_400_000_000, 'de-DE', '2,4 GB'],
    // Rounding up to the next thousand moves to the next unit.
    [999_960, 'en-GB', '1.0 MB'],
    [3.5e15, 'en-GB', '3.5 PB'],
  ])('%d in %s: %s', (bytes, locale, expected) => {
    expect(formatByteSize(bytes, locale)).toBe(nbsp(expected));
  });

  it.each([
    [2_450_000_000, 2_440_000_000, ['2.5 GB', '2.4 GB']],
    // Sizes that round alike get the decimals that tell them apart, then exact counts.
    [2_401_000_000, 2_400_000_000, ['2.401 GB', '2.400 GB']],
    [2_400_000_100, 2_400_000_000, ['2,400,000,100 B', '2,400,000,000 B']],
  ])('%d and %d side by side: %j', (first, second, expected) => {
    expect(formatByteSizePair(first, second, 'en-GB')).toEqual(expected.map(nbsp));
  });
});
