// The stand-in service's fixed taxon catalogue, its recognition models and its material library.

export interface TaxonEntry {
  taxon_id: string;
  alias_ids: string[];
  name_zh: string;
  scientific_name: string;
  rank: string;
  parent_id: string | null;
  verification_status: string;
}

export interface ClassEntry {
  taxon_id: string;
  rank: string;
}

export interface ClassifierInfo {
  class_map: ClassEntry[];
  rank_class_maps?: { family: ClassEntry[]; genus: ClassEntry[]; species: ClassEntry[] };
}

export interface ModelInfo {
  id: string;
  available: boolean;
  status: string;
  description: string;
  classifier: ClassifierInfo;
}

export interface SyntheticMaterial {
  taxon_id: string;
  name: string;
  split: string;
  imaging_group: string;
  source: { engineering_mixed_approved?: boolean; collection: string };
  /** Drawing colour of the material's objects in generated scenes (RGB). */
  tint: [number, number, number];
}

function taxon(
  taxon_id: string,
  rank: string,
  parent_id: string | null,
  name_zh: string,
  scientific_name: string,
  extra: Partial<TaxonEntry> = {},
): TaxonEntry {
  return {
    taxon_id,
    alias_ids: [],
    name_zh,
    scientific_name,
    rank,
    parent_id,
    verification_status: "verified",
    ...extra,
  };
}

export const TAXONOMY_VERSION = "standin-2026.12";

export const TAXA: readonly TaxonEntry[] = [
  taxon("ord.ploima", "order", null, "游泳目", "Ploima"),
  taxon("fam.brachionidae", "family", "ord.ploima", "臂尾轮科", "Brachionidae"),
  taxon("gen.brachionus", "genus", "fam.brachionidae", "臂尾轮虫属", "Brachionus"),
  taxon(
    "subgen.brachionus",
    "subgenus",
    "gen.brachionus",
    "臂尾轮虫亚属",
    "Brachionus subgen. Brachionus",
  ),
  taxon(
    "sp.brachionus-calyciflorus",
    "species",
    "subgen.brachionus",
    "萼花臂尾轮虫",
    "Brachionus calyciflorus",
  ),
  taxon(
    "sp.brachionus-angularis",
    "species",
    "subgen.brachionus",
    "角突臂尾轮虫",
    "Brachionus angularis",
  ),
  taxon(
    "sp.brachionus-plicatilis",
    "species",
    "gen.brachionus",
    "褶皱臂尾轮虫",
    "Brachionus plicatilis",
  ),
  taxon("gen.keratella", "genus", "fam.brachionidae", "龟甲轮虫属", "Keratella"),
  taxon(
    "sp.keratella-cochlearis",
    "species",
    "gen.keratella",
    "螺形龟甲轮虫",
    "Keratella cochlearis",
  ),
  taxon("sp.keratella-quadrata", "species", "gen.keratella", "矩形龟甲轮虫", "Keratella quadrata"),
  taxon("sp.keratella-tropica", "species", "gen.keratella", "热带龟甲轮虫", "Keratella tropica", {
    verification_status: "pending",
  }),
  taxon("fam.scenedesmaceae", "family", null, "栅藻科", "Scenedesmaceae"),
  taxon("gen.scenedesmus", "genus", "fam.scenedesmaceae", "栅藻属", "Scenedesmus"),
  taxon(
    "sp.scenedesmus-obliquus",
    "species",
    "gen.scenedesmus",
    "斜生栅藻",
    "Scenedesmus obliquus",
  ),
  taxon("sp.scenedesmus-acutus", "species", "gen.scenedesmus", "尖细栅藻", "Scenedesmus acutus"),
  taxon("gen.desmodesmus", "genus", "fam.scenedesmaceae", "链带藻属", "Desmodesmus"),
  taxon(
    "sp.desmodesmus-communis",
    "species",
    "gen.desmodesmus",
    "普通链带藻",
    "Desmodesmus communis",
    {
      alias_ids: ["sp.scenedesmus-quadricauda"],
    },
  ),
  taxon(
    "sp.desmodesmus-armatus",
    "species",
    "gen.desmodesmus",
    "具刺链带藻",
    "Desmodesmus armatus",
  ),
  taxon("fam.euglenaceae", "family", null, "裸藻科", "Euglenaceae"),
  taxon("gen.euglena", "genus", "fam.euglenaceae", "裸藻属", "Euglena", {
    alias_ids: ["gen.euglena-old"],
  }),
  taxon("sp.euglena-gracilis", "species", "gen.euglena", "纤细裸藻", "Euglena gracilis"),
  taxon("sp.euglena-viridis", "species", "gen.euglena", "绿色裸藻", "Euglena viridis"),
  taxon("gen.trachelomonas", "genus", "fam.euglenaceae", "囊裸藻属", "Trachelomonas"),
  taxon(
    "sp.trachelomonas-volvocina",
    "species",
    "gen.trachelomonas",
    "旋转囊裸藻",
    "Trachelomonas volvocina",
  ),
  taxon("sp.trachelomonas-hispida", "species", "gen.trachelomonas", "", "Trachelomonas hispida"),
];

