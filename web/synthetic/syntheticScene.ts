// The synthetic scene order: which materials are offered and preselected, what the number
// fields read, when an order may be sent and the request it sends.

export type SceneMode = "stress" | "reasonable";
export type SceneSize = "1920x1080" | "3840x2160" | "7680x4320";

export const SCENE_SIZES: readonly SceneSize[] = ["1920x1080", "3840x2160", "7680x4320"];
export const MAX_INSTANCE_COUNT = 1000;
export const MAX_SEED = 4294967295;
const PRESELECTED_COUNT = 6;
const MIXED_IMAGING_GROUP = "engineering-mixed-nonoptical";

export interface SyntheticMaterial {
  taxon_id: string;
  name: string;
  split: string;
  imaging_group: string;
  source?: { engineering_mixed_approved?: unknown } | null;
  [extra: string]: unknown;
}

export interface SyntheticSceneRequest {
  mode: SceneMode;
  taxon_ids: string[];
  instance_count: number;
  width: number;
  height: number;
  seed: number;
  split: "train";
  imaging_group: string;
}

export interface SceneSelection {
  sceneMode: SceneMode;
  selectedMaterials: SyntheticMaterial[];
}

/** One unsigned 32-bit value from the cryptographic random source. */
export function randomSeed(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0];
}

/** Only exactly `true` admits a material to mixed scenes. */
export const isMixApproved = (material: SyntheticMaterial): boolean =>
  material.source?.engineering_mixed_approved === true;

/** The answer's train materials, in order; an answer without a list holds none. */
export function trainMaterials(answer: unknown): SyntheticMaterial[] {
  const list = (answer as { materials?: unknown } | null)?.materials;
  if (!Array.isArray(list)) return [];
  return list.filter(
    (m): m is SyntheticMaterial => m !== null && typeof m === "object" && m.split === "train",
  );
}

const firstApproved = (loaded: readonly SyntheticMaterial[]) =>
  loaded.filter(isMixApproved).slice(0, PRESELECTED_COUNT);

/** The picker's options: by mode, each taxon once (its first material). */
export function selectableMaterials(
  loaded: readonly SyntheticMaterial[],
  mode: SceneMode,
): SyntheticMaterial[] {
  const seen = new Set<string>();
  return loaded
    .filter((m) => mode === "reasonable" || isMixApproved(m))
    .filter((m) => !seen.has(m.taxon_id) && seen.add(m.taxon_id));
}

/** The selection a successful load or a mode change starts from. */
export function initialSelection(
  loaded: readonly SyntheticMaterial[],
  mode: SceneMode,
): SceneSelection {
  return {
    sceneMode: mode,
    selectedMaterials: mode === "stress" ? firstApproved(loaded) : loaded.slice(0, 1),
  };
}

/** The picker's new list becomes the selection; one taxon only for a single-taxon scene. */
export function pickedSelection(mode: SceneMode, picked: SyntheticMaterial[]): SyntheticMaterial[] {
  return mode === "stress" ? picked : picked.slice(-1);
}

/** A number field's text; an empty or unreadable text reads as 0. */
export function readNumberField(text: string): number {
  if (text.trim() === "") return 0;
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
}

export function canOrder(
  busy: boolean,
  selected: readonly SyntheticMaterial[],
  instanceCount: number,
  seed: number,
): boolean {
  return (
    !busy &&
    selected.length > 0 &&
    Number.isInteger(instanceCount) &&
    instanceCount >= selected.length &&
    instanceCount <= MAX_INSTANCE_COUNT &&
    Number.isInteger(seed) &&
    seed >= 0 &&
    seed <= MAX_SEED
  );
}

export function sceneRequest(
  selection: SceneSelection,
  size: SceneSize,
  instanceCount: number,
  seed: number,
): SyntheticSceneRequest {
  const [width, height] = size.split("x").map((part) => Number.parseInt(part, 10));
  const { sceneMode, selectedMaterials } = selection;
  return {
    mode: sceneMode,
    taxon_ids: selectedMaterials.map((m) => m.taxon_id),
    instance_count: instanceCount,
    width,
    height,
    seed,
    split: "train",
    imaging_group:
      sceneMode === "stress" ? MIXED_IMAGING_GROUP : (selectedMaterials[0]?.imaging_group ?? ""),
  };
}
