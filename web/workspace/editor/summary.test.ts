import { describe, expect, it } from "vitest";
import {
  buildTaxonIndex,
  createSummaryGrouping,
  groupRegions,
  meanScore,
  summaryRowKey,
} from "./summary";
import type { SummaryRank } from "./labels";
import type { Region, Suggestion } from "../../model/records";
import type { Taxon } from "../../model/taxa";

const taxa: Taxon[] = [
  { taxon_id: "F", rank: "family", verification_status: "verified" },
  { taxon_id: "G", rank: "genus", parent_id: "F", verification_status: "verified" },
  {
    taxon_id: "S",
    rank: "species",
    parent_id: "G",
    alias_ids: ["S-old"],
    verification_status: "verified",
  },
  { taxon_id: "S2", rank: "species", parent_id: "G", verification_status: "verified" },
  // A loop in the catalogue: X → Y → X, neither a family.
  { taxon_id: "X", rank: "species", parent_id: "Y", verification_status: "verified" },
  { taxon_id: "Y", rank: "genus", parent_id: "X", verification_status: "verified" },
];
const index = buildTaxonIndex(taxa);

const suggestion = (taxonId: string | null, species: [string, number][]): Suggestion => ({
  hierarchy: {
    rank: "species",
    taxon_id: taxonId,
    candidates: {
      species: species.map(([taxon_id, score]) => ({ taxon_id, name: taxon_id, score })),
    },
  },
});

let next = 0;
const region = (taxonId: string | null, classification?: Suggestion): Region => ({
  id: `r${(next += 1)}`,
  taxon_id: taxonId,
  bbox_xyxy: [0, 0, 1, 1],
  count_unit: "individual",
  flags: [],
  ...(classification ? { classification } : {}),
});

const rows = (items: Region[], rank: SummaryRank) =>
  groupRegions(items, index, rank).map(({ id, count, scores, candidateOnly }) => ({
    id,
    count,
    scores,
    candidateOnly,
  }));

describe("groupRegions", () => {
  it.each<[string, SummaryRank, string | null]>([
    ["a species by family counts under its family", "family", "F"],
    ["a species by genus counts under its genus", "genus", "G"],
    ["a species by species counts under itself", "species", "S"],
  ])("%s", (_name, rank, id) => {
    expect(rows([region("S-old")], rank)).toEqual([
      { id, count: 1, scores: [], candidateOnly: false },
    ]);
  });

  it("a genus by species goes to the first species candidate when the hierarchy settled on it", () => {
    const items = [
      region(
        "G",
        suggestion("G", [
          ["S2", 0.6],
          ["S", 0.3],
        ]),
      ),
      region("G"),
    ];
    expect(rows(items, "species")).toEqual([
      { id: "S2", count: 1, scores: [0.6], candidateOnly: true },
      { id: null, count: 1, scores: [], candidateOnly: false },
    ]);
  });

  it("candidate-only versus unknown for regions without a taxon", () => {
    const items = [
      region(null, suggestion(null, [["S", 0.9]])),
      region(null, suggestion("S", [["S", 0.8]])),
      region(null, suggestion(null, [])),
    ];
    expect(rows(items, "species")).toEqual([
      { id: "S", count: 1, scores: [0.9], candidateOnly: true },
      { id: null, count: 2, scores: [], candidateOnly: false },
    ]);
  });

  it("an absent taxon field is not identical to a null hierarchy taxon", () => {
    const withoutTaxon: Record<string, unknown> = {
      ...region(null, suggestion(null, [["S", 0.9]])),
    };
    delete withoutTaxon.taxon_id;
    expect(rows([withoutTaxon as unknown as Region], "species")).toEqual([
      { id: null, count: 1, scores: [], candidateOnly: false },
    ]);
  });

  it("a taxon's ordinary and candidate rows stay apart, in first-appearance order", () => {
    const items = [
      region(null, suggestion(null, [["S", 0.5]])),
      region("S"),
      region(null, suggestion(null, [["S", 0.7]])),
    ];
    expect(rows(items, "species")).toEqual([
      { id: "S", count: 2, scores: [0.5, 0.7], candidateOnly: true },
      { id: "S", count: 1, scores: [], candidateOnly: false },
    ]);
  });

  it("taxon ids that read like the unknown or a candidate row keep rows of their own", () => {
    const oddIndex = buildTaxonIndex([
      ...taxa,
      { taxon_id: "unknown", rank: "species", verification_status: "verified" },
      { taxon_id: "S:candidate", rank: "species", verification_status: "verified" },
    ]);
    const items = [
      region("unknown"),
      region(null),
      region("S:candidate"),
      region(null, suggestion(null, [["S", 0.5]])),
    ];
    const odd = groupRegions(items, oddIndex, "species");
    expect(odd.map(({ id, count, candidateOnly }) => ({ id, count, candidateOnly }))).toEqual([
      { id: "unknown", count: 1, candidateOnly: false },
      { id: null, count: 1, candidateOnly: false },
      { id: "S:candidate", count: 1, candidateOnly: false },
      { id: "S", count: 1, candidateOnly: true },
    ]);
    expect(new Set(odd.map((row) => summaryRowKey(row.id, row.candidateOnly))).size).toBe(4);
  });

  it("two regions of one taxon, one with a score, make one row with that score", () => {
    const items = [region("S", suggestion("S", [["S", 0.8]])), region("S")];
    const [row] = groupRegions(items, index, "species");
    expect(row).toMatchObject({ id: "S", count: 2, scores: [0.8], first: items[0].id });
    expect(meanScore(row.scores)).toBe(0.8);
  });

  it("a candidate without a score (null or absent) adds none to its row's mean", () => {
    const unscored = (score?: null): Region =>
      region("S", {
        hierarchy: {
          rank: "species",
          taxon_id: "S",
          candidates: { species: [{ taxon_id: "S", name: "S", ...(score === null && { score }) }] },
        },
      });
    const items = [unscored(null), region("S", suggestion("S", [["S", 0.8]])), unscored()];
    const [row] = groupRegions(items, index, "species");
    expect(row).toMatchObject({ id: "S", count: 3, scores: [0.8] });
    expect(meanScore(row.scores)).toBe(0.8);
  });

  it.each<[string, Region, { id: string | null; candidateOnly: boolean }]>([
    [
      "a parent cycle without a candidate is unknown",
      region("X"),
      { id: null, candidateOnly: false },
    ],
    [
      "a parent cycle with a matching hierarchy is candidate-only",
      region("X", {
        hierarchy: {
          rank: "family",
          taxon_id: "X",
          candidates: { family: [{ taxon_id: "F", name: "F", score: 0.4 }] },
        },
      }),
      { id: "F", candidateOnly: true },
    ],
    ["an unknown taxon id is unknown", region("nowhere"), { id: null, candidateOnly: false }],
    ["an empty taxon id is unknown", region(""), { id: null, candidateOnly: false }],
  ])("%s", (_name, item, expected) => {
    expect(groupRegions([item], index, "family")).toEqual([
      expect.objectContaining({ ...expected, count: 1, first: item.id }),
    ]);
  });

  it("averages scores and has no mean without any", () => {
    expect(meanScore([0.5, 0.75])).toBe(0.625);
    expect(meanScore([])).toBeUndefined();
  });

  it("indexes aliases, a later taxon winning a shared key", () => {
    const later = buildTaxonIndex([
      ...taxa,
      { taxon_id: "S-old", rank: "genus", verification_status: "" },
    ]);
    expect(later.get("S-old")?.rank).toBe("genus");
    expect(index.get("S-old")?.taxon_id).toBe("S");
  });
});

