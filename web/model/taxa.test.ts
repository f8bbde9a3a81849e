import { describe, expect, it } from "vitest";
import { findTaxon, taxonLabel, type Taxon } from "./taxa";

const taxon = (over: Partial<Taxon>): Taxon => ({
  taxon_id: "t",
  rank: "species",
  verification_status: "verified",
  ...over,
});

describe("taxonLabel", () => {
  it.each([
    [{ name_zh: "草履虫", scientific_name: "Paramecium" }, "草履虫 · Paramecium"],
    [{ name_zh: " 草履虫 ", scientific_name: " 草履虫 " }, "草履虫"],
    [{ name_zh: "草履虫", scientific_name: "  " }, "草履虫"],
    [{ name_zh: null, scientific_name: "Paramecium" }, "Paramecium（中文名待补）"],
    [{ name_zh: "   " }, "未知 / 待确认"],
  ])("%o → %s", (names, expected) => {
    expect(taxonLabel(taxon(names))).toBe(expected);
  });

  it("uses the fallback without a taxon or names", () => {
    expect(taxonLabel(undefined)).toBe("未知 / 待确认");
    expect(taxonLabel(taxon({}), "t-1")).toBe("t-1");
  });
});

describe("findTaxon", () => {
  const taxa = [
    taxon({ taxon_id: "a", alias_ids: ["old-b"] }),
    taxon({ taxon_id: "old-b" }),
    taxon({ taxon_id: "c", alias_ids: [null, ""] }),
  ];

  it("lets an earlier alias win over a later id", () => {
    expect(findTaxon(taxa, "old-b")?.taxon_id).toBe("a");
  });

  it("looks for the empty text when the id is missing", () => {
    expect(findTaxon(taxa, null)?.taxon_id).toBe("c");
    expect(findTaxon(taxa, "zzz")).toBeUndefined();
  });
});
