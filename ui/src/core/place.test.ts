import { beforeEach, describe, expect, it } from 'vitest';
import { capturePlace, restorePlace } from './place';

const MARKUP = `
  <nav><button type="button" data-nav="home">Home</button><button type="button" data-nav="help">Help</button></nav>
  <main class="page-content">
    <form id="reply-form">
      <input id="subject" type="text">
      <textarea name="reply"></textarea>
      <input type="email" name="email">
      <div><span>x</span><input type="text"></div>
    </form>
    <div class="conversation"><p>…</p></div>
  </main>`;

let root: HTMLElement;

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  root = document.getElementById('app')!;
  root.innerHTML = MARKUP;
});

/** A full render: the same markup, all elements new. */
function rerender(change?: (root: HTMLElement) => void): void {
  const place = capturePlace(root);
  root.innerHTML = MARKUP;
  change?.(root);
  restorePlace(root, place);
}

describe('a full render keeps the place', () => {
  it.each([
    ['by id', '#subject'],
    ['by name', 'textarea[name="reply"]'],
    ['by position', 'div > input'],
  ])('the focused control (%s), its caret and selection', (_how, selector) => {
    const field = root.querySelector<HTMLInputElement | HTMLTextAreaElement>(selector)!;
    field.focus();
    field.value = 'half typed';
    field.setSelectionRange(2, 6, 'backward');
    rerender((fresh) => {
      fresh.querySelector<HTMLInputElement | HTMLTextAreaElement>(selector)!.value = 'half typed';
    });
    const now = root.querySelector<HTMLInputElement | HTMLTextAreaElement>(selector)!;
    expect(now).not.toBe(field);
    expect(document.activeElement).toBe(now);
    expect([now.selectionStart, now.selectionEnd, now.selectionDirection]).toEqual([2, 6, 'backward']);
  });

  it('a focused button by its data attribute, and a control without a selection', () => {
    root.querySelector<HTMLButtonElement>('[data-nav="help"]')!.focus();
    rerender();
    expect(document.activeElement).toBe(root.querySelector('[data-nav="help"]'));
    root.querySelector<HTMLInputElement>('input[type="email"]')!.focus();
    rerender();
    expect(document.activeElement).toBe(root.querySelector('input[type="email"]'));
  });

  it('clamps a selection to shorter text after the render', () => {
    const field = root.querySelector<HTMLInputElement>('#subject')!;
    field.focus();
    field.value = 'a long subject';
    field.setSelectionRange(10, 14);
    rerender((fresh) => (fresh.querySelector<HTMLInputElement>('#subject')!.value = 'short'));
    const now = root.querySelector<HTMLInputElement>('#subject')!;
    expect([now.selectionStart, now.selectionEnd]).toEqual([5, 5]);
  });

  it('leaves a focus the render chose itself alone', () => {
    root.querySelector<HTMLInputElement>('#subject')!.focus();
    rerender((fresh) => fresh.querySelector<HTMLButtonElement>('[data-nav="home"]')!.focus());
    expect(document.activeElement).toBe(root.querySelector('[data-nav="home"]'));
  });

  it('does not move focus into the page when it was outside', () => {
    const outside = document.createElement('button');
    document.body.append(outside);
    outside.focus();
    rerender();
    expect(document.activeElement).toBe(outside);
  });

  it('scroll positions of the scrolled areas', () => {
    root.querySelector<HTMLElement>('.page-content')!.scrollTop = 120;
    root.querySelector<HTMLElement>('.conversation')!.scrollTop = 40;
    root.querySelector<HTMLElement>('.conversation')!.scrollLeft = 7;
    rerender();
    expect(root.querySelector<HTMLElement>('.page-content')!.scrollTop).toBe(120);
    expect(root.querySelector<HTMLElement>('.conversation')!.scrollTop).toBe(40);
    expect(root.querySelector<HTMLElement>('.conversation')!.scrollLeft).toBe(7);
  });
});
