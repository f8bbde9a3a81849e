import {
  listOf,
  type ClassEntry,
  type HealthInfo,
  type LenientList,
  type ModelInfo,
} from "../workspace/records";
import { taxonLabel, UNKNOWN_TAXON_TEXT, type Taxon } from "../workspace/taxa";

/** The three ranks the catalogue shows, in tree and sort order. */
export const CATALOGUE_RANKS = [
  { key: "family", label: "科" },
  { key: "genus", label: "属" },
  { key: "species", label: "种" },
] as const;

export type CatalogueRank = (typeof CATALOGUE_RANKS)[number]["key"];

export type RankCounts = Record<CatalogueRank, number>;

/** One taxon of a catalogue rank with the models that name it and the entries below it. */
export interface CatalogueNode {
  taxon: Taxon;
  children: CatalogueNode[];
  /** Ids of the models whose classifier names this taxon; empty for a relationship node. */
  models: string[];
}

export interface CatalogueTree {
  models: readonly ModelInfo[];
  /** Per model id: how many distinct families, genera and species its classifier names. */
  counts: ReadonlyMap<string, RankCounts>;
  roots: CatalogueNode[];
}

export interface FilteredTree {
  roots: CatalogueNode[];
  hits: number;
  searching: boolean;
}

const RANK_ORDER: ReadonlyMap<string, number> = new Map(
  CATALOGUE_RANKS.map((rank, index) => [rank.key, index]),
);

/** The position of a rank in the catalogue, or -1 when the catalogue does not show it. */
export function catalogueRankOrder(rank: unknown): number {
  return typeof rank === "string" ? (RANK_ORDER.get(rank) ?? -1) : -1;
}

export function isCatalogueRank(rank: unknown): rank is CatalogueRank {
  return catalogueRankOrder(rank) >= 0;
}

/** "科", "属" or "种"; empty for a rank outside the catalogue. */
export function catalogueRankLabel(rank: unknown): string {
  const order = catalogueRankOrder(rank);
  return order >= 0 ? CATALOGUE_RANKS[order].label : "";
}

/**
 * The class entries of a model: the per-rank lists when the classifier has them (in key
 * order, the flat map then unread), else the flat map; null entries left out.
 */
export function modelClassEntries(model: ModelInfo): ClassEntry[] {
  const classifier = model.classifier;
  if (!classifier) return [];
  const lists = classifier.rank_class_maps
    ? Object.values(classifier.rank_class_maps)
    : [classifier.class_map];
  return lists.flatMap((list) =>
    listOf(list as LenientList<ClassEntry>).filter((entry) => typeof entry === "object"),
  );
}

function countRanks(entries: readonly ClassEntry[]): RankCounts {
  const seen: Record<CatalogueRank, Set<unknown>> = {
    family: new Set(),
    genus: new Set(),
    species: new Set(),
  };
  for (const entry of entries) {
    if (isCatalogueRank(entry.rank)) seen[entry.rank].add(entry.taxon_id);
  }
  return { family: seen.family.size, genus: seen.genus.size, species: seen.species.size };
}

const collator = new Intl.Collator("zh-CN");

/** Sorts by rank, then by label under the Chinese collation; equal entries keep their order. */
function sortNodes(nodes: CatalogueNode[], labels: ReadonlyMap<CatalogueNode, string>): void {
  if (nodes.length < 2) return;
  nodes.sort(
    (a, b) =>
      catalogueRankOrder(a.taxon.rank) - catalogueRankOrder(b.taxon.rank) ||
      collator.compare(labels.get(a) ?? "", labels.get(b) ?? ""),
  );
}

/** The id a taxon's parent link names, or undefined when it names none. */
function parentKey(taxon: Taxon): string | undefined {
  const parent = taxon.parent_id;
  return typeof parent === "string" && parent !== "" ? parent : undefined;
}

