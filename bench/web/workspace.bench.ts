// Workspace budgets with 10,000 regions: one-box commit time, memory of 50 undo snapshots, and
// the time to write the records file of an image with three runs.
// Run: npx tsx bench/web/workspace.bench.ts

import { cpus, loadavg } from "node:os";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import type { Region } from "../../web/model/records";
import { recordsFileText } from "../../web/workspace/formats/recordsFile";
import { reportBudget } from "../budget";
import {
  freezeRegions,
  initialWorkspaceState,
  withCommit,
} from "../../web/workspace/state/workspaceState";
import type { WorkspaceState } from "../../web/workspace/state/workspaceTypes";

setFlagsFromString("--expose-gc");
const gc = runInNewContext("gc") as () => void;

const REGIONS = 10_000;
let seed = 7;
const random = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
};

function candidate(rank: string, n: number) {
  return { taxon_id: `${rank}-${n}`, name: `Taxon ${n}`, rank, score: random() };
}

function makeRegion(i: number, classified: boolean): Region {
  const x = random() * 3800;
  const y = random() * 2100;
  const region: Record<string, unknown> = {
    id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    taxon_id: i % 3 === 0 ? null : `species-${i % 40}`,
    bbox_xyxy: [x, y, x + 10 + random() * 80, y + 10 + random() * 80],
    count_unit: "individual",
    flags: i % 7 === 0 ? ["uncertain"] : [],
    score: random(),
    class_id: i % 12,
  };
  if (classified) {
    region.classification = {
      hierarchy: {
        rank: "genus",
        taxon_id: `genus-${i % 9}`,
        candidates: {
          family: [candidate("family", 1), candidate("family", 2)],
          genus: [candidate("genus", 1), candidate("genus", 2), candidate("genus", 3)],
          species: [candidate("species", 1), candidate("species", 2), candidate("species", 3)],
        },
      },
    };
  }
  return region as Region;
}

function median(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The machine may be shared: the minimum shows what the code costs, the median what it met.
function time(
  runs: number,
  body: (round: number) => void,
): { min: number; median: number; max: number } {
  const samples: number[] = [];
  for (let round = 0; round < runs; round += 1) {
    const start = performance.now();
    body(round);
    samples.push(performance.now() - start);
  }
  return { min: Math.min(...samples), median: median(samples), max: Math.max(...samples) };
}

function moveOneBox(regions: readonly Region[], index: number): Region[] {
  const next = regions.slice();
  const [x1, y1, x2, y2] = next[index].bbox_xyxy;
  const moved: Record<string, unknown> = {
    ...next[index],
    bbox_xyxy: [x1 + 0.5, y1 + 0.25, x2 + 0.5, y2 + 0.25],
  };
  delete moved.classification;
  next[index] = moved as Region;
  return next;
}

// 1. commitRegions of a one-box edit.
{
  let state: WorkspaceState = {
    ...initialWorkspaceState(null),
    regions: freezeRegions(Array.from({ length: REGIONS }, (_, i) => makeRegion(i, true))),
  };
  const edits = Array.from({ length: 300 }, (_, round) => moveOneBox(state.regions, round * 31));
  for (let i = 0; i < 50; i += 1) state = withCommit(state, edits[i]); // warm-up
  const commit = time(250, (round) => {
    state = withCommit(state, edits[50 + round]);
  });
  const editAndCommit = time(250, (round) => {
    state = withCommit(state, moveOneBox(state.regions, (round * 97) % REGIONS));
  });
  console.log(`machine load average: ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`);
  console.log(
    `commitRegions, one-box edit, ${REGIONS} regions: min ${commit.min.toFixed(3)} ms, median ` +
      `${commit.median.toFixed(3)} ms, max ${commit.max.toFixed(3)} ms (budget 2 ms); with ` +
      `building the edited list: median ${editAndCommit.median.toFixed(3)} ms`,
  );
  reportBudget(`commitRegions, one-box edit, ${REGIONS} regions, median`, commit.median, {
    limit: 2,
    unit: "ms",
    digits: 3,
  });
}

// 2. Memory of 50 undo snapshots of one-box edits against one list.
{
  gc();
  const base = process.memoryUsage().heapUsed;
  let state: WorkspaceState = {
    ...initialWorkspaceState(null),
    regions: freezeRegions(Array.from({ length: REGIONS }, (_, i) => makeRegion(i, true))),
  };
  gc();
  const oneList = process.memoryUsage().heapUsed - base;
  for (let round = 0; round < 50; round += 1) {
    state = withCommit(state, moveOneBox(state.regions, (round * 211) % REGIONS));
  }
  gc();
  const withHistory = process.memoryUsage().heapUsed - base;
  const snapshots = withHistory - oneList;
  console.log(
    `undo history: one list ${(oneList / 1048576).toFixed(2)} MiB, 50 snapshots add ` +
      `${(snapshots / 1048576).toFixed(2)} MiB = ${(snapshots / oneList).toFixed(3)} × one list ` +
      `(budget: 1 ×, i.e. all held at most 2 × one list); snapshots held: ${state.undoHistory.length}`,
  );
  reportBudget("memory of 50 undo snapshots, over one list", snapshots / oneList, {
    limit: 1,
    unit: "×",
    digits: 3,
  });
}

// 3. The records file of an image with three runs of 10,000 regions each: regions as a
// recognition delivers them (the budget), and regions that also carry a full suggestion.
function recordsFileFigures(classified: boolean): void {
  const record = {
    id: "img-bench",
    filename: "sample%20plate.tif",
    width: 3840,
    height: 2160,
    version: 3,
    latest_model: "K-7.3 Sable",
    created_ms: 1715904185000,
    inference_runs: Array.from({ length: 3 }, (_, run) => ({
      id: `run-${run}`,
      manifest: { purpose: run === 0 ? "experimental_assistance" : "recognition", model: "K-7.3" },
      instances: Array.from({ length: REGIONS }, (_, i) => makeRegion(i, classified)),
    })),
    revision: { instances: [] },
    revisions: [{ version: 3, instances: [] }],
  };
  const text = JSON.stringify(record);
  // The export's whole work from the service's answer to the file's text, against the engine's
  // own parse and indented stringify of the same text, alternating so both meet the same load.
  let file = "";
  const write = () => {
    file = recordsFileText(text);
  };
  const native = () => JSON.stringify(JSON.parse(text), null, 2);
  for (let i = 0; i < 2; i += 1) {
    write();
    native();
  }
  const runs = classified ? 5 : 15;
  const ours: number[] = [];
  const engine: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    ours.push(time(1, write).min);
    engine.push(time(1, native).min);
  }
  const size = Buffer.byteLength(file);
  const name = `records file, 3 runs × ${REGIONS} regions${classified ? " with suggestions" : ""}`;
  console.log(
    `${name} (${(size / 1048576).toFixed(1)} MiB of UTF-8 from a ${(text.length / 1048576).toFixed(1)} MiB ` +
      `answer): read and written in median ${median(ours).toFixed(1)} ms (min ${Math.min(...ours).toFixed(1)}); ` +
      `the engine's own parse and indented stringify: median ${median(engine).toFixed(1)} ms ` +
      `(min ${Math.min(...engine).toFixed(1)})`,
  );
  if (classified) return;
  reportBudget(`${name}, median`, median(ours), { limit: 100, unit: "ms" });
  reportBudget(`${name}, against the engine's parse + stringify`, median(ours) / median(engine), {
    limit: 1.2,
    unit: "×",
    digits: 2,
  });
}

recordsFileFigures(false);
recordsFileFigures(true);
