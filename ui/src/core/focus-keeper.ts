// A control that is disabled or hidden while it has the focus drops it to the page, and a
// keyboard player loses their place. Before that happens the focus moves to a nearby element
// that stays (a status the control started, say), and goes back to the control once it can
// take it again, if the player has not moved on meanwhile.

/** Where the focus was parked, per control. */
const parked = new WeakMap<HTMLElement, HTMLElement>();

/**
 * Sets whether `control` is out of reach (disabled, or hidden when `how` is 'hidden'),
 * moving the focus to `fallback()` first when the control has it.
 */
export function setUnavailableKeepingFocus(
  control: HTMLElement & { disabled: boolean },
  unavailable: boolean,
  fallback: () => HTMLElement | null,
  how: 'disabled' | 'hidden' = 'disabled',
): void {
  const current = how === 'disabled' ? control.disabled : control.hidden;
  if (unavailable === current) return;
  const document = control.ownerDocument;
  if (unavailable && document.activeElement === control) {
    const target = fallback();
    if (target) {
      // An element that is not a control takes the focus only when asked to.
      if (!target.hasAttribute('tabindex') && !isControl(target)) target.tabIndex = -1;
      target.focus({ preventScroll: true });
      parked.set(control, target);
    }
  }
  if (how === 'disabled') control.disabled = unavailable;
  else control.hidden = unavailable;
  if (!unavailable) {
    const target = parked.get(control);
    parked.delete(control);
    if (target && document.activeElement === target && control.isConnected) control.focus({ preventScroll: true });
  }
}

function isControl(element: HTMLElement): boolean {
  return element.matches('a[href], button, input, select, textarea');
}
