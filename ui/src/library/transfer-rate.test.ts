import { describe, expect, it } from 'vitest';
import { TransferRate } from './transfer-rate';

/** A transfer fed by hand: `run(ms, bytesPerSecond)` reports every 250 ms at that speed. */
function transfer(total: number | null) {
  let now = 1_000_000;
  let bytes = 0;
  const rate = new TransferRate(() => now);
  return {
    rate,
    report: () => rate.sample(bytes, total),
    run(ms: number, bytesPerSecond: number) {
      for (let elapsed = 0; elapsed < ms; elapsed += 250) {
        now += 250;
        bytes += bytesPerSecond / 4;
        rate.sample(bytes, total);
      }
    },
    wait(ms: number) {
      now += ms;
    },
  };
}

describe('transfer rate', () => {
  it('reads nothing before two seconds of data, then the speed and the time left', () => {
    const t = transfer(10_000_000);
    t.report();
    t.run(1750, 1_000_000);
    expect(t.rate.reading()).toBeNull();
    t.run(250, 1_000_000);
    const reading = t.rate.reading()!;
    expect(reading.bytesPerSecond).toBeCloseTo(1_000_000, -3);
    expect(reading.secondsLeft).toBeCloseTo(8, 1);
  });

  it('holds a reading for a second, whatever arrives meanwhile', () => {
    const t = transfer(100_000_000);
    t.report();
    t.run(3000, 1_000_000);
    const first = t.rate.reading();
    t.run(750, 8_000_000);
    expect(t.rate.reading()).toBe(first);
    t.run(250, 8_000_000);
    expect(t.rate.reading()!.bytesPerSecond).toBeGreaterThan(first!.bytesPerSecond);
  });

  it('smooths a burst and follows a lasting change within seconds', () => {
    const t = transfer(1e12);
    t.report();
    t.run(5000, 1_000_000);
    t.run(250, 10_000_000);
    t.wait(1000);
    expect(t.rate.reading()!.bytesPerSecond).toBeLessThan(2_000_000);
    t.run(20_000, 10_000_000);
    t.wait(1000);
    expect(t.rate.reading()!.bytesPerSecond).toBeGreaterThan(9_500_000);
  });

  it('takes reports that come too close together with the next one', () => {
    let now = 0;
    const rate = new TransferRate(() => now);
    rate.sample(0, 1e9);
    // A burst of reports within the same millisecond, then one 2.5 s later.
    for (const bytes of [1000, 2000, 3000]) rate.sample(bytes, 1e9);
    now = 2500;
    rate.sample(5000, 1e9);
    expect(rate.reading()!.bytesPerSecond).toBeCloseTo(2000, 5);
  });

  it.each([null, 0])('stays silent while the total is %j', (total) => {
    const t = transfer(total);
    t.report();
    t.run(5000, 1_000_000);
    expect(t.rate.reading()).toBeNull();
  });

  it('starts over when the count goes back', () => {
    let now = 0;
    const rate = new TransferRate(() => now);
    rate.sample(0, 1e9);
    now = 3000;
    rate.sample(3_000_000, 1e9);
    expect(rate.reading()).not.toBeNull();
    now = 3500;
    rate.sample(100, 1e9);
    now = 4500;
    rate.sample(1_000_100, 1e9);
    expect(rate.reading()).toBeNull();
  });
});
