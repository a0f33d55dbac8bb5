// The bridge over WebView2's web messages (the Windows host). The page posts
// `{id, cmd, args}` with `chrome.webview.postMessage`; the host answers with a web message
// `{id, ok}` or `{id, error}` (the failure string), and sends events as `{event, payload}` —
// the same shapes as the headless bridge's lines.

import { createEventListeners } from './event-listeners';
import type { Transport } from './transport';

/** The part of `window.chrome.webview` the channel uses. */
export interface WebView2Channel {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function webview2Transport(channel: WebView2Channel): Transport {
  const events = createEventListeners();
  const pending = new Map<number, Pending>();
  let nextId = 1;

  channel.addEventListener('message', ({ data }) => {
    if (!isRecord(data)) return;
    if (typeof data.event === 'string') {
      events.dispatch(data.event, data.payload);
      return;
    }
    if (typeof data.id !== 'number') return;
    const call = pending.get(data.id);
    if (!call) return;
    pending.delete(data.id);
    if ('error' in data) call.reject(new Error(typeof data.error === 'string' ? data.error : String(data.error)));
    else call.resolve(data.ok);
  });

  return {
    invoke: (cmd, args) =>
      new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          channel.postMessage({ id, cmd, args });
        } catch (error) {
          pending.delete(id);
          reject(error instanceof Error ? error : new Error(String(error)));
        }
      }),
    listen: events.listen,
  };
}
