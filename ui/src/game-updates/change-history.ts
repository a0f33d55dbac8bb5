// The change-history dialog of the library page. The shell opens it for the notification
// centre and disposes its binding at every render; the dialog arrives with the game-update work.

/** Opens the dialog (a no-op while it is open). */
export function openChangeHistory(): void {}

/** Binds the library heading's "Change history" button; returns the clean-up. */
export function bindChangeHistory(_root: HTMLElement): () => void {
  return () => closeChangeHistory();
}

export function closeChangeHistory(): boolean {
  return false;
}
