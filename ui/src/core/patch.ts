// Patching a region in place instead of replacing its markup: children that carry the same
// `data-key` and would be drawn exactly as before stay the same nodes, so the focus inside
// them, their loaded pictures and a live region's silence about them are kept. A child marked
// `data-patch-list` is patched the same way inside when only some of its children changed.

/** The markup each node was drawn from (a node's own attributes may change after drawing). */
const drawnFrom = new WeakMap<Element, string>();

/**
 * Makes `parent`'s element children those of `markup`. Returns the elements that are new,
 * so the caller can bind what they need (pictures to fetch, for example).
 */
export function patchChildren(parent: Element, markup: string): Element[] {
  const template = parent.ownerDocument.createElement('template');
  template.innerHTML = markup;
  const added: Element[] = [];
  patchInto(parent, [...template.content.children], added);
  return added;
}

function patchInto(parent: Element, next: readonly Element[], added: Element[]): void {
  const old = new Map<string, Element>();
  for (const child of parent.children) {
    const key = child.getAttribute('data-key');
    if (key !== null && !old.has(key)) old.set(key, child);
  }
  const result: Element[] = next.map((element) => {
    const markup = element.outerHTML;
    const key = element.getAttribute('data-key');
    const previous = key === null ? undefined : old.get(key);
    if (previous && drawnFrom.get(previous) === markup) return previous;
    if (previous && previous.tagName === element.tagName && element.hasAttribute('data-patch-list') && sameAttributes(previous, element)) {
      patchInto(previous, [...element.children], added);
      drawnFrom.set(previous, markup);
      return previous;
    }
    remember(element);
    added.push(element);
    return element;
  });
  const kept = new Set(result);
  // Remove what goes first, then insert around what stays, so a kept node is never moved
  // out of the document (which would take the focus away from it).
  for (const child of [...parent.childNodes]) {
    if (!(child instanceof Element) || !kept.has(child)) child.remove();
  }
  let cursor: ChildNode | null = parent.firstChild;
  for (const element of result) {
    if (element === cursor) {
      cursor = cursor.nextSibling;
    } else {
      parent.insertBefore(element, cursor);
    }
  }
}

function remember(element: Element): void {
  drawnFrom.set(element, element.outerHTML);
  for (const child of element.querySelectorAll('[data-key]')) drawnFrom.set(child, child.outerHTML);
}

function sameAttributes(a: Element, b: Element): boolean {
  if (a.attributes.length !== b.attributes.length) return false;
  for (const attribute of b.attributes) {
    if (a.getAttribute(attribute.name) !== attribute.value) return false;
  }
  return true;
}
