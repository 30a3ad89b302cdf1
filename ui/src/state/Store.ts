// A store: an immutable snapshot that is replaced whole on every change, and listeners that
// hear of each replacement.

export class Store<S extends object> {
  private state: Readonly<S>;
  private readonly listeners = new Set<() => void>();

  constructor(initial: S) {
    this.state = Object.freeze({ ...initial });
  }

  get snapshot(): Readonly<S> {
    return this.state;
  }

  /** Calls the listener after every change; returns the unsubscribe function. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  protected update(patch: Partial<S> | ((state: Readonly<S>) => Partial<S>)): void {
    const change = typeof patch === 'function' ? patch(this.state) : patch;
    this.state = Object.freeze({ ...this.state, ...change });
    for (const listener of [...this.listeners]) listener();
  }
}
