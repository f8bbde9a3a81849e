// The records of the recognition service as the page reads them. They are read leniently: a
// field marked optional may be absent or null, a list may be absent (it then counts as empty) and
// may hold null entries (they are skipped wherever the list is read). Members the page does not
// name are kept: a region travels back to the service with every field it came with. What the
// page draws and edits has to be what it claims, though: see `isReadableRegionList`.

export type { Taxon } from "./taxa";

/** An identifier the service hands out (images, inference runs); written into paths as it is. */
export type Identifier = string | number;

/** A list as the service may send it: absent, null, or with null entries. */
export type LenientList<T> = readonly (T | null | undefined)[] | null | undefined;

/** The entries of a list that the service sent, absent and null entries skipped. */
export function listOf<T>(list: LenientList<T>): T[] {
  if (!Array.isArray(list)) return [];
  return list.filter((entry): entry is T => entry !== null && entry !== undefined);
}

/** A non-empty text, or undefined for anything else (absent, null, "", not a text). */
export function textOf(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

const isRecord = (value: unknown): value is Readonly<Record<string, unknown>> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

const isAbsentOrText = (value: unknown): boolean =>
  value === undefined || value === null || typeof value === "string";

const isAbsentOrList = (value: unknown): boolean =>
  value === undefined || value === null || Array.isArray(value);

/**
 * Whether the named members of a record are texts where present, so that the page can show
 * them. A value that is not an object has no members: it passes, and reads as empty.
 */
function hasTextsAt(value: unknown, names: readonly string[]): boolean {
  return !isRecord(value) || names.every((name) => isAbsentOrText(value[name]));
}

// ---------------------------------------------------------------------------------------------
// Service status

/** A class covered by a detector or a classifier. */
export interface ClassEntry {
  readonly taxon_id: string;
  readonly rank: string;
  readonly [extra: string]: unknown;
}

/** The classes of a classifier, and optionally the classes per rank. */
export interface ClassifierInfo {
  readonly class_map?: LenientList<ClassEntry>;
  readonly rank_class_maps?: {
    readonly family?: LenientList<ClassEntry>;
    readonly genus?: LenientList<ClassEntry>;
    readonly species?: LenientList<ClassEntry>;
    readonly [rank: string]: unknown;
  } | null;
  readonly [extra: string]: unknown;
}

export const PURPOSE_MICROORGANISM_CANDIDATE = "microorganism_candidate";
export const PURPOSE_DIAGNOSTIC_ONLY = "diagnostic_only";

/** The detector the service runs. */
export interface DetectionModel {
  /** "microorganism_candidate", "diagnostic_only", or another value shown as neither. */
  readonly purpose?: string | null;
  readonly class_map?: LenientList<ClassEntry>;
  readonly [extra: string]: unknown;
}

/** A recognition model a user can choose from. */
export interface ModelInfo {
  readonly id: string;
  readonly available: boolean;
  readonly status?: string | null;
  readonly description?: string | null;
  readonly classifier?: ClassifierInfo | null;
  readonly [extra: string]: unknown;
}

/** The answer of GET /api/health. */
export interface HealthInfo {
  readonly model?: DetectionModel | null;
  readonly classifier?: ClassifierInfo | null;
  readonly models?: LenientList<ModelInfo>;
  readonly default_model_id?: string | null;
  readonly taxonomy_version?: string | null;
  readonly [extra: string]: unknown;
}

/**
 * Whether the page can show a taxon of the catalogue: its names are texts and its aliases a list
 * where present. The catalogue's other members are read leniently.
 */
export function isReadableTaxon(taxon: unknown): boolean {
  return (
    hasTextsAt(taxon, ["name_zh", "scientific_name"]) &&
    (!isRecord(taxon) || isAbsentOrList(taxon.alias_ids))
  );
}

/** Whether the page can show a model of the health answer: its id and description are texts. */
export function isReadableModel(model: unknown): boolean {
  return hasTextsAt(model, ["id", "description"]);
}

// ---------------------------------------------------------------------------------------------
// Suggestions

export type SuggestionRank = "family" | "genus" | "species";

/** One candidate taxon of a classifier's answer. */
export interface SuggestionCandidate {
  readonly taxon_id: string;
  readonly name?: string | null;
  readonly name_zh?: string | null;
  readonly scientific_name?: string | null;
  readonly rank?: string | null;
  /** The model's score from 0 to 1; not a measured accuracy. A candidate may come without one. */
  readonly score?: number | null;
  readonly [extra: string]: unknown;
}

/** Ranked candidates per rank, each list led by its best candidate. */
export interface TaxonHierarchy {
  /** The rank at which to keep the classification, or "unknown". */
  readonly rank: string;
  readonly taxon_id: string | null;
  readonly candidates?: {
    readonly family?: LenientList<SuggestionCandidate>;
    readonly genus?: LenientList<SuggestionCandidate>;
    readonly species?: LenientList<SuggestionCandidate>;
    readonly [rank: string]: unknown;
  } | null;
  readonly [extra: string]: unknown;
}

/** A classifier's answer for one region; stored as the region's classification unchanged. */
export interface Suggestion {
  readonly hierarchy?: TaxonHierarchy | null;
  readonly candidates?: LenientList<SuggestionCandidate>;
  readonly [extra: string]: unknown;
}

// ---------------------------------------------------------------------------------------------
// Regions

/** x1, y1, x2, y2 in pixels of the orientation-corrected image; fractions are kept. */
export type BoxXYXY = readonly [number, number, number, number];

export type CountUnit = "individual" | "cell" | "colony" | "fragment" | "unknown";
export type RegionFlag = "empty_shell" | "fragment" | "colony" | "immature" | "uncertain";

/**
 * One marked object on an image. Regions are immutable: an edit makes a new object for the
 * changed region only. A field that an edit removes is absent, never null.
 */
export interface Region {
  readonly id: string;
  /** The taxon the user set; null (or absent in what the service sent) means unknown. */
  readonly taxon_id?: string | null;
  readonly bbox_xyxy: BoxXYXY;
  readonly count_unit?: CountUnit | string | null;
  readonly flags?: readonly (RegionFlag | string)[] | null;
  readonly classification?: Suggestion | null;
  readonly score?: number | null;
  readonly class_id?: unknown;
  readonly [extra: string]: unknown;
}

export type RegionList = readonly Region[];

/** Four finite numbers: a box the stage can draw, hit and move without coercing anything. */
function isBox(value: unknown): value is BoxXYXY {
  return (
    Array.isArray(value) &&
    value.length === 4 &&
    value.every((edge) => typeof edge === "number" && Number.isFinite(edge))
  );
}

/** A candidate list whose names are texts where present, so that every candidate has a label. */
function hasNamedCandidates(list: unknown): boolean {
  if (!Array.isArray(list)) return true;
  return list.every((candidate) => hasTextsAt(candidate, ["name", "name_zh", "scientific_name"]));
}

/**
 * Whether the page can show a suggestion: every candidate's names, in the flat list and in each
 * rank's list of the hierarchy, are texts where present. Anything else of it is kept as it came.
 */
export function isReadableSuggestion(suggestion: unknown): boolean {
  if (!isRecord(suggestion)) return true;
  const hierarchy = suggestion.hierarchy;
  const byRank = isRecord(hierarchy) && isRecord(hierarchy.candidates) ? hierarchy.candidates : {};
  return (
    hasNamedCandidates(suggestion.candidates) && Object.values(byRank).every(hasNamedCandidates)
  );
}

/** One entry of a classify-regions answer: an object, whose suggestion the page can show. */
export function isReadableSuggestionEntry(entry: unknown): boolean {
  return isRecord(entry) && isReadableSuggestion(entry.suggestion);
}

/**
 * A region's identity: a text. A finite number, which the page compares as well as a text, is
 * taken too, as it always was; anything else cannot be told apart or goes back altered.
 */
const isRegionId = (id: unknown): boolean =>
  typeof id === "string" || (typeof id === "number" && Number.isFinite(id));

/**
 * Whether the page can show and edit a region the service sent: an object with an identity,
 * whose `bbox_xyxy` is four finite numbers, whose `flags` are a list when present, and whose
 * classification can be shown. Other fields are read leniently and travel back unchanged.
 */
function isReadableRegion(region: unknown): region is Region {
  return (
    isRecord(region) &&
    isRegionId(region.id) &&
    isBox(region.bbox_xyxy) &&
    isAbsentOrList(region.flags) &&
    isReadableSuggestion(region.classification)
  );
}

/**
 * Whether the page can take a region list the service sent: every region readable, and no two
 * sharing an id. The selection, every edit and the suggestions of classify-regions find a region
 * by its id; regions sharing one would all take an edit meant for one of them.
 */
export function isReadableRegionList(regions: readonly unknown[]): regions is readonly Region[] {
  const ids = new Set<unknown>();
  for (const region of regions) {
    if (!isReadableRegion(region) || ids.has(region.id)) return false;
    ids.add(region.id);
  }
  return true;
}

/** True when the region carries a classification (present and not null). */
export function hasClassification(region: Region): boolean {
  return region.classification !== undefined && region.classification !== null;
}

// ---------------------------------------------------------------------------------------------
// Images

/** An image as GET /api/images lists it. */
export interface ImageSummary {
  readonly id: Identifier;
  /** The uploaded file name, percent-encoded. */
  readonly filename: string;
  readonly width: number;
  readonly height: number;
  /** The current revision number; absent, null or 0 when no revision has been saved. */
  readonly version?: number | null;
  readonly latest_model?: string | null;
  readonly created_ms?: number | null;
  readonly [extra: string]: unknown;
}

/** The service's own values of an experiment; the page reads none of them. */
export interface ExperimentInfo {
  readonly sample_code: string;
  readonly field_id: string;
  readonly non_overlapping: boolean;
  readonly method: string;
  readonly started_at?: unknown;
  readonly ended_at?: unknown;
  readonly [extra: string]: unknown;
}

/** Whether a history card can show the image: the model of its latest recognition is a text. */
export function isReadableImageSummary(image: unknown): boolean {
  return hasTextsAt(image, ["latest_model"]);
}

/**
 * Whether a revision number, of an image or of a save's answer, can be shown and go back as
 * `base_version`: a finite number, or absent or null before any save. 1e999 reads as Infinity,
 * which would go back as null.
 */
export function isReadableVersion(version: unknown): boolean {
  return version === undefined || version === null || Number.isFinite(version);
}

/** A saved correction of an image. */
export interface Revision {
  readonly instances?: LenientList<Region>;
  readonly review_status?: string | null;
  readonly annotation_complete?: boolean | null;
  readonly experiment?: ExperimentInfo | null;
  readonly inference_run_id?: Identifier | null;
  readonly [extra: string]: unknown;
}

export const EXPERIMENTAL_ASSISTANCE_PURPOSE = "experimental_assistance";

/** One inference run of an image. */
export interface InferenceRun {
  readonly id: Identifier;
  readonly manifest?: {
    readonly purpose?: string | null;
    readonly [extra: string]: unknown;
  } | null;
  readonly instances?: LenientList<Region>;
  readonly [extra: string]: unknown;
}

/** An image in full (GET /api/images/{id}). */
export interface ImageRecord extends ImageSummary {
  /** "synthetic" marks a generated scene. */
  readonly origin?: string | null;
  readonly revision?: Revision | null;
  readonly revisions?: LenientList<unknown>;
  readonly inference_runs?: LenientList<InferenceRun>;
}

// ---------------------------------------------------------------------------------------------
// Answers of the workspace's service actions

export interface UploadAnswer {
  readonly id: Identifier;
}

export interface SaveRevisionAnswer {
  readonly version: number;
}

export interface RecognizeAnswer {
  readonly id: Identifier;
  readonly instances?: LenientList<Region>;
}

export interface ClassifyRegionAnswer {
  readonly id: Identifier;
  readonly suggestion: Suggestion;
}

export interface ClassifyRegionsAnswer {
  readonly id: Identifier;
  readonly suggestions?: LenientList<{
    readonly instance_id: string;
    readonly suggestion: Suggestion;
  }>;
}

/** The uploaded file name percent-decoded (UTF-8); shown as stored when it is not valid encoding. */
export function decodeFileName(filename: string | null | undefined): string {
  const stored = filename ?? "";
  try {
    return decodeURIComponent(stored);
  } catch {
    return stored;
  }
}
