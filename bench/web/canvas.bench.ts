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
import { cpus, loadavg } from "node:os";
import { median, p90, reportBudget } from "../budget.ts";
import { inBothEngines, type Evaluate } from "./benchPage.ts";

const REGIONS = 10_000;
const FRAMES = 60;
const OPEN_BUDGET_MS = 500;
const FRAME_BUDGET_MS = 16.7;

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
  const frames = async (zoom: string, floor: number[]) => {
    for (const [kind, label] of [
      ["pan", "pan frame"],
      ["wheel", "wheel-zoom step"],
      ["drag", "drag frame"],
    ]) {
      const times = await evaluate<number[]>(`return window.bench.${kind}(args[0]);`, FRAMES);
      console.log(
        `  ${engine}: ${`${label} (${zoom})`.padEnd(26)} ${median(times).toFixed(2).padStart(7)} ms median, ` +
          `${p90(times).toFixed(2).padStart(7)} ms p90, ${Math.max(...times).toFixed(2)} ms worst, ` +
          `p90 ${(p90(times) / p90(floor)).toFixed(1)} × the engine floor's`,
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
      `${p90(floor).toFixed(2).padStart(7)} ms p90 (a bare canvas over the stage, all of it drawn anew)`,
  );
  await frames("fit", floor);
  await evaluate("return window.bench.zoomIn(8);");
  await frames("8× fit", floor);
}

console.log(
  `image stage, 7680 × 4320 image, ${REGIONS} regions, 800 × 560 canvas ` +
    `(load average ${loadavg()[0].toFixed(1)} on ${cpus().length} processors)`,
);
await inBothEngines("canvas", measure);
