// The workspace's state transitions: plain functions from a state to the next one. The service
// calls around them live in workspaceOperations.ts.

import {
  EXPERIMENTAL_ASSISTANCE_PURPOSE,
  hasClassification,
  listOf,
  textOf,
  type ClassifierInfo,
  type ExperimentInfo,
  type HealthInfo,
  type Identifier,
  type ImageRecord,
  type ImageSummary,
  type Region,
  type RegionList,
  type Suggestion,
  type Taxon,
} from "../../model/records";
import { FIT_MARGIN, fitView as fitToStage } from "../canvas/geometry";
import { classifierCoverageText } from "../editor/labels";
import type {
  CanvasPoint,
  StageSize,
  WorkingImage,
  WorkspaceDerived,
  WorkspaceState,
} from "./workspaceTypes";

export const UNDO_LIMIT = 50;
export const DEFAULT_MODEL_ID = "K-7.3 Sable";
export const SELECTED_MODEL_KEY = "tavirel-selected-model";
export const DEFAULT_STAGE_SIZE: StageSize = { width: 800, height: 560 };
export const INITIAL_VIEW_OFFSET: CanvasPoint = { x: FIT_MARGIN, y: FIT_MARGIN };

export const STATUS_UNSAVED = "有未保存修改";
export const STATUS_EXPORTED = "已导出";
export const STATUS_SUGGESTION_READY = "分类建议已生成，请人工确认";
/** An image without a saved revision may carry no version at all; it reads as version 0. */
export const statusOpened = (version: unknown): string => `已读取版本 ${String(version ?? 0)}`;
export const statusSaved = (version: unknown): string => `已保存 · 版本 ${String(version)}`;
export const statusRecognized = (count: number): string => `识别完成 · ${count} 个候选，可选框纠错`;
export const statusPendingClassified = (count: number): string =>
  `已为 ${count} 个框生成建议，类别保留人工确认`;

/** The state of a freshly mounted workspace; `storedModelId` is the stored model choice. */
export function initialWorkspaceState(storedModelId: string | null | undefined): WorkspaceState {
  return {
    busy: false,
    errorText: "",
    statusText: "",
    dirty: false,
    taxa: [],
    images: [],
    detectionModel: null,
    healthClassifier: null,
    modelList: [],
    selectedModelId: textOf(storedModelId) ?? DEFAULT_MODEL_ID,
    currentImage: null,
    regions: [],
    selectedRegionId: null,
    undoHistory: [],
    inferenceRunId: null,
    experiment: null,
    workingImage: null,
    viewScale: 1,
    viewOffset: INITIAL_VIEW_OFFSET,
    stageSize: DEFAULT_STAGE_SIZE,
    stageSizeCurrent: false,
    fitPending: false,
    syntheticOpen: false,
    modelDialogOpen: false,
  };
}

// ---------------------------------------------------------------------------------------------
// Immutability of region lists

function deepFreeze(value: unknown): void {
  if (value === null || typeof value !== "object" || Object.isFrozen(value)) return;
  Object.freeze(value);
  for (const key of Object.keys(value)) deepFreeze((value as Record<string, unknown>)[key]);
}

/** The regions frozen here already; a commit carries over thousands of them from the list before. */
const frozenRegions = new WeakSet<Region>();

/**
 * Freezes a region list and every region in it that is not frozen yet. Regions carried over
 * from an earlier list are frozen already, so an edit of one box freezes one region; an undo
 * snapshot can then hold the list itself and no later edit can reach into it. Those regions are
 * known by a set rather than asked about one by one: WebKit's engine takes about 4 ms to ask
 * whether 10,000 objects are frozen.
 */
export function freezeRegions(regions: readonly (Region | null | undefined)[]): RegionList {
  const list: Region[] = [];
  for (const region of regions) {
    if (region === null || region === undefined) continue;
    // A region that is not an object (an unreadable answer, refused later) has nothing to freeze.
    if (typeof region === "object" && !frozenRegions.has(region)) {
      deepFreeze(region);
      frozenRegions.add(region);
    }
    list.push(region);
  }
  return Object.freeze(list);
}

