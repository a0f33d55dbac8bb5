import { describe, expect, it } from 'vitest';
import { deferred } from '../test-support/setup';
import { ChangeHistoryLoader, parseChangeHistory, parseTimestamp } from './change-history-data';

const title = (text: string) => ({ de: `${text} (de)`, en: text, es: `${text} (es)` });

function entry(extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { id: 'launcher-1.1.0', kind: 'launcher', published_at: '2026-12-01T10:00:00Z', season: null, title: title('Faster downloads'), version: '1.1.0', ...extra };
}

const history = (...entries: unknown[]) => ({ schemaVersion: 1, entries });

describe('change history', () => {
  it('sorts newest first, ties by id', () => {
    const parsed = parseChangeHistory(
      history(
        entry({ id: 'b', published_at: '2026-11-01T00:00:00Z' }),
        entry({ id: 'c', kind: 'game', season: 2, published_at: '2026-12-02T08:30:00.1234567Z' }),
        entry({ id: 'a', published_at: '2026-11-01T00:00:00Z' }),
      ),
    );
    expect(parsed?.map((item) => item.id)).toEqual(['c', 'a', 'b']);
    expect(parsed?.[0]).toMatchObject({ kind: 'game', season: 2, version: '1.1.0', title: title('Faster downloads') });
  });

  it('accepts an empty history', () => {
    expect(parseChangeHistory(history())).toEqual([]);
  });

  it.each<[string, unknown]>([
    ['schema 2', { schemaVersion: 2, entries: [] }],
    ['entries not a list', { schemaVersion: 1, entries: {} }],
    ['501 entries', history(...Array.from({ length: 501 }, (_, index) => entry({ id: `e${index}` })))],
    ['an extra key', history(entry({ notes: 'x' }))],
    ['a missing key', history((({ version: _v, ...rest }) => rest)(entry()))],
    ['a duplicate id', history(entry(), entry())],
    ['an id with a slash', history(entry({ id: 'a/b' }))],
    ['a game entry whose season is text', history(entry({ kind: 'game', season: '1' }))],
    ['a game entry of season 4', history(entry({ kind: 'game', season: 4 }))],
    ['a launcher entry with a season', history(entry({ season: 1 }))],
    ['another kind', history(entry({ kind: 'news' }))],
    ['a version of 97 characters', history(entry({ version: 'v'.repeat(97) }))],
    ['a time without Z', history(entry({ published_at: '2026-12-01T10:00:00' }))],
    ['a time with an offset', history(entry({ published_at: '2026-12-01T10:00:00+01:00' }))],
    ['a fraction of 8 digits', history(entry({ published_at: '2026-12-01T10:00:00.12345678Z' }))],
    ['31 February', history(entry({ published_at: '2026-02-31T10:00:00Z' }))],
    ['a title with an extra language', history(entry({ title: { ...title('x'), fr: 'x' } }))],
    ['a blank title', history(entry({ title: { de: 'x', en: ' ', es: 'x' } }))],
    ['a title of 201 characters', history(entry({ title: title('x'.repeat(201)) }))],
    ['a title with a line break', history(entry({ title: title('two\nlines') }))],
    ['a title with DEL', history(entry({ title: title('x\u007F') }))],
  ])('refuses the whole history for %s', (_case, body) => {
    expect(parseChangeHistory(body)).toBeNull();
  });

  it('reads time stamps to the instant', () => {
    expect(parseTimestamp('2026-12-01T10:00:00.5Z')).toBe(Date.UTC(2026, 11, 1, 10, 0, 0, 500));
    expect(parseTimestamp('2026-12-01T24:00:00Z')).toBeNull();
  });

  it('reuses a load for a minute, shares one that is running, and asks again when forced', async () => {
    let now = 0;
    let requests = 0;
    let gate = deferred<unknown>();
    const loader = new ChangeHistoryLoader(() => {
      requests += 1;
      return gate.promise;
    }, () => now);

    const first = loader.load();
    const second = loader.load();
    gate.resolve(history(entry()));
    expect(await first).toBe(await second);
    expect(requests).toBe(1);

    now = 59_999;
    await loader.load();
    expect(requests).toBe(1);

    gate = deferred();
    const forced = loader.load({ force: true });
    gate.resolve(history());
    expect(await forced).toEqual([]);
    expect(requests).toBe(2);

    now = 200_000;
    gate = deferred();
    const failing = loader.load();
    gate.resolve(history(entry({ kind: 'other' })));
    await expect(failing).rejects.toThrow();
    // A failure is not kept: the next load asks again.
    gate = deferred();
    const again = loader.load();
    gate.resolve(history(entry()));
    expect(await again).toHaveLength(1);
    expect(requests).toBe(4);
  });
});
