// The report function on the backend: the multipart form goes out with the session of the
// player who wrote it; the answer comes back as JSON whatever its status, because failures
// carry their code in the body.

import type { BackendEnvironment } from '../backend/environment';
import { functionUrl, jsonRequest } from '../backend/http';
import { currentAccessToken, type SessionSource } from '../backend/session';
import { currentLanguage } from '../i18n/i18n';
import { tickets } from '../support/ticket-state';
import { launcherUpdateBusy, launcherUpdater } from '../updater/launcher-updater';
import type { ReportDependencies } from './report-draft';

export const REPORT_TIMEOUT_MS = 60_000;
/** An answer is a small JSON object; anything longer is not one. */
export const REPORT_ANSWER_MAX_BYTES = 64 * 1024;

export interface BackendOverrides {
  environment?: BackendEnvironment;
  session?: SessionSource;
}

/**
 * Posts a report for `userId`. Resolves to the answer's JSON, to an `AUTH_REQUIRED` answer
 * when the session is not a confirmed one of that player, and to null when no readable answer
 * arrived (an unconfirmed delivery).
 */
export async function postReport(userId: string, form: FormData, overrides: BackendOverrides = {}): Promise<unknown> {
  const token = await currentAccessToken(userId, { confirmed: true }, overrides.session);
  if (!token) return { ok: false, code: 'AUTH_REQUIRED' };
  const outcome = await jsonRequest(
    {
      url: functionUrl('launcher-support'),
      method: 'POST',
      headers: { Accept: 'application/json' },
      body: form,
      accessToken: token,
      timeoutMs: REPORT_TIMEOUT_MS,
      maxBytes: REPORT_ANSWER_MAX_BYTES,
      nonSuccess: 'read',
    },
    overrides.environment,
  );
  if (!outcome.ok) {
    console.warn('The problem report got no readable answer:', outcome.message);
    return null;
  }
  return outcome.json;
}

/** The page's own dependencies of the report draft. */
export function reportDependencies(): ReportDependencies {
  return {
    randomUuid: () => crypto.randomUUID(),
    updateBusy: launcherUpdateBusy,
    language: currentLanguage,
    launcherVersion: () => launcherUpdater.getState().currentVersion,
    send: (userId, form) => postReport(userId, form),
    reportSent: () => void tickets.loadList(),
  };
}
