// The player's place in the page: which control has focus, where its caret and selection
// are, and how far each area is scrolled. A full render replaces every element, so the shell
// notes the place before and puts it back after; a half-typed form keeps its focus and caret
// when an authentication event (every hour, or when the window comes back) redraws the shell.

/** How to find "the same" element in the new markup. */
type Locator = { selector: string } | { path: number[]; tag: string };

interface ScrollMark {
  locator: Locator;
  top: number;
  left: number;
}

interface TextSelection {
  start: number;
  end: number;
  direction: 'forward' | 'backward' | 'none';
}

export interface Place {
  focus: { locator: Locator; tag: string; selection: TextSelection | null } | null;
  scrolls: ScrollMark[];
  window: { x: number; y: number };
}

const ATTRIBUTE_KEYS = ['name', 'aria-label', 'for', 'href', 'value', 'type'] as const;

function cssString(value: string): string {
  return `"${value.replace(/["\\]/g, '\\$&').replace(/\n/g, '\\a ')}"`;
}

function uniqueIn(root: ParentNode, selector: string): boolean {
  try {
    return root.querySelectorAll(selector).length === 1;
  } catch {
    return false;
  }
}

/**
 * An id, else a unique data- or naming attribute (with the tag), else the element's position
 * below the root.
 */
function locate(root: Element, element: Element): Locator | null {
  if (element.id) {
    const selector = `[id=${cssString(element.id)}]`;
    if (uniqueIn(root, selector)) return { selector };
  }
  const tag = element.tagName.toLowerCase();
  for (const attribute of element.attributes) {
    if (!attribute.name.startsWith('data-')) continue;
    const selector = `${tag}[${attribute.name}=${cssString(attribute.value)}]`;
    if (uniqueIn(root, selector)) return { selector };
  }
  for (const name of ATTRIBUTE_KEYS) {
    const value = element.getAttribute(name);
    if (value === null) continue;
    const selector = `${tag}[${name}=${cssString(value)}]`;
    if (uniqueIn(root, selector)) return { selector };
  }
  const path: number[] = [];
  let node: Element | null = element;
  while (node && node !== root) {
    const parent: Element | null = node.parentElement;
    if (!parent) return null;
    path.unshift(Array.prototype.indexOf.call(parent.children, node));
    node = parent;
  }
  return node === root ? { path, tag } : null;
}

function find(root: Element, locator: Locator): Element | null {
  if ('selector' in locator) return root.querySelector(locator.selector);
  let node: Element | undefined = root;
  for (const index of locator.path) {
    node = node?.children[index];
    if (!node) return null;
  }
  return node.tagName.toLowerCase() === locator.tag ? node : null;
}

function selectionOf(element: Element): TextSelection | null {
  if (!(element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement)) return null;
  try {
    const { selectionStart, selectionEnd, selectionDirection } = element;
    if (selectionStart === null || selectionEnd === null) return null;
    return { start: selectionStart, end: selectionEnd, direction: (selectionDirection as 'forward' | 'backward' | 'none' | null) ?? 'none' };
  } catch {
    // Inputs of some types (e-mail, number) have no selection to read.
    return null;
  }
}

/** Notes the focused control inside `root`, its selection, and every scrolled area. */
export function capturePlace(root: Element): Place {
  const active = root.ownerDocument.activeElement;
  let focus: Place['focus'] = null;
  if (active && active !== root && root.contains(active)) {
    const locator = locate(root, active);
    if (locator) focus = { locator, tag: active.tagName.toLowerCase(), selection: selectionOf(active) };
  }
  const scrolls: ScrollMark[] = [];
  for (const element of [root, ...root.querySelectorAll('*')]) {
    if (element.scrollTop === 0 && element.scrollLeft === 0) continue;
    const locator = element === root ? { selector: ':scope' } : locate(root, element);
    if (locator) scrolls.push({ locator, top: element.scrollTop, left: element.scrollLeft });
  }
  const view = root.ownerDocument.defaultView;
  return { focus, scrolls, window: { x: view?.scrollX ?? 0, y: view?.scrollY ?? 0 } };
}

/**
 * Puts the place back after `root`'s content was replaced. Focus is restored only when the
 * render left it nowhere (a binding that chose a focus of its own wins); a selection is
 * clamped to the control's current text.
 */
export function restorePlace(root: Element, place: Place): void {
  const document = root.ownerDocument;
  const active = document.activeElement;
  const focusLost = !active || active === document.body || !active.isConnected;
  if (place.focus && focusLost) {
    const target = find(root, place.focus.locator);
    if (target instanceof HTMLElement && target.tagName.toLowerCase() === place.focus.tag) {
      target.focus({ preventScroll: true });
      const selection = place.focus.selection;
      if (selection && (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement)) {
        const length = target.value.length;
        try {
          target.setSelectionRange(Math.min(selection.start, length), Math.min(selection.end, length), selection.direction);
        } catch {
          // The new control takes no selection (its type changed); focus is enough.
        }
      }
    }
  }
  for (const mark of place.scrolls) {
    const element = 'selector' in mark.locator && mark.locator.selector === ':scope' ? root : find(root, mark.locator);
    if (!element) continue;
    element.scrollTop = mark.top;
    element.scrollLeft = mark.left;
  }
  const view = document.defaultView;
  if (view && (view.scrollX !== place.window.x || view.scrollY !== place.window.y)) view.scrollTo(place.window.x, place.window.y);
}
