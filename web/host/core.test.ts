import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Channel, Resource, SHELL_TO_IPC_KEY, invoke } from "./core";

type Callback = (data: unknown) => void;

function installBridge() {
  const callbacks = new Map<number, Callback>();
  let next = 1;
  const bridge = {
    invoke: vi.fn((_cmd: string, _args?: unknown, _options?: unknown): Promise<unknown> =>
      Promise.resolve(null),
    ),
    transformCallback: vi.fn((callback: Callback) => {
      const id = next++;
      callbacks.set(id, callback);
      return id;
    }),
    unregisterCallback: vi.fn((id: number) => callbacks.delete(id)),
  };
  Object.defineProperty(window, "__SHELL_INTERNALS__", { value: bridge, configurable: true });
  return { bridge, callbacks };
}

describe("Channel", () => {
  let shell: ReturnType<typeof installBridge>;
  beforeEach(() => {
    shell = installBridge();
  });
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>).__SHELL_INTERNALS__;
  });

  it.each([
    { name: "in order", arrivals: [0, 1, 2], end: 3 },
    { name: "out of order", arrivals: [1, 0, 2], end: 3 },
    { name: "reversed", arrivals: [2, 1, 0], end: 3 },
  ])(
    "hands messages over by index ($name) and unregisters after the end mark",
    ({ arrivals, end }) => {
      const seen: string[] = [];
      const channel = new Channel<string>((m) => seen.push(m));
      const deliver = shell.callbacks.get(channel.id)!;
      for (const index of arrivals) deliver({ message: `m${index}`, index });
      expect(seen).toEqual(["m0", "m1", "m2"]);
      expect(shell.bridge.unregisterCallback).not.toHaveBeenCalled();
      deliver({ end: true, index: end });
      expect(shell.bridge.unregisterCallback).toHaveBeenCalledWith(channel.id);
    },
  );

  it("waits for missing messages before honouring an early end mark", () => {
    const seen: number[] = [];
    const channel = new Channel<number>((m) => seen.push(m));
    const deliver = shell.callbacks.get(channel.id)!;
    deliver({ end: true, index: 2 });
    deliver({ message: 1, index: 1 });
    expect(shell.bridge.unregisterCallback).not.toHaveBeenCalled();
    deliver({ message: 0, index: 0 });
    expect(seen).toEqual([0, 1]);
    expect(shell.bridge.unregisterCallback).toHaveBeenCalledWith(channel.id);
  });

  it("keeps delivering after a handler throws, and rethrows outside the delivery", async () => {
    const seen: number[] = [];
    const errors: unknown[] = [];
    const queued = vi.spyOn(globalThis, "queueMicrotask").mockImplementation((task) => {
      try {
        task();
      } catch (error) {
        errors.push(error);
      }
    });
    const channel = new Channel<number>((m) => {
      seen.push(m);
      if (m === 0) throw new Error("handler failed");
    });
    const deliver = shell.callbacks.get(channel.id)!;
    deliver({ message: 0, index: 0 });
    deliver({ message: 1, index: 1 });
    expect(seen).toEqual([0, 1]);
    expect(errors).toEqual([new Error("handler failed")]);
    queued.mockRestore();
  });

  it("travels as its channel text", () => {
    const channel = new Channel();
    expect(channel[SHELL_TO_IPC_KEY]()).toBe(`__CHANNEL__:${channel.id}`);
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":"__CHANNEL__:${channel.id}"}`);
  });

  it("releases resources by handle and passes the shell's rejection text through", async () => {
    shell.bridge.invoke.mockRejectedValueOnce("The resource id 7 is invalid.");
    await expect(new Resource(7).close()).rejects.toBe("The resource id 7 is invalid.");
    expect(shell.bridge.invoke).toHaveBeenCalledWith(
      "plugin:resources|close",
      { rid: 7 },
      undefined,
    );
    await expect(invoke("x")).resolves.toBeNull();
  });
});
