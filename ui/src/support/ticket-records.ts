// The records the support-conversation function answers with, checked member by member.
// Anything that fails a check rejects the whole answer: the page never shows half of one.

import { charCount, hasControlCharacterBesidesLines, isReference } from './text-rules';

export type TicketStatus = 'open' | 'answered' | 'closed';

export interface Ticket {
  id: string;
  reference: string;
  subject: string;
  category: string;
  season: string;
  mode: string;
  chapter: string;
  status: TicketStatus;
  createdAt: string;
  updatedAt: string;
  lastSequence: number;
  readSequence: number;
  unread: boolean;
}

export interface TicketAttachment {
  id: string;
  filename: string;
  contentType: string;
  size: number;
}

export interface TicketMessage {
  id: string;
  sequence: number;
  author: 'player' | 'support';
  body: string;
  createdAt: string;
  attachments: TicketAttachment[];
}

export const MAX_SEQUENCE = 200;
/** Every request of the support conversations gives up after this long. */
export const REQUEST_TIMEOUT_MS = 30_000;
export const MAX_TICKETS_PER_PAGE = 20;
export const MAX_MESSAGES_PER_PAGE = 50;
export const MAX_UNREAD_COUNT = 1_000_000;
export const IMAGE_TYPES: readonly string[] = ['image/png', 'image/jpeg', 'image/webp'];
export const MAX_IMAGE_BYTES = 4 * 1024 * 1024;

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export function isUuidV4(value: unknown): value is string {
  return typeof value === 'string' && UUID_V4.test(value);
}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A text of `min` to `max` characters without control characters other than line breaks and tabs. */
function isText(value: unknown, min: number, max: number): value is string {
  if (typeof value !== 'string' || hasControlCharacterBesidesLines(value)) return false;
  const length = charCount(value);
  return length >= min && length <= max;
}

function isDateText(value: unknown): value is string {
  return isText(value, 10, 64) && !Number.isNaN(Date.parse(value));
}

export function isSequence(value: unknown): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 0 && (value as number) <= MAX_SEQUENCE;
}

export function isUnreadCount(value: unknown): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 0 && (value as number) <= MAX_UNREAD_COUNT;
}

export function readTicket(value: unknown): Ticket | null {
  if (!isObject(value)) return null;
  const t = value;
  const valid =
    isUuidV4(t.id) &&
    isReference(t.reference) &&
    isText(t.subject, 1, 120) &&
    isText(t.category, 0, 32) &&
    isText(t.season, 0, 1) &&
    isText(t.mode, 0, 32) &&
    isText(t.chapter, 0, 100) &&
    (t.status === 'open' || t.status === 'answered' || t.status === 'closed') &&
    isDateText(t.createdAt) &&
    isDateText(t.updatedAt) &&
    isSequence(t.lastSequence) &&
    isSequence(t.readSequence) &&
    (t.readSequence as number) <= (t.lastSequence as number) &&
    typeof t.unread === 'boolean';
  if (!valid) return null;
  return {
    id: (t.id as string).toLowerCase(),
    reference: t.reference as string,
    subject: t.subject as string,
    category: t.category as string,
    season: t.season as string,
    mode: t.mode as string,
    chapter: t.chapter as string,
    status: t.status as TicketStatus,
    createdAt: t.createdAt as string,
    updatedAt: t.updatedAt as string,
    lastSequence: t.lastSequence as number,
    readSequence: t.readSequence as number,
    unread: t.unread as boolean,
  };
}

function readAttachment(value: unknown): TicketAttachment | null {
  if (!isObject(value)) return null;
  const valid =
    isText(value.id, 1, 128) &&
    isText(value.filename, 1, 120) &&
    !/[\\/\r\n]/.test(value.filename as string) &&
    typeof value.contentType === 'string' &&
    IMAGE_TYPES.includes(value.contentType) &&
    Number.isSafeInteger(value.size) &&
    (value.size as number) >= 0 &&
    (value.size as number) <= MAX_IMAGE_BYTES;
  if (!valid) return null;
  return { id: value.id as string, filename: value.filename as string, contentType: value.contentType as string, size: value.size as number };
}

