// The taxon vocabulary of the side column: label tables, display texts and the coverage of the
// classifier and the detector.

import { listOf } from "../../model/records";
import type {
  ClassEntry,
  ClassifierInfo,
  CountUnit,
  LenientList,
  DetectionModel,
  Region,
  RegionFlag,
  RegionList,
  SuggestionCandidate,
} from "../../model/records";
import { taxonLabel } from "../../model/taxa";
import type { Taxon } from "../../model/taxa";

/** Labels of taxon ranks, from the lowest rank up. */
export const RANK_LEVEL_LABELS: Readonly<Record<string, string>> = {
  subspecies: "亚种级",
  species: "种级",
  genus: "属级",
  family: "科级",
  order: "目级",
  class: "纲级",
  phylum: "门级",
  kingdom: "界级",
};

export type SummaryRank = "family" | "genus" | "species";

/** The ranks the object summary groups by, in tab order. */
export const SUMMARY_RANK_LABELS: readonly (readonly [SummaryRank, string])[] = [
  ["family", "科"],
  ["genus", "属"],
  ["species", "种"],
];

/** Count units in the select's order. */
export const COUNT_UNIT_LABELS: readonly (readonly [CountUnit, string])[] = [
  ["individual", "个体"],
  ["cell", "细胞"],
  ["colony", "群体"],
  ["fragment", "残体"],
  ["unknown", "个（通用显示）"],
];

/** Region flags in the select's order. */
export const REGION_FLAG_LABELS: readonly (readonly [RegionFlag, string])[] = [
  ["empty_shell", "空壳"],
  ["fragment", "残体"],
  ["colony", "群体"],
  ["immature", "未成熟"],
  ["uncertain", "待确认"],
];

/** The label of a rank, or undefined for a rank without one. */
export function rankLevelLabel(rank: string | null | undefined): string | undefined {
  return rank && Object.hasOwn(RANK_LEVEL_LABELS, rank) ? RANK_LEVEL_LABELS[rank] : undefined;
}

/** The label of a flag value, or the value itself when it has none. */
export function regionFlagLabel(flag: string): string {
  return REGION_FLAG_LABELS.find(([value]) => value === flag)?.[1] ?? flag;
}

/** A taxon as an option of the picker: a taxon without names shows its id. */
export function taxonOptionLabel(taxon: Taxon): string {
  return taxonLabel(taxon, taxon.taxon_id);
}

const HAN = /[\u4e00-\u9fff]/;

/** The display text of a classifier's candidate, preferring the catalogue's names. */
export function candidateLabel(candidate: SuggestionCandidate, taxa: readonly Taxon[]): string {
  // Without a name of its own, a candidate without names reads as unknown, not as an empty text.
  const name = candidate.name ?? undefined;
  const known = taxa.find((taxon) => taxon.taxon_id === candidate.taxon_id);
  if (known) return taxonLabel(known, name);
  const han = HAN.test(name ?? "");
  const made: Taxon = {
    taxon_id: candidate.taxon_id,
    rank: candidate.rank ?? "",
    verification_status: "",
    name_zh: candidate.name_zh || (han ? name : null),
    scientific_name: candidate.scientific_name || (!han ? name : null),
  };
  return taxonLabel(made, name);
}

/** Every class the classifier covers: its class map, then its per-rank lists. */
export function classifierTaxa(classifier: ClassifierInfo | null | undefined): ClassEntry[] {
  if (!classifier) return [];
  const byRank = classifier.rank_class_maps;
  const lists = byRank
    ? Object.values(byRank).flatMap((list) => (Array.isArray(list) ? [list] : []))
    : [];
  return [
    ...listOf(classifier.class_map),
    ...lists.flatMap((list) => listOf(list as ClassEntry[])),
  ];
}

/** "N科 / N属 / N种" with per-rank lists, else the number of classes followed by "类". */
export function classifierCoverageText(classifier: ClassifierInfo | null | undefined): string {
  // Null entries are skipped here as wherever the service's lists are read.
  const byRank = classifier?.rank_class_maps;
  if (byRank) {
    const count = (list: unknown) => listOf(list as LenientList<ClassEntry>).length;
    return `${count(byRank.family)}科 / ${count(byRank.genus)}属 / ${count(byRank.species)}种`;
  }
  return `${listOf(classifier?.class_map).length}类`;
}

export const COVERAGE_CLASSIFIER = "分类建议覆盖";
export const COVERAGE_DETECTOR = "检测候选覆盖";
export const COVERAGE_MANUAL = "仅人工标注";

/** Which model covers a taxon id; ids are compared exactly, without aliases. */
export function coverageLabel(
  taxonId: string | null | undefined,
  classifier: ClassifierInfo | null | undefined,
  detectionModel: DetectionModel | null | undefined,
): string {
  if (classifierTaxa(classifier).some((entry) => entry.taxon_id === taxonId)) {
    return COVERAGE_CLASSIFIER;
  }
  if (listOf(detectionModel?.class_map).some((entry) => entry.taxon_id === taxonId)) {
    return COVERAGE_DETECTOR;
  }
  return COVERAGE_MANUAL;
}

/** A share from 0 to 1 as a percentage with one decimal, halves rounded up: 0.9125 → "91.3%". */
export function percentText(share: number): string {
  return `${(Math.round(share * 100 * 10) / 10).toFixed(1)}%`;
}

export type RegionPatch = Partial<Pick<Region, "taxon_id" | "count_unit" | "flags">>;

/**
 * The list with the selected region replaced by a copy that takes the patch and loses the
 * detector's `score` and `class_id`; every other field stays. The list is unchanged when no
 * region is selected.
 */
export function patchSelectedRegion(
  regions: RegionList,
  selectedRegionId: string | null,
  patch: RegionPatch,
): RegionList {
  return regions.map((region) => {
    if (region.id !== selectedRegionId) return region;
    const copy: { -readonly [K in keyof Region]: Region[K] } = { ...region, ...patch };
    delete copy.score;
    delete copy.class_id;
    return copy;
  });
}
