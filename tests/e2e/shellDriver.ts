// Drives the real desktop program: an X server of its own (Xvfb), the program built against the
// stand-in service, and WebKitWebDriver talking to the program's browser view.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { chmod, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
export const ROOT = fileURLToPath(new URL("../..", import.meta.url));
export const WEBDRIVER = process.env.WEBKIT_WEBDRIVER || "/usr/bin/WebKitWebDriver";

/**
 * Builds the program against `serviceOrigin`; `updateOrigin` empty keeps the build's default.
 * A test build: the variable SHELL_TEST_FAULT can make it fail on purpose.
 */
export async function buildProgram(
  buildDir: string,
  serviceOrigin: string,
  updateOrigin = "",
): Promise<string> {
  await run(
    "cmake",
    [
      "-S",
      ROOT,
      "-B",
      buildDir,
      "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
      `-DSHELL_SERVICE_ORIGIN=${serviceOrigin}`,
      `-DSHELL_UPDATE_ORIGIN=${updateOrigin}`,
      "-DSHELL_TEST_FAULTS=ON",
    ],
    { maxBuffer: 64 * 1024 * 1024 },
  );
  await run("cmake", ["--build", buildDir, "-j8", "--target", "velmoc-w"], {
    maxBuffer: 256 * 1024 * 1024,
  });
  return join(buildDir, "src/lib/velmoc-w");
}

export async function freePort(): Promise<number> {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const address = server.address();
  server.close();
  if (!address || typeof address === "string") throw new Error("no free port");
  return address.port;
}

export interface Display {
  display: string;
  stop(): Promise<void>;
}

/**
 * A private X server; its number is the one Xvfb picks and reports. It does not reset when its last
 * client leaves, which would drop a connection made meanwhile (a benchmark watching between runs).
 */
