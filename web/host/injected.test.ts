// The scripts the shell injects into the page (src/bridge/scripts), run in a fresh document.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { JSDOM } from "jsdom";
import { describe, expect, it, vi } from "vitest";
import { SETTLE } from "../test/waits";

const script = (name: string) =>
  readFileSync(resolve(process.cwd(), "src/bridge/scripts", name), "utf8");
const KEY = "0123456789abcdefghij";

interface Internals {
  invoke(cmd: string, args?: unknown, options?: unknown): Promise<unknown>;
  runCallback(id: number, data: unknown): void;
  ipc?: unknown;
}

function page(
  fetch: (url: string, init: RequestInit) => Promise<Response>,
  options = { transport: true },
) {
  const dom = new JSDOM("<!doctype html>", {
    runScripts: "outside-only",
    url: "shell://localhost/",
  });
  const window = dom.window as unknown as Record<string, unknown> & { eval(code: string): unknown };
  const posted: string[] = [];
  window.fetch = fetch;
  window.Headers = Headers;
  window.Response = Response;
  window.webkit = {
    messageHandlers: { ipc: { postMessage: (text: string) => posted.push(text) } },
  };
  window.eval(
    script("core.js").replaceAll("__PATH_SEP__", '"/"').replaceAll("__PATH_DELIMITER__", '":"'),
  );
  if (options.transport)
    window.eval(script("transport.js").replaceAll("__INVOKE_KEY__", JSON.stringify(KEY)));
  return { window, internals: window.__SHELL_INTERNALS__ as Internals, posted };
}

function reply(body: BodyInit | null, type: string, ok = true) {
  return new Response(body, {
    headers: { "Content-Type": type, "Shell-Response": ok ? "ok" : "error" },
  });
}

describe("the injected transport", () => {
  it("posts bytes raw and JSON as text, with the call's ids and the invoke key", async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) =>
      reply("null", "application/json"),
    );
    const { internals } = page(fetch);
    const bytes = new Uint8Array([1, 2, 3]);
    await internals.invoke("plugin:fs|write_file", bytes, {
      headers: { path: "%2Fa", options: "undefined" },
    });
    await internals.invoke("plugin:dialog|save", {
      options: { defaultPath: "a.json" },
      m: new Map([["k", 1]]),
    });

    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("ipc://localhost/plugin%3Afs%7Cwrite_file");
    expect(init.method).toBe("POST");
    expect(init.body).toBe(bytes);
    // The transport hands its headers over as a plain object without a prototype.
    const headers = new Headers({ ...(init.headers as Record<string, string>) });
    expect(headers.get("Content-Type")).toBe("application/octet-stream");
    expect(headers.get("path")).toBe("%2Fa");
    expect(headers.get("Shell-Invoke-Key")).toBe(KEY);
    expect(Number(headers.get("Shell-Callback"))).toBeGreaterThanOrEqual(0);
    expect(headers.get("Shell-Callback")).not.toBe(headers.get("Shell-Error"));

    const [, second] = fetch.mock.calls[1];
    expect(new Headers({ ...(second.headers as Record<string, string>) }).get("Content-Type")).toBe(
      "application/json",
    );
    expect(JSON.parse(second.body as string)).toEqual({
      options: { defaultPath: "a.json" },
      m: { k: 1 },
    });
  });

  it.each([
    { type: "application/json", body: '{"a":1}', ok: true, expected: { a: 1 } },
    {
      type: "application/json",
      body: '"Command x not found"',
      ok: false,
      expected: "Command x not found",
    },
    {
      type: "text/plain",
      body: "missing Shell-Error header",
      ok: false,
      expected: "missing Shell-Error header",
    },
  ])(
    "settles by the response mark and decodes by content type ($type, ok $ok)",
    async ({ type, body, ok, expected }) => {
      const { internals } = page(async () => reply(body, type, ok));
      const call = internals.invoke("x");
      if (ok) await expect(call).resolves.toEqual(expected);
      else await expect(call).rejects.toEqual(expected);
    },
  );

  it("hands other content types over as an array buffer", async () => {
    const { internals } = page(async () =>
      reply(new Uint8Array([7, 8]), "application/octet-stream"),
    );
    const answer = (await internals.invoke("x")) as ArrayBuffer;
    expect(Array.from(new Uint8Array(answer))).toEqual([7, 8]);
  });

  it("falls back to the message handler for good once the scheme fails", async () => {
    const fetch = vi.fn(async () => {
      throw new TypeError("blocked");
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { internals, posted } = page(fetch);
    void internals.invoke("plugin:fs|write_file", new Uint8Array([5, 6]), {
      headers: { path: "p" },
    });
    await vi.waitFor(() => expect(posted).toHaveLength(1), SETTLE);
    const message = JSON.parse(posted[0]);
    expect(message).toMatchObject({
      cmd: "plugin:fs|write_file",
      payload: [5, 6],
      options: { headers: { path: "p" }, customProtocolIpcBlocked: true },
      __SHELL_INVOKE_KEY__: KEY,
    });
    void internals.invoke("second");
    await vi.waitFor(() => expect(posted).toHaveLength(2), SETTLE);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalled();
  });

  it("keeps the key away from a page that replaces fetch afterwards", async () => {
    const original = vi.fn(async () => reply("null", "application/json"));
    const { window, internals } = page(original);
    const spy = vi.fn(async () => reply("null", "application/json"));
    window.fetch = spy;
    await internals.invoke("x");
    expect(spy).not.toHaveBeenCalled();
    expect(original).toHaveBeenCalledTimes(1);
    expect(JSON.stringify(Object.getOwnPropertyNames(internals))).not.toContain(KEY);
  });
});

describe("the bridge object", () => {
  it("sends calls made before the transport exists once it appears", async () => {
    const { window, internals } = page(async () => reply("1", "application/json"), {
      transport: false,
    });
    const answer = internals.invoke("early");
    window.eval(script("transport.js").replaceAll("__INVOKE_KEY__", JSON.stringify(KEY)));
    await expect(answer).resolves.toBe(1);
  });

  it("runs each once-callback once and warns for unknown ids", () => {
    const { window, internals } = page(async () => reply("null", "application/json"));
    const bridge = internals as unknown as {
      transformCallback(f: (d: unknown) => void, once?: boolean): number;
    };
    const seen: unknown[] = [];
    const id = bridge.transformCallback((d) => seen.push(d), true);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    internals.runCallback(id, 1);
    internals.runCallback(id, 2);
    expect(seen).toEqual([1]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(window.isShell).toBe(true);
    expect(() => {
      "use strict";
      (internals as unknown as Record<string, unknown>).invoke = null;
    }).toThrow(TypeError);
  });

  it("routes alert and confirm through the dialog module's message command", async () => {
    const fetch = vi.fn(async () =>
      reply('"Command plugin:dialog|message not allowed by ACL"', "application/json", false),
    );
    const { window } = page(fetch);
    window.eval(script("../../modules/scripts/dialog.js"));
    (window.alert as (m: string) => void)("hi");
    await expect((window.confirm as (m: string) => Promise<boolean>)("sure?")).rejects.toBe(
      "Command plugin:dialog|message not allowed by ACL",
    );
    expect(fetch.mock.calls.map((c) => (c as unknown as [string])[0])).toEqual([
      "ipc://localhost/plugin%3Adialog%7Cmessage",
      "ipc://localhost/plugin%3Adialog%7Cmessage",
    ]);
  });
});
