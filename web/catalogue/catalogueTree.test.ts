import { describe, expect, it } from "vitest";
import type { Taxon } from "../model/taxa";
import {
  catalogueTree,
  collectExpandableIds,
  filteredTree,
  normaliseQuery,
  visibleRows,
  type CatalogueNode,
} from "./catalogueTree";
import type { ClassEntry, HealthInfo, ModelInfo } from "../model/records";

const taxon = (
  taxon_id: string,
  rank: string,
  parent_id?: string | null,
  name_zh?: string,
  scientific_name?: string,
): Taxon => ({
  taxon_id,
  rank,
  parent_id,
  name_zh: name_zh ?? taxon_id,
  scientific_name,
  verification_status: "verified",
});

const entry = (taxon_id: string, rank: string): ClassEntry => ({ taxon_id, rank });

const model = (id: string, classifier: ModelInfo["classifier"]): ModelInfo => ({
  id,
  available: true,
  status: "ready",
  description: "",
  classifier,
});

const health = (...models: ModelInfo[]): HealthInfo => ({
  classifier: { class_map: [] },
  models,
  taxonomy_version: "t-1",
});

/** A compact picture of a tree: "id(child,child)" per node, roots joined by a space. */
const outline = (nodes: readonly CatalogueNode[]): string =>
  nodes
    .map((node) =>
      node.children.length
        ? `${node.taxon.taxon_id}(${outline(node.children).replaceAll(" ", ",")})`
        : node.taxon.taxon_id,
    )
    .join(" ");

describe("catalogueTree: where each taxon hangs", () => {
  it.each<[string, Taxon[], string]>([
    [
      "a species under a subgenus hangs under the genus",
      [
        taxon("g", "genus"),
        taxon("sg", "subgenus", "g"),
        taxon("s", "species", "sg"),
        taxon("o", "order"),
      ],
      "g(s)",
    ],
    [
      "a genus whose family is missing becomes a root after the families",
      [taxon("g", "genus", "gone", "阿属"), taxon("f", "family", null, "钟科")],
      "f g",
    ],
    [
      "ranks above the family and between the ranks are passed through",
      [
        taxon("o", "order"),
        taxon("f", "family", "o"),
        taxon("sf", "subfamily", "f"),
        taxon("tr", "tribe", "sf"),
        taxon("g", "genus", "tr"),
      ],
      "f(g)",
    ],
    ["a taxon that names itself as parent becomes a root", [taxon("g", "genus", "g")], "g"],
    [
      "a loop of taxa outside the catalogue ends the walk at a root",
      [taxon("s", "species", "x"), taxon("x", "subgenus", "y"), taxon("y", "tribe", "x")],
      "s",
    ],
    [
      "two entries that are each other's nearest ancestors vanish with what is below them",
      [
        taxon("f", "family"),
        taxon("g1", "genus", "tr"),
        taxon("tr", "tribe", "g2"),
        taxon("g2", "genus", "g1"),
        taxon("s", "species", "g1"),
      ],
      "f",
    ],
    ["an empty parent id names no taxon", [taxon("", "order"), taxon("g", "genus", "")], "g"],
    [
      "a later taxon with the same id replaces the earlier one in the parent walk",
      [
        taxon("p", "genus"),
        taxon("f", "family"),
        taxon("p", "subgenus", "f"),
        taxon("s", "species", "p"),
      ],
      "f(s) p",
    ],
  ])("%s", (_name, taxa, expected) => {
    expect(outline(catalogueTree(taxa, health()).roots)).toBe(expected);
  });

  it("orders by rank, then by label under the Chinese collation, equal labels stable", () => {
    const taxa = [
      taxon("sp-latin", "species", "f", "", "Aspidisca"),
      taxon("g-zhong", "genus", "f", "钟虫属"),
      taxon("sp-cao", "species", "f", "草履虫"),
      taxon("g-cao", "genus", "f", "草履虫属", "Paramecium"),
      taxon("twin-b", "species", "f", "棘尾虫"),
      taxon("twin-a", "species", "f", "棘尾虫"),
      taxon("f", "family", null, "草履虫科"),
      taxon("root-species", "species", null, "阿米巴"),
      taxon("root-genus", "genus", null, "Zeta"),
      taxon("f-a", "family", null, "阿米巴科"),
    ];
    expect(outline(catalogueTree(taxa, health()).roots)).toBe(
      "f-a f(g-cao,g-zhong,sp-cao,twin-b,twin-a,sp-latin) root-genus root-species",
    );
  });
});

