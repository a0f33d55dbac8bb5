// The problem-report draft of the help page: one per user, surviving renders and page
// changes. The report id stays the same across retries of an unchanged draft, so a resend
// after an unconfirmed delivery cannot create a second report; any edit after an attempt
// draws a new id.

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { msg } from '../i18n/i18n';
import { isConfirmed, type UserRecord } from '../context/user';
import { readReportAnswer, REPORT_TEXTS } from './report-answers';
import { reportDependencies } from './report-backend';
import {
  buildReportForm,
  checkDraft,
  checkScreenshots,
  EMPTY_FIELDS,
  type ReportFields,
  type ReportMetadata,
} from './report-rules';
import { charCount } from '../support/text-rules';

export type ReportPhase = 'idle' | 'sending' | 'sent' | 'error';

export interface Screenshot {
  readonly id: string;
  readonly file: File;
}

export interface ReportDraftState {
  readonly userId: string | null;
  readonly confirmed: boolean;
  readonly draft: Readonly<ReportFields>;
  readonly attachments: readonly Screenshot[];
  readonly reportId: string;
  readonly phase: ReportPhase;
  readonly message: string | null;
  readonly reference: string | null;
  readonly retryAfterSeconds: number | null;
  readonly attempted: boolean;
  readonly attemptMetadata: Readonly<ReportMetadata> | null;
  /** The last refusal of the screenshot picker, shown under it. */
  readonly pickerMessage: string | null;
}

/** What sending needs from the outside world; the page wires the real ones in `report-backend.ts`. */
export interface ReportDependencies {
  randomUuid(): string;
  /** The launcher updater is downloading or installing. */
  updateBusy(): boolean;
  language(): string;
  launcherVersion(): string;
  /**
   * Posts the form for this user and resolves to the backend's answer (parsed JSON, or
   * anything unreadable); resolves `{ ok: false, code: 'AUTH_REQUIRED' }` when the session
   * does not belong to a confirmed `userId`, and rejects on network failures.
   */
  send(userId: string, form: FormData): Promise<unknown>;
  /** A report was confirmed with a new reference. */
  reportSent(reference: string): void;
}

export const UPDATE_BUSY_TEXT = msg('Wait for the launcher update to finish before sending your report. Your draft is kept here.');
export const SENT_TEXT = msg('Your report was sent to Varkhold. Thank you for helping us improve the game.');
const LANGUAGES = ['en', 'es', 'de'];

export class ReportDraft implements Subscribable {
  readonly #emitter = new Emitter();
  #deps: ReportDependencies | null;
  #state: ReportDraftState;
  #inFlight = 0;
  /** Bumped whenever the state is replaced, so a send of an earlier state is dropped. */
  #generation = 0;

  constructor(deps: ReportDependencies | null = null) {
    this.#deps = deps;
    this.#state = this.#fresh(null, false);
  }

  /** Wires the outside world in (the page does it once at start; tests pass fakes). */
  configure(deps: ReportDependencies): void {
    this.#deps = deps;
  }

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  getState(): ReportDraftState {
    return this.#state;
  }

  /** True while a problem report is in flight (the report-sending interlock). */
  isSending(): boolean {
    return this.#inFlight > 0;
  }

  /** Another user starts a fresh draft; a confirmation of the same user only updates it. */
  setUser(user: UserRecord | null): void {
    const id = user?.id ?? null;
    const confirmed = isConfirmed(user);
    if (id !== this.#state.userId) {
      this.#replace(this.#fresh(id, confirmed));
    } else if (confirmed !== this.#state.confirmed) {
      this.#update({ confirmed });
    }
  }

