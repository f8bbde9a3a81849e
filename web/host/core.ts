// The core of the page side of the host bridge: calls, callbacks, channels and resources. It
// talks to the bridge object that the shell injects before the page's scripts run.

/** A method under this key turns an argument into what travels over the bridge. */
export const SHELL_TO_IPC_KEY = "__SHELL_TO_IPC_KEY__";

export interface InvokeOptions {
  headers?: HeadersInit;
}

interface ShellInternals {
  invoke(cmd: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  transformCallback(callback: (data: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

function internals(): ShellInternals {
  const bridge = (window as unknown as { __SHELL_INTERNALS__?: ShellInternals })
    .__SHELL_INTERNALS__;
  if (!bridge) throw new Error("the desktop shell's bridge is not present");
  return bridge;
}

/** Calls a host command; rejects with the shell's error value (a text), not an Error. */
export function invoke<T>(cmd: string, args: unknown = {}, options?: InvokeOptions): Promise<T> {
  return internals().invoke(cmd, args, options) as Promise<T>;
}

export function transformCallback(callback: (data: unknown) => void, once = false): number {
  return internals().transformCallback(callback, once);
}

type ChannelEvent<T> = { message: T; index: number } | { end: true; index: number };

/** An ordered stream of messages from the shell, delivered by index. */
export class Channel<T = unknown> {
  readonly id: number;
  #onmessage: (message: T) => void = () => {};
  #nextIndex = 0;
  #pending = new Map<number, T>();
  #endIndex: number | undefined;

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.#onmessage = onmessage;
    this.id = transformCallback((data) => this.#receive(data as ChannelEvent<T>));
  }

  set onmessage(handler: (message: T) => void) {
    this.#onmessage = handler;
  }

  get onmessage(): (message: T) => void {
    return this.#onmessage;
  }

  #receive(event: ChannelEvent<T>): void {
    if ("end" in event) {
      if (event.index === this.#nextIndex) this.#close();
      else this.#endIndex = event.index;
      return;
    }
    if (event.index !== this.#nextIndex) {
      this.#pending.set(event.index, event.message);
      return;
    }
    this.#deliver(event.message);
    while (this.#pending.has(this.#nextIndex)) {
      const message = this.#pending.get(this.#nextIndex) as T;
      this.#pending.delete(this.#nextIndex);
      this.#deliver(message);
    }
    if (this.#endIndex === this.#nextIndex) this.#close();
  }

  #deliver(message: T): void {
    this.#nextIndex += 1;
    try {
      this.#onmessage(message);
    } catch (error) {
      // A failing handler must not stop the stream: the error surfaces on its own.
      queueMicrotask(() => {
        throw error;
      });
    }
  }

  #close(): void {
    internals().unregisterCallback(this.id);
  }

  [SHELL_TO_IPC_KEY](): string {
    return `__CHANNEL__:${this.id}`;
  }

  toJSON(): string {
    return this[SHELL_TO_IPC_KEY]();
  }
}

/** An object the shell keeps for the page, named by its handle. */
export class Resource {
  readonly #rid: number;

  constructor(rid: number) {
    this.#rid = rid;
  }

  get rid(): number {
    return this.#rid;
  }

  /** Releases the shell's object. */
  async close(): Promise<void> {
    await invoke<null>("plugin:resources|close", { rid: this.rid });
  }
}
