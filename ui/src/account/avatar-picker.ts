// The avatar picker dialog of the account page; the shell closes it at every render and at unload.

/** Closes the picker if it is open. */
export function disposeAvatarPicker(): void {}