/** Builds the model counts and the family → genus → species tree from one load's answers. */
export function catalogueTree(taxa: readonly Taxon[], health: HealthInfo): CatalogueTree {
  const models = listOf(health.models);

  const counts = new Map<string, RankCounts>();
  const supporters = new Map<unknown, string[]>();
  for (const model of models) {
    const entries = modelClassEntries(model);
    counts.set(model.id, countRanks(entries));
    for (const entry of entries) {
      if (!isCatalogueRank(entry.rank)) continue;
      const list = supporters.get(entry.taxon_id);
      // A model that names a taxon twice still supports it once.
      if (!list) supporters.set(entry.taxon_id, [model.id]);
      else if (!list.includes(model.id)) list.push(model.id);
    }
  }

  const index = new Map<string, Taxon>();
  for (const taxon of taxa) index.set(taxon.taxon_id, taxon);

  const nodes: CatalogueNode[] = [];
  const nodeOf = new Map<Taxon, CatalogueNode>();
  const labels = new Map<CatalogueNode, string>();
  for (const taxon of taxa) {
    if (!isCatalogueRank(taxon.rank)) continue;
    const node: CatalogueNode = {
      taxon,
      children: [],
      models: [...(supporters.get(taxon.taxon_id) ?? [])],
    };
    nodes.push(node);
    nodeOf.set(taxon, node);
    labels.set(node, taxonLabel(taxon, UNKNOWN_TAXON_TEXT));
  }

  const roots: CatalogueNode[] = [];
  for (const node of nodes) {
    const visited = new Set<string>([node.taxon.taxon_id]);
    const up = (taxon: Taxon): Taxon | undefined => {
      const key = parentKey(taxon);
      return key === undefined ? undefined : index.get(key);
    };
    let current = up(node.taxon);
    while (current && !nodeOf.has(current) && !visited.has(current.taxon_id)) {
      visited.add(current.taxon_id);
      current = up(current);
    }
    const parent = current ? nodeOf.get(current) : undefined;
    if (parent && !visited.has(parent.taxon.taxon_id)) parent.children.push(node);
    else roots.push(node);
  }

  sortNodes(roots, labels);
  for (const node of nodes) sortNodes(node.children, labels);
  return { models, counts, roots };
}

/** The search text as matched: trimmed of white space (the ideographic space too), lower case. */
export function normaliseQuery(searchText: string): string {
  return searchText.trim().toLowerCase();
}

function nameContains(name: unknown, query: string): boolean {
  return typeof name === "string" && name.toLowerCase().includes(query);
}

/** The entries kept by the search text and the model filter, with the number of matches. */
export function filteredTree(
  tree: CatalogueTree,
  searchText: string,
  modelFilter: string,
): FilteredTree {
  const query = normaliseQuery(searchText);
  const searching = query !== "";
  let hits = 0;

  const visit = (node: CatalogueNode, inherited: boolean): CatalogueNode | undefined => {
    const modelMatch = modelFilter === "all" || node.models.includes(modelFilter);
    const hit =
      modelMatch &&
      (!searching ||
        nameContains(node.taxon.name_zh, query) ||
        nameContains(node.taxon.scientific_name, query));
    if (hit) hits += 1;
    const passDown = inherited || (searching && hit);
    const children: CatalogueNode[] = [];
    for (const child of node.children) {
      const kept = visit(child, passDown);
      if (kept) children.push(kept);
    }
    if (hit || (inherited && modelMatch) || children.length > 0) {
      return { taxon: node.taxon, models: node.models, children };
    }
    return undefined;
  };

  const roots: CatalogueNode[] = [];
  for (const root of tree.roots) {
    const kept = visit(root, false);
    if (kept) roots.push(kept);
  }
  return { roots, hits, searching };
}

/** Ids of every node with children, depth first, parents before their children. */
export function collectExpandableIds(nodes: readonly CatalogueNode[]): string[] {
  const ids: string[] = [];
  const walk = (list: readonly CatalogueNode[]) => {
    for (const node of list) {
      if (node.children.length === 0) continue;
      ids.push(node.taxon.taxon_id);
      walk(node.children);
    }
  };
  walk(nodes);
  return ids;
}
