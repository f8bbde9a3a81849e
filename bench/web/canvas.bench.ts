// The image stage at 7680 × 4320 with 10,000 regions in headless Chromium (software
// rendering): opening the image with its regions drawn, a frame of panning, a wheel-zoom step
// and a frame of dragging one box. Budgets: open 500 ms; each frame 16.7 ms median.
//
// A frame is timed from the input event to the end of drawing: the handlers, the rendering
// they cause, the canvas library's drawing (run at once instead of at the next frame) and the
// rasterisation of every canvas.
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { readFile, rm } from "node:fs/promises";
import { extname, join } from "node:path";
import { cpus, loadavg, tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { chromium } from "playwright-core";

const REGIONS = 10_000;
const FRAMES = 60;
const OPEN_BUDGET_MS = 500;
const FRAME_BUDGET_MS = 16.7;

const outDir = join(tmpdir(), `velmoc-canvas-bench-${process.pid}`);
process.env.BENCH_PAGE_OUT_DIR = outDir;
await build({ configFile: fileURLToPath(new URL("./vite.config.ts", import.meta.url)) });

const types: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
};
const server = createServer(async (request, response) => {
  const path = new URL(request.url ?? "/", "http://localhost").pathname;
  const file = join(outDir, path === "/" ? "index.html" : path);
  if (!file.startsWith(outDir)) {
    response.writeHead(404).end();
    return;
  }
  try {
    const body = await readFile(file);
    response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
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

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1];
const p90 = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.9)];
const verdict = (value: number, budget: number) => (value <= budget ? "ok" : "OVER BUDGET");
const line = (name: string, values: number[], budget: number) =>
  console.log(
    `  ${name.padEnd(26)} ${median(values).toFixed(2).padStart(7)} ms median, ` +
      `${p90(values).toFixed(2).padStart(7)} ms p90  ${verdict(median(values), budget)}`,
  );

try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 750 } });
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() => "bench" in window);

  console.log(
    `image stage, 7680 × 4320 image, ${REGIONS} regions, 800 × 560 canvas ` +
      `(load average ${loadavg()[0].toFixed(1)} on ${cpus().length} processors)`,
  );
  const open = await page.evaluate((count) => window.bench.open(count), REGIONS);
  console.log(
    `  open, boxes drawn          ${open.regions.toFixed(1).padStart(7)} ms  ${verdict(open.regions, OPEN_BUDGET_MS)}`,
  );
  console.log(`  open, image shown too      ${open.image.toFixed(1).padStart(7)} ms  `);

  line(
    "pan frame (fit zoom)",
    await page.evaluate((n) => window.bench.pan(n), FRAMES),
    FRAME_BUDGET_MS,
  );
  line(
    "wheel-zoom step (fit)",
    await page.evaluate((n) => window.bench.wheel(n), FRAMES),
    FRAME_BUDGET_MS,
  );
  line(
    "drag frame (fit zoom)",
    await page.evaluate((n) => window.bench.drag(n), FRAMES),
    FRAME_BUDGET_MS,
  );

  await page.evaluate(() => window.bench.zoomIn(8));
  line(
    "pan frame (8× fit)",
    await page.evaluate((n) => window.bench.pan(n), FRAMES),
    FRAME_BUDGET_MS,
  );
  line(
    "wheel-zoom step (8× fit)",
    await page.evaluate((n) => window.bench.wheel(n), FRAMES),
    FRAME_BUDGET_MS,
  );
  line(
    "drag frame (8× fit)",
    await page.evaluate((n) => window.bench.drag(n), FRAMES),
    FRAME_BUDGET_MS,
  );
} finally {
  await browser.close();
  server.close();
  await rm(outDir, { recursive: true, force: true });
}
