import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { config } from '../config';
import { Emitter } from '../core/store';
import { reportDraft, type ReportDependencies } from '../help/report-draft';
import { setLanguageForTests } from '../i18n/i18n';
import { messageRecord, ScriptedBackend, ticketRecord, uuid } from '../support/ticket-fixtures';
import { tickets } from '../support/ticket-state';
import { useFakeBridge } from '../test-support/setup';
import type { UserRecord } from '../context/user';
import { bindHelpPage, renderHelpPage, resetHelpPageForTests } from './help-page';

const CONFIRMED: UserRecord = { id: '6d1c1c52-3a59-4d7e-9b51-0c1f3c1f9a11', email_confirmed_at: '2026-01-01T00:00:00Z' };
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

let dispose: () => void = () => undefined;
let bridge: ReturnType<typeof useFakeBridge>;
let backend: ScriptedBackend;
let reportAnswers: unknown[];
let forms: FormData[];
const navigate = vi.fn();

function mount(options: { android?: boolean; openReports?: boolean } = {}): HTMLElement {
  dispose();
  document.body.innerHTML = `<div id="app">${renderHelpPage({ android: options.android ?? false }).value}</div>`;
  const root = document.getElementById('app') as HTMLElement;
  dispose = bindHelpPage(root, { openReports: options.openReports ?? false, navigate, android: options.android ?? false });
  return root;
}

function setUser(user: UserRecord | null) {
  reportDraft.setUser(user);
  tickets.setUser(user);
}

