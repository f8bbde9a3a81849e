// The whole recognition view around the image stage, as the program mounts it: a 7680 × 4320
// image with 10,000 classified regions in 500 summary rows, 2,000 images on the history page
// behind it, 20,000 taxa, a region selected in the region editor. In headless Chromium and in the
// program's own WebKitGTK view, as the canvas benchmark runs. Timed like the canvas benchmark's
// frames (from the input to the end of drawing, rendering included): wheel-zoom steps and drag
// frames with the region selected, pan frames and a pan's release (which sets the view in the
// workspace), and a commit: the release of a moved box, then "撤销". Budgets: every kind of frame
// 16.7 ms at the 90th percentile; a commit (the moved boxes' and the undos' together) 70 ms at
// the median.
//
// They see a part of the view drawn again at every zoom step, pan or commit though nothing it
// shows changed, which the canvas benchmark, timing the stage alone, does not. In Chromium: the
// hidden history page redrawn costs about half a second at each; every summary row redrawn at a
// commit, about 25 ms (caught by the commit's goal); the region editor redrawn at a zoom step,
// about 6 ms (within the run-to-run noise of a busy machine).
//
// Usage: npx tsx bench/web/recognition.bench.ts; the program as for the canvas benchmark.
import { cpus, loadavg } from "node:os";
import { median, p90, reportBudget } from "../budget.ts";
import { inBothEngines, type Evaluate } from "./benchPage.ts";

const REGIONS = 10_000;
const WHEEL_STEPS = 60;
/** Box drags (each a commit and an undo) and pans, and the frames of each: 60 frames of each. */
const DRAGS = [20, 3] as const;
const PANS = [10, 6] as const;
const FRAME_BUDGET_MS = 16.7;
const COMMIT_BUDGET_MS = 70;

function line(engine: string, label: string, times: number[], floor?: number[]) {
  console.log(
    `  ${engine}: ${label.padEnd(26)} ${median(times).toFixed(2).padStart(7)} ms median, ` +
      `${p90(times).toFixed(2).padStart(7)} ms p90, ${Math.max(...times).toFixed(2)} ms worst` +
      (floor ? `, p90 ${(p90(times) / p90(floor)).toFixed(1)} × the engine floor's` : ""),
  );
}

async function measure(engine: string, evaluate: Evaluate): Promise<void> {
  const open = await evaluate<{ history: number; boxes: number; rows: number; stage: string }>(
    "return window.bench.open(args[0]);",
    REGIONS,
  );
  console.log(
    `  ${engine}: (not budgeted) history page drawn ${open.history.toFixed(0)} ms; image opened ` +
      `from its card, boxes drawn ${open.boxes.toFixed(0)} ms; ${open.rows} summary rows; ` +
      `stage ${open.stage}`,
  );
  const floor = await evaluate<number[]>("return window.bench.floor(args[0]);", WHEEL_STEPS);
  line(engine, "engine floor", floor);
  await evaluate("return window.bench.select();");
  const wheel = await evaluate<number[]>("return window.bench.wheel(args[0]);", WHEEL_STEPS);
  line(engine, "wheel-zoom step", wheel, floor);
  reportBudget(`recognition view ${engine} wheel-zoom step, p90`, p90(wheel), {
    limit: FRAME_BUDGET_MS,
    unit: "ms",
  });
  const drag = await evaluate<{ moves: number[]; commits: number[]; undos: number[] }>(
    "return window.bench.drag(args[0], args[1]);",
    ...DRAGS,
  );
  line(engine, "drag frame", drag.moves, floor);
  reportBudget(`recognition view ${engine} drag frame, p90`, p90(drag.moves), {
    limit: FRAME_BUDGET_MS,
    unit: "ms",
  });
  line(engine, "commit of a moved box", drag.commits);
  line(engine, "undo", drag.undos);
  reportBudget(
    `recognition view ${engine} commit (a moved box or its undo), median`,
    median([...drag.commits, ...drag.undos]),
    { limit: COMMIT_BUDGET_MS, unit: "ms" },
  );
  const pan = await evaluate<{ moves: number[]; releases: number[] }>(
    "return window.bench.pan(args[0], args[1]);",
    ...PANS,
  );
  line(engine, "pan frame", pan.moves, floor);
  line(engine, "pan release", pan.releases, floor);
  reportBudget(`recognition view ${engine} pan frame, p90`, p90(pan.moves), {
    limit: FRAME_BUDGET_MS,
    unit: "ms",
  });
  reportBudget(`recognition view ${engine} pan release, p90`, p90(pan.releases), {
    limit: FRAME_BUDGET_MS,
    unit: "ms",
  });
}

console.log(
  `recognition view, 7680 × 4320 image, ${REGIONS} regions, 2,000 history images, 20,000 taxa ` +
    `(load average ${loadavg()[0].toFixed(1)} on ${cpus().length} processors)`,
);
await inBothEngines("recognition", measure);