// ---------------------------------------------------------------------------------------------
// Region edits and undo

/** `commitRegions`: the new list replaces the regions; the list before becomes a snapshot. */
export function withCommit(state: WorkspaceState, regions: readonly Region[]): WorkspaceState {
  const history = [...state.undoHistory, state.regions];
  if (history.length > UNDO_LIMIT) history.splice(0, history.length - UNDO_LIMIT);
  return {
    ...state,
    regions: freezeRegions(regions),
    undoHistory: history,
    dirty: true,
    statusText: STATUS_UNSAVED,
  };
}

/** `undo`: the newest snapshot comes back; the selection stays as it is. */
export function withUndo(state: WorkspaceState): WorkspaceState {
  if (state.undoHistory.length === 0) return state;
  const history = state.undoHistory.slice(0, -1);
  return {
    ...state,
    regions: state.undoHistory[state.undoHistory.length - 1],
    undoHistory: history,
    dirty: true,
    statusText: STATUS_UNSAVED,
  };
}

/** The regions with the suggestions given by region id set as their classification. */
export function withSuggestions(
  regions: RegionList,
  suggestions: ReadonlyMap<string, Suggestion>,
): Region[] {
  return regions.map((region) => {
    if (!suggestions.has(region.id)) return region;
    return { ...region, classification: suggestions.get(region.id) };
  });
}

/** The regions without a classification, in list order. */
export function pendingRegions(regions: RegionList): Region[] {
  return regions.filter((region) => !hasClassification(region));
}

// ---------------------------------------------------------------------------------------------
// Opening an image

/** The experiment sent for an image whose revision carries none. */
export function defaultExperiment(): ExperimentInfo {
  return { sample_code: "", field_id: "", non_overlapping: false, method: "" };
}

/** The fit rule: the whole image inside the stage with a margin of 12 pixels. */
export function fitView(
  stage: StageSize,
  width: number,
  height: number,
): { viewScale: number; viewOffset: CanvasPoint } {
  const view = fitToStage(stage, { width, height });
  return { viewScale: view.scale, viewOffset: view.offset };
}

/**
 * A measurement of the stage as shown. An image opened while the size was not current (the
 * recognition view hidden or not yet measured, the window resized meanwhile) is fitted again to
 * the measured size, unless the user has changed the view since; later changes keep the view.
 */
export function withStageMeasured(state: WorkspaceState, size: StageSize): WorkspaceState {
  const same = size.width === state.stageSize.width && size.height === state.stageSize.height;
  if (same && state.stageSizeCurrent && !state.fitPending) return state;
  const refit = state.fitPending && !same ? state.currentImage : null;
  return {
    ...state,
    ...(refit && fitView(size, refit.width, refit.height)),
    stageSize: same ? state.stageSize : size,
    stageSizeCurrent: true,
    fitPending: false,
  };
}

/** After a page change the stage is measured afresh; until then its last size is not trusted. */
export function withStageSizeStale(state: WorkspaceState): WorkspaceState {
  return state.stageSizeCurrent ? { ...state, stageSizeCurrent: false } : state;
}

/** What an image opens with: its regions, its inference run and its experiment. */
export function openingOf(record: ImageRecord): {
  regions: RegionList;
  inferenceRunId: Identifier | null;
  experiment: ExperimentInfo;
} {
  const revision = record.revision ?? null;
  const assistanceRun = listOf(record.inference_runs).find(
    (run) => run.manifest?.purpose === EXPERIMENTAL_ASSISTANCE_PURPOSE,
  );
  let regions: readonly (Region | null | undefined)[] = [];
  if (revision && Array.isArray(revision.instances)) regions = revision.instances;
  else if (assistanceRun) regions = listOf(assistanceRun.instances);

  const revisionRun = revision?.inference_run_id;
  const inferenceRunId =
    revisionRun !== undefined && revisionRun !== null ? revisionRun : (assistanceRun?.id ?? null);

  return {
    regions: freezeRegions(regions),
    inferenceRunId,
    experiment: revision?.experiment ?? defaultExperiment(),
  };
}

