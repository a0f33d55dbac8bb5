// Support conversations. The shell hands the state the current user and starts and stops the
// background poll; the panel and its requests arrive with the support work.

import { Emitter, type Listener, type Subscribable, type Unsubscribe } from '../core/store';
import { isConfirmed, type UserRecord } from '../shell/user';

export class TicketState implements Subscribable {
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

  /** Replies to the player's reports not yet read. */
  unreadCount(): number {
    return 0;
  }

  /** True while a reply or close is in flight (the ticket-sending interlock). */
  isSending(): boolean {
    return this.#inFlight > 0;
  }

  startPolling(): void {}

  stopPolling(): void {}
}

export const tickets = new TicketState();
