// The real desktop program under its own X server, driven through WebKitWebDriver: start-up,
// the page's policy, the host bridge under the permission set, exports through the save dialog,
// and the exit statuses.
import { randomBytes } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { e2e } from "./harness.ts";
import {
  ShellSession,
  answerSaveDialog,
  buildProgram,
  findWindow,
  programEnv,
  runProgram,
  startXvfb,
  type Display,
} from "./shellDriver.ts";
import { requestWindowClose } from "./x11.ts";

// Inside this checkout (a CMake cache belongs to one source tree), ignored by git and the
// linters; kept between runs to build incrementally.
const buildDir =
  process.env.SHELL_E2E_BUILD_DIR ||
  fileURLToPath(new URL("../../build-e2e-shell", import.meta.url));

let display: Display;
let home: string;
let program: string;
let session: ShellSession;

beforeAll(async () => {
  program = await buildProgram(buildDir, e2e().serviceOrigin);
  display = await startXvfb();
  home = await mkdtemp(join(tmpdir(), "shell-home-"));
  session = await ShellSession.start(program, programEnv(display.display, home));
});

afterAll(async () => {
  await session?.stop();
  await display?.stop();
  if (home) await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

/** Calls a host command from the page: ["ok", value] or ["error", the shell's text]. */
const INVOKE = `
  const [cmd, input, headers] = args;
  const payload = Array.isArray(input) ? new Uint8Array(input) : input;
  try {
    return ["ok", await window.__SHELL_INTERNALS__.invoke(cmd, payload, headers ? { headers } : undefined)];
  } catch (error) {
    return ["error", error];
  }`;

describe("the desktop program", () => {
  it("starts on the sign-in page of its own origin, with the bridge present", async () => {
    expect(await session.title()).toBe("澄禾显微AI");
    expect(await session.currentUrl()).toBe("shell://localhost/index.html");
    const page = await session.run(`
      for (let i = 0; i < 200 && !document.body.innerText.includes("获取验证码"); i++) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return [document.body.innerText.includes("获取验证码"), window.isShell, typeof window.__SHELL_INTERNALS__.invoke];`);
    expect(page).toEqual([true, true, "function"]);
    // The view keeps its storage in the per-user data folder under the identifier.
    expect(existsSync(join(home, "data", "com.velmoc.water"))).toBe(true);
  });

  it("reaches the stand-in service from its page origin", async () => {
    const health = await session.run(
      `const response = await fetch(args[0] + "/api/health");
      return [response.status, typeof (await response.json()).error];`,
      e2e().serviceOrigin,
    );
    // Without a session the service answers 401 with its error body; the page can read both
    // only because the service admits the page's origin.
    expect(health).toEqual([401, "string"]);
  });

  it("enforces the page's policy: no inline script, no eval, no navigation away", async () => {
    const result = await session.run(`
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.body.appendChild(script);
      let evaluated;
      try { evaluated = eval("1 + 1"); } catch (error) { evaluated = error.name; }
      await new Promise((resolve) => setTimeout(resolve, 100));
      return [window.__inlineRan === true, evaluated];`);
    expect(result).toEqual([false, "EvalError"]);
    await session.run(`location.href = "https://example.com/"; return null;`);
    expect(await session.currentUrl()).toBe("shell://localhost/index.html");
  });

  it.each([
    ["plugin:dialog|open", {}, undefined, "Command plugin:dialog|open not allowed by ACL"],
    [
      "plugin:dialog|message",
      { message: "x" },
      undefined,
      "Command plugin:dialog|message not allowed by ACL",
    ],
    [
      "plugin:window|set_title",
      { value: "x" },
      undefined,
      "Command plugin:window|set_title not allowed by ACL",
    ],
    ["plugin:FS|write_file", [1], undefined, "Command plugin:FS|write_file not allowed by ACL"],
    ["greet", {}, undefined, "Command greet not found"],
    ["plugin:resources|close", { rid: 4242 }, undefined, "The resource id 4242 is invalid."],
    [
      "plugin:fs|write_file",
      [1, 2, 3],
      { path: encodeURIComponent("/tmp/never-chosen.bin"), options: "undefined" },
      "forbidden path: /tmp/never-chosen.bin",
    ],
    [
      "plugin:fs|write_file",
      { a: 1 },
      { path: "%2Ftmp%2Fx", options: "undefined" },
      "unexpected invoke body",
    ],
    ["plugin:fs|write_file", [1], { options: "undefined" }, "missing file path"],
  ])("refuses %s with the shell's text", async (cmd, args, headers, text) => {
    expect(await session.run(INVOKE, cmd, args, headers ?? null)).toEqual(["error", text]);
    expect(existsSync("/tmp/never-chosen.bin")).toBe(false);
  });

  it("answers other methods than POST on the bridge with 405", async () => {
    const result = await session.run(`
      const response = await fetch("ipc://localhost/plugin%3Adialog%7Csave");
      return [response.status, await response.text()];`);
    expect(result).toEqual([405, "only POST and OPTIONS are allowed"]);
  });

  it("drops a call with another invoke key without answering it", async () => {
    const before = await session.stderr();
    const result = await session.run(`
      let settled = false;
      fetch("ipc://localhost/plugin%3Aresources%7Cclose", {
        method: "POST",
        body: JSON.stringify({ rid: 1 }),
        headers: { "Content-Type": "application/json", "Shell-Callback": "1", "Shell-Error": "2", "Shell-Invoke-Key": "00000000000000000000" },
      }).then(() => (settled = true), () => (settled = true));
      const next = await window.__SHELL_INTERNALS__.invoke("greet").catch((error) => error);
      return [settled, next];`);
    expect(result).toEqual([false, "Command greet not found"]);
    await vi.waitFor(
      async () => expect((await session.stderr()).length).toBeGreaterThan(before.length),
      { timeout: 15_000 },
    );
  });

  it("survives a page that posts a Blob, a form with a file or a Request with a body to the bridge", async () => {
    const result = await session.run(`
      // Without the call headers the bridge answers 500 once it has the request in hand.
      const headers = { "Content-Type": "application/octet-stream" };
      const blob = await fetch("ipc://localhost/a", { method: "POST", body: new Blob([new Uint8Array([1, 2])]), headers })
        .then((r) => r.status, (e) => e.name);
      const form = new FormData();
      form.append("file", new Blob(["x"]), "x.txt");
      const formed = await fetch("ipc://localhost/b", { method: "POST", body: form }).then((r) => r.status, (e) => e.name);
      const frame = document.createElement("iframe");
      document.body.appendChild(frame);
      const framed = await frame.contentWindow
        .fetch("ipc://localhost/c", { method: "POST", body: new frame.contentWindow.Blob(["y"]), headers })
        .then((r) => r.status, (e) => e.name);
      frame.remove();
      let xhr;
      try { const x = new XMLHttpRequest(); x.open("POST", "ipc://localhost/d"); x.send(new Blob(["z"])); xhr = "sent"; }
      catch (error) { xhr = error.name; }
      return [blob, formed, framed, xhr, await window.__SHELL_INTERNALS__.invoke("greet").catch((error) => error)];`);
    // Each body is either turned into bytes (and then refused for its missing call headers) or
    // refused in the page; what matters is that the program is still there to answer.
    const [blob, formed, framed, xhr, after] = result as [
      unknown,
      unknown,
      unknown,
      unknown,
      unknown,
    ];
    expect(blob).toBe(500);
    expect([500, "InvalidStateError"]).toContain(formed);
    expect(framed).toBe(500);
    expect(xhr).toBe("TypeError");
    expect(after).toBe("Command greet not found");
  });

  it("resolves a cancelled save dialog with null and writes only where the dialog answered", async () => {
    const cancelled = session.run(INVOKE, "plugin:dialog|save", {
      options: { defaultPath: "x.json" },
    });
    await answerSaveDialog(display.display, null);
    expect(await cancelled).toEqual(["ok", null]);

    // The dialog is typed into, so the name stays within what the test keyboard can type.
    const target = join(home, `export-${randomBytes(4).toString("hex")}-records.json`);
    const chosen = session.run(INVOKE, "plugin:dialog|save", {
      options: { defaultPath: "42-records.json" },
    });
    await answerSaveDialog(display.display, target);
    expect(await chosen).toEqual(["ok", target]);

    // Every byte value, larger than what travels inline, then a shorter write that replaces it.
    const bytes = Array.from({ length: 70_000 }, (_, i) => (i * 7) % 256);
    const headers = { path: encodeURIComponent(target), options: "undefined" };
    expect(await session.run(INVOKE, "plugin:fs|write_file", bytes, headers)).toEqual(["ok", null]);
    expect([...(await readFile(target))]).toEqual(bytes);
    expect(await session.run(INVOKE, "plugin:fs|write_file", [1, 2, 3], headers)).toEqual([
      "ok",
      null,
    ]);
    expect([...(await readFile(target))]).toEqual([1, 2, 3]);

    const sibling = `${target}.bak`;
    expect(
      await session.run(INVOKE, "plugin:fs|write_file", [1], {
        path: encodeURIComponent(sibling),
        options: "undefined",
      }),
    ).toEqual(["error", `forbidden path: ${sibling}`]);
    expect(existsSync(sibling)).toBe(false);
  });

  it("answers the application's identity", async () => {
    const answers = await session.run(`
      const keys = ["name", "version", "identifier", "shell_version", "bundle_type", "supports_multiple_windows"];
      return Promise.all(keys.map((key) => window.__SHELL_INTERNALS__.invoke("plugin:app|" + key)));`);
    expect(answers).toEqual(["澄禾显微AI", "0.2.7", "com.velmoc.water", "0.2.7", "nsis", false]);
  });

  it("delivers events between page and shell in order, and nothing after unlisten", async () => {
    const result = await session.run(`
      const shell = window.__SHELL_INTERNALS__;
      const received = [];
      const channel = shell.transformCallback((data) => received.push(data));
      const id = await shell.invoke("plugin:event|listen", { event: "probe", target: "main", handler: "__CHANNEL__:" + channel });
      for (const n of [1, 2, 3]) {
        await shell.invoke("plugin:event|emit", { event: "probe", payload: { n } });
        await shell.invoke("plugin:event|emit_to", { target: "other", event: "probe", payload: { n: -n } });
      }
      await shell.invoke("plugin:event|unlisten", { event: "probe", eventId: id });
      await shell.invoke("plugin:event|emit", { event: "probe", payload: { n: 4 } });
      // Events travel apart from the calls' answers: wait for the end mark (a loaded machine
      // may take long), then a little more for anything that would wrongly follow it.
      const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
      for (let i = 0; i < 200 && !received.some((r) => r.end); i++) await sleep(50);
      await sleep(200);
      return [id, received, shell.callbacks.has(channel)];`);
    const [id, received, registered] = result as [number, unknown[], boolean];
    expect(received).toEqual([
      { message: { event: "probe", id, payload: { n: 1 } }, index: 0 },
      { message: { event: "probe", id, payload: { n: 2 } }, index: 1 },
      { message: { event: "probe", id, payload: { n: 3 } }, index: 2 },
      { end: true, index: 3 },
    ]);
    // The page's own callback stays until the page's channel handles the end mark.
    expect(registered).toBe(true);
  });

  it("resolves paths and the application's folders", async () => {
    const answers = await session.run(`
      const invoke = window.__SHELL_INTERNALS__.invoke;
      return Promise.all([
        invoke("plugin:path|resolve_directory", { directory: "appData", path: "records" }),
        invoke("plugin:path|join", { paths: ["/a", "b/../c", "d.json"] }),
        invoke("plugin:path|basename", { path: "/a/b/42-records.json", ext: ".json" }),
        invoke("plugin:path|is_absolute", { path: "a/b" }),
        invoke("plugin:path|extname", { path: "/a/b" }).catch((error) => error),
      ]);`);
    expect(answers).toEqual([
      join(home, "data", "com.velmoc.water", "records"),
      "/a/c/d.json",
      "42-records",
      false,
      "the path has no extension: /a/b",
    ]);
  });

  it("answers the window's queries from the real window and display", async () => {
    const answers = (await session.run(`
      const invoke = (key, args) => window.__SHELL_INTERNALS__.invoke("plugin:" + key, args);
      return {
        title: await invoke("window|title"),
        innerSize: await invoke("window|inner_size"),
        scale: await invoke("window|scale_factor"),
        visible: await invoke("window|is_visible"),
        resizable: await invoke("window|is_resizable"),
        maximized: await invoke("window|is_maximized"),
        windows: await invoke("window|get_all_windows"),
        monitors: await invoke("window|available_monitors"),
        viewSize: await invoke("webview|webview_size"),
        webviews: await invoke("webview|get_all_webviews"),
        cursor: await invoke("window|cursor_position"),
        page: [window.innerWidth, window.innerHeight],
        unknown: await invoke("window|title", { label: "other" }).catch((error) => error),
      };`)) as Record<string, unknown>;
    expect(answers).toMatchObject({
      title: "澄禾显微AI",
      innerSize: { width: 1440, height: 960 },
      scale: 1,
      visible: true,
      resizable: true,
      maximized: false,
      windows: ["main"],
      viewSize: { width: 1440, height: 960 },
      webviews: [{ label: "main", windowLabel: "main" }],
      page: [1440, 960],
      unknown: "no window labelled other",
    });
    expect(answers.monitors).toEqual([
      expect.objectContaining({
        position: { x: 0, y: 0 },
        size: { width: 1600, height: 1200 },
        scaleFactor: 1,
      }),
    ]);
    expect(answers.cursor).toEqual({ x: expect.any(Number), y: expect.any(Number) });
  });

  it("keeps its page and stays running whatever the page does to its window", async () => {
    const page = await session.run(`
      const opened = [window.open("https://example.com/"), window.open("shell://localhost/index.html")];
      const link = document.createElement("a");
      link.href = "https://example.com/";
      document.body.appendChild(link);
      link.click();
      link.target = "_blank";
      link.click();
      location.assign("http://127.0.0.1:9/");
      window.close();
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return [opened.map((w) => w === null), location.href];`);
    expect(page).toEqual([[true, true], "shell://localhost/index.html"]);
    expect(await session.windowHandles()).toHaveLength(1);
    expect(await session.currentUrl()).toBe("shell://localhost/index.html");
    expect(await session.run(`return typeof window.__SHELL_INTERNALS__.invoke;`)).toBe("function");
    await expect(session.ended()).rejects.toThrow();
  });

  it("ends with status 0 when the user closes its window", async () => {
    // As the close box does; the driver's own window close is the page's close to the view.
    await requestWindowClose(
      display.display,
      Number(await findWindow(display.display, "澄禾显微AI")),
    );
    const ended = await vi.waitFor(() => session.ended(), { timeout: 60_000, interval: 100 });
    expect(ended.status).toBe(0);
  });
});

/** A fatal report with the line of its source position left out, which edits move. */
const atAnyLine = (stderr: string) => stderr.replace(/(\.cpp):\d+: /g, "$1:_: ");

describe("the program's fatal exits", () => {
  it.each([
    [
      "building its context fails",
      { SHELL_TEST_FAULT: "context" },
      "thread 'generated shell context creation' panicked at src/lib/run.cpp:_: injected by the test build\n" +
        "the generated Shell `Context` panicked during creation\n",
    ],
    [
      "an exception escapes on the main thread while the window is open",
      { SHELL_TEST_FAULT: "main thread" },
      "thread 'main' panicked: uncaught exception: injected by the test build\n",
    ],
    [
      "its data folder cannot be created",
      { XDG_DATA_HOME: "/dev/null" },
      "thread 'main' panicked at src/lib/shell_builder.cpp:_: Failed to setup app: " +
        "cannot create the data folder /dev/null/com.velmoc.water: Not a directory\n",
    ],
  ])("ends with status 101 and its report when %s", async (_, env, stderr) => {
    const result = await runProgram(program, { ...programEnv(display.display, home), ...env });
    expect({ ...result, stderr: atAnyLine(result.stderr) }).toEqual({ status: 101, stderr });
  });
});

describe("a build whose update endpoint is not https", () => {
  it("refuses to start with status 101 and the start-up line", async () => {
    try {
      const insecure = await buildProgram(buildDir, e2e().serviceOrigin, "http://127.0.0.1:9");
      const result = await runProgram(insecure, programEnv(display.display, home));
      expect({ ...result, stderr: atAnyLine(result.stderr) }).toEqual({
        status: 101,
        stderr:
          "thread 'main' panicked at src/lib/run.cpp:_: 澄禾显微AI application failed to start: " +
          "The configured updater endpoint must use a secure protocol like `https`.\n",
      });
    } finally {
      // The next run of the suite starts from the ordinary build again.
      await buildProgram(buildDir, e2e().serviceOrigin);
    }
  });
});