describe("catalogueTree: models", () => {
  const taxa = [
    taxon("f1", "family"),
    taxon("g1", "genus", "f1"),
    taxon("s1", "species", "g1"),
    taxon("s2", "species", "g1"),
  ];

  it.each<[string, ModelInfo["classifier"], { family: number; genus: number; species: number }]>([
    [
      "per-rank lists with a species named twice",
      {
        class_map: [entry("ignored", "family")],
        rank_class_maps: {
          family: [entry("f1", "family"), entry("f2", "family"), entry("f3", "family")],
          genus: [
            entry("g1", "genus"),
            entry("g2", "genus"),
            entry("g3", "genus"),
            entry("g4", "genus"),
          ],
          species: [
            entry("s1", "species"),
            entry("s2", "species"),
            entry("s3", "species"),
            entry("s4", "species"),
            entry("s5", "species"),
            entry("s5", "species"),
          ],
        },
      },
      { family: 3, genus: 4, species: 5 },
    ],
    ["no classifier", null, { family: 0, genus: 0, species: 0 }],
    [
      "an empty per-rank object leaves the flat list unread",
      { class_map: [entry("f1", "family")], rank_class_maps: {} },
      { family: 0, genus: 0, species: 0 },
    ],
    [
      "the entry's own rank counts, not its list; null entries and other ranks are skipped",
      {
        class_map: [],
        rank_class_maps: {
          species: [entry("g1", "genus"), null, entry("x", "subspecies"), entry("s1", "species")],
          genus: null,
        },
      },
      { family: 0, genus: 1, species: 1 },
    ],
    [
      "the flat list without per-rank lists",
      { class_map: [entry("f1", "family"), null, entry("missing", "species")] },
      { family: 1, genus: 0, species: 1 },
    ],
  ])("counts %s", (_name, classifier, expected) => {
    const tree = catalogueTree(taxa, health(model("m", classifier)));
    expect(tree.counts.get("m")).toEqual(expected);
  });

  it("lists each taxon's supporting models once, in the order of the models", () => {
    const tree = catalogueTree(
      [...taxa, taxon("s9", "species", "g1")],
      health(
        model("B", { class_map: [entry("s1", "species"), entry("s1", "species")] }),
        model("none", null),
        model("A", {
          class_map: [],
          rank_class_maps: {
            species: [entry("s1", "species"), entry("missing", "species")],
            genus: [entry("g1", "genus"), entry("s2", "order")],
          },
        }),
      ),
    );
    const models = new Map<string, readonly string[]>();
    const walk = (nodes: readonly CatalogueNode[]) =>
      nodes.forEach((node) => {
        models.set(node.taxon.taxon_id, node.models);
        walk(node.children);
      });
    walk(tree.roots);
    expect(Object.fromEntries(models)).toEqual({
      f1: [],
      g1: ["A"],
      s1: ["B", "A"],
      s2: [],
      s9: [],
    });
    expect(tree.models.map((m) => m.id)).toEqual(["B", "none", "A"]);
    expect(tree.counts.get("A")).toEqual({ family: 0, genus: 1, species: 2 });
  });

  it("treats an absent model list as empty", () => {
    const tree = catalogueTree(taxa, { classifier: { class_map: [] } });
    expect(tree.models).toEqual([]);
    expect(outline(tree.roots)).toBe("f1(g1(s1,s2))");
  });
});

describe("filteredTree", () => {
  // F 草履虫科 (A) → G 草履虫属 (A, B) → S1 尾草履虫 (A), S2 绿草履虫 (B); F2 钟虫科 → G2 钟虫属 (B);
  // L is known only by its scientific name.
  const taxa = [
    taxon("F", "family", null, "草履虫科", "Parameciidae"),
    taxon("G", "genus", "F", "草履虫属", "Paramecium"),
    taxon("S1", "species", "G", "尾草履虫", "Paramecium caudatum"),
    taxon("S2", "species", "G", "绿草履虫", "Paramecium bursaria"),
    taxon("F2", "family", null, "钟虫科", "Vorticellidae"),
    taxon("G2", "genus", "F2", "钟虫属", "Vorticella"),
    taxon("L", "species", "G2", "", "Vorticella campanula"),
  ];
  const tree = catalogueTree(
    taxa,
    health(
      model("A", {
        class_map: [entry("F", "family"), entry("G", "genus"), entry("S1", "species")],
      }),
      model("B", {
        class_map: [entry("G", "genus"), entry("S2", "species"), entry("G2", "genus")],
      }),
    ),
  );

  it.each<[string, string, string, string, number, boolean]>([
    ["no query, all models", "", "all", "F(G(S2,S1)) F2(G2(L))", 7, false],
    ["no query, one model keeps the ancestors", "", "B", "F(G(S2)) F2(G2)", 3, false],
    ["spaces only count as no query", " \u3000 ", "A", "F(G(S1))", 3, false],
    ["a family hit shows everything below it", "草履虫科", "all", "F(G(S2,S1))", 1, true],
    ["capitals and ideographic space", "\u3000PARAMECIUM ", "all", "F(G(S2,S1))", 3, true],
    ["a scientific name", "vorticella c", "all", "F2(G2(L))", 1, true],
    ["a family hit keeps what its model supports", "草履虫科", "A", "F(G(S1))", 1, true],
    ["a family the model does not support is no hit", "草履虫科", "B", "", 0, true],
    ["an ancestor kept only for a matching entry", "草履虫属", "B", "F(G(S2))", 1, true],
    ["a rank label finds only names that hold it", "科", "all", "F(G(S2,S1)) F2(G2(L))", 2, true],
    ["ids are not searched", "s1", "all", "", 0, true],
    ["the label's missing-name suffix is not searched", "待补", "all", "", 0, true],
    ["no match", "xyz", "all", "", 0, true],
  ])("%s", (_name, search, filter, expected, hits, searching) => {
    const result = filteredTree(tree, search, filter);
    expect(outline(result.roots)).toBe(expected);
    expect(result.hits).toBe(hits);
    expect(result.searching).toBe(searching);
  });

  it("copies the kept nodes and leaves the tree as it was", () => {
    const before = outline(tree.roots);
    const result = filteredTree(tree, "", "B");
    expect(result.roots[0]).not.toBe(tree.roots[0]);
    expect(outline(tree.roots)).toBe(before);
  });

  it.each<[string, string, string[]]>([
    ["", "all", ["F", "G", "F2", "G2"]],
    ["", "B", ["F", "G", "F2"]],
    ["xyz", "all", []],
  ])("expandable ids of %j with %s", (search, filter, ids) => {
    expect(collectExpandableIds(filteredTree(tree, search, filter).roots)).toEqual(ids);
  });

  it("normalises the query", () => {
    expect(normaliseQuery("\u3000 Paramecium\t")).toBe("paramecium");
  });
});

