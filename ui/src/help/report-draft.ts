// The problem-report draft of the help page. The shell hands it the current user at every
// user change and render; the form and sending arrive with the help-page work.

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { isConfirmed, type UserRecord } from '../shell/user';

export class ReportDraft implements Subscribable {
  readonly #emitter = new Emitter();
  #userId: string | null = null;
  #confirmed = false;
  #inFlight = 0;

  subscribe(listener: Listener): Unsubscribe {
    return this.#emitter.subscribe(listener);
  }

  setUser(user: UserRecord | null): void {
    const id = user?.id ?? null;
    const confirmed = isConfirmed(user);
    if (id === this.#userId && confirmed === this.#confirmed) return;
    this.#userId = id;
    this.#confirmed = confirmed;
    this.#emitter.notify();
  }

  /** True while a problem report is in flight (the report-sending interlock). */
  isSending(): boolean {
    return this.#inFlight > 0;
  }
}

export const reportDraft = new ReportDraft();
