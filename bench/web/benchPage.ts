// Runs a benchmark page in two engines: headless Chromium and the desktop program's own
// WebKitGTK view under Xvfb. The page is built from bench/web/<name>/main.tsx into one classic
// script (styles inside), handed to Chromium by a local server with an empty page and to the
// program's page through its WebDriver; both offer their measurements as `window.bench`.
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { launchBrowser } from "../../tests/e2e/harness.ts";
import { ROOT, ShellSession, programEnv, startXvfb } from "../../tests/e2e/shellDriver.ts";

/** Runs an async function body inside the page (with `args`) and returns its value. */
export type Evaluate = <T>(body: string, ...args: (number | string)[]) => Promise<T>;

const PAGE =
  '<!doctype html><html lang="zh-CN"><meta charset="UTF-8"><body><script src="/bench.js"></script>';

/** Builds the page's script into a temporary folder; returns the folder and the script. */
export async function buildBenchPage(name: string): Promise<{ dir: string; script: string }> {
  const dir = join(tmpdir(), `velmoc-${name}-bench-${process.pid}`);
  process.env.BENCH_PAGE = name;
  process.env.BENCH_PAGE_OUT_DIR = dir;
  await build({ configFile: fileURLToPath(new URL("./vite.config.ts", import.meta.url)) });
  return { dir, script: await readFile(join(dir, "bench.js"), "utf8") };
}

export async function inChromium(dir: string, measure: (run: Evaluate) => Promise<void>) {
  const script = await readFile(join(dir, "bench.js"));
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://localhost").pathname;
    if (path === "/") response.writeHead(200, { "content-type": "text/html" }).end(PAGE);
    else if (path === "/bench.js") {
      response.writeHead(200, { "content-type": "text/javascript" }).end(script);
    } else response.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 750 } });
    page.on("pageerror", (error) => console.error("page error:", error.message));
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForFunction(() => "bench" in window);
    await measure((body, ...args) =>
      page.evaluate(
        ([source, values]) => {
          // An async function body, as the program's driver runs it.
          const AsyncFunction = Object.getPrototypeOf(async () => {})
            .constructor as FunctionConstructor;
          return new AsyncFunction("args", source)(values);
        },
        [body, args] as const,
      ),
    );
  } finally {
    await browser.close();
    server.close();
  }
}

/** The program to measure in: SHELL_PROGRAM or the default build's; null when not built. */
export function benchProgram(): string | null {
  const program = process.env.SHELL_PROGRAM || join(ROOT, "build/src/lib/velmoc-w");
  return existsSync(program) ? program : null;
}

/** The same page inside the program's own web view: the script is handed to its page. */
export async function inProgram(
  program: string,
  script: string,
  measure: (run: Evaluate) => Promise<void>,
) {
  const display = await startXvfb();
  const home = await mkdtemp(join(tmpdir(), "page-bench-home-"));
  const session = await ShellSession.start(program, programEnv(display.display, home));
  try {
    await session.setScriptTimeout(600_000);
    await session.run(`
      for (let i = 0; i < 400 && document.readyState !== "complete"; i++) {
        await new Promise((resolve) => setTimeout(resolve, 25));
      }
      ${script}
      for (let i = 0; i < 400 && !("bench" in window); i++) {
        await new Promise((resolve) => setTimeout(resolve, 25));
      }`);
    await measure((body, ...args) => session.run(body, ...args));
  } finally {
    await session.stop();
    await display.stop();
    await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

/**
 * Runs `measure` in Chromium, then in the program when it is built: in `starts` fresh pages of
 * each engine (a new browser page, a new program), so that figures of cold code can be taken
 * more than once. `measure` learns which start it runs in, counted from 0.
 */
export async function inBothEngines(
  name: string,
  measure: (engine: string, run: Evaluate, start: number) => Promise<void>,
  starts = 1,
) {
  const { dir, script } = await buildBenchPage(name);
  try {
    for (let start = 0; start < starts; start += 1) {
      await inChromium(dir, (run) => measure("Chromium", run, start));
    }
    const program = benchProgram();
    if (!program) {
      console.log("  WebKitGTK: not measured, the program is not built (build it first)");
      return;
    }
    for (let start = 0; start < starts; start += 1) {
      await inProgram(program, script, (run) => measure("WebKitGTK", run, start));
    }
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
