import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setLanguageForTests } from '../i18n/i18n';
import { closeTopOverlay } from '../context/overlays';
import { deferred } from '../test-support/setup';
import { bindChangeHistory, closeChangeHistory, openChangeHistory, resetChangeHistoryForTests } from './change-history';

const entries = [
  { id: 'season-1-1.2.0', kind: 'game', published_at: '2026-12-01T10:00:00Z', season: 1, title: { de: 'Neues Kapitel', en: 'New chapter', es: 'Nuevo capítulo' }, version: '1.2.0' },
  { id: 'launcher-1.1.0', kind: 'launcher', published_at: '2026-11-20T10:00:00Z', season: null, title: { de: 'Schneller', en: 'Faster', es: 'Más rápido' }, version: '1.1.0' },
];

async function settle(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
const status = () => dialog()?.querySelector<HTMLElement>('.change-history-status');
const retry = () => dialog()!.querySelector<HTMLButtonElement>('.change-history-retry')!;
const press = (key: string, shiftKey = false) => document.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true }));

describe('change-history dialog', () => {
  let root: HTMLElement;
  let button: HTMLButtonElement;
  let answers: Array<Promise<unknown>>;
  let requests: number;
  let unbind: () => void;

  beforeEach(() => {
    setLanguageForTests('en');
    requests = 0;
    answers = [];
    resetChangeHistoryForTests(() => {
      requests += 1;
      return answers.shift() ?? Promise.resolve({ schemaVersion: 1, entries });
    });
    document.body.innerHTML = '<div id="app"><button id="change-history-button" aria-expanded="false">Change history</button><p>page</p></div>';
    root = document.getElementById('app')!;
    button = document.getElementById('change-history-button') as HTMLButtonElement;
    unbind = bindChangeHistory(root);
  });

  afterEach(() => unbind());

  it('opens from its button, lists the entries newest first and closes on Escape, giving focus back', async () => {
    const gate = deferred<unknown>();
    answers.push(gate.promise);
    button.focus();
    button.click();

    expect(dialog()?.getAttribute('aria-modal')).toBe('true');
    expect(dialog()?.getAttribute('aria-busy')).toBe('true');
    expect(status()?.textContent).toBe('Loading change history...');
    expect(document.body.classList.contains('change-history-open')).toBe(true);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Close');

    button.click();
    expect(document.querySelectorAll('[role="dialog"]')).toHaveLength(1);

    gate.resolve({ schemaVersion: 1, entries: [...entries].reverse() });
    await settle();
    expect(dialog()?.hasAttribute('aria-busy')).toBe(false);
    const items = [...dialog()!.querySelectorAll('li')].map((item) => item.textContent?.replace(/\s+/g, ' ').trim());
    expect(items).toEqual(['01/12/2026 · Season 1 New chapter', '20/11/2026 · Launcher 1.1.0 Faster']);

    press('Escape');
    expect(dialog()).toBeNull();
    expect(document.body.classList.contains('change-history-open')).toBe(false);
    expect(button.getAttribute('aria-expanded')).toBe('false');
    expect(document.activeElement).toBe(button);
  });

  it('speaks the current language and reuses the history for a minute', async () => {
    openChangeHistory();
    await settle();
    press('Escape');
    setLanguageForTests('de');
    openChangeHistory();
    await settle();
    expect(dialog()?.querySelector('h2')?.textContent).toBe('Änderungsverlauf');
    expect(dialog()?.querySelector('li')?.textContent?.replace(/\s+/g, ' ').trim()).toBe('01.12.2026 · Staffel 1 Neues Kapitel');
    expect(requests).toBe(1);
  });

  it('offers Retry after a failure, which asks again', async () => {
    answers.push(Promise.reject(new Error('offline')));
    openChangeHistory();
    await settle();
    expect(status()?.textContent).toBe('Could not load change history.');
    expect(retry().hidden).toBe(false);
    expect(dialog()!.querySelectorAll('li')).toHaveLength(0);

    retry().click();
    await settle();
    expect(requests).toBe(2);
    expect(retry().hidden).toBe(true);
    expect(dialog()!.querySelectorAll('li')).toHaveLength(2);
  });

  it('says so when nothing is published', async () => {
    answers.push(Promise.resolve({ schemaVersion: 1, entries: [] }));
    openChangeHistory();
    await settle();
    expect(status()?.textContent).toBe('No published changes yet.');
  });

  it('closes on ×, on a click outside its box and on the back key, never on a click inside', async () => {
    const backdrop = () => document.querySelector<HTMLElement>('[data-change-history-backdrop]')!;
    const clickOn = (target: HTMLElement) => {
      target.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      target.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    };

    openChangeHistory();
    clickOn(dialog()!.querySelector('h2')!);
    expect(dialog()).not.toBeNull();
    clickOn(backdrop());
    expect(dialog()).toBeNull();

    openChangeHistory();
    dialog()!.querySelector<HTMLButtonElement>('.dialog-close')!.click();
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(button);

    openChangeHistory();
    expect(closeTopOverlay()).toBe(true);
    expect(dialog()).toBeNull();
    expect(closeTopOverlay()).toBe(false);
  });

  it('keeps Tab inside the dialog', async () => {
    answers.push(Promise.reject(new Error('offline')));
    openChangeHistory();
    await settle();
    const close = dialog()!.querySelector<HTMLButtonElement>('.dialog-close')!;
    retry().focus();
    press('Tab');
    expect(document.activeElement).toBe(close);
    press('Tab', true);
    expect(document.activeElement).toBe(retry());
  });

  it('outlives the render that bound it until the shell closes it', () => {
    openChangeHistory();
    unbind();
    expect(dialog()).not.toBeNull();
    closeChangeHistory({ returnFocus: false });
    expect(dialog()).toBeNull();
    expect(document.body.classList.contains('change-history-open')).toBe(false);
  });
});
