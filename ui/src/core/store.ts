export type Listener = () => void;
export type Unsubscribe = () => void;

/** The minimal observable every store offers. */
export interface Subscribable {
  subscribe(listener: Listener): Unsubscribe;
}

/** A set of listeners; a listener that throws does not stop the others. */
export class Emitter implements Subscribable {
  #listeners = new Set<Listener>();

  subscribe(listener: Listener): Unsubscribe {
    this.#listeners.add(listener);
    return () => {
      this.#listeners.delete(listener);
    };
  }

  notify(): void {
    for (const listener of [...this.#listeners]) {
      try {
        listener();
      } catch (error) {
        console.error('A store listener failed:', error);
      }
    }
  }

  clear(): void {
    this.#listeners.clear();
  }

  get size(): number {
    return this.#listeners.size;
  }
}