/** `openImageRecord` after the working image has been decoded. */
export function withOpenedImage(
  state: WorkspaceState,
  record: ImageRecord,
  workingImage: WorkingImage,
  opening = openingOf(record),
): WorkspaceState {
  return {
    ...state,
    ...fitView(state.stageSize, record.width, record.height),
    fitPending: !state.stageSizeCurrent,
    workingImage,
    currentImage: record,
    regions: opening.regions,
    experiment: opening.experiment,
    inferenceRunId: opening.inferenceRunId,
    selectedRegionId: null,
    undoHistory: [],
    dirty: false,
    statusText: statusOpened(record.version),
  };
}

// ---------------------------------------------------------------------------------------------
// Answers of the service

/** The body of the revision save, keys in the order the service expects. */
export function revisionBody(state: WorkspaceState): string {
  return JSON.stringify({
    base_version: state.currentImage?.version ?? null,
    instances: state.regions,
    review_status: "draft",
    annotation_complete: false,
    experiment: state.experiment ?? defaultExperiment(),
    inference_run_id: state.inferenceRunId ?? null,
  });
}

export function withSavedVersion(state: WorkspaceState, version: number): WorkspaceState {
  if (!state.currentImage) return state;
  return {
    ...state,
    currentImage: { ...state.currentImage, version },
    dirty: false,
    statusText: statusSaved(version),
  };
}

export function withRecognition(
  state: WorkspaceState,
  runId: Identifier,
  instances: readonly (Region | null | undefined)[],
): WorkspaceState {
  return {
    ...state,
    inferenceRunId: runId,
    regions: freezeRegions(instances),
    undoHistory: [],
    dirty: false,
    selectedRegionId: null,
  };
}

/** The three answers of `refreshCatalog` applied together. */
export function withCatalog(
  state: WorkspaceState,
  taxa: readonly (Taxon | null)[] | null | undefined,
  images: readonly (ImageSummary | null)[] | null | undefined,
  health: HealthInfo | null | undefined,
  storedModelId: string | null | undefined,
): WorkspaceState {
  const next: WorkspaceState = {
    ...state,
    taxa: listOf(taxa),
    images: listOf(images),
    detectionModel: health?.model ?? null,
    healthClassifier: health?.classifier ?? null,
    modelList: listOf(health?.models),
  };
  if (textOf(storedModelId) !== undefined) return next;
  return { ...next, selectedModelId: textOf(health?.default_model_id) ?? DEFAULT_MODEL_ID };
}

// ---------------------------------------------------------------------------------------------
// Derived values

export function activeClassifierOf(
  state: Pick<WorkspaceState, "modelList" | "selectedModelId" | "healthClassifier">,
): ClassifierInfo | null {
  if (state.modelList.length === 0) return state.healthClassifier;
  const model = state.modelList.find((entry) => entry.id === state.selectedModelId);
  return model?.classifier ?? null;
}

export function selectedRegionOf(
  state: Pick<WorkspaceState, "regions" | "selectedRegionId">,
): Region | null {
  if (state.selectedRegionId === null) return null;
  return state.regions.find((region) => region.id === state.selectedRegionId) ?? null;
}

/** The chosen model's classifier and its coverage text. */
export function deriveClassifier(
  state: Parameters<typeof activeClassifierOf>[0],
): Omit<WorkspaceDerived, "selectedRegion"> {
  const activeClassifier = activeClassifierOf(state);
  return { activeClassifier, classifierCoverageText: classifierCoverageText(activeClassifier) };
}

export function deriveWorkspace(state: WorkspaceState): WorkspaceDerived {
  return { selectedRegion: selectedRegionOf(state), ...deriveClassifier(state) };
}
