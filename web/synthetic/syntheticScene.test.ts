import { describe, expect, it } from "vitest";
import {
  canOrder,
  initialSelection,
  pickedSelection,
  readNumberField,
  sceneRequest,
  selectableMaterials,
  trainMaterials,
  type SyntheticMaterial,
} from "./syntheticScene";

const material = (
  taxon_id: string,
  approved: unknown = true,
  extra: Partial<SyntheticMaterial> = {},
): SyntheticMaterial => ({
  taxon_id,
  name: `名称-${taxon_id}`,
  split: "train",
  imaging_group: `group-${taxon_id}`,
  source: { engineering_mixed_approved: approved },
  ...extra,
});

const ids = (list: readonly SyntheticMaterial[]) => list.map((m) => m.taxon_id);

describe("materials", () => {
  const loaded = trainMaterials({
    materials: [
      material("a", false),
      material("b"),
      material("c", "true"),
      material("b", true, { name: "second b" }),
      material("d", 1),
      material("e"),
      null,
      material("f"),
      material("g"),
      material("h"),
      material("x", true, { split: "val" }),
      material("i"),
    ],
  });

  it("keeps only train materials, in order", () => {
    expect(ids(loaded)).toEqual(["a", "b", "c", "b", "d", "e", "f", "g", "h", "i"]);
    expect(trainMaterials({})).toEqual([]);
  });

  it("preselects the first six approved, duplicates included, for a mixed scene", () => {
    expect(ids(initialSelection(loaded, "stress").selectedMaterials)).toEqual([
      "b",
      "b",
      "e",
      "f",
      "g",
      "h",
    ]);
  });

  it("offers each taxon once, approved ones only for a mixed scene", () => {
    expect(ids(selectableMaterials(loaded, "stress"))).toEqual(["b", "e", "f", "g", "h", "i"]);
    expect(ids(selectableMaterials(loaded, "reasonable"))).toEqual([
      "a",
      "b",
      "c",
      "d",
      "e",
      "f",
      "g",
      "h",
      "i",
    ]);
  });

  it("selects the first material, approved or not, for a single-taxon scene", () => {
    expect(ids(initialSelection(loaded, "reasonable").selectedMaterials)).toEqual(["a"]);
    expect(initialSelection([], "reasonable").selectedMaterials).toEqual([]);
  });

  it.each([
    ["stress", ["a", "b", "c"], ["a", "b", "c"]],
    ["reasonable", ["a", "b"], ["b"]],
    ["reasonable", [], []],
  ] as const)("picking in %s mode %j selects %j", (mode, picked, expected) => {
    expect(
      ids(
        pickedSelection(
          mode,
          picked.map((id) => material(id)),
        ),
      ),
    ).toEqual(expected);
  });
});

describe("validity", () => {
  const seven = "abcdefg".split("").map((id) => material(id));
  it.each([
    ["7 selected, count 6", seven, 6, 1, false],
    ["7 selected, count 7", seven, 7, 1, true],
    ["count 1001", seven.slice(0, 1), 1001, 1, false],
    ["count 1000", seven.slice(0, 1), 1000, 1, true],
    ["count 12.5", seven.slice(0, 1), 12.5, 1, false],
    ["emptied count", seven.slice(0, 1), readNumberField(""), 1, false],
    ["emptied seed", seven.slice(0, 1), 12, readNumberField(""), true],
    ["seed 4294967295", seven.slice(0, 1), 12, 4294967295, true],
    ["seed 4294967296", seven.slice(0, 1), 12, 4294967296, false],
    ["seed -1", seven.slice(0, 1), 12, -1, false],
    ["nothing selected", [], 12, 1, false],
  ])("%s", (_name, selected, count, seed, expected) => {
    expect(canOrder(false, selected, count, seed)).toBe(expected);
  });

  it("refuses while busy", () => {
    expect(canOrder(true, seven, 12, 1)).toBe(false);
  });

  it.each([
    ["", 0],
    ["abc", 0],
    ["12.5", 12.5],
    ["-1", -1],
  ])("reads %j as %d", (text, value) => {
    expect(readNumberField(text)).toBe(value);
  });
});

describe("sceneRequest", () => {
  it("sends a mixed scene with the fixed imaging group", () => {
    const request = sceneRequest(
      { sceneMode: "stress", selectedMaterials: [material("b"), material("b"), material("e")] },
      "7680x4320",
      30,
      4294967295,
    );
    expect(JSON.stringify(request)).toBe(
      '{"mode":"stress","taxon_ids":["b","b","e"],"instance_count":30,"width":7680,' +
        '"height":4320,"seed":4294967295,"split":"train",' +
        '"imaging_group":"engineering-mixed-nonoptical"}',
    );
  });

  it("sends the chosen material's group for a single-taxon scene", () => {
    const request = sceneRequest(
      { sceneMode: "reasonable", selectedMaterials: [material("c", false)] },
      "1920x1080",
      1,
      0,
    );
    expect(request).toMatchObject({ width: 1920, height: 1080, imaging_group: "group-c" });
  });
});