describe("createSummaryGrouping", () => {
  // Each edit makes new regions for the changed ones only, as the workspace's commits do; one
  // grouping follows the lists and must give what a fresh grouping of each list gives.
  const start = [
    region("S", suggestion("S", [["S", 0.8]])),
    region(null, suggestion(null, [["S2", 0.6]])),
    region("S", suggestion("S", [["S", 0.4]])),
    region("G"),
    region(null, suggestion(null, [["S", 0.5]])),
  ];
  const replaced = (list: Region[], at: number, change: Partial<Region>): Region[] =>
    list.map((item, i) => {
      if (i !== at) return item;
      // A moved box, as the stage commits it: the same id, a new box, no classification.
      const copy: Record<string, unknown> = { ...item, ...change };
      if (!("classification" in change)) delete copy.classification;
      return copy as unknown as Region;
    });
  const edits: [string, (list: Region[]) => Region[]][] = [
    ["a moved box loses its score", (list) => replaced(list, 2, { bbox_xyxy: [5, 5, 6, 6] })],
    ["the first region of a row goes", (list) => list.slice(1)],
    ["a region of a new row comes first", (list) => [region("S2"), ...list]],
    [
      "a region takes another taxon under the same id",
      (list) => replaced(list, 1, { taxon_id: "S" }),
    ],
    [
      "a candidate region is given its classification back",
      (list) => replaced(list, 1, { classification: suggestion(null, [["S", 0.9]]) }),
    ],
    ["every region in reverse", (list) => [...list].reverse()],
    ["the list it began with", () => start],
  ];

  it.each<SummaryRank>(["species", "family"])(
    "follows edit after edit as a fresh grouping of each list does, by %s",
    (rank) => {
      const grouping = createSummaryGrouping(index, rank);
      let list = start;
      expect(grouping(list)).toEqual(groupRegions(list, index, rank));
      for (const [name, edit] of edits) {
        list = edit(list);
        expect([name, grouping(list)]).toEqual([name, groupRegions(list, index, rank)]);
      }
    },
  );

  it("leaves the rows it gave before as they were", () => {
    const grouping = createSummaryGrouping(index, "species");
    const first = grouping(start);
    const copy = structuredClone(first);
    grouping(start.slice(2));
    expect(first).toEqual(copy);
  });
});
