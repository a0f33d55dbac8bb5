import { accountRows } from './account';
import { coreRows } from './core';
import { gameUpdateRows } from './game-updates';
import { helpRows } from './help';
import { libraryRows } from './library';
import { settingsRows } from './settings';
import { shellRows } from './shell';
import type { Rows } from './types';

/** The groups in assembly order; a later group replaces an earlier one's row for the same text. */
export const CATALOGUE_GROUPS: ReadonlyArray<[name: string, rows: Rows]> = [
  ['shell, home and news', shellRows],
  ['account and avatar', accountRows],
  ['settings and launcher update', settingsRows],
  ['launcher-core messages', coreRows],
  ['help and support', helpRows],
  ['game updates', gameUpdateRows],
  ['library', libraryRows],
];

export const CATALOGUE: ReadonlyMap<string, readonly [string, string]> = new Map(
  CATALOGUE_GROUPS.flatMap(([, rows]) => Object.entries(rows)),
);
