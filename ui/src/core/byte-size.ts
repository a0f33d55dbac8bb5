// Byte counts for people: decimal units (1 kB = 1000 bytes), the number in the interface's
// locale, one decimal from kilobytes up. A no-break space keeps number and unit together.

const UNITS = ['B', 'kB', 'MB', 'GB', 'TB', 'PB'] as const;

/** "2.4 GB" in en-GB, "2,4 GB" in es-ES and de-DE. */
export function formatByteSize(bytes: number, locale: string, fractionDigits = 1): string {
  const value = Math.max(0, Number.isFinite(bytes) ? bytes : 0);
  let unit = 0;
  while (unit < UNITS.length - 1 && value >= 1000 ** (unit + 1)) unit += 1;
  const digits = unit === 0 ? 0 : fractionDigits;
  let scaled = roundTo(value / 1000 ** unit, digits);
  // 999.96 kB rounds up to "1000.0 kB": show it as the next unit instead.
  if (scaled >= 1000 && unit < UNITS.length - 1) {
    unit += 1;
    scaled = roundTo(value / 1000 ** unit, fractionDigits);
  }
  const number = new Intl.NumberFormat(locale, {
    minimumFractionDigits: unit === 0 ? 0 : fractionDigits,
    maximumFractionDigits: unit === 0 ? 0 : fractionDigits,
  }).format(scaled);
  return `${number}\u00a0${UNITS[unit]}`;
}

/**
 * Two sizes that are compared with each other ("needed" and "free"): with as many decimals as
 * it takes (up to three) for them to read differently, else as exact byte counts.
 */
export function formatByteSizePair(first: number, second: number, locale: string): [string, string] {
  for (let digits = 1; digits <= 3; digits += 1) {
    const pair: [string, string] = [formatByteSize(first, locale, digits), formatByteSize(second, locale, digits)];
    if (pair[0] !== pair[1] || first === second) return pair;
  }
  const exact = new Intl.NumberFormat(locale, { maximumFractionDigits: 0 });
  return [`${exact.format(first)}\u00a0B`, `${exact.format(second)}\u00a0B`];
}

function roundTo(value: number, digits: number): number {
  const factor = 10 ** digits;
  return Math.round(value * factor) / factor;
}
