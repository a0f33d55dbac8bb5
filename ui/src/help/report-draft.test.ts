import { beforeEach, describe, expect, it } from 'vitest';
import { ReportDraft, SENT_TEXT, UPDATE_BUSY_TEXT, type ReportDependencies } from './report-draft';
import { REPORT_TEXTS } from './report-answers';

const USER = { id: '6d1c1c52-3a59-4d7e-9b51-0c1f3c1f9a11', email: 'p@example.test', email_confirmed_at: '2026-01-01T00:00:00Z' };
const VALID = { subject: 'Crash in chapter 2', description: 'The game closes when I open the map screen.' };

function png(size: number, name = 'shot.png'): File {
  return new File([new Uint8Array(size)], name, { type: 'image/png' });
}

interface Harness {
  draft: ReportDraft;
  deps: ReportDependencies;
  answers: unknown[];
  forms: FormData[];
  sent: string[];
  busy: { value: boolean };
}

function harness(): Harness {
  let counter = 0;
  const answers: unknown[] = [];
  const forms: FormData[] = [];
  const sent: string[] = [];
  const busy = { value: false };
  const deps: ReportDependencies = {
    randomUuid: () => `00000000-0000-4000-8000-${String(++counter).padStart(12, '0')}`,
    updateBusy: () => busy.value,
    language: () => 'es',
    launcherVersion: () => '1.0.8',
    send: async (_userId, form) => {
      forms.push(form);
      const answer = answers.shift();
      if (answer instanceof Error) throw answer;
      return answer;
    },
    reportSent: (reference) => sent.push(reference),
  };
  const draft = new ReportDraft(deps);
  draft.setUser(USER);
  return { draft, deps, answers, forms, sent, busy };
}

