// Open dialogs register how to close them, so the Android back key can close the top one.

const stack: Array<() => void> = [];

/** Registers an open dialog; returns the function that unregisters it. */
export function registerOverlay(close: () => void): () => void {
  stack.push(close);
  return () => {
    const index = stack.lastIndexOf(close);
    if (index >= 0) stack.splice(index, 1);
  };
}

/** Closes the most recently opened dialog; false when none is open. */
export function closeTopOverlay(): boolean {
  const close = stack.pop();
  if (!close) return false;
  close();
  return true;
}
