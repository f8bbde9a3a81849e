// Cold start as a user meets it, under Xvfb and without automation: from starting the program to
// the first frame in which its window shows content, seen in the X server's pixels; beside a bare
// view of the same platform layer loading a one-element page (bench/shell/bare_view.cpp), and the
// same bare view running the framework's own floor (bench/web/startup-floor: React, the widget
// theme and one button) and the program's first screen drawn by its page
// (bench/web/startup-screen), runs alternating. The last two show what the page's own first render
// costs: the program's window shows the page document's still picture of the first screen before
// it. Also the proportional memory (PSS) of the program's own process at that frame.
// Usage: npx tsx bench/shell/startup.bench.ts [program [bare view]]
//   program: the built program, by default build/src/lib/velmoc-w
//   bare view: by default the program's build folder's bench/shell/shell_bare_view
import { spawn } from "node:child_process";
import { once } from "node:events";
import { copyFile, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { ROOT, programEnv, startXvfb } from "../../tests/e2e/shellDriver.ts";
import { median, reportBudget } from "../budget.ts";
import { buildBenchPage } from "../web/benchPage.ts";
import { waitForFirstFrame } from "./pixels.ts";

// Single runs here spread over a few hundred milliseconds: medians of fewer runs move by tens.
const RUNS = 11;
const program =
  process.argv[2] || process.env.SHELL_PROGRAM || join(ROOT, "build/src/lib/velmoc-w");
const bareView = process.argv[3] || join(dirname(program), "../../bench/shell/shell_bare_view");
// The system's caches (the graphics driver's shader cache among them) stay warm between runs, as
// on a user's machine; each run's home, with the program's data folder, is new.
const sharedCache = await mkdtemp(join(tmpdir(), "shell-startup-cache-"));

interface Run {
  firstFrameMs: number;
  pssMb: number;
}

async function once_(executable: string, display: string, args: string[] = []): Promise<Run> {
  const home = await mkdtemp(join(tmpdir(), "shell-startup-"));
  const env = { ...programEnv(display, home), XDG_CACHE_HOME: sharedCache };
  const started = performance.now();
  const child = spawn(executable, args, { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr!.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  const ended = once(child, "exit");
  const watching = new AbortController();
  const frame = waitForFirstFrame(display, watching.signal);
  try {
    const seen = await Promise.race([
      frame,
      ended.then(([status]) => {
        throw new Error(`${executable} ended with ${status} before its first frame: ${stderr}`);
      }),
    ]);
    const rollup = await readFile(`/proc/${child.pid}/smaps_rollup`, "utf8");
    const pssKb = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1]);
    return { firstFrameMs: seen.at - started, pssMb: pssKb / 1024 };
  } finally {
    watching.abort();
    await frame.catch(() => {});
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    await ended.catch(() => {});
    await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const list = (values: number[], digits = 0) => values.map((v) => v.toFixed(digits)).join(", ");
const firstFrames = (name: string, ms: number[]) =>
  console.log(
    `${name}, start to first frame: median ${median(ms).toFixed(0)} ms (runs: ${list(ms)})`,
  );

const floorPage = await buildBenchPage("startup-floor");
const screenPage = await buildBenchPage("startup-screen");
// The sidebar's icon, which the bare view serves from the script's folder.
await copyFile(join(ROOT, "web/public/app-icon.png"), join(screenPage.dir, "app-icon.png"));
const display = await startXvfb();
try {
  const bare: Run[] = [];
  const floor: Run[] = [];
  const screen: Run[] = [];
  const ours: Run[] = [];
  for (let i = 0; i < RUNS; i++) {
    bare.push(await once_(bareView, display.display));
    floor.push(await once_(bareView, display.display, [join(floorPage.dir, "bench.js")]));
    screen.push(await once_(bareView, display.display, [join(screenPage.dir, "bench.js")]));
    ours.push(await once_(program, display.display));
  }
  const bareMs = bare.map((r) => r.firstFrameMs);
  const floorMs = floor.map((r) => r.firstFrameMs);
  const screenMs = screen.map((r) => r.firstFrameMs);
  const ourMs = ours.map((r) => r.firstFrameMs);
  const pss = ours.map((r) => r.pssMb);
  const beyond = (ms: number[], than: number[]) => (median(ms) - median(than)).toFixed(0);
  firstFrames("bare view", bareMs);
  firstFrames("framework floor in the bare view", floorMs);
  firstFrames("the program's first screen in the bare view", screenMs);
  console.log(
    `framework floor beyond the bare view: ${beyond(floorMs, bareMs)} ms; the first screen ` +
      `drawn by its page, beyond the floor: ${beyond(screenMs, floorMs)} ms; the program, whose ` +
      `page document shows a still picture of its first screen until the page draws it: ` +
      `${beyond(ourMs, bareMs)} ms beyond the bare view (medians)`,
  );
  firstFrames("program", ourMs);
  console.log(
    `PSS of the program at its first frame: median ${median(pss).toFixed(1)} MB (runs: ${list(pss, 1)})`,
  );
  reportBudget("cold start to first frame, no automation, median", median(ourMs), {
    limit: 1000,
    unit: "ms",
    digits: 0,
  });
  reportBudget(
    "cold start to first frame beyond a bare view's, medians",
    median(ourMs) - median(bareMs),
    {
      limit: 250,
      unit: "ms",
      digits: 0,
    },
  );
  reportBudget("PSS of the program at first paint, median", median(pss), { limit: 90, unit: "MB" });
} finally {
  await display.stop();
  await rm(sharedCache, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  await rm(floorPage.dir, { recursive: true, force: true });
  await rm(screenPage.dir, { recursive: true, force: true });
}