describe('report draft', () => {
  let h: Harness;
  beforeEach(() => {
    h = harness();
  });

  it('sends the fields in order, then the screenshots under their position names', async () => {
    h.draft.edit({ ...VALID, subject: '  Crash in chapter 2  ', season: '2', chapter: ' ch 2 ' });
    h.draft.addScreenshots([png(10), new File([new Uint8Array(5)], 'b.jpeg', { type: 'image/jpeg' })]);
    h.answers.push({ ok: true, reference: 'VK-ABCD2345' });
    await h.draft.send();
    const form = h.forms[0]!;
    expect([...form.keys()]).toEqual([
      'reportId', 'subject', 'description', 'category', 'season', 'mode', 'chapter', 'language', 'launcherVersion', 'attachment', 'attachment',
    ]);
    expect(form.get('subject')).toBe('Crash in chapter 2');
    expect(form.get('chapter')).toBe('ch 2');
    expect(form.get('language')).toBe('es');
    expect((form.getAll('attachment') as File[]).map((file) => file.name)).toEqual(['capture-1.png', 'capture-2.jpg']);
    const state = h.draft.getState();
    expect([state.phase, state.reference, state.message]).toEqual(['sent', 'VK-ABCD2345', SENT_TEXT]);
    expect(h.sent).toEqual(['VK-ABCD2345']);
    expect(h.draft.isSending()).toBe(false);
  });

  it('resends an unchanged draft under the same report id and draws a new one after an edit', async () => {
    h.draft.edit(VALID);
    h.answers.push({ ok: false, code: 'SEND_UNAVAILABLE' }, new Error('Failed to fetch'), { ok: true, reference: 'VK-1' });
    await h.draft.send();
    expect(h.draft.getState().message).toBe(REPORT_TEXTS.SEND_UNAVAILABLE);
    await h.draft.send();
    expect(h.forms[1]!.get('reportId')).toBe(h.forms[0]!.get('reportId'));
    h.draft.edit({ subject: `${VALID.subject}!` });
    expect(h.draft.getState()).toMatchObject({ phase: 'idle', message: null, attempted: false, attemptMetadata: null });
    await h.draft.send();
    expect(h.forms[2]!.get('reportId')).not.toBe(h.forms[0]!.get('reportId'));
  });

  it('keeps the language frozen at the first attempt for retries', async () => {
    h.draft.edit(VALID);
    h.answers.push({ ok: false, code: 'REQUEST_TIMEOUT' }, { ok: false, code: 'REQUEST_TIMEOUT' });
    await h.draft.send();
    h.deps.language = () => 'de';
    await h.draft.send();
    expect(h.forms.map((form) => form.get('language'))).toEqual(['es', 'es']);
  });

  it.each([
    [{ ok: false, code: 'TOO_MANY_REPORTS', retryAfterSeconds: 90 }, REPORT_TEXTS.TOO_MANY_REPORTS, 90],
    [{ ok: false, code: 'RATE_LIMITED', retryAfterSeconds: 0 }, REPORT_TEXTS.TOO_MANY_REPORTS, null],
    [{ ok: false, code: 'RATE_LIMITED', retryAfterSeconds: 90000 }, REPORT_TEXTS.TOO_MANY_REPORTS, null],
    [{ ok: false, code: 'RATE_LIMITED', retryAfterSeconds: 1.5 }, REPORT_TEXTS.TOO_MANY_REPORTS, null],
    [{ ok: false, code: 'REPORT_TOO_LARGE' }, REPORT_TEXTS.ATTACHMENT_TOO_LARGE, null],
    [{ ok: false, code: 'INVALID_CONTENT_TYPE' }, REPORT_TEXTS.INVALID_REPORT, null],
    [{ ok: false, code: 'SMTP_CONFIG_UNAVAILABLE' }, REPORT_TEXTS.SUPPORT_UNAVAILABLE, null],
    [{ ok: false, code: 'SOMETHING_NEW', retryAfterSeconds: 5 }, REPORT_TEXTS.SEND_UNAVAILABLE, null],
    [{ ok: true, reference: 'no' }, REPORT_TEXTS.SEND_UNAVAILABLE, null],
    [{ ok: true, reference: '-VK12' }, REPORT_TEXTS.SEND_UNAVAILABLE, null],
    ['<html>', REPORT_TEXTS.SEND_UNAVAILABLE, null],
  ])('answer %j shows its text and retry hint', async (answer, message, retry) => {
    h.draft.edit(VALID);
    h.answers.push(answer);
    await h.draft.send();
    expect(h.draft.getState()).toMatchObject({ phase: 'error', message, retryAfterSeconds: retry });
  });

  it.each([
    [{ subject: '  Abcd  ' }, 'Write a subject of 5 to 120 characters.'],
    [{ subject: 'x'.repeat(121) }, 'Write a subject of 5 to 120 characters.'],
    [{ description: ' short ' }, 'Describe the problem in 20 to 6,000 characters.'],
    [{ subject: 'Tab\tinside subject' }, 'Check the report fields and try again.'],
    [{ description: 'Line one\nline two\tand\r\nmore text here' }, null],
    [{ description: 'A bell \u0007 rings in the description' }, 'Check the report fields and try again.'],
    [{ chapter: 'c'.repeat(101) }, 'Check the report fields and try again.'],
    [{ season: '4' }, 'Check the report fields and try again.'],
    [{ category: 'billing' }, 'Check the report fields and try again.'],
  ])('draft rule %j', async (fields, message) => {
    h.draft.edit({ ...VALID, ...fields });
    h.answers.push({ ok: true, reference: 'VK-OK12' });
    await h.draft.send();
    if (message === null) expect(h.draft.getState().phase).toBe('sent');
    else {
      expect(h.draft.getState()).toMatchObject({ phase: 'error', message });
      expect(h.forms).toHaveLength(0);
    }
  });

  it('refuses while the launcher update is busy, and guests or unconfirmed players', async () => {
    h.draft.edit(VALID);
    h.busy.value = true;
    await h.draft.send();
    expect(h.draft.getState().message).toBe(UPDATE_BUSY_TEXT);
    h.busy.value = false;
    h.draft.setUser({ ...USER, email_confirmed_at: null });
    expect(h.draft.getState().draft.subject).toBe(VALID.subject);
    await h.draft.send();
    expect(h.draft.getState().message).toBe(REPORT_TEXTS.AUTH_REQUIRED);
    expect(h.forms).toHaveLength(0);
  });

  it('refuses a launcher version the backend would not take', async () => {
    h.deps.launcherVersion = () => '';
    h.draft.edit(VALID);
    await h.draft.send();
    expect(h.draft.getState().message).toBe(REPORT_TEXTS.INVALID_REPORT);
  });

  it('checks the screenshots together and adds none of a refused choice', () => {
    expect(h.draft.addScreenshots([png(1), png(2), png(3)])).toBe(true);
    expect(h.draft.addScreenshots([png(4)])).toBe(false);
    expect(h.draft.getState().pickerMessage).toBe('Choose up to 3 screenshots.');
    expect(h.draft.getState().attachments).toHaveLength(3);

    const fresh = harness();
    const mib = 1024 * 1024;
    expect(fresh.draft.addScreenshots([png(3 * mib), png(3 * mib), png(3 * mib)])).toBe(false);
    expect(fresh.draft.getState().pickerMessage).toBe('Screenshots must total 8 MiB or less.');
    expect(fresh.draft.addScreenshots([png(4 * mib + 1)])).toBe(false);
    expect(fresh.draft.getState().pickerMessage).toBe('Each screenshot must be 4 MiB or smaller.');
    expect(fresh.draft.addScreenshots([new File(['GIF89a'], 'a.gif', { type: 'image/gif' })])).toBe(false);
    expect(fresh.draft.addScreenshots([png(0)])).toBe(false);
    expect(fresh.draft.getState().pickerMessage).toBe('Choose PNG, JPEG or WebP images.');
    expect(fresh.draft.addScreenshots([png(4 * mib)])).toBe(true);
    expect(fresh.draft.getState().pickerMessage).toBeNull();
  });

  it('ignores edits and a second send while sending, and drops a send of a replaced user', async () => {
    h.draft.edit(VALID);
    let resolve: (value: unknown) => void = () => undefined;
    h.deps.send = () => new Promise((done) => (resolve = done));
    const sending = h.draft.send();
    expect(h.draft.isSending()).toBe(true);
    expect(h.draft.edit({ subject: 'Something else entirely' })).toBe(false);
    void h.draft.send();
    h.draft.setUser({ ...USER, id: '7d1c1c52-3a59-4d7e-9b51-0c1f3c1f9a11' });
    resolve({ ok: true, reference: 'VK-LATE1' });
    await sending;
    expect(h.draft.isSending()).toBe(false);
    expect(h.draft.getState()).toMatchObject({ phase: 'idle', reference: null, draft: { subject: '' } });
  });

  it('starts over with a fresh id for the same user after a send', async () => {
    h.draft.edit(VALID);
    h.answers.push({ ok: true, reference: 'VK-DONE1' });
    await h.draft.send();
    const firstId = h.draft.getState().reportId;
    h.draft.startOver();
    expect(h.draft.getState()).toMatchObject({ userId: USER.id, phase: 'idle', reference: null, draft: { subject: '' } });
    expect(h.draft.getState().reportId).not.toBe(firstId);
  });
});
