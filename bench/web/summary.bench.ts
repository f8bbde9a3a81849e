// The object summary's grouping of 10,000 regions at each rank, against a catalogue of 5,000
// taxa. Budget: 20 ms per grouping.
import { performance } from "node:perf_hooks";
import { buildTaxonIndex, groupRegions } from "../../web/workspace/editor/summary";
import type { SummaryRank } from "../../web/workspace/editor/labels";
import type { Region, Suggestion } from "../../web/model/records";
import type { Taxon } from "../../web/model/taxa";
import { reportBudget } from "../budget.ts";

const REGION_COUNT = 10_000;
const BUDGET_MS = 20;
const RUNS = 31;

let seed = 0x51a7e;
const random = () => {
  seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
  return seed / 2_147_483_648;
};
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];

const taxa: Taxon[] = [];
const add = (rank: string, parent: string | null) => {
  const id = `${rank}.${taxa.length}`;
  taxa.push({
    taxon_id: id,
    alias_ids: [`old.${id}`],
    rank,
    parent_id: parent,
    name_zh: `名${taxa.length}`,
    scientific_name: `Name ${taxa.length}`,
    verification_status: "verified",
  });
  return id;
};
const families = Array.from({ length: 100 }, () => add("family", null));
const genera = Array.from({ length: 900 }, () => add("genus", pick(families)));
const species = Array.from({ length: 4_000 }, () => add("species", pick(genera)));

const suggestion = (settled: string | null): Suggestion => ({
  hierarchy: {
    rank: "species",
    taxon_id: settled,
    candidates: {
      family: [1, 2, 3].map(() => ({ taxon_id: pick(families), name: "f", score: random() })),
      genus: [1, 2, 3].map(() => ({ taxon_id: pick(genera), name: "g", score: random() })),
      species: [1, 2, 3, 4, 5].map(() => ({ taxon_id: pick(species), name: "s", score: random() })),
    },
  },
});

// A realistic mixture: set taxa (some through aliases), unknown regions with and without a
// classification, and classified regions whose taxon the user confirmed.
const regions: Region[] = Array.from({ length: REGION_COUNT }, (_unused, i) => {
  const kind = random();
  const taxonId =
    kind < 0.4 ? pick(species) : kind < 0.5 ? `old.${pick(genera)}` : kind < 0.55 ? "gone" : null;
  return {
    id: `r${i}`,
    taxon_id: taxonId,
    bbox_xyxy: [0, 0, 10, 10],
    count_unit: "individual",
    flags: [],
    ...(random() < 0.6 ? { classification: suggestion(random() < 0.5 ? taxonId : null) } : {}),
  };
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1];

const index = buildTaxonIndex(taxa);
console.log(
  `object summary of ${REGION_COUNT} regions, ${taxa.length} taxa (budget ${BUDGET_MS} ms)`,
);
for (const rank of ["family", "genus", "species"] as SummaryRank[]) {
  const times: number[] = [];
  let rows = 0;
  for (let run = 0; run < RUNS; run += 1) {
    const start = performance.now();
    rows = groupRegions(regions, index, rank).length;
    times.push(performance.now() - start);
  }
  const ms = median(times);
  console.log(
    `  ${rank.padEnd(8)} ${ms.toFixed(2).padStart(7)} ms median, ${rows} rows  ${ms <= BUDGET_MS ? "ok" : "OVER BUDGET"}`,
  );
  reportBudget(`object summary of ${REGION_COUNT} regions by ${rank}, median`, ms, {
    limit: BUDGET_MS,
    unit: "ms",
    digits: 2,
  });
}
const start = performance.now();
buildTaxonIndex(taxa);
console.log(`  taxon index of ${taxa.length} taxa: ${(performance.now() - start).toFixed(2)} ms`);
