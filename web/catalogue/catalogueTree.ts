import { listOf, type ClassEntry, type HealthInfo, type ModelInfo } from "../model/records";
import { taxonLabel, UNKNOWN_TAXON_TEXT, type Taxon } from "../model/taxa";
import { collationSort } from "./collation";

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
  children: readonly CatalogueNode[];
  /** Ids of the models whose classifier names this taxon; empty for a relationship node. */
  models: readonly string[];
  /** The taxon's Chinese name, lower-cased, or empty: one of the texts a search looks at. */
  searchZh: string;
  /** The taxon's scientific name, lower-cased, or empty. */
  searchSci: string;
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
 * The class lists of a model: the per-rank lists when the classifier has them (in key order, the
 * flat map then unread), else the flat map. Readers skip entries that are not objects.
 */
function classLists(model: ModelInfo): unknown[] {
  const classifier = model.classifier;
  if (!classifier) return [];
  return classifier.rank_class_maps
    ? Object.values(classifier.rank_class_maps)
    : [classifier.class_map];
}

/** The id a taxon's parent link names, or undefined when it names none. */
function parentKey(taxon: Taxon): string | undefined {
  const parent = taxon.parent_id;
  return typeof parent === "string" && parent !== "" ? parent : undefined;
}

/** A name as a search compares it: lower-cased once per tree rather than once per keystroke. */
const searchName = (name: unknown): string => (typeof name === "string" ? name.toLowerCase() : "");

const NO_MODELS: readonly string[] = Object.freeze([]);
const NO_CHILDREN: readonly CatalogueNode[] = Object.freeze([]);

/**
 * The lists of supporting models that occur, each held once and shared by every taxon it
 * belongs to: a catalogue names a handful of combinations of models for thousands of taxa.
 * List 0 is the empty list; `extend` gives the list with one more model.
 */
class SupportLists {
  readonly lists: (readonly string[])[] = [NO_MODELS];
  private extended: (number | undefined)[] = [];
  private modelId = "";

  /** Starts the lists that `extend` appends `modelId` to. */
  forModel(modelId: string): void {
    this.modelId = modelId;
    this.extended = [];
  }

  /** The list `list` with the current model appended; the same list when it already ends so. */
  extend(list: number): number {
    const ids = this.lists[list];
    if (ids[ids.length - 1] === this.modelId) return list;
    let next = this.extended[list];
    if (next === undefined) {
      next = this.lists.push(Object.freeze([...ids, this.modelId])) - 1;
      this.extended[list] = next;
    }
    return next;
  }
}

