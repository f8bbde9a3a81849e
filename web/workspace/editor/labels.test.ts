import { describe, expect, it } from "vitest";
import {
  candidateLabel,
  classifierCoverageText,
  classifierTaxa,
  coverageLabel,
  patchSelectedRegion,
  percentText,
  rankLevelLabel,
  regionFlagLabel,
  taxonOptionLabel,
} from "./labels";
import type { ClassifierInfo, Region, SuggestionCandidate } from "../../model/records";
import type { Taxon } from "../../model/taxa";

const taxon = (fields: Partial<Taxon>): Taxon => ({
  taxon_id: "t",
  rank: "species",
  verification_status: "verified",
  ...fields,
});

describe("taxonOptionLabel", () => {
  it.each([
    ["both names", { name_zh: "草履虫", scientific_name: "Paramecium" }, "草履虫 · Paramecium"],
    ["equal names once", { name_zh: "Amoeba", scientific_name: "Amoeba" }, "Amoeba"],
    ["scientific only", { scientific_name: " Vorticella " }, "Vorticella（中文名待补）"],
    ["spaces count as missing", { name_zh: "   ", scientific_name: "" }, "sp-9"],
    ["no names shows the id", {}, "sp-9"],
  ])("%s", (_name, fields, label) => {
    expect(taxonOptionLabel(taxon({ taxon_id: "sp-9", ...fields }))).toBe(label);
  });
});

describe("candidateLabel", () => {
  const taxa = [
    taxon({ taxon_id: "a", name_zh: "钟虫", scientific_name: "Vorticella", alias_ids: ["b"] }),
    taxon({ taxon_id: "nameless" }),
  ];
  const candidate = (fields: Partial<SuggestionCandidate>): SuggestionCandidate => ({
    taxon_id: "x",
    name: "",
    score: 0.5,
    ...fields,
  });
  it.each([
    [
      "a catalogue taxon wins over the candidate's names",
      { taxon_id: "a", name: "別名" },
      "钟虫 · Vorticella",
    ],
    [
      "a nameless catalogue taxon falls back to the name",
      { taxon_id: "nameless", name: "n1" },
      "n1",
    ],
    ["aliases are not consulted", { taxon_id: "b", name: "Arcella" }, "Arcella（中文名待补）"],
    ["a Chinese name becomes the Chinese name", { name: "轮虫" }, "轮虫"],
    ["a Latin name becomes the scientific name", { name: "Rotifera" }, "Rotifera（中文名待补）"],
    [
      "explicit names win over the name",
      { name: "轮虫", name_zh: "轮虫纲", scientific_name: "Rotifera" },
      "轮虫纲 · Rotifera",
    ],
    ["no usable name falls back to the name", { name: "" }, ""],
    ["without a name, no names give the unknown text", { name: undefined }, "未知 / 待确认"],
    [
      "a null name counts as none",
      { name: null, scientific_name: "Rotifera" },
      "Rotifera（中文名待补）",
    ],
    [
      "without a name, a nameless catalogue taxon gives the unknown text",
      { taxon_id: "nameless", name: null },
      "未知 / 待确认",
    ],
  ])("%s", (_name, fields, label) => {
    expect(candidateLabel(candidate(fields), taxa)).toBe(label);
  });
});

describe("classifier coverage", () => {
  const ranked: ClassifierInfo = {
    class_map: [{ taxon_id: "c1", rank: "species" }, null],
    rank_class_maps: {
      family: [{ taxon_id: "f1", rank: "family" }],
      species: [null, { taxon_id: "s1", rank: "species" }, { taxon_id: "s2", rank: "species" }],
    },
  };
  const flat: ClassifierInfo = { class_map: [{ taxon_id: "c1", rank: "species" }] };

  it("lists the class map, then every per-rank list, skipping null entries", () => {
    expect(classifierTaxa(ranked).map((entry) => entry.taxon_id)).toEqual(["c1", "f1", "s1", "s2"]);
    expect(classifierTaxa(null)).toEqual([]);
  });

  it.each([
    ["per-rank lists, an absent one counting 0, null entries skipped", ranked, "1科 / 0属 / 2种"],
    ["the class map alone", flat, "1类"],
    ["no classifier", null, "0类"],
  ])("coverage text: %s", (_name, classifier, text) => {
    expect(classifierCoverageText(classifier)).toBe(text);
  });

  const detector = {
    class_map: [
      { taxon_id: "d1", rank: "species" },
      { taxon_id: "s1", rank: "species" },
    ],
  };
  it.each([
    ["s1", "分类建议覆盖"],
    ["f1", "分类建议覆盖"],
    ["d1", "检测候选覆盖"],
    ["D1", "仅人工标注"],
    [null, "仅人工标注"],
  ])("coverage of %s", (id, label) => {
    expect(coverageLabel(id, ranked, detector)).toBe(label);
  });
});

describe("labels and numbers", () => {
  it.each([
    [0.8734, "87.3%"],
    [0.9125, "91.3%"],
    [1, "100.0%"],
    [0, "0.0%"],
  ])("score %s reads %s", (score, text) => {
    expect(percentText(score)).toBe(text);
  });

  it("names ranks and flags from their tables", () => {
    expect(rankLevelLabel("genus")).toBe("属级");
    expect(rankLevelLabel("toString")).toBeUndefined();
    expect(rankLevelLabel(null)).toBeUndefined();
    expect(regionFlagLabel("empty_shell")).toBe("空壳");
    expect(regionFlagLabel("odd_flag")).toBe("odd_flag");
  });
});

describe("patchSelectedRegion", () => {
  const other: Region = {
    id: "r1",
    taxon_id: null,
    bbox_xyxy: [0, 0, 1, 1],
    count_unit: "cell",
    flags: [],
  };
  const selected: Region = {
    id: "r2",
    taxon_id: "a",
    bbox_xyxy: [1.5, 2, 3, 4],
    count_unit: "individual",
    flags: ["fragment"],
    classification: { candidates: [] },
    score: 0.7,
    class_id: 3,
    extra_field: { kept: true },
  };

  it("replaces only the selected region, dropping score and class id and keeping the rest", () => {
    const list = [other, selected];
    const patched = patchSelectedRegion(list, "r2", { taxon_id: null });
    expect(patched[0]).toBe(other);
    expect(patched[1]).toEqual({
      id: "r2",
      taxon_id: null,
      bbox_xyxy: [1.5, 2, 3, 4],
      count_unit: "individual",
      flags: ["fragment"],
      classification: { candidates: [] },
      extra_field: { kept: true },
    });
    expect("score" in patched[1]).toBe(false);
    expect(list[1]).toBe(selected);
    expect(selected.score).toBe(0.7);
  });

  it("makes a new list even when the patch changes nothing", () => {
    const list = [other, selected];
    const patched = patchSelectedRegion(list, "r2", { taxon_id: "a" });
    expect(patched).not.toBe(list);
    expect(patched[1]).not.toBe(selected);
  });
});