export async function startXvfb(): Promise<Display> {
  const child = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"],
    {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    },
  );
  const pipe = child.stdio[3] as NodeJS.ReadableStream;
  const number = await new Promise<string>((resolve, reject) => {
    let text = "";
    pipe.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    child.once("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return { display: `:${number}`, stop: () => stopChild(child) };
}

async function stopChild(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  await once(child, "exit");
}

/** The environment every program run gets: the display, a quiet GTK and a private home. */
export function programEnv(display: string, home: string): NodeJS.ProcessEnv {
  return {
    ...process.env,
    DISPLAY: display,
    GSETTINGS_BACKEND: "memory",
    NO_AT_BRIDGE: "1",
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
  };
}

export interface ProgramRun {
  status: number | null;
  stderr: string;
}

/** Runs the program without a driver until it ends by itself. */
export async function runProgram(program: string, env: NodeJS.ProcessEnv): Promise<ProgramRun> {
  const child = spawn(program, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr!.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  const [status] = (await once(child, "exit")) as [number | null];
  return { status, stderr };
}

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/** A WebDriver session on the program, which runs behind a wrapper that records how it ended. */
export class ShellSession {
  private constructor(
    private readonly base: string,
    private readonly id: string,
    private readonly driver: ChildProcess,
    private readonly dir: string,
  ) {}

  static async start(program: string, env: NodeJS.ProcessEnv): Promise<ShellSession> {
    const dir = await mkdtemp(join(tmpdir(), "shell-session-"));
    const wrapper = join(dir, "program.sh");
    await writeFile(
      wrapper,
      `#!/bin/sh\n"${program}" "$@" 2>>"${dir}/stderr" &\necho $! > "${dir}/pid"\nwait $!\necho $? > "${dir}/status"\n`,
    );
    await chmod(wrapper, 0o755);
    const port = await freePort();
    const driver = spawn(WEBDRIVER, [`--port=${port}`], {
      env: { ...env, SHELL_WEBVIEW_AUTOMATION: "true" },
      stdio: "ignore",
    });
    const base = `http://127.0.0.1:${port}`;
    let answer: { value: { sessionId: string } } | undefined;
    for (let attempt = 0; !answer; attempt++) {
      try {
        answer = (await request(`${base}/session`, "POST", {
          capabilities: {
            alwaysMatch: { "webkitgtk:browserOptions": { binary: wrapper, args: [] } },
          },
        })) as { value: { sessionId: string } };
      } catch (error) {
        // The driver takes a moment to listen; anything else than a refused connection is real.
        if (
          attempt > 100 ||
          !String((error as { cause?: unknown }).cause ?? error).includes("ECONNREFUSED")
        ) {
          await stopChild(driver);
          throw error;
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    return new ShellSession(base, answer.value.sessionId, driver, dir);
  }

  private url(path: string): string {
    return `${this.base}/session/${this.id}${path}`;
  }

  async title(): Promise<string> {
    return ((await request(this.url("/title"), "GET")) as { value: string }).value;
  }

  async currentUrl(): Promise<string> {
    return ((await request(this.url("/url"), "GET")) as { value: string }).value;
  }

  /** Runs an async function body in the page; it ends by calling `done(value)`. */
  async run<T = Json>(body: string, ...args: Json[]): Promise<T> {
    const script = `const done = arguments[arguments.length - 1]; (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1)).then(done, (e) => done({ thrown: String(e) }));`;
    return ((await request(this.url("/execute/async"), "POST", { script, args })) as { value: T })
      .value;
  }

  /** How long `run` may wait for its script (WebDriver's default is 30 s). */
  async setScriptTimeout(ms: number): Promise<void> {
    await request(this.url("/timeouts"), "POST", { script: ms });
  }

  /** The view as the user sees it, as PNG bytes. */
  async screenshot(): Promise<Buffer> {
    const answer = (await request(this.url("/screenshot"), "GET")) as { value: string };
    return Buffer.from(answer.value, "base64");
  }

  /**
   * Presses the primary mouse button at the first point of the view (CSS pixels from its
   * top-left), moves through the others and releases it at the last: a click or a drag.
   */
  async mouse(...points: { x: number; y: number }[]): Promise<void> {
    const to = ({ x, y }: { x: number; y: number }) => ({
      type: "pointerMove",
      x: Math.round(x),
      y: Math.round(y),
      origin: "viewport",
    });
    const [first, ...rest] = points;
    await request(this.url("/actions"), "POST", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            to(first),
            { type: "pointerDown", button: 0 },
            ...rest.map(to),
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
  }

  /** The handles of the windows the driver sees: the program's one view, unless the page opened more. */
  async windowHandles(): Promise<string[]> {
    return ((await request(this.url("/window/handles"), "GET")) as { value: string[] }).value;
  }

  /** The program's exit status once it has ended, and what it wrote to standard error. */
  async ended(): Promise<ProgramRun> {
    const status = await readFile(join(this.dir, "status"), "utf8");
    const stderr = await readFile(join(this.dir, "stderr"), "utf8").catch(() => "");
    return { status: Number(status.trim()), stderr };
  }

  async stderr(): Promise<string> {
    return readFile(join(this.dir, "stderr"), "utf8").catch(() => "");
  }

  async stop(): Promise<void> {
    await request(`${this.base}/session/${this.id}`, "DELETE").catch(() => undefined);
    // The driver's close does not end the program (only the user's does): a program that is
    // still running is ended here.
    const pid = Number(await readFile(join(this.dir, "pid"), "utf8").catch(() => "0"));
    if (pid && !(await this.ended().catch(() => null))) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {
        // It ended meanwhile.
      }
    }
    await stopChild(this.driver);
    await rm(this.dir, { recursive: true, force: true });
  }
}

async function request(url: string, method: string, body?: unknown): Promise<unknown> {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? undefined : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = (await response.json()) as { value?: { error?: string; message?: string } };
  if (!response.ok)
    throw new Error(`WebDriver ${method} ${url}: ${answer.value?.error} ${answer.value?.message}`);
  return answer;
}

/** The X window whose title is exactly `title`, once it shows (within about ten seconds). */
export async function findWindow(display: string, title: string): Promise<string> {
  const env = { ...process.env, DISPLAY: display };
  for (let attempt = 0; ; attempt++) {
    const found = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], {
      env,
    }).catch(() => ({ stdout: "" }));
    const window = found.stdout.trim().split("\n")[0] ?? "";
    if (window) return window;
    if (attempt > 200) throw new Error(`no window "${title}" appeared`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Whether a window with exactly this title is showing now. */
export async function windowShows(display: string, title: string): Promise<boolean> {
  const env = { ...process.env, DISPLAY: display };
  const found = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], {
    env,
  }).catch(() => ({ stdout: "" }));
  return found.stdout.trim() !== "";
}

/** Focuses a window and presses keys in it (xdotool key names, e.g. "Escape", "Tab"). */
export async function pressKeys(display: string, window: string, ...keys: string[]): Promise<void> {
  const env = { ...process.env, DISPLAY: display };
  await run("xdotool", ["windowfocus", "--sync", window], { env });
  // Typed as real key presses into the focused window (not sent as events to it).
  for (const key of keys) await run("xdotool", ["key", key], { env });
}

/** Answers the program's save dialog: types `path` into it and confirms, or cancels it. */
export async function answerSaveDialog(display: string, path: string | null): Promise<void> {
  const env = { ...process.env, DISPLAY: display };
  const window = await findWindow(display, "Save File");
  await run("xdotool", ["windowfocus", "--sync", window], { env });
  if (path === null) {
    await run("xdotool", ["key", "--window", window, "Escape"], { env });
    return;
  }
  await run("xdotool", ["key", "--window", window, "ctrl+a"], { env });
  await run("xdotool", ["type", "--window", window, "--delay", "2", path], { env });
  await run("xdotool", ["key", "--window", window, "Return"], { env });
}
