import { describe, expect, it, vi } from 'vitest';
import { hostTransport } from './bridge';
import type { WebView2Channel } from './webview2-channel';

/** A stand-in for `window.chrome.webview`: records posted messages, delivers host messages. */
class FakeWebView implements WebView2Channel {
  readonly posted: Array<{ id: number; cmd: string; args: Record<string, unknown> }> = [];
  #listeners: Array<(event: { data: unknown }) => void> = [];
  failNextPost = false;

  postMessage(message: unknown): void {
    if (this.failNextPost) {
      this.failNextPost = false;
      throw new Error('The web view is closing.');
    }
    this.posted.push(structuredClone(message) as (typeof this.posted)[number]);
  }
  addEventListener(_type: 'message', listener: (event: { data: unknown }) => void): void {
    this.#listeners.push(listener);
  }
  /** What the host's PostWebMessageAsJson delivers: the parsed JSON as `data`. */
  hostSends(data: unknown): void {
    for (const listener of this.#listeners) listener({ data });
  }
}

function channel() {
  const webview = new FakeWebView();
  const transport = hostTransport({ chrome: { webview } });
  if (!transport) throw new Error('no transport detected');
  return { webview, transport };
}

describe('the WebView2 channel', () => {
  it('posts each call with its own id and settles it from the answer with that id, in any order', async () => {
    const { webview, transport } = channel();
    const first = transport.invoke('app.version', {});
    const second = transport.invoke('store.get', { path: 'settings.json', key: 'language' });
    expect(webview.posted).toEqual([
      { id: 1, cmd: 'app.version', args: {} },
      { id: 2, cmd: 'store.get', args: { path: 'settings.json', key: 'language' } },
    ]);
    webview.hostSends({ id: 2, ok: 'es' });
    webview.hostSends({ id: 1, ok: '1.0.8' });
    await expect(first).resolves.toBe('1.0.8');
    await expect(second).resolves.toBe('es');
  });

  it('rejects with exactly the failure string, and answers null as null', async () => {
    const { webview, transport } = channel();
    const failing = transport.invoke('download_season', { seasonId: 9 });
    const empty = transport.invoke('dialog.open', { directory: true });
    webview.hostSends({ id: 1, error: 'Unknown season 9.' });
    webview.hostSends({ id: 2, ok: null });
    await expect(failing).rejects.toThrow(new Error('Unknown season 9.'));
    await expect(empty).resolves.toBeNull();
  });

  it('ignores stray messages: unknown ids, repeated answers, shapes that are not answers', async () => {
    const { webview, transport } = channel();
    const call = transport.invoke('app.version', {});
    for (const stray of [null, 'text', [1], { id: 99, ok: 1 }, { id: '1', ok: 'wrong' }, { nothing: true }]) {
      webview.hostSends(stray);
    }
    webview.hostSends({ id: 1, ok: '1.1.0' });
    webview.hostSends({ id: 1, ok: 'twice' });
    await expect(call).resolves.toBe('1.1.0');
  });

  it('rejects a call the web view refused to post, and the next call still works', async () => {
    const { webview, transport } = channel();
    webview.failNextPost = true;
    await expect(transport.invoke('window.close', {})).rejects.toThrow('The web view is closing.');
    const next = transport.invoke('app.version', {});
    expect(webview.posted).toEqual([{ id: 2, cmd: 'app.version', args: {} }]);
    webview.hostSends({ id: 2, ok: '1.0.8' });
    await expect(next).resolves.toBe('1.0.8');
  });

  it('delivers events to the listeners of that event until they stop listening', async () => {
    const { webview, transport } = channel();
    const progress = vi.fn();
    const other = vi.fn();
    const stop = await transport.listen('download-progress', progress);
    await transport.listen('launcher-update-progress', other);
    webview.hostSends({ event: 'download-progress', payload: { seasonId: 1, percent: 40 } });
    stop();
    webview.hostSends({ event: 'download-progress', payload: { seasonId: 1, percent: 80 } });
    expect(progress.mock.calls).toEqual([[{ seasonId: 1, percent: 40 }]]);
    expect(other).not.toHaveBeenCalled();
  });

  it('is chosen only without the WebKitGTK handler, which wins when both are present', async () => {
    const webview = new FakeWebView();
    const postMessage = vi.fn(async () => 'from webkit');
    const both = hostTransport({ chrome: { webview }, webkit: { messageHandlers: { varkhold: { postMessage } } } });
    await expect(both?.invoke('app.version', {})).resolves.toBe('from webkit');
    expect(webview.posted).toEqual([]);
    expect(hostTransport({})).toBeNull();
  });
});
