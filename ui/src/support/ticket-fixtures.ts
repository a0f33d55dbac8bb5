// Test records and a scripted backend for the support-conversation tests.

import type { Ticket, TicketMessage } from './ticket-records';
import { TicketFailure } from './ticket-failures';
import type { TicketAction, TicketBackend } from './ticket-state';

let counter = 0;

export function uuid(n = ++counter): string {
  return `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
}

export function ticketRecord(overrides: Partial<Ticket> = {}): Ticket {
  return {
    id: uuid(),
    reference: 'VK-ABCD2345',
    subject: 'The map does not open',
    category: 'game',
    season: '2',
    mode: 'download',
    chapter: 'Chapter 4',
    status: 'answered',
    createdAt: '2026-12-01T10:00:00.000Z',
    updatedAt: '2026-12-01T12:00:00.000Z',
    lastSequence: 2,
    readSequence: 1,
    unread: true,
    ...overrides,
  };
}

export function messageRecord(sequence: number, overrides: Partial<TicketMessage> = {}): TicketMessage {
  return {
    id: uuid(),
    sequence,
    author: sequence === 1 ? 'player' : 'support',
    body: `Message ${sequence}`,
    createdAt: '2026-12-01T10:00:00.000Z',
    attachments: [],
    ...overrides,
  };
}

export interface RecordedRequest {
  userId: string;
  action: string;
  fields: Record<string, unknown>;
  signal: AbortSignal;
}

type Answer = Record<string, unknown> | TicketFailure | Error | Promise<Record<string, unknown>>;

/** Answers queued per action; a call with nothing queued waits until `release`. */
export class ScriptedBackend implements TicketBackend {
  readonly requests: RecordedRequest[] = [];
  readonly #queues = new Map<string, Answer[]>();
  readonly #waiting: Array<{ action: string; resolve: (answer: Answer) => void }> = [];
  attachmentAnswer: Blob | Error = new Blob([new Uint8Array([1])], { type: 'image/png' });

  answer(action: TicketAction, ...answers: Answer[]): this {
    this.#queues.set(action, [...(this.#queues.get(action) ?? []), ...answers]);
    return this;
  }

  /** Answers the oldest waiting call of `action`. */
  release(action: TicketAction, answer: Answer): void {
    const index = this.#waiting.findIndex((entry) => entry.action === action);
    if (index < 0) throw new Error(`No waiting ${action} call`);
    const [entry] = this.#waiting.splice(index, 1);
    entry?.resolve(answer);
  }

  of(action: string): RecordedRequest[] {
    return this.requests.filter((request) => request.action === action);
  }

  async call(userId: string, action: Exclude<TicketAction, 'attachment'>, fields: Record<string, unknown>, signal: AbortSignal) {
    this.requests.push({ userId, action, fields, signal });
    const queued = this.#queues.get(action)?.shift();
    const answer = queued ?? (await new Promise<Answer>((resolve) => this.#waiting.push({ action, resolve })));
    const settled = await answer;
    if (settled instanceof Error) throw settled;
    return settled;
  }

  async attachment(userId: string, ticketId: string, attachmentId: string, signal: AbortSignal): Promise<Blob> {
    this.requests.push({ userId, action: 'attachment', fields: { ticketId, attachmentId }, signal });
    if (this.attachmentAnswer instanceof Error) throw this.attachmentAnswer;
    return this.attachmentAnswer;
  }
}
