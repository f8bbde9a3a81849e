import { describe, expect, it } from "vitest";
import { collationOrder } from "./collation";

// A small deterministic generator, so a failure can be reproduced.
function generator(seed: number) {
  return () => (seed = (seed * 48_271) % 2_147_483_647) / 2_147_483_647;
}

function sortedBoth(texts: string[]) {
  const collator = new Intl.Collator("zh-CN");
  const positions = texts.map((_, i) => i);
  const expected = [...positions].sort((a, b) => collator.compare(texts[a], texts[b]));
  const actual = [...positions].sort(collationOrder(texts));
  return { actual: actual.map((i) => texts[i]), expected: expected.map((i) => texts[i]) };
}

describe("collationOrder", () => {
  it.each<[string, string[]]>([
    [
      "shared prefixes, case, accents and symbols",
      [..."草履虫钟轮臂尾绿阿啊aAáæbBzZ019０（(·-_ éÉǎ々〇"],
    ],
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
    const { actual, expected } = sortedBoth(texts);
    expect(actual).toEqual(expected);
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
    expect(sortedBoth(texts)).toEqual({ actual: expected, expected });
  });
});
