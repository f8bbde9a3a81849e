// Cold start of the desktop program to the page's first paint under Xvfb, and the proportional
// memory (PSS) of the program's own process at that moment, driven through WebKitWebDriver. Usage: npx tsx bench/shell/startup.bench.ts [program]
//   program: the built program, by default build/src/lib/velmoc-w
import { chmod, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ROOT, ShellSession, programEnv, startXvfb } from "../../tests/e2e/shellDriver.ts";
import { reportBudget } from "../budget.ts";

const RUNS = 7;
// The system's caches (the graphics driver's shader cache among them) stay warm between runs, as
// on a user's machine; the program's own data folder is new each time.
const sharedCache = await mkdtemp(join(tmpdir(), "shell-startup-cache-"));
const program =
  process.argv[2] || process.env.SHELL_PROGRAM || join(ROOT, "build/src/lib/velmoc-w");

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function once(display: string): Promise<{ startMs: number; pssMb: number }> {
  const dir = await mkdtemp(join(tmpdir(), "shell-startup-"));
  // The wrapper notes when the program starts and its process id, then becomes the program.
  const wrapper = join(dir, "launch.sh");
  await writeFile(
    wrapper,
    `#!/bin/sh\necho $$ > "${dir}/pid"\ndate +%s%N > "${dir}/start"\nexec "${program}" "$@"\n`,
  );
  await chmod(wrapper, 0o755);
  const session = await ShellSession.start(wrapper, {
    ...programEnv(display, dir),
    XDG_CACHE_HOME: sharedCache,
  });
  try {
    const paintedAt = await session.run<number>(`
      for (;;) {
        const paint = performance.getEntriesByName("first-contentful-paint")[0] ?? performance.getEntriesByName("first-paint")[0];
        if (paint) return performance.timeOrigin + paint.startTime;
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }`);
    const pid = (await readFile(join(dir, "pid"), "utf8")).trim();
    const startedAt =
      Number(BigInt((await readFile(join(dir, "start"), "utf8")).trim()) / 1000n) / 1000;
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, "utf8");
    const pssKb = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1]);
    return { startMs: paintedAt - startedAt, pssMb: pssKb / 1024 };
  } finally {
    await session.stop();
    await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const display = await startXvfb();
try {
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(await once(display.display));
  const starts = runs.map((r) => r.startMs);
  const pss = runs.map((r) => r.pssMb);
  console.log(
    `cold start to first paint: median ${median(starts).toFixed(0)} ms (runs: ${starts.map((v) => v.toFixed(0)).join(", ")}); budget 1000 ms`,
  );
  console.log(
    `PSS of the program at first paint: median ${median(pss).toFixed(1)} MB (runs: ${pss.map((v) => v.toFixed(1)).join(", ")}); budget 90 MB`,
  );
  reportBudget("cold start to first paint, median", median(starts), {
    limit: 1000,
    unit: "ms",
    digits: 0,
  });
  reportBudget("PSS of the program at first paint, median", median(pss), { limit: 90, unit: "MB" });
} finally {
  await display.stop();
  await rm(sharedCache, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
