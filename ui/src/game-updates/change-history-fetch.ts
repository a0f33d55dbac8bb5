// The request for the published change history.

/** Fetches the raw answer of `launcher-change-history`; rejects on any failure. */
export async function fetchChangeHistory(): Promise<unknown> {
  throw new Error('The change history is not available yet.');
}
