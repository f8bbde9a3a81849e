import { describe, expect, it } from "vitest";
import { collationSort } from "./collation";

// A small deterministic generator, so a failure can be reproduced.
function generator(seed: number) {
  return () => (seed = (seed * 48_271) % 2_147_483_647) / 2_147_483_647;
}

const collator = new Intl.Collator("zh-CN");

/** The positions by group, then by the collation, then by position; and collationSort's. */
function sortedBoth(texts: readonly string[], groups: readonly number[]) {
  const expected = texts
    .map((_, i) => i)
    .sort((a, b) => groups[a] - groups[b] || collator.compare(texts[a], texts[b]));
  return { actual: collationSort(texts, groups), expected };
}

describe("collationSort", () => {
  it.each<[string, string[]]>([
    [
      "shared prefixes, case, accents and symbols",
      [..."草履虫钟轮臂尾绿阿啊aAáæbBzZ019０（(·-_ éÉǎ々〇"],
    ],
    // Few characters make long runs of equal leading characters.
    ["long shared prefixes", [..."草履aB1"]],
    // A zero-width space is ignored by the collation: texts with and without it compare equal
    // and keep their order.
    ["long shared prefixes, texts the collation finds equal", [..."草草履a A\u200b·"]],
    ["characters from the whole range of common Chinese", []],
  ])("orders as the Chinese collation does: %s", (_name, pool) => {
    const next = generator(pool.length + 7);
    const char = () =>
      pool.length > 0
        ? pool[Math.floor(next() * pool.length)]
        : next() < 0.8
          ? String.fromCharCode(0x4e00 + Math.floor(next() * 0x5200))
          : "aZ5·"[Math.floor(next() * 4)];
    const texts = Array.from({ length: 1500 }, () =>
      Array.from({ length: Math.floor(next() * 6) }, char).join(""),
    );
    for (const groups of [texts.map(() => 0), texts.map(() => Math.floor(next() * 3))]) {
      const { actual, expected } = sortedBoth(texts, groups);
      expect(actual).toEqual(expected);
    }
  });

  it.each<[string[], string[]]>([
    [
      ["Zeta", "阿米巴", "1号", "(x)", "alpha"],
      ["(x)", "1号", "阿米巴", "alpha", "Zeta"],
    ],
    [
      ["草履虫属", "草履", "草履虫"],
      ["草履", "草履虫", "草履虫属"],
    ],
    [
      ["ab", "Ab", "a", "AB"],
      ["a", "ab", "Ab", "AB"],
    ],
  ])("%j → %j", (texts, expected) => {
    expect(collationSort(texts, [0, 0, 0, 0, 0]).map((i) => texts[i])).toEqual(expected);
  });

  it("orders by group first, then by text", () => {
    const texts = ["b", "a", "c", "a"];
    expect(collationSort(texts, [1, 1, 0, 0])).toEqual([3, 2, 1, 0]);
  });
});
