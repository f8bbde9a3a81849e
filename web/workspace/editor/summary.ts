// The object summary's grouping: regions counted per taxon at a chosen rank, walking up the
// catalogue through `parent_id`, with rows for candidates the classifier suggests.

import { listOf } from "../../model/records";
import type { Region, RegionList, SuggestionCandidate } from "../../model/records";
import type { Taxon } from "../../model/taxa";
import type { SummaryRank } from "./labels";

/** One row of the object summary. */
export interface SummaryGroup {
  /** The row's taxon; null for the unknown row. */
  readonly id: string | null;
  readonly count: number;
  /** Scores of the row's taxon at the rank, one per region that had one. */
  readonly scores: readonly number[];
  /** The first region, in list order, that fell into the row. */
  readonly first: string;
  /** The row stands for a suggested candidate, not for a taxon the regions carry. */
  readonly candidateOnly: boolean;
}

export type TaxonIndex = ReadonlyMap<string, Taxon>;

/** Every id and alias to its taxon; where two taxa share a key, the later one wins. */
export function buildTaxonIndex(taxa: readonly Taxon[]): TaxonIndex {
  const index = new Map<string, Taxon>();
  for (const taxon of taxa) {
    index.set(taxon.taxon_id, taxon);
    for (const alias of listOf(taxon.alias_ids)) index.set(alias, taxon);
  }
  return index;
}

/** The taxon of rank `rank` at or above `taxon`; undefined when the chain ends or loops. */
function ancestorAtRank(
  taxon: Taxon | undefined,
  rank: SummaryRank,
  index: TaxonIndex,
): Taxon | undefined {
  const visited = new Set<Taxon>();
  let current = taxon;
  while (current && current.rank !== rank) {
    if (visited.has(current)) return undefined;
    visited.add(current);
    current = current.parent_id ? index.get(current.parent_id) : undefined;
  }
  return current;
}

function candidatesAt(
  candidates: Readonly<Record<string, unknown>> | null | undefined,
  rank: SummaryRank,
): SuggestionCandidate[] {
  return listOf(candidates?.[rank] as SuggestionCandidate[] | undefined);
}

interface MutableGroup {
  id: string | null;
  count: number;
  scores: number[];
  first: string;
  candidateOnly: boolean;
}

/**
 * A row's key: the unknown row apart from every taxon, and a taxon's candidate row apart from its
 * ordinary one, whatever text the catalogue uses for ids.
 */
export function summaryRowKey(id: string | null, candidateOnly: boolean): string {
  return `${candidateOnly ? "c" : "t"}${id === null ? "" : `:${id}`}`;
}

/** A row of one grouping's table, with the row it has in the grouping being made. */
interface RowSlot {
  readonly id: string | null;
  readonly candidateOnly: boolean;
  /** The grouping that made `group`. */
  made: number;
  group: MutableGroup | null;
}

/** Where one region counts: its row, and the score of the row's taxon when it has one. */
interface Placement {
  readonly row: RowSlot;
  readonly score: number | undefined;
}

/**
 * Groups region lists one after another, at one rank of one catalogue, as `groupRegions` does.
 * Where a region counts is worked out once per region (a region is never changed in place; an
 * edit makes a new one), so a commit that moves one box of 10,000 places one region, and the
 * rows are then counted afresh in list order.
 */
export function createSummaryGrouping(
  index: TaxonIndex,
  rank: SummaryRank,
): (items: RegionList) => SummaryGroup[] {
  // Rows by taxon and by candidate, keyed by the id's own text: no key is built per region.
  const rows = new Map<string | null, RowSlot>();
  const candidateRows = new Map<string | null, RowSlot>();
  // Many regions share a taxon: each walk is made once.
  const walks = new Map<Taxon, Taxon | undefined>();
  const placements = new WeakMap<Region, Placement>();
  let groupings = 0;

  function place(region: Region): Placement {
    const ownId = region.taxon_id;
    const own = ownId ? index.get(ownId) : undefined;
    let found: Taxon | undefined;
    if (own) {
      if (walks.has(own)) {
        found = walks.get(own);
      } else {
        found = ancestorAtRank(own, rank, index);
        walks.set(own, found);
      }
    }
    const hierarchy = region.classification?.hierarchy ?? undefined;
    const rankCandidates = candidatesAt(hierarchy?.candidates, rank);
    const leading = rankCandidates[0];
    const candidateOnly =
      !found &&
      leading !== undefined &&
      hierarchy !== undefined &&
      // Identical, not merely equal: a null matches a null, an absent field only an absent one.
      region.taxon_id === hierarchy.taxon_id;
    const rowId = found ? found.taxon_id : candidateOnly ? leading.taxon_id : null;
    // As `summaryRowKey` tells rows apart: ids by their text, the unknown row apart.
    const key = rowId === null ? null : String(rowId);
    const table = candidateOnly ? candidateRows : rows;
    let row = table.get(key);
    if (!row) {
      row = { id: rowId, candidateOnly, made: 0, group: null };
      table.set(key, row);
    }
    const scored = rankCandidates.find((candidate) => candidate.taxon_id === rowId);
    // A candidate without a score has none to add: read as 0 it would pull the mean down.
    return { row, score: typeof scored?.score === "number" ? scored.score : undefined };
  }

  return (items) => {
    groupings += 1;
    const order: MutableGroup[] = [];
    for (const region of items) {
      let placement = placements.get(region);
      if (!placement) {
        placement = place(region);
        placements.set(region, placement);
      }
      const { row, score } = placement;
      let group = row.made === groupings ? row.group : null;
      if (!group) {
        group = {
          id: row.id,
          count: 0,
          scores: [],
          first: region.id,
          candidateOnly: row.candidateOnly,
        };
        row.group = group;
        row.made = groupings;
        order.push(group);
      }
      group.count += 1;
      if (score !== undefined) group.scores.push(score);
    }
    return order;
  };
}

/** Rows in the order in which their keys first appear in the region list. */
export function groupRegions(
  items: RegionList,
  index: TaxonIndex,
  rank: SummaryRank,
): SummaryGroup[] {
  return createSummaryGrouping(index, rank)(items);
}

/** The mean of the scores, or undefined when there are none. */
export function meanScore(scores: readonly number[]): number | undefined {
  if (scores.length === 0) return undefined;
  let sum = 0;
  for (const score of scores) sum += score;
  return sum / scores.length;
}
