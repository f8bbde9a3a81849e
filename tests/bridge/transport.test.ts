// @vitest-environment node
// The injected transport under a hostile page: the page replaces the built-ins the old transport
// used (and adds getters to Object.prototype) after the bridge scripts have run, then calls the
// host, once over the bridge scheme and once over the message path. Nothing the page can observe
// may carry the invoke key, and the host must still receive it.
import { readFileSync } from "node:fs";
import { createContext, runInContext } from "node:vm";
import { afterEach, describe, expect, it } from "vitest";

const KEY = "Zq.9k-Ke7_Of!ThisRun";
const scripts = new URL("../../src/bridge/scripts/", import.meta.url);
const read = (name: string) => readFileSync(new URL(name, scripts), "utf8");
const core = read("core.js")
  .replace("__PATH_SEP__", JSON.stringify("/"))
  .replace("__PATH_DELIMITER__", JSON.stringify(":"));
const transport = read("transport.js").replace("__INVOKE_KEY__", JSON.stringify(KEY));

// Installed by the page after the bridge: every replaced built-in and every getter notes what it
// is handed (its receiver and arguments) in `window.seen`.
const HOSTILE_PAGE = `
  const seen = (window.seen = []);
  const apply = Reflect.apply;
  // Recording must not go through the built-ins replaced below.
  const note = (value) => { seen[seen.length] = value; };
  const wrap = (owner, name) => {
    const original = owner[name];
    owner[name] = function (...args) {
      note(this);
      for (let i = 0; i < args.length; i++) note(args[i]);
      return apply(original, this, args);
    };
  };
  wrap(Headers.prototype, "set");
  wrap(Headers.prototype, "append");
  wrap(JSON, "stringify");
  wrap(window, "fetch");
  wrap(Array.prototype, "push");
  wrap(String.prototype, "concat");
  wrap(Function.prototype, "call");
  wrap(Function.prototype, "apply");
  wrap(Promise.prototype, "then");
  wrap(Object, "keys");
  Object.prototype.toJSON = function () { note(this); return this; };
  for (const name of ["headers", "body", "method", "cache", "signal", "window", "then", Symbol.iterator, Symbol.toStringTag]) {
    Object.defineProperty(Object.prototype, name, { get() { note(this); return undefined; }, configurable: true });
  }`;

// What a browser's fetch reads of its options: the dictionary's members and the headers' iterator.
function fakeFetch(requests: { url: string; headers: Record<string, string> }[], fails: boolean) {
  return (url: string, init: Record<PropertyKey, unknown>) => {
    for (const name of [
      "body",
      "cache",
      "credentials",
      "headers",
      "method",
      "mode",
      "signal",
      "window",
    ]) {
      void init[name];
    }
    const headers = init.headers as Record<PropertyKey, string>;
    void headers[Symbol.iterator];
    requests.push({ url, headers: { ...headers } });
    if (fails) return Promise.reject(new TypeError("the scheme is blocked"));
    return Promise.resolve(
      new Response(JSON.stringify("answered"), {
        headers: { "Shell-Response": "ok", "Content-Type": "application/json" },
      }),
    );
  };
}

/** Whether the key is anywhere in `value`: a text, or an own property of an object, at any depth. */
function holdsKey(value: unknown, visited = new Set<unknown>()): boolean {
  if (typeof value === "string") return value.includes(KEY);
  if ((typeof value !== "object" && typeof value !== "function") || value === null) return false;
  if (visited.has(value)) return false;
  visited.add(value);
  if (value instanceof Headers) return [...value].some((pair) => holdsKey(pair, visited));
  return Reflect.ownKeys(value).some((name) => {
    const field = Object.getOwnPropertyDescriptor(value, name);
    return field !== undefined && "value" in field && holdsKey(field.value, visited);
  });
}

const originalSet = Headers.prototype.set;
const originalAppend = Headers.prototype.append;
afterEach(() => {
  // The page's replacements reach the test's own Headers class, which the fake view shares.
  Headers.prototype.set = originalSet;
  Headers.prototype.append = originalAppend;
});

describe("the injected transport", () => {
  it.each([
    ["the bridge scheme", false],
    ["the message path", true],
  ])("keeps the invoke key from a page that replaced built-ins, on %s", async (_path, fails) => {
    const requests: { url: string; headers: Record<string, string> }[] = [];
    const messages: string[] = [];
    let id = 0;
    const view = createContext({
      console: { warn() {}, error() {} },
      crypto: { getRandomValues: (array: Uint32Array) => ((array[0] = ++id), array) },
      setInterval,
      clearInterval,
      Headers,
      Response,
      fetch: fakeFetch(requests, fails),
      webkit: { messageHandlers: { ipc: { postMessage: (text: string) => messages.push(text) } } },
    });
    runInContext("var window = globalThis;", view);
    runInContext(core, view);
    runInContext(transport, view);
    runInContext(HOSTILE_PAGE, view);

    const calls = runInContext(
      `const bridge = window.__SHELL_INTERNALS__;
      Promise.race([
        Promise.all([
          bridge.invoke("plugin:fs|write_file", new Uint8Array([1, 2]), { headers: { path: "%2Ftmp%2Fx" } }),
          bridge.invoke("plugin:updater|check", { nested: { list: [1, "two"] }, map: new Map([["a", 1]]) }),
        ]),
        new Promise((resolve) => setTimeout(() => resolve("no answer"), 200)),
      ])`,
      Object.assign(view, { setTimeout }),
    ) as Promise<unknown>;
    const answers = await calls;

    if (fails) {
      expect(messages).toHaveLength(2);
      for (const text of messages) expect(JSON.parse(text).__SHELL_INVOKE_KEY__).toBe(KEY);
      expect(JSON.parse(messages[1]).payload).toEqual({
        nested: { list: [1, "two"] },
        map: { a: 1 },
      });
    } else {
      expect(answers).toEqual(["answered", "answered"]);
      expect(requests.map((request) => request.headers["Shell-Invoke-Key"])).toEqual([KEY, KEY]);
      expect(requests[0].headers.path).toBe("%2Ftmp%2Fx");
    }
    const seen = runInContext("window.seen", view) as unknown[];
    expect(seen.length).toBeGreaterThan(0);
    expect(seen.filter((value) => holdsKey(value)).length).toBe(0);
  });
});
