// Species catalogue: building the tree from one load and filtering it per keystroke, for a
// catalogue of 20,000 taxa and three models. Budgets: tree 100 ms, one keystroke 30 ms.
import { loadavg } from "node:os";
import { performance } from "node:perf_hooks";
import { catalogueTree, filteredTree, type CatalogueTree } from "../../web/catalogue/catalogueTree";
import type { ClassEntry, HealthInfo, ModelInfo } from "../../web/model/records";
import type { Taxon } from "../../web/model/taxa";
import { reportBudget } from "../budget.ts";

const TAXON_COUNT = 20_000;
const TREE_BUDGET_MS = 100;
const KEYSTROKE_BUDGET_MS = 30;
const RUNS = 15;

// A small deterministic generator, so every run measures the same catalogue.
let seed = 0x2f6e2b1;
const random = () => {
  seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
  return seed / 2_147_483_648;
};
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];

const HAN = [..."草履虫钟轮臂尾纤毛棘变形盘星硅藻绿眼鞭毛栉水蚤剑溞象鼻网纹角甲舟针螺旋叶"];
const LATIN = ["para", "vort", "brach", "cycl", "daph", "nav", "eugl", "chlam", "ker", "lep"];
const hanName = (suffix: string) =>
  Array.from({ length: 2 + Math.floor(random() * 3) }, () => pick(HAN)).join("") + suffix;
const latinName = (ending: string) =>
  (pick(LATIN) + pick(LATIN) + ending).replace(/^./, (c) => c.toUpperCase());

function makeTaxa(): Taxon[] {
  const taxa: Taxon[] = [];
  const add = (rank: string, parent: string | null, zh: string, sci: string) => {
    const id = `${rank}.${taxa.length}`;
    taxa.push({
      taxon_id: id,
      rank,
      parent_id: parent,
      // One entry in twenty is known only by its scientific name.
      name_zh: random() < 0.05 ? null : zh,
      scientific_name: sci,
      verification_status: "verified",
    });
    return id;
  };
  const orders = Array.from({ length: 40 }, () =>
    add("order", null, hanName("目"), latinName("ida")),
  );
  const families = Array.from({ length: 400 }, () =>
    add("family", pick(orders), hanName("科"), latinName("idae")),
  );
  const genera = Array.from({ length: 3_200 }, () =>
    add("genus", pick(families), hanName("属"), latinName("a")),
  );
  const subgenera = Array.from({ length: 400 }, () =>
    add("subgenus", pick(genera), hanName("亚属"), latinName("ella")),
  );
  while (taxa.length < TAXON_COUNT) {
    const parent = random() < 0.1 ? pick(subgenera) : pick(genera);
    add("species", parent, hanName(""), `${latinName("us")} ${pick(LATIN)}ensis`);
  }
  return taxa;
}

function makeModel(id: string, share: number, taxa: readonly Taxon[]): ModelInfo {
  const lists: Record<string, ClassEntry[]> = { family: [], genus: [], species: [] };
  for (const taxon of taxa) {
    const list = lists[taxon.rank];
    if (list && random() < share) list.push({ taxon_id: taxon.taxon_id, rank: taxon.rank });
  }
  return {
    id,
    available: true,
    status: "ready",
    description: "",
    classifier: { class_map: [], rank_class_maps: lists },
  };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1];
const time = (work: () => void) => {
  const start = performance.now();
  work();
  return performance.now() - start;
};

const taxa = makeTaxa();
const health: HealthInfo = {
  classifier: { class_map: [] },
  taxonomy_version: "bench",
  models: [makeModel("M-1", 0.8, taxa), makeModel("M-2", 0.5, taxa), makeModel("M-3", 0.2, taxa)],
};

// Warm-up runs let the engine compile the code before it is timed.
let tree: CatalogueTree = catalogueTree(taxa, health);
for (let i = 0; i < 3; i++) tree = catalogueTree(taxa, health);
const treeTimes = Array.from({ length: RUNS }, () =>
  time(() => {
    tree = catalogueTree(taxa, health);
  }),
);

// Typing two queries letter by letter, and deleting them again, under two filters.
const typed = (query: string) => [
  ...Array.from(query, (_, i) => query.slice(0, i + 1)),
  ...Array.from(query, (_, i) => query.slice(0, query.length - 1 - i)),
];
const keystrokes = [...typed("草履虫"), ...typed("Paraker")];
const keystrokeTimes: number[] = [];
for (const filter of ["all", "M-2"]) {
  for (const text of keystrokes) keystrokeTimes.push(time(() => filteredTree(tree, text, filter)));
}

// The median is judged against the budget; best and worst show how much the machine's other
// work disturbed the runs (the load average is printed with the figures).
const report = (name: string, times: number[], budget: number) => {
  const middle = median(times);
  const verdict = middle <= budget ? "within" : "OVER";
  console.log(
    `${name}: median ${middle.toFixed(1)} ms, best ${Math.min(...times).toFixed(1)} ms, ` +
      `worst ${Math.max(...times).toFixed(1)} ms (budget ${budget} ms, ${verdict}; ` +
      `${times.length} runs)`,
  );
};

// A yardstick of the machine itself, so figures from different machines can be compared: the
// tree build is dominated by allocating its nodes, maps and labels.
const yardstick = median(
  Array.from({ length: 5 }, () =>
    time(() => {
      const objects: { index: number }[] = [];
      for (let index = 0; index < 200_000; index++) objects.push({ index });
    }),
  ),
);

console.log(
  `catalogue: ${taxa.length} taxa, ${health.models?.length} models ` +
    `(load average ${loadavg()[0].toFixed(1)}; ` +
    `allocating 200,000 small objects takes ${yardstick.toFixed(1)} ms here)`,
);
report("tree build", treeTimes, TREE_BUDGET_MS);
report("keystroke filter", keystrokeTimes, KEYSTROKE_BUDGET_MS);
reportBudget(`catalogue tree of ${taxa.length} taxa, median`, median(treeTimes), {
  limit: TREE_BUDGET_MS,
  unit: "ms",
});
reportBudget("catalogue keystroke filter, median", median(keystrokeTimes), {
  limit: KEYSTROKE_BUDGET_MS,
  unit: "ms",
});
