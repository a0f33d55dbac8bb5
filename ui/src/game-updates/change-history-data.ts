// The published change history: fetched from `launcher-change-history`, checked entry by
// entry (one malformed entry refuses the whole history), sorted newest first and kept for a
// minute so reopening the dialog does not ask again.

import type { SeasonNumber } from '../library/seasons';
import { isIdentifier, isRecord, type LanguageTexts } from './release';

export interface ChangeHistoryEntry {
  id: string;
  kind: 'launcher' | 'game';
  /** null for the launcher. */
  season: SeasonNumber | null;
  version: string;
  published_at: string;
  /** Milliseconds since the epoch, for sorting. */
  publishedAt: number;
  title: LanguageTexts;
}

export const MAX_ENTRIES = 500;
export const MAX_HISTORY_BYTES = 262_144;
export const HISTORY_CACHE_MS = 60_000;

const ENTRY_KEYS = ['id', 'kind', 'published_at', 'season', 'title', 'version'];
const TITLE_KEYS = ['de', 'en', 'es'];
const TIMESTAMP = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,7}))?Z$/;
const CONTROL = /[\u0000-\u001F\u007F]/;

function hasExactly(record: Record<string, unknown>, keys: readonly string[]): boolean {
  const own = Object.keys(record).sort();
  return own.length === keys.length && own.every((key, index) => key === keys[index]);
}

/** A UTC time stamp like 2026-10-25T12:00:00Z (fraction of 1 to 7 digits allowed) that names a real instant. */
export function parseTimestamp(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const match = TIMESTAMP.exec(value);
  if (!match) return null;
  const [year, month, day, hours, minutes, seconds] = match.slice(1, 7).map(Number) as [number, number, number, number, number, number];
  const time = Date.UTC(year, month - 1, day, hours, minutes, seconds);
  const date = new Date(time);
  // Date.UTC rolls 31 February over into March; a real date comes back unchanged.
  if (
    Number.isNaN(time) ||
    date.getUTCFullYear() !== year ||
    date.getUTCMonth() !== month - 1 ||
    date.getUTCDate() !== day ||
    date.getUTCHours() !== hours ||
    date.getUTCMinutes() !== minutes ||
    date.getUTCSeconds() !== seconds
  ) {
    return null;
  }
  const fraction = match[7];
  return time + (fraction ? Number(`0.${fraction}`) * 1000 : 0);
}

function parseTitle(value: unknown): LanguageTexts | null {
  if (!isRecord(value) || !hasExactly(value, TITLE_KEYS)) return null;
  for (const language of TITLE_KEYS) {
    const text = value[language];
    if (typeof text !== 'string' || text.trim() === '' || text.length > 200 || CONTROL.test(text)) return null;
  }
  return value as unknown as LanguageTexts;
}

function parseEntry(value: unknown): ChangeHistoryEntry | null {
  if (!isRecord(value) || !hasExactly(value, ENTRY_KEYS)) return null;
  const { id, kind, season, version, published_at } = value;
  if (!isIdentifier(id)) return null;
  if (kind === 'launcher') {
    if (season !== null) return null;
  } else if (kind === 'game') {
    if (season !== 1 && season !== 2 && season !== 3) return null;
  } else {
    return null;
  }
  if (!isIdentifier(version) || version.length > 96) return null;
  const publishedAt = parseTimestamp(published_at);
  const title = parseTitle(value.title);
  if (publishedAt === null || !title) return null;
  return { id, kind, season, version, published_at: published_at as string, publishedAt, title };
}

/** The entries of a change-history answer, newest first (ties by id); null when anything is malformed. */
export function parseChangeHistory(answer: unknown): ChangeHistoryEntry[] | null {
  if (!isRecord(answer) || answer.schemaVersion !== 1 || !Array.isArray(answer.entries)) return null;
  if (answer.entries.length > MAX_ENTRIES) return null;
  const entries: ChangeHistoryEntry[] = [];
  const ids = new Set<string>();
  for (const raw of answer.entries) {
    const entry = parseEntry(raw);
    if (!entry || ids.has(entry.id)) return null;
    ids.add(entry.id);
    entries.push(entry);
  }
  return entries.sort((a, b) => b.publishedAt - a.publishedAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** Fetches the raw answer; rejects on any transport, status, size or encoding failure. */
export type HistoryFetch = () => Promise<unknown>;

/**
 * Loads the history: a success is reused for a minute unless the load is forced, and loads
 * that overlap share one request. Rejects when the request or the validation fails.
 */
export class ChangeHistoryLoader {
  #cached: { entries: ChangeHistoryEntry[]; at: number } | null = null;
  #inFlight: Promise<ChangeHistoryEntry[]> | null = null;

  constructor(
    private readonly fetchHistory: HistoryFetch,
    private readonly now: () => number = () => Date.now(),
  ) {}

  load(options: { force?: boolean } = {}): Promise<ChangeHistoryEntry[]> {
    const cached = this.#cached;
    if (!options.force && cached && this.now() - cached.at < HISTORY_CACHE_MS) return Promise.resolve(cached.entries);
    if (this.#inFlight) return this.#inFlight;
    const request = (async () => {
      const entries = parseChangeHistory(await this.fetchHistory());
      if (!entries) throw new Error('The change history is malformed.');
      this.#cached = { entries, at: this.now() };
      return entries;
    })().finally(() => {
      this.#inFlight = null;
    });
    this.#inFlight = request;
    return request;
  }
}