const byId = new Map(TAXA.map((entry) => [entry.taxon_id, entry]));

export function taxonById(id: string): TaxonEntry | undefined {
  return byId.get(id);
}

/** The nearest ancestor (or the taxon itself) of the given rank. */
export function ancestorOfRank(id: string, rank: string): TaxonEntry | undefined {
  const seen = new Set<string>();
  let current = byId.get(id);
  while (current && !seen.has(current.taxon_id)) {
    if (current.rank === rank) return current;
    seen.add(current.taxon_id);
    current = current.parent_id ? byId.get(current.parent_id) : undefined;
  }
  return undefined;
}

const entries = (rank: string, ids?: readonly string[]): ClassEntry[] =>
  TAXA.filter((t) => t.rank === rank && (!ids || ids.includes(t.taxon_id))).map((t) => ({
    taxon_id: t.taxon_id,
    rank: t.rank,
  }));

const SABLE_SPECIES = entries("species").filter((e) => e.taxon_id !== "sp.keratella-tropica");
const SABLE: ClassifierInfo = {
  class_map: SABLE_SPECIES,
  rank_class_maps: {
    family: entries("family"),
    genus: entries("genus"),
    species: SABLE_SPECIES,
  },
};

const OLDER_SPECIES = [
  "sp.brachionus-calyciflorus",
  "sp.brachionus-plicatilis",
  "sp.keratella-cochlearis",
  "sp.scenedesmus-obliquus",
  "sp.desmodesmus-communis",
  "sp.euglena-gracilis",
];

export const DEFAULT_MODEL_ID = "K-7.3 Sable";

export const MODELS: readonly ModelInfo[] = [
  {
    id: "K-7.3 Sable",
    available: true,
    status: "ready",
    description: "当前默认模型：轮虫、栅藻与裸藻的候选检测，并给出科、属、种三级分类建议。",
    classifier: SABLE,
  },
  {
    id: "K-7.2 Ash",
    available: true,
    status: "ready",
    description: "上一代模型：保留用于对照，只输出常见种的分类建议。",
    classifier: { class_map: entries("species", OLDER_SPECIES) },
  },
  {
    id: "K-7 Ember",
    available: false,
    status: "维护中",
    description: "早期模型：暂停服务，仅保留分类目录以供查阅。",
    classifier: { class_map: entries("species", OLDER_SPECIES.slice(0, 3)) },
  },
];

export function findModel(id: unknown): ModelInfo | undefined {
  return MODELS.find((model) => model.id === id);
}

export const DETECTOR = {
  purpose: "microorganism_candidate",
  class_map: [...entries("family"), ...entries("genus")],
};

export function healthInfo() {
  return {
    status: "ok",
    model: DETECTOR,
    classifier: SABLE,
    models: MODELS,
    default_model_id: DEFAULT_MODEL_ID,
    taxonomy_version: TAXONOMY_VERSION,
  };
}

function material(
  taxon_id: string,
  split: string,
  imaging_group: string,
  approved: boolean | undefined,
  tint: [number, number, number],
): SyntheticMaterial {
  const entry = byId.get(taxon_id);
  const source: SyntheticMaterial["source"] = { collection: "standin-library" };
  if (approved !== undefined) source.engineering_mixed_approved = approved;
  return {
    taxon_id,
    name: entry?.name_zh || entry?.scientific_name || taxon_id,
    split,
    imaging_group,
    source,
    tint,
  };
}

export const MATERIALS: readonly SyntheticMaterial[] = [
  material("sp.brachionus-calyciflorus", "train", "brightfield-40x", true, [150, 110, 70]),
  material("sp.brachionus-angularis", "train", "brightfield-40x", true, [135, 100, 80]),
  material("sp.keratella-cochlearis", "train", "brightfield-40x", true, [120, 95, 60]),
  material("sp.scenedesmus-obliquus", "train", "brightfield-100x", true, [60, 140, 60]),
  material("sp.desmodesmus-communis", "train", "brightfield-100x", true, [70, 125, 50]),
  material("sp.euglena-gracilis", "train", "phase-contrast-40x", true, [40, 120, 90]),
  material("sp.euglena-viridis", "train", "phase-contrast-40x", true, [55, 110, 70]),
  material("sp.trachelomonas-volvocina", "train", "phase-contrast-40x", false, [130, 80, 40]),
  material("sp.keratella-quadrata", "train", "darkfield-20x", undefined, [110, 90, 90]),
  material("sp.brachionus-plicatilis", "validation", "brightfield-40x", true, [140, 120, 80]),
  material("sp.scenedesmus-acutus", "test", "brightfield-100x", true, [80, 150, 70]),
];

export const MIXED_IMAGING_GROUP = "engineering-mixed-nonoptical";

/** Materials as the service lists them (the drawing colour stays inside). */
export function materialList() {
  return { materials: MATERIALS.map(({ tint: _tint, ...rest }) => rest) };
}
