// The support-conversation function on the backend: one POST address, the action in the
// JSON body. Answers are read up to 1 MiB (4 MiB for a screenshot) and must be objects with
// `ok` true; anything else fails with its code, or as unavailable.

import type { BackendEnvironment } from '../backend/environment';
import { functionUrl, httpRequest, isJsonObject, jsonRequest, parseJsonBody } from '../backend/http';
import { currentAccessToken, type SessionSource } from '../backend/session';
import { launcherUpdateBusy, launcherUpdater } from '../updater/launcher-updater';
import { TicketFailure } from './ticket-failures';
import { browserPollEnvironment } from './ticket-poll';
import { IMAGE_TYPES, MAX_IMAGE_BYTES, REQUEST_TIMEOUT_MS } from './ticket-records';
import type { TicketBackend, TicketDependencies } from './ticket-state';

export const TICKET_ANSWER_MAX_BYTES = 1024 * 1024;
const FUNCTION = 'launcher-support-tickets';

export interface BackendOverrides {
  environment?: BackendEnvironment;
  session?: SessionSource;
}

async function token(userId: string, overrides: BackendOverrides): Promise<string> {
  const value = await currentAccessToken(userId, { confirmed: true }, overrides.session);
  if (!value) throw new TicketFailure('AUTH_REQUIRED');
  return value;
}

/** An answer object with `ok` true, or the failure its code names. */
function accepted(json: unknown): Record<string, unknown> {
  if (!isJsonObject(json)) throw new TicketFailure('SUPPORT_UNAVAILABLE');
  if (json.ok === true) return json;
  throw new TicketFailure(typeof json.code === 'string' ? json.code : 'SUPPORT_UNAVAILABLE');
}

export function ticketBackend(overrides: BackendOverrides = {}): TicketBackend {
  return {
    async call(userId, action, fields, signal) {
      const accessToken = await token(userId, overrides);
      const outcome = await jsonRequest(
        {
          url: functionUrl(FUNCTION),
          method: 'POST',
          headers: { Accept: 'application/json' },
          json: { action, ...fields },
          accessToken,
          timeoutMs: REQUEST_TIMEOUT_MS,
          maxBytes: TICKET_ANSWER_MAX_BYTES,
          nonSuccess: 'read',
          signal,
        },
        overrides.environment,
      );
      if (!outcome.ok) throw new Error(outcome.message);
      return accepted(outcome.json);
    },

    async attachment(userId, ticketId, attachmentId, signal) {
      const accessToken = await token(userId, overrides);
      const outcome = await httpRequest(
        {
          url: functionUrl(FUNCTION),
          method: 'POST',
          headers: { Accept: [...IMAGE_TYPES, 'application/json'].join(', ') },
          json: { action: 'attachment', ticketId, attachmentId },
          accessToken,
          timeoutMs: REQUEST_TIMEOUT_MS,
          maxBytes: MAX_IMAGE_BYTES,
          accept: [...IMAGE_TYPES, 'application/json'],
          nonSuccess: 'read',
          signal,
        },
        overrides.environment,
      );
      if (!outcome.ok) throw new Error(outcome.message);
      if (outcome.contentType === 'application/json') {
        const parsed = parseJsonBody(outcome);
        accepted(parsed.ok ? parsed.json : null);
        throw new TicketFailure('SUPPORT_UNAVAILABLE');
      }
      if (!outcome.success) throw new TicketFailure('SUPPORT_UNAVAILABLE');
      return new Blob([outcome.body as Uint8Array<ArrayBuffer>], { type: outcome.contentType });
    },
  };
}

/** The page's own dependencies of the ticket state. */
export function ticketDependencies(): TicketDependencies {
  return {
    backend: ticketBackend(),
    randomUuid: () => crypto.randomUUID(),
    updateBusy: launcherUpdateBusy,
    subscribeUpdater: (listener) => launcherUpdater.subscribe(listener),
    poll: browserPollEnvironment,
  };
}
