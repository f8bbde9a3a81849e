// The image stage at 7680 × 4320 with 10,000 regions, in two engines in one run: headless
// Chromium (software rendering) and the desktop program's own WebKitGTK view under Xvfb. The
// same page and figures in both: opening the image with its regions drawn, a frame of panning, a
// wheel-zoom step and a frame of dragging one box, at the fit zoom and at 8 × it. Budgets: open
// 500 ms; each kind of frame 16.7 ms at the 90th percentile.
//
// A frame is timed from the input event to the end of drawing: the handlers, the rendering
// they cause, the canvas library's drawing (run at once instead of at the next frame) and the
// rasterisation of every canvas.
//
// Usage: npx tsx bench/web/canvas.bench.ts; the program is SHELL_PROGRAM or
// build/src/lib/velmoc-w (scripts/bench.sh builds it), and without it only Chromium runs.
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { extname, join } from "node:path";
import { cpus, loadavg, tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { chromium } from "playwright-core";
import { ROOT, ShellSession, programEnv, startXvfb } from "../../tests/e2e/shellDriver.ts";
import { median, p90, reportBudget } from "../budget.ts";

const REGIONS = 10_000;
const FRAMES = 60;
const OPEN_BUDGET_MS = 500;
const FRAME_BUDGET_MS = 16.7;

/** Runs a body inside the page (an async function body with `args`) and returns its value. */
type Evaluate = <T>(body: string, ...args: (number | string)[]) => Promise<T>;

const outDir = join(tmpdir(), `velmoc-canvas-bench-${process.pid}`);
process.env.BENCH_PAGE_OUT_DIR = outDir;
await build({ configFile: fileURLToPath(new URL("./vite.config.ts", import.meta.url)) });
const assets = join(outDir, "assets");
const script = await readFile(
  join(assets, (await readdir(assets)).find((name) => name.endsWith(".js")) as string),
  "utf8",
);

/** Every measurement of the page, printed and held against the budgets under `engine`. */
async function measure(engine: string, evaluate: Evaluate): Promise<void> {
  const open = await evaluate<{ regions: number; image: number }>(
    "return window.bench.open(args[0]);",
    REGIONS,
  );
  console.log(
    `  ${engine}: open, boxes drawn ${open.regions.toFixed(1)} ms, image shown too ${open.image.toFixed(1)} ms`,
  );
  reportBudget(`canvas ${engine} open, boxes drawn`, open.regions, {
    limit: OPEN_BUDGET_MS,
    unit: "ms",
  });
  const frames = async (zoom: string) => {
    for (const [kind, label] of [
      ["pan", "pan frame"],
      ["wheel", "wheel-zoom step"],
      ["drag", "drag frame"],
    ]) {
      const times = await evaluate<number[]>(`return window.bench.${kind}(args[0]);`, FRAMES);
      console.log(
        `  ${engine}: ${`${label} (${zoom})`.padEnd(26)} ${median(times).toFixed(2).padStart(7)} ms median, ` +
          `${p90(times).toFixed(2).padStart(7)} ms p90, ${Math.max(...times).toFixed(2)} ms worst`,
      );
      reportBudget(`canvas ${engine} ${label} at ${zoom}, p90`, p90(times), {
        limit: FRAME_BUDGET_MS,
        unit: "ms",
      });
    }
  };
  const floor = await evaluate<number[]>("return window.bench.floor(args[0]);", FRAMES);
  console.log(
    `  ${engine}: ${"engine floor".padEnd(26)} ${median(floor).toFixed(2).padStart(7)} ms median, ` +
      `${p90(floor).toFixed(2).padStart(7)} ms p90 (a bare canvas of the stage's size, one copy)`,
  );
  await frames("fit");
  await evaluate("return window.bench.zoomIn(8);");
  await frames("8× fit");
}

async function inChromium(): Promise<void> {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://localhost").pathname;
    const file = join(outDir, path === "/" ? "index.html" : path);
    if (!file.startsWith(outDir)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      const types: Record<string, string> = { ".html": "text/html", ".js": "text/javascript" };
      response.writeHead(200, {
        "content-type": types[extname(file)] ?? "application/octet-stream",
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 750 } });
    page.on("pageerror", (error) => console.error("page error:", error.message));
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForFunction(() => "bench" in window);
    await measure("Chromium", (body, ...args) =>
      page.evaluate(([source, values]) => new Function("args", source)(values), [
        body,
        args,
      ] as const),
    );
  } finally {
    await browser.close();
    server.close();
  }
}

/** The same page inside the program's own web view: the script is handed to its page. */
async function inProgram(program: string): Promise<void> {
  const display = await startXvfb();
  const home = await mkdtemp(join(tmpdir(), "canvas-bench-home-"));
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
    await measure("WebKitGTK", (body, ...args) => session.run(body, ...args));
  } finally {
    await session.stop();
    await display.stop();
    await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

console.log(
  `image stage, 7680 × 4320 image, ${REGIONS} regions, 800 × 560 canvas ` +
    `(load average ${loadavg()[0].toFixed(1)} on ${cpus().length} processors)`,
);
try {
  await inChromium();
  const program = process.env.SHELL_PROGRAM || join(ROOT, "build/src/lib/velmoc-w");
  if (existsSync(program)) await inProgram(program);
  else console.log(`  WebKitGTK: not measured, no program at ${program} (build it first)`);
} finally {
  await rm(outDir, { recursive: true, force: true });
}
