// The page's side of the event channel: handlers by event name, each event fanned out to the
// handlers present when it arrives. One faulty handler never keeps the event from the others.

import type { EventHandler, Unlisten } from './transport';

export interface EventListeners {
  dispatch(name: string, payload: unknown): void;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
}

export function createEventListeners(): EventListeners {
  const listeners = new Map<string, Set<EventHandler>>();
  return {
    dispatch(name, payload) {
      for (const listener of [...(listeners.get(name) ?? [])]) {
        try {
          listener(payload);
        } catch (error) {
          console.error(`A handler of "${name}" failed:`, error);
        }
      }
    },
    async listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => {
        set.delete(handler);
      };
    },
  };
}