export function readMessage(value: unknown): TicketMessage | null {
  if (!isObject(value)) return null;
  const m = value;
  if (
    !isUuidV4(m.id) ||
    !isSequence(m.sequence) ||
    (m.author !== 'player' && m.author !== 'support') ||
    !isText(m.body, 0, 6000) ||
    !isDateText(m.createdAt) ||
    !Array.isArray(m.attachments) ||
    m.attachments.length > 3
  ) {
    return null;
  }
  const attachments = m.attachments.map(readAttachment);
  if (attachments.some((entry) => entry === null)) return null;
  return {
    id: (m.id as string).toLowerCase(),
    sequence: m.sequence as number,
    author: m.author,
    body: m.body as string,
    createdAt: m.createdAt as string,
    attachments: attachments as TicketAttachment[],
  };
}

// --- Answers of the actions ---------------------------------------------------------------------

export interface ListAnswer {
  tickets: Ticket[];
  nextBefore: string | null;
  unreadCount: number;
}

export function readListAnswer(answer: Json): ListAnswer | null {
  const { tickets, nextBefore, unreadCount } = answer;
  if (!Array.isArray(tickets) || tickets.length > MAX_TICKETS_PER_PAGE || !isUnreadCount(unreadCount)) return null;
  if (nextBefore !== null && !isText(nextBefore, 1, 200)) return null;
  const read = tickets.map(readTicket);
  if (read.some((ticket) => ticket === null)) return null;
  return { tickets: read as Ticket[], nextBefore: nextBefore as string | null, unreadCount };
}

export interface DetailAnswer {
  ticket: Ticket;
  messages: TicketMessage[];
  nextAfter: number | null;
}

/**
 * A page of a conversation after sequence `after`: the ticket must be the one asked for;
 * messages rise strictly from above `after` up to the ticket's last sequence, with ids not
 * seen before; a paging mark names the last message received.
 */
export function readDetailAnswer(answer: Json, expected: { ticketId: string; after: number; knownIds: ReadonlySet<string> }): DetailAnswer | null {
  const ticket = readTicket(answer.ticket);
  if (!ticket || ticket.id !== expected.ticketId.toLowerCase()) return null;
  if (!Array.isArray(answer.messages) || answer.messages.length > MAX_MESSAGES_PER_PAGE) return null;
  const messages: TicketMessage[] = [];
  const ids = new Set(expected.knownIds);
  let previous = expected.after;
  for (const entry of answer.messages) {
    const message = readMessage(entry);
    if (!message || message.sequence <= previous || message.sequence > ticket.lastSequence || ids.has(message.id)) return null;
    ids.add(message.id);
    previous = message.sequence;
    messages.push(message);
  }
  const nextAfter = answer.nextAfter;
  if (nextAfter !== null) {
    if (!isSequence(nextAfter) || messages.length === 0 || nextAfter !== previous) return null;
  }
  return { ticket, messages, nextAfter: nextAfter as number | null };
}

export function readReplyAnswer(answer: Json, messageId: string): { sequence: number } | null {
  if (typeof answer.messageId !== 'string' || answer.messageId.toLowerCase() !== messageId.toLowerCase()) return null;
  const sequence = answer.sequence;
  return Number.isSafeInteger(sequence) && (sequence as number) >= 1 && (sequence as number) <= MAX_SEQUENCE ? { sequence: sequence as number } : null;
}

/** Newest activity first (text order of `updatedAt`), ties by id, descending. */
export function compareTickets(a: Ticket, b: Ticket): number {
  if (a.updatedAt !== b.updatedAt) return a.updatedAt < b.updatedAt ? 1 : -1;
  if (a.id === b.id) return 0;
  return a.id < b.id ? 1 : -1;
}

/** Replaces the ticket with the same id, or puts it in front, and keeps the order. */
export function mergeTicket(list: readonly Ticket[], ticket: Ticket): Ticket[] {
  const index = list.findIndex((entry) => entry.id === ticket.id);
  const next = index >= 0 ? list.map((entry, i) => (i === index ? ticket : entry)) : [ticket, ...list];
  return next.sort(compareTickets);
}
