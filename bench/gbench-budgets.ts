// Budget lines from Google Benchmark's JSON results (the C++ benchmarks that time one operation).
// Usage: npx tsx bench/gbench-budgets.ts result.json…
import { readFileSync } from "node:fs";
import { reportBudget } from "./budget.ts";

interface Result {
  name: string;
  run_name?: string;
  run_type?: string;
  aggregate_name?: string;
  real_time: number;
  time_unit: string;
}

/** Budgets by benchmark name; where a benchmark repeats, its "min" aggregate is the figure. */
const BUDGETS: Record<string, { name: string; limit: number; unit: "ms" | "µs" }> = {
  serve_compiled_main_script: {
    name: "serving the main script with decompression",
    limit: 5,
    unit: "ms",
  },
  serve_reference_size_script: {
    name: "serving a main script of the size goal",
    limit: 5,
    unit: "ms",
  },
  serve_page_document: { name: "serving the page document", limit: 5, unit: "ms" },
  check_granted_call: { name: "one permission check, granted", limit: 1, unit: "µs" },
  check_refused_call: { name: "one permission check, refused", limit: 1, unit: "µs" },
  authorize_call_from_url: {
    name: "one call's origin and permission decision",
    limit: 1,
    unit: "µs",
  },
};

const PER_UNIT: Record<string, number> = { ns: 1e-9, us: 1e-6, ms: 1e-3, s: 1 };
const TO_UNIT = { ms: 1e3, µs: 1e6 };

for (const file of process.argv.slice(2)) {
  const results = (JSON.parse(readFileSync(file, "utf8")) as { benchmarks: Result[] }).benchmarks;
  for (const [key, budget] of Object.entries(BUDGETS)) {
    // Names carry suffixes such as "/repeats:5" and the aggregate's "_min".
    const runs = results.filter((r) => (r.run_name ?? r.name).split("/")[0] === key);
    const figure = runs.find((r) => r.aggregate_name === "min") ?? runs[0];
    if (!figure) continue;
    const seconds = figure.real_time * (PER_UNIT[figure.time_unit] ?? 1);
    reportBudget(budget.name, seconds * TO_UNIT[budget.unit], {
      limit: budget.limit,
      unit: budget.unit,
      digits: budget.unit === "µs" ? 3 : 2,
    });
  }
}
