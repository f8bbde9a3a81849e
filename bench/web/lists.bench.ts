// The windowed lists with 20,000 taxa, in Chromium and in the program's own WebKitGTK view:
// "全部展开" on the species catalogue until its first frame is laid out, scrolling the opened tree,
// opening the taxon picker's list and scrolling it. Budgets: first frame 100 ms; scrolling at
// 60 frames a second, i.e. each scroll frame 16.7 ms at the 90th percentile.
// The two first frames are what a user meets once per start, with cold code: they are taken in
// several fresh starts of each engine and their median is the figure; the scrolling is taken in
// the first start.
// Usage: npx tsx bench/web/lists.bench.ts (the program as for bench/web/canvas.bench.ts).
import { cpus, loadavg } from "node:os";
import { median, p90, reportBudget } from "../budget.ts";
import { inBothEngines, type Evaluate } from "./benchPage.ts";

const FIRST_FRAME_MS = 100;
const FRAME_MS = 16.7;
const FRAMES = 60;
const STARTS = 5;

/** First-frame times of every start, per engine and figure. */
const firsts = new Map<string, Map<string, number[]>>();

function recordFirst(engine: string, name: string, ms: number) {
  const figures = firsts.get(engine) ?? new Map<string, number[]>();
  firsts.set(engine, figures);
  figures.set(name, [...(figures.get(name) ?? []), ms]);
}

async function measure(engine: string, run: Evaluate, start: number): Promise<void> {
  const frames = (name: string, times: number[]) => {
    console.log(
      `  ${engine}: ${name}: ${median(times).toFixed(1)} ms median, ${p90(times).toFixed(1)} ms p90, ` +
        `${Math.max(...times).toFixed(1)} ms worst`,
    );
    reportBudget(`${engine} ${name}, p90`, p90(times), { limit: FRAME_MS, unit: "ms" });
  };
  const taxa = await run<number>("return window.bench.taxa();");
  recordFirst(
    engine,
    `"全部展开" on ${taxa} taxa, first frame`,
    await run<number>("return window.bench.expandAll();"),
  );
  if (start === 0) {
    frames(
      "catalogue tree scroll frame",
      await run<number[]>("return window.bench.scrollTree(args[0], 400);", FRAMES),
    );
  }
  recordFirst(
    engine,
    `taxon picker over ${taxa} taxa, opening`,
    await run<number>("return window.bench.openPicker();"),
  );
  if (start !== 0) return;
  frames(
    "taxon picker scroll frame",
    await run<number[]>("return window.bench.scrollPicker(args[0], 300);", FRAMES),
  );
  const floor = await run<number[]>("return window.bench.scrollFloor(args[0], 400);", FRAMES);
  console.log(
    `  ${engine}: plain list of ${taxa} rows scrolled alike (the engine's floor): ` +
      `${median(floor).toFixed(1)} ms median, ${p90(floor).toFixed(1)} ms p90`,
  );
}

console.log(
  `windowed lists (load average ${loadavg()[0].toFixed(1)} on ${cpus().length} processors)`,
);
await inBothEngines("lists", measure, STARTS);
for (const [engine, figures] of firsts) {
  for (const [name, times] of figures) {
    const runs = times.map((ms) => ms.toFixed(1)).join(", ");
    console.log(`  ${engine}: ${name}: ${median(times).toFixed(1)} ms median (starts: ${runs})`);
    reportBudget(`${engine} ${name}, median of ${times.length} starts`, median(times), {
      limit: FIRST_FRAME_MS,
      unit: "ms",
    });
  }
}