/** Builds the model counts and the family → genus → species tree from one load's answers. */
export function catalogueTree(taxa: readonly Taxon[], health: HealthInfo): CatalogueTree {
  const models = listOf(health.models);

  // Taxa are handled by their position in the list; an id names the last taxon that has it.
  // `lastOf` maps a position to that of the last taxon with the same id.
  const positionOf = new Map<unknown, number>();
  let repeated = false;
  taxa.forEach((taxon, position) => {
    const size = positionOf.size;
    positionOf.set(taxon.taxon_id, position);
    if (positionOf.size === size) repeated = true;
  });
  const lastOf = (position: number): number =>
    repeated ? positionOf.get(taxa[position].taxon_id)! : position;
  const parentOf = (taxon: Taxon): number => {
    const key = parentKey(taxon);
    return key === undefined ? -1 : (positionOf.get(key) ?? -1);
  };

  // Per model: the distinct ids it names per rank (listed taxa tracked by position, the others
  // in a set), and for every listed taxon the models that name it, each model once.
  const counts = new Map<string, RankCounts>();
  const support = new SupportLists();
  const supportAt = new Int32Array(taxa.length);
  const countedBy = CATALOGUE_RANKS.map(() => new Int32Array(taxa.length).fill(-1));
  models.forEach((model, m) => {
    const tally: RankCounts = { family: 0, genus: 0, species: 0 };
    const unlisted = CATALOGUE_RANKS.map(() => new Set<unknown>());
    support.forModel(model.id);
    for (const list of classLists(model)) {
      if (!Array.isArray(list)) continue;
      for (const entry of list as unknown[]) {
        if (entry === null || typeof entry !== "object") continue;
        const { taxon_id: id, rank } = entry as ClassEntry;
        const order = catalogueRankOrder(rank);
        if (order < 0) continue;
        const rankKey = CATALOGUE_RANKS[order].key;
        const position = positionOf.get(id);
        if (position === undefined) {
          if (!unlisted[order].has(id)) tally[rankKey] += 1;
          unlisted[order].add(id);
          continue;
        }
        if (countedBy[order][position] !== m) tally[rankKey] += 1;
        countedBy[order][position] = m;
        supportAt[position] = support.extend(supportAt[position]);
      }
    }
    counts.set(model.id, tally);
  });

  // The nodes in list order, and for every taxon the index of its node (-1 for other ranks).
  const nodes: CatalogueNode[] = [];
  const nodePositions: number[] = [];
  const nodeAt = new Int32Array(taxa.length).fill(-1);
  taxa.forEach((taxon, position) => {
    if (!isCatalogueRank(taxon.rank)) return;
    nodeAt[position] = nodes.length;
    nodePositions.push(position);
    nodes.push({
      taxon,
      children: NO_CHILDREN,
      models: support.lists[supportAt[lastOf(position)]],
      searchZh: searchName(taxon.name_zh),
      searchSci: searchName(taxon.scientific_name),
    });
  });

  // The parent walk: up through taxa outside the catalogue to the nearest node. `walkOf` marks
  // each taxon with the last walk that passed it, so one array serves as every visited set.
  const walkOf = new Int32Array(taxa.length).fill(-1);
  const parents = new Int32Array(nodes.length);
  nodes.forEach((node, walk) => {
    walkOf[lastOf(nodePositions[walk])] = walk;
    let current = parentOf(node.taxon);
    while (current >= 0 && nodeAt[current] < 0 && walkOf[current] !== walk) {
      walkOf[current] = walk;
      current = parentOf(taxa[current]);
    }
    parents[walk] = current >= 0 && walkOf[current] !== walk ? nodeAt[current] : -1;
  });

  // One stable sort of all nodes gives every list its order: appending in that order keeps it.
  const labels = nodes.map((node) => taxonLabel(node.taxon, UNKNOWN_TAXON_TEXT));
  const rankOf = nodes.map((node) => catalogueRankOrder(node.taxon.rank));
  const order = collationSort(labels, rankOf);
  const roots: CatalogueNode[] = [];
  // Entries without children share one empty list; a node gets its own at its first child.
  const childLists = new Array<CatalogueNode[] | undefined>(nodes.length);
  for (const index of order) {
    const parent = parents[index];
    const list = parent < 0 ? roots : childLists[parent];
    if (list) list.push(nodes[index]);
    else nodes[parent].children = childLists[parent] = [nodes[index]];
  }
  return { models, counts, roots };
}

/** The search text as matched: trimmed of white space (the ideographic space too), lower case. */
export function normaliseQuery(searchText: string): string {
  return searchText.trim().toLowerCase();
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

  // The walk holds its path from the roots down itself, so that no depth of tree exhausts the
  // stack; per level, in arrays reused from one node to the next: the list being walked, the
  // place in it, its entries kept so far, and whether they are kept for a match above them. The
  // kept entries are null while every entry so far is kept as it is, so that a node that keeps
  // all of its entries is itself kept rather than copied; the roots always make a new list.
  const lists: (readonly CatalogueNode[])[] = [tree.roots];
  const at = [0];
  const kept: (CatalogueNode[] | null)[] = [[]];
  const inherited = [false];
  // Per level: whether the node in hand is kept for itself, whatever is kept below it.
  const matched: boolean[] = [];
  let depth = 0;
  for (;;) {
    const list = lists[depth];
    let node: CatalogueNode;
    let settled: CatalogueNode | undefined;
    if (at[depth] < list.length) {
      node = list[at[depth]];
      const modelMatch = modelFilter === "all" || node.models.includes(modelFilter);
      const hit =
        modelMatch &&
        (!searching || node.searchZh.includes(query) || node.searchSci.includes(query));
      if (hit) hits += 1;
      const keep = hit || (inherited[depth] && modelMatch);
      // A node without entries, as most are, is settled at once, without a level of its own.
      if (node.children.length > 0) {
        matched[depth] = keep;
        depth += 1;
        lists[depth] = node.children;
        at[depth] = 0;
        kept[depth] = null;
        inherited[depth] = inherited[depth - 1] || (searching && hit);
        continue;
      }
      settled = keep ? node : undefined;
    } else {
      if (depth === 0) break;
      // Every entry of the list is walked: the node above it is settled.
      const children = kept[depth];
      depth -= 1;
      node = lists[depth][at[depth]];
      settled =
        matched[depth] || (children ?? list).length > 0
          ? children === null
            ? node
            : { ...node, children }
          : undefined;
    }
    // The settled node, or none, takes its place among the entries kept on its own level.
    const index = at[depth]++;
    let keptHere = kept[depth];
    if (keptHere === null) {
      if (settled === node) continue;
      keptHere = kept[depth] = lists[depth].slice(0, index);
    }
    if (settled) keptHere.push(settled);
  }
  return { roots: kept[0]!, hits, searching };
}

