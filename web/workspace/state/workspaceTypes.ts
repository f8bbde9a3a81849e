// What the workspace hands to its views: its state, the values derived from it, and its
// operations. The recognition view, the history view, the canvas panel, the region editor and
// the synthetic scene dialog are written against this one object.

import type { ApiRequest } from "../../service/apiRequest";
import type { PageKey } from "../../model/pageKey";
import type {
  ClassifierInfo,
  DetectionModel,
  ExperimentInfo,
  Identifier,
  ImageRecord,
  ImageSummary,
  ModelInfo,
  Region,
  RegionList,
  Taxon,
} from "../../model/records";

/** The decoded working image, EXIF orientation applied. */
export type WorkingImage = HTMLImageElement;

/** A position on the canvas, in CSS pixels. */
export interface CanvasPoint {
  readonly x: number;
  readonly y: number;
}

/** The size of the canvas, in CSS pixels. */
export interface StageSize {
  readonly width: number;
  readonly height: number;
}

/** An action run under the busy flag; its failure becomes the error banner's text. */
export type TaskAction = () => Promise<unknown>;

/** The workspace's own state (nothing of it is persisted but the model choice). */
export interface WorkspaceState {
  readonly busy: boolean;
  readonly errorText: string;
  readonly statusText: string;
  readonly dirty: boolean;
  readonly taxa: readonly Taxon[];
  readonly images: readonly ImageSummary[];
  readonly detectionModel: DetectionModel | null;
  readonly healthClassifier: ClassifierInfo | null;
  readonly modelList: readonly ModelInfo[];
  readonly selectedModelId: string;
  readonly currentImage: ImageRecord | null;
  readonly regions: RegionList;
  readonly selectedRegionId: string | null;
  /** Snapshots of the region list, newest last, at most 50. */
  readonly undoHistory: readonly RegionList[];
  readonly inferenceRunId: Identifier | null;
  /** Set by every open; none before the first image is open. */
  readonly experiment: ExperimentInfo | null;
  readonly workingImage: WorkingImage | null;
  /** Canvas pixels per image pixel. */
  readonly viewScale: number;
  /** Canvas position of the image's top-left corner. */
  readonly viewOffset: CanvasPoint;
  /** The canvas size as last measured by the canvas panel; the fit rule uses it. */
  readonly stageSize: StageSize;
  /** Whether `stageSize` was measured on the stage as shown since the last page change. */
  readonly stageSizeCurrent: boolean;
  /** Whether the view is the fit to a size that was not current: it is fitted again when measured. */
  readonly fitPending: boolean;
  readonly syntheticOpen: boolean;
  readonly modelDialogOpen: boolean;
}

/** Values computed afresh from the state. */
export interface WorkspaceDerived {
  /** The region whose id is `selectedRegionId`; null when no region has it. */
  readonly selectedRegion: Region | null;
  /** The classifier that serves suggestions for the chosen model. */
  readonly activeClassifier: ClassifierInfo | null;
  /** "N科 / N属 / N种" or "N类". */
  readonly classifierCoverageText: string;
}

/** Operations that call the service; start them through `runTask`. */
export interface WorkspaceServiceActions {
  readonly refreshCatalog: () => Promise<void>;
  readonly openImageRecord: (imageId: Identifier) => Promise<void>;
  readonly uploadImage: (file: File) => Promise<void>;
  readonly saveRevision: () => Promise<void>;
  readonly runRecognition: () => Promise<void>;
  readonly classifySelectedRegion: () => Promise<void>;
  readonly classifyPendingRegions: () => Promise<void>;
  readonly exportRecords: () => Promise<void>;
  readonly exportOriginal: () => Promise<void>;
  /** For the synthetic scene dialog: opens the generated image, then reloads the lists. */
  readonly onGenerated: (imageId: Identifier) => Promise<void>;
}

/** Everything the views receive from the workspace. */
export interface WorkspaceController
  extends WorkspaceState, WorkspaceDerived, WorkspaceServiceActions {
  readonly page: PageKey;
  readonly onNavigate: (page: PageKey) => void;
  /** The service client, handed on to the synthetic scene dialog. */
  readonly api: ApiRequest;

  /** Runs an action under the busy flag; never fails. */
  readonly runTask: (action: TaskAction) => Promise<void>;
  /** Replaces the regions, keeping an undo snapshot; the selection is the caller's business. */
  readonly commitRegions: (regions: RegionList) => void;
  /** Puts the newest snapshot back. */
  readonly undo: () => void;
  /** Chooses the model and stores the choice. */
  readonly selectModel: (modelId: string) => void;

  readonly setSelectedRegionId: (regionId: string | null) => void;
  readonly setView: (viewScale: number, viewOffset: CanvasPoint) => void;
  /** A measurement of the shown stage. */
  readonly setStageSize: (size: StageSize) => void;
  readonly setStatusText: (text: string) => void;
  /** The error banner's close control. */
  readonly clearError: () => void;
  readonly setSyntheticOpen: (open: boolean) => void;
  readonly setModelDialogOpen: (open: boolean) => void;
}