  /** "Write another report": a fresh draft for the same user. */
  startOver(): void {
    if (this.#state.phase === 'sending') return;
    this.#replace(this.#fresh(this.#state.userId, this.#state.confirmed));
  }

  /** Takes changed form fields; refused while sending or once sent. */
  edit(fields: Partial<ReportFields>): boolean {
    const next = { ...this.#state.draft, ...fields };
    const draft = this.#state.draft;
    const changed = (Object.keys(next) as Array<keyof ReportFields>).some((key) => next[key] !== draft[key]);
    if (!changed) return true;
    if (!this.#reopen()) return false;
    this.#update({ draft: next });
    return true;
  }

  /**
   * Adds chosen screenshots when the chosen and the new ones together stay within the
   * limits; otherwise nothing is added and the refusal is shown under the picker.
   */
  addScreenshots(files: readonly File[]): boolean {
    if (files.length === 0 || !this.#editable()) return false;
    const refusal = checkScreenshots([...this.#state.attachments.map((entry) => entry.file), ...files]);
    if (refusal) {
      this.#update({ pickerMessage: refusal });
      return false;
    }
    this.#reopen();
    const added = files.map((file) => ({ id: this.#uuid(), file }));
    this.#update({ attachments: [...this.#state.attachments, ...added], pickerMessage: null });
    return true;
  }

  removeScreenshot(id: string): void {
    if (!this.#state.attachments.some((entry) => entry.id === id) || !this.#reopen()) return;
    this.#update({ attachments: this.#state.attachments.filter((entry) => entry.id !== id), pickerMessage: null });
  }

  /** Sends the draft; ignored while sending or after it was sent. */
  async send(): Promise<void> {
    const state = this.#state;
    const deps = this.#deps;
    if (state.phase === 'sending' || state.phase === 'sent' || !deps) return;
    if (deps.updateBusy()) return this.#fail(UPDATE_BUSY_TEXT);
    const refusal = checkDraft(state.draft) ?? checkScreenshots(state.attachments.map((entry) => entry.file));
    if (refusal) return this.#fail(refusal);
    if (!state.userId || !state.confirmed) return this.#fail(REPORT_TEXTS.AUTH_REQUIRED);
    const metadata = state.attemptMetadata ?? { language: deps.language(), launcherVersion: deps.launcherVersion() };
    const versionLength = charCount(metadata.launcherVersion);
    if (!LANGUAGES.includes(metadata.language) || versionLength < 1 || versionLength > 32) return this.#fail(REPORT_TEXTS.INVALID_REPORT);

    const userId = state.userId;
    const form = buildReportForm(
      state.reportId,
      state.draft,
      metadata,
      state.attachments.map((entry) => entry.file),
    );
    const generation = this.#generation;
    this.#inFlight += 1;
    this.#update({ attemptMetadata: metadata, attempted: true, phase: 'sending', message: null, retryAfterSeconds: null, reference: null });
    let answer: unknown;
    try {
      answer = await deps.send(userId, form);
    } catch {
      answer = null;
    }
    this.#inFlight -= 1;
    if (generation !== this.#generation) {
      this.#emitter.notify();
      return;
    }
    const outcome = readReportAnswer(answer);
    if (outcome.sent) {
      this.#update({ phase: 'sent', reference: outcome.reference, message: SENT_TEXT });
      deps.reportSent(outcome.reference);
    } else {
      this.#update({ phase: 'error', message: outcome.message, retryAfterSeconds: outcome.retryAfterSeconds });
    }
  }

  #editable(): boolean {
    return this.#state.phase !== 'sending' && this.#state.phase !== 'sent';
  }

  /**
   * Before any change: back to idle with the last result cleared; a draft that was already
   * sent once gets a new report id and loses its frozen metadata.
   */
  #reopen(): boolean {
    if (!this.#editable()) return false;
    const state = this.#state;
    if (state.attempted) {
      this.#state = { ...state, reportId: this.#uuid(), attempted: false, attemptMetadata: null };
    }
    this.#state = { ...this.#state, phase: 'idle', message: null, reference: null, retryAfterSeconds: null };
    return true;
  }

  #fail(message: string): void {
    this.#update({ phase: 'error', message, retryAfterSeconds: null });
  }

  #fresh(userId: string | null, confirmed: boolean): ReportDraftState {
    return {
      userId,
      confirmed,
      draft: { ...EMPTY_FIELDS },
      attachments: [],
      reportId: this.#uuid(),
      phase: 'idle',
      message: null,
      reference: null,
      retryAfterSeconds: null,
      attempted: false,
      attemptMetadata: null,
      pickerMessage: null,
    };
  }

  #uuid(): string {
    return this.#deps?.randomUuid() ?? crypto.randomUUID();
  }

  #replace(state: ReportDraftState): void {
    this.#generation += 1;
    this.#state = state;
    this.#emitter.notify();
  }

  #update(changes: Partial<ReportDraftState>): void {
    this.#state = { ...this.#state, ...changes };
    this.#emitter.notify();
  }
}

export const reportDraft = new ReportDraft(reportDependencies());
