import { describe, expect, it } from 'vitest';
import { parseApplyOutcome, parseInspection, parseRelease, parseUpdateAnswer } from './release';

const texts = (value: string) => ({ en: value, es: value, de: value });

function releaseRecord(extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    release_id: 'season-1-1.2.0',
    revision: '1.2.0',
    title: texts('New chapter'),
    notes: texts('Line one\nLine two\tindented'),
    requires_new_game: false,
    published_at: '2026-12-01T10:00:00Z',
    ...extra,
  };
}

function manifest(extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { schemaVersion: 1, season: 1, platform: 'linux', revision: '1.2.0', requiresNewGame: false, identities: [], files: [], ...extra };
}

const answer = (release: Record<string, unknown>) => ({ ok: true, available: true, release });

describe('the published update', () => {
  it('hands the manifest on unchanged and keeps the release', () => {
    const sent = manifest({ removedFiles: [{ path: 'old.rpy', bytes: 1, sha256: 'a'.repeat(64) }], extra: 'kept' });
    const published = parseUpdateAnswer(answer({ ...releaseRecord(), manifest: sent }), 1, 'linux');
    expect(published?.manifest).toBe(sent);
    expect(published?.release).toEqual(releaseRecord());
  });

  it('means nothing is published when not available', () => {
    expect(parseUpdateAnswer({ ok: true, available: false, release: null }, 1, 'linux')).toBeNull();
  });

  it('uses only the release for online play', () => {
    expect(parseUpdateAnswer(answer(releaseRecord()), 1, 'web')).toEqual({ release: releaseRecord(), manifest: null });
  });

  it('accepts a quiet release with empty texts', () => {
    const quiet = releaseRecord({ announce: false, title: texts(''), notes: texts('') });
    expect(parseRelease(quiet)).toMatchObject({ announce: false });
    expect(parseRelease({ ...quiet, announce: true })).toBeNull();
  });

  it.each<[string, unknown]>([
    ['ok missing', { available: false, release: null }],
    ['unavailable with a release', { ok: true, available: false, release: releaseRecord() }],
    ['manifest revision differs', answer({ ...releaseRecord(), manifest: manifest({ revision: '1.2.1' }) })],
    ['manifest for another season', answer({ ...releaseRecord(), manifest: manifest({ season: 2 }) })],
    ['manifest for another platform', answer({ ...releaseRecord(), manifest: manifest({ platform: 'Linux' }) })],
    ['manifest disagrees on a new game', answer({ ...releaseRecord(), manifest: manifest({ requiresNewGame: true }) })],
    ['manifest schema 2', answer({ ...releaseRecord(), manifest: manifest({ schemaVersion: 2 }) })],
    ['manifest without files', answer({ ...releaseRecord(), manifest: manifest({ files: undefined }) })],
    ['no manifest for a local platform', answer(releaseRecord())],
    ['revision with a space', answer({ ...releaseRecord({ revision: '1.2 0' }), manifest: manifest({ revision: '1.2 0' }) })],
    ['release id of 129 characters', answer({ ...releaseRecord({ release_id: 'a'.repeat(129) }), manifest: manifest() })],
    ['release id starting with a dot', answer({ ...releaseRecord({ release_id: '.hidden' }), manifest: manifest() })],
    ['blank title of an announced release', answer({ ...releaseRecord({ title: texts('  ') }), manifest: manifest() })],
    ['title of 201 characters', answer({ ...releaseRecord({ title: texts('x'.repeat(201)) }), manifest: manifest() })],
    ['notes of 6001 characters', answer({ ...releaseRecord({ notes: texts('x'.repeat(6001)) }), manifest: manifest() })],
    ['a control character in the notes', answer({ ...releaseRecord({ notes: texts('bell\u0007') }), manifest: manifest() })],
    ['a title without German', answer({ ...releaseRecord({ title: { en: 'a', es: 'b' } }), manifest: manifest() })],
    ['announce as text', answer({ ...releaseRecord({ announce: 'no' }), manifest: manifest() })],
    ['an unparseable date', answer({ ...releaseRecord({ published_at: 'yesterday' }), manifest: manifest() })],
    ['a date of 65 characters', answer({ ...releaseRecord({ published_at: `2026-12-01T10:00:00Z${' '.repeat(45)}` }), manifest: manifest() })],
  ])('refuses an answer with %s', (_case, body) => {
    expect(() => parseUpdateAnswer(body, 1, 'linux')).toThrow('Invalid game update response.');
  });
});

describe('the core answers', () => {
  const release = parseRelease(releaseRecord())!;
  const inspection = { revision: '1.2.0', installed_revision: null, available: true, changed_files: 3, download_bytes: 10, requires_new_game: false };

  it('accepts a matching inspection and outcome', () => {
    expect(parseInspection(inspection, release)).toEqual(inspection);
    expect(parseApplyOutcome({ revision: '1.2.0', updated_files: 0, downloaded_bytes: 0 }, release)).toEqual({
      revision: '1.2.0',
      updated_files: 0,
      downloaded_bytes: 0,
    });
  });

  it.each<[string, Record<string, unknown>]>([
    ['another revision', { revision: '1.1.9' }],
    ['a negative count', { changed_files: -1 }],
    ['a fraction', { download_bytes: 1.5 }],
    ['an unsafe integer', { download_bytes: 2 ** 53 }],
    ['an installed revision that is no identifier', { installed_revision: '../x' }],
    ['available as text', { available: 'yes' }],
  ])('refuses an inspection with %s', (_case, change) => {
    expect(() => parseInspection({ ...inspection, ...change }, release)).toThrow('Invalid game update response.');
  });

  it('refuses an outcome for another revision', () => {
    expect(() => parseApplyOutcome({ revision: '1.1.9', updated_files: 1, downloaded_bytes: 1 }, release)).toThrow(
      'Invalid game update response.',
    );
  });
});