function type(root: HTMLElement, selector: string, value: string) {
  const element = root.querySelector<HTMLInputElement>(selector)!;
  element.value = value;
  element.dispatchEvent(new Event(element.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
}

const text = (root: HTMLElement, selector: string) => root.querySelector(selector)?.textContent?.trim() ?? null;

beforeEach(() => {
  bridge = useFakeBridge();
  setLanguageForTests('en');
  resetHelpPageForTests();
  backend = new ScriptedBackend();
  reportAnswers = [];
  forms = [];
  const deps: ReportDependencies = {
    randomUuid: () => uuid(),
    updateBusy: () => false,
    language: () => 'en',
    launcherVersion: () => '1.0.8',
    send: async (_user, form) => {
      forms.push(form);
      return reportAnswers.shift();
    },
    reportSent: () => void tickets.loadList(),
  };
  reportDraft.configure(deps);
  const window = { now: () => 0, every: () => () => undefined, onWake: () => () => undefined, visible: () => true, online: () => true };
  tickets.configure({ backend, randomUuid: () => uuid(), updateBusy: () => false, subscribeUpdater: (l) => new Emitter().subscribe(l), poll: window });
  setUser(null);
  setUser(CONFIRMED);
});

afterEach(() => {
  dispose();
  dispose = () => undefined;
  setUser(null);
});

describe('help page', () => {
  it('shows five FAQ entries on the desktop and the four Android variants on Android', () => {
    let root = mount();
    expect(root.querySelectorAll('.faq-entry')).toHaveLength(5);
    root = mount({ android: true });
    const questions = [...root.querySelectorAll('.faq-entry summary')].map((entry) => entry.textContent);
    expect(questions).toHaveLength(4);
    expect(questions).not.toContain('Where are downloaded games installed?');
    expect(text(root, '.faq-entry p')).toMatch(/^When you play Season 3 online/);
    root.querySelector<HTMLButtonElement>('[data-faq-page="settings"]')!.click();
    expect(navigate).toHaveBeenCalledWith('settings');
  });

  it('opens the contact links with the URL opener and says so when that fails', async () => {
    const root = mount();
    const mail = root.querySelector<HTMLAnchorElement>('.contact-panel a[href^="mailto:"]')!;
    mail.click();
    await flush();
    expect(bridge.callsOf('opener.open_url')).toEqual([{ url: `mailto:${config.contactEmail}` }]);
    bridge.fail('opener.open_url', 'no handler');
    root.querySelector<HTMLAnchorElement>('.contact-panel a[target="_blank"]')!.dispatchEvent(new MouseEvent('auxclick', { bubbles: true, button: 1 }));
    await flush();
    expect(bridge.callsOf('opener.open_url')[1]).toEqual({ url: new URL(config.websiteUrl).href });
    expect(text(root, '.contact-panel .link-status')).toBe('Could not open this link. Please try again.');
  });

  it('asks a guest to sign in and an unconfirmed player to confirm', () => {
    setUser(null);
    let root = mount();
    expect(text(root, '.report-panel .report-prompt')).toMatch(/^Sign in with your Varkhold account to send a report/);
    expect(text(root, '.report-panel [data-open-account]')).toBe('Sign in to report');
    expect(root.querySelector('#report-form')).toBeNull();
    setUser({ ...CONFIRMED, email_confirmed_at: null });
    root = mount();
    expect(text(root, '.report-panel .report-prompt')).toBe('Confirm your Varkhold email address before sending a report here. You can still contact us by email.');
    root.querySelector<HTMLButtonElement>('.report-panel [data-open-account]')!.click();
    expect(navigate).toHaveBeenCalledWith('account');
  });

  it('clears season and chapter when the category leaves the game, and sends mode launcher', async () => {
    const root = mount();
    type(root, '#report-subject', 'Crash on start');
    type(root, '#report-description', 'The launcher closes right after it opens.');
    type(root, '#report-season', '2');
    type(root, '#report-chapter', 'Chapter 4');
    type(root, '#report-mode', 'web');
    expect(reportDraft.getState().draft).toMatchObject({ season: '2', chapter: 'Chapter 4', mode: 'web' });
    type(root, '#report-category', 'launcher');
    expect(reportDraft.getState().draft).toMatchObject({ category: 'launcher', season: '', chapter: '', mode: 'launcher' });
    expect(root.querySelector<HTMLElement>('.report-game-fields')!.hidden).toBe(true);
    expect(root.querySelector<HTMLInputElement>('#report-chapter')!.value).toBe('');
    reportAnswers.push({ ok: true, reference: 'VK-ABCD2345' });
    root.querySelector<HTMLFormElement>('#report-form')!.requestSubmit();
    await flush();
    expect(forms[0]!.get('mode')).toBe('launcher');
    expect(forms[0]!.get('season')).toBe('');
    expect(text(root, '#report-result')).toBe(
      'Your report was sent to Varkhold. Thank you for helping us improve the game. Report reference: VK-ABCD2345',
    );
    expect(root.querySelector<HTMLButtonElement>('#report-send')!.hidden).toBe(true);
    expect(root.querySelector<HTMLInputElement>('#report-subject')!.disabled).toBe(true);
    root.querySelector<HTMLButtonElement>('#report-another')!.click();
    expect(root.querySelector<HTMLInputElement>('#report-subject')!.value).toBe('');
    expect(document.activeElement?.id).toBe('report-subject');
  });

  it('sends web for a game on Android and shows the retry hint of a rate limit', async () => {
    const root = mount({ android: true });
    type(root, '#report-subject', 'Map is empty');
    type(root, '#report-description', 'The map screen shows nothing at all.');
    reportAnswers.push({ ok: false, code: 'TOO_MANY_REPORTS', retryAfterSeconds: 120 });
    root.querySelector<HTMLFormElement>('#report-form')!.requestSubmit();
    await flush();
    expect(forms[0]!.get('mode')).toBe('web');
    expect(text(root, '#report-result')).toBe(
      'You have sent several reports recently. Please wait before trying again. Try again in about 120 seconds.',
    );
    expect(root.querySelector('#report-result')!.classList.contains('is-error')).toBe(true);
  });

  it('shows the screenshots chosen and removes one', () => {
    const root = mount();
    const picker = root.querySelector<HTMLInputElement>('#report-screenshots')!;
    const files = [new File([new Uint8Array(1024 * 1024)], 'C:\\shots\\first.png', { type: 'image/png' }), new File(['x'], 'second.webp', { type: 'image/webp' })];
    Object.defineProperty(picker, 'files', { value: files, configurable: true });
    picker.dispatchEvent(new Event('change', { bubbles: true }));
    expect([...root.querySelectorAll('.screenshot-name')].map((entry) => entry.textContent)).toEqual(['first.png', 'second.webp']);
    expect(text(root, '.screenshot-size')).toBe('1.00 MiB');
    root.querySelector<HTMLButtonElement>('[aria-label="Remove screenshot 1"]')!.click();
    expect([...root.querySelectorAll('.screenshot-name')].map((entry) => entry.textContent)).toEqual(['second.webp']);
  });
});

describe('my reports', () => {
  it('badges the button with the unread count and switches between the overview and the panel', async () => {
    const ticket = ticketRecord();
    backend.answer('list', { ok: true, tickets: [ticket], nextBefore: 'more', unreadCount: 1 });
    const root = mount();
    await tickets.loadList();
    const button = root.querySelector<HTMLButtonElement>('#my-reports-button')!;
    const badge = button.querySelector<HTMLElement>('.reports-badge')!;
    expect([badge.hidden, badge.textContent, badge.getAttribute('aria-label')]).toEqual([false, '1', '1 reports with new replies']);
    backend.answer('list', { ok: true, tickets: [ticket], nextBefore: 'more', unreadCount: 1 });
    button.click();
    await flush();
    expect(text(root, '.reports-button-label')).toBe('Back to Help');
    expect(root.querySelector<HTMLElement>('.help-overview')!.hidden).toBe(true);
    expect(text(root, '.ticket-subject')).toBe(ticket.subject);
    expect(text(root, '.ticket-new')).toBe('New reply');
    expect(text(root, '#load-more-reports')).toBe('Load more reports');
    button.click();
    expect(root.querySelector<HTMLElement>('#reports-panel')!.hidden).toBe(true);
  });

  it('opens a conversation, marks it read, and hides the reply form once closed', async () => {
    const ticket = ticketRecord();
    const messages = [messageRecord(1, { body: 'It crashes.' }), messageRecord(2, { body: 'Thanks, we are on it.' })];
    backend.answer('list', { ok: true, tickets: [ticket], nextBefore: null, unreadCount: 1 });
    backend.answer('detail', { ok: true, ticket, messages, nextAfter: null });
    backend.answer('read', { ok: true });
    const root = mount({ openReports: true });
    await flush();
    root.querySelector<HTMLButtonElement>(`[data-ticket-id="${ticket.id}"]`)!.click();
    await flush();
    await flush();
    expect([...root.querySelectorAll('.message-author')].map((entry) => entry.textContent)).toEqual(['You', 'Varkhold Support']);
    expect(text(root, '.conversation-meta')).toMatch(/^VK-ABCD2345 · .+ · Season 2 · Chapter 4$/);
    expect(backend.of('read').map((request) => request.fields.through)).toEqual([2]);
    expect(root.querySelector<HTMLElement>('.reports-badge')!.hidden).toBe(true);

    const reply = root.querySelector<HTMLTextAreaElement>('#reply-text')!;
    expect(root.querySelector<HTMLButtonElement>('#send-reply')!.disabled).toBe(true);
    reply.value = 'Any news?';
    reply.dispatchEvent(new Event('input', { bubbles: true }));
    expect(root.querySelector<HTMLButtonElement>('#send-reply')!.disabled).toBe(false);

    backend.answer('close', { ok: true });
    backend.answer('list', { ok: true, tickets: [{ ...ticket, status: 'closed' }], nextBefore: null, unreadCount: 0 });
    backend.answer('detail', { ok: true, ticket: { ...ticket, status: 'closed', readSequence: 2, unread: false }, messages: [], nextAfter: null });
    root.querySelector<HTMLButtonElement>('#close-report')!.click();
    await flush();
    await flush();
    expect(root.querySelector<HTMLElement>('#reply-form')!.hidden).toBe(true);
    expect(root.querySelector<HTMLElement>('#report-closed-note')!.hidden).toBe(false);
  });

  it('loads a screenshot once and then toggles it', async () => {
    const ticket = ticketRecord({ readSequence: 2, unread: false });
    const messages = [messageRecord(1, { attachments: [{ id: 'shot-1', filename: 'capture-1.png', contentType: 'image/png', size: 1 }] })];
    backend.answer('list', { ok: true, tickets: [ticket], nextBefore: null, unreadCount: 0 });
    backend.answer('detail', { ok: true, ticket, messages, nextAfter: null });
    const root = mount({ openReports: true });
    await tickets.select(ticket.id);
    const view = () => root.querySelector<HTMLButtonElement>('[data-attachment-id="shot-1"]')!;
    expect(view().textContent).toBe('View screenshot 1');
    view().click();
    await flush();
    expect(root.querySelector<HTMLImageElement>('.screenshot-image')?.alt).toBe('Report screenshot');
    view().click();
    expect(root.querySelector('.screenshot-image')).toBeNull();
    expect(backend.of('attachment')).toHaveLength(1);
  });

  it('asks a guest to sign in to see reports', () => {
    setUser(null);
    const root = mount({ openReports: true });
    expect(text(root, '#reports-body .report-prompt')).toBe('Sign in with your Varkhold account to see your reports.');
    expect(root.querySelector<HTMLElement>('#refresh-reports')!.hidden).toBe(true);
  });
});