/** Ids of every node with children, depth first, parents before their children. */
export function collectExpandableIds(nodes: readonly CatalogueNode[]): string[] {
  const ids: string[] = [];
  // The nodes still to visit, the next one last: held here, not on the stack, however deep.
  const stack = [...nodes].reverse();
  for (let node = stack.pop(); node; node = stack.pop()) {
    const children = node.children;
    if (children.length === 0) continue;
    ids.push(node.taxon.taxon_id);
    for (let index = children.length - 1; index >= 0; index -= 1) stack.push(children[index]);
  }
  return ids;
}

/** One shown entry of the tree, in the order the entries stand on the page. */
export interface TreeRow {
  readonly node: CatalogueNode;
  /**
   * The entry's place in the whole tree, depth first, counting the entries inside closed ones
   * too: unique among the rows, and the same for an entry whatever else is open or closed.
   */
  readonly key: number;
  /** 1 for a root. */
  readonly level: number;
  /** 1-based place among its siblings, and how many siblings there are. */
  readonly position: number;
  readonly siblings: number;
  readonly expanded: boolean;
}

/** Per node, the number of entries below it: a tree's nodes do not change once it is built. */
const descendantCounts = new WeakMap<CatalogueNode, number>();

/**
 * The number of entries below a node, at every depth; counted once per node, so that closing
 * every entry of a large tree does not walk all of it again.
 */
function descendants(node: CatalogueNode): number {
  // Nodes without children are not held: most nodes are species.
  if (node.children.length === 0) return 0;
  if (!descendantCounts.has(node)) {
    // The nodes with children not yet counted, each after its parent: counted from the last one
    // back, every node's children are counted before it, however deep the tree.
    const uncounted = [node];
    for (let i = 0; i < uncounted.length; i += 1) {
      for (const child of uncounted[i].children) {
        if (child.children.length > 0 && !descendantCounts.has(child)) uncounted.push(child);
      }
    }
    for (let i = uncounted.length - 1; i >= 0; i -= 1) {
      let count = 0;
      for (const child of uncounted[i].children) count += 1 + (descendantCounts.get(child) ?? 0);
      descendantCounts.set(uncounted[i], count);
    }
  }
  return descendantCounts.get(node)!;
}

/**
 * The entries shown, in page order. Only the nodes and a few numbers per entry are held; the
 * row of an entry is made when asked for, since a windowed list shows a few dozen of tens of
 * thousands.
 */
export interface VisibleRows {
  readonly length: number;
  readonly key: (index: number) => number;
  readonly row: (index: number) => TreeRow;
}

/**
 * The entries shown for `roots` with `expandedIds` open, depth first, parents before their
 * children: what the windowed tree lays out one row after another.
 */
export function visibleRows(
  roots: readonly CatalogueNode[],
  expandedIds: ReadonlySet<string>,
): VisibleRows {
  let entries = roots.length;
  for (const root of roots) entries += descendants(root);
  // At most every entry is shown: the lists are made at that size and cut to the shown ones.
  const nodes = new Array<CatalogueNode>(entries);
  // Per entry: its key, level, place among its siblings and their number.
  const numbers = new Int32Array(entries * 4);
  let shown = 0;
  let place = 0;
  // The path from the roots down, held here rather than on the stack, which a deep tree would
  // exhaust: per level, the list being walked and the place in it.
  const lists = [roots];
  const at = [0];
  for (let depth = 0; depth >= 0;) {
    const list = lists[depth];
    const index = at[depth]++;
    if (index === list.length) {
      depth -= 1;
      continue;
    }
    const node = list[index];
    nodes[shown] = node;
    const entry = shown * 4;
    numbers[entry] = place;
    numbers[entry + 1] = depth + 1;
    numbers[entry + 2] = index + 1;
    numbers[entry + 3] = list.length;
    shown += 1;
    place += 1;
    if (isOpen(node, expandedIds)) {
      depth += 1;
      lists[depth] = node.children;
      at[depth] = 0;
    } else place += descendants(node);
  }
  nodes.length = shown;
  // A row once made is kept: the same object for the same entry, as long as these rows stand.
  const made: TreeRow[] = [];
  return {
    length: shown,
    key: (index) => numbers[index * 4],
    row: (index) =>
      (made[index] ??= {
        node: nodes[index],
        key: numbers[index * 4],
        level: numbers[index * 4 + 1],
        position: numbers[index * 4 + 2],
        siblings: numbers[index * 4 + 3],
        expanded: isOpen(nodes[index], expandedIds),
      }),
  };
}

function isOpen(node: CatalogueNode, expandedIds: ReadonlySet<string>): boolean {
  return node.children.length > 0 && expandedIds.has(node.taxon.taxon_id);
}
