// How calls reach the host, whichever web view the page runs in.

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

/** How calls reach the host: the desktop host's message channel, or a test's stand-in. */
export interface Transport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
}