describe("visibleRows", () => {
  // Family f with genera g1, g2 (g1 holding s1, s2), family h with genus g3; and f listed twice.
  const taxa = [
    taxon("f", "family"),
    taxon("g1", "genus", "f"),
    taxon("s1", "species", "g1"),
    taxon("s2", "species", "g1"),
    taxon("g2", "genus", "f"),
    taxon("h", "family"),
    taxon("g3", "genus", "h"),
  ];
  const { roots } = catalogueTree(taxa, health());
  const picture = (expanded: string[], list = roots) =>
    (() => {
      const rows = visibleRows(list, new Set(expanded));
      return Array.from({ length: rows.length }, (_, index) => {
        const row = rows.row(index);
        return `${row.key} ${row.level}:${row.position}/${row.siblings}${row.expanded ? "+" : ""}`;
      });
    })();

  // Keys count every entry depth first, shown or not: f 0, g1 1, s1 2, s2 3, g2 4, h 5, g3 6.
  it.each<[string, string[], string[]]>([
    ["everything collapsed", [], ["0 1:1/2", "5 1:2/2"]],
    ["a family open, its genus closed", ["f"], ["0 1:1/2+", "1 2:1/2", "4 2:2/2", "5 1:2/2"]],
    [
      "everything open, parents before children",
      ["f", "g1", "h"],
      ["0 1:1/2+", "1 2:1/2+", "2 3:1/2", "3 3:2/2", "4 2:2/2", "5 1:2/2+", "6 2:1/1"],
    ],
    ["an open genus under a closed family", ["g1"], ["0 1:1/2", "5 1:2/2"]],
    ["an id without children", ["s1", "g2"], ["0 1:1/2", "5 1:2/2"]],
  ])("%s", (_name, expanded, rows) => {
    expect(picture(expanded)).toEqual(rows);
  });

  it("gives a taxon listed twice its own keys", () => {
    expect(picture(["h"], [roots[1], roots[1]])).toEqual([
      "0 1:1/2+",
      "1 2:1/1",
      "2 1:2/2+",
      "3 2:1/1",
    ]);
  });
});

describe("a parent chain 10,000 entries deep", () => {
  // A malformed catalogue can nest its entries this deep; no walk may run out of stack.
  const depth = 10_000;
  const taxa = Array.from({ length: depth }, (_, i) =>
    taxon(`g${i}`, "genus", i > 0 ? `g${i - 1}` : null, `属${i}`),
  );

  it("builds, filters, opens and lists every entry", () => {
    const tree = catalogueTree(taxa, health());
    expect(visibleRows(tree.roots, new Set()).length).toBe(1);
    const deepest = filteredTree(tree, `属${depth - 1}`, "all");
    expect(deepest.hits).toBe(1);
    const ids = collectExpandableIds(deepest.roots);
    expect(ids).toHaveLength(depth - 1);
    expect(ids.slice(-2)).toEqual([`g${depth - 3}`, `g${depth - 2}`]);
    const rows = visibleRows(deepest.roots, new Set(ids));
    expect(rows.length).toBe(depth);
    expect(rows.row(depth - 1)).toMatchObject({
      node: { taxon: { taxon_id: `g${depth - 1}` } },
      key: depth - 1,
      level: depth,
    });
  });
});
