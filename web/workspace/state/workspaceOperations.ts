// The workspace's operations: each reads the state as it is when it begins, calls the service
// through the injected services, and applies the transitions of workspaceState.ts.

import {
  isReadableImageSummary,
  isReadableModel,
  isReadableRegionList,
  isReadableSuggestion,
  isReadableSuggestionEntry,
  isReadableTaxon,
  isReadableVersion,
  listOf,
  type ClassifyRegionAnswer,
  type ClassifyRegionsAnswer,
  type HealthInfo,
  type Identifier,
  type ImageRecord,
  type ImageSummary,
  type RecognizeAnswer,
  type Region,
  type RegionList,
  type SaveRevisionAnswer,
  type Suggestion,
  type Taxon,
  type UploadAnswer,
} from "../../model/records";
import { answerHolding, listAnswer, UNREADABLE_BODY_TEXT } from "../../service/apiRequest";
import { exportOriginal, exportRecords, imagePath, saveBlobAs } from "../formats/exports";
import {
  openingOf,
  pendingRegions,
  revisionBody,
  selectedRegionOf,
  STATUS_EXPORTED,
  STATUS_SUGGESTION_READY,
  statusPendingClassified,
  statusRecognized,
  withCatalog,
  withCommit,
  withOpenedImage,
  withRecognition,
  withSavedVersion,
  withSuggestions,
  withUndo,
} from "./workspaceState";
import {
  IMAGE_DECODE_FAILED,
  IMAGE_READ_FAILED,
  type WorkspaceServices,
} from "./workspaceServices";
import type { WorkspaceStore } from "./workspaceStore";
import type { TaskAction, WorkingImage, WorkspaceServiceActions } from "./workspaceTypes";

/** At most this many regions go into one classify-regions request. */
export const CLASSIFY_CHUNK_SIZE = 512;

export interface WorkspaceOperations extends WorkspaceServiceActions {
  readonly runTask: (action: TaskAction) => Promise<void>;
  readonly commitRegions: (regions: RegionList) => void;
  readonly undo: () => void;
  readonly selectModel: (modelId: string) => void;
  readonly loadWorkingImage: (record: ImageRecord) => Promise<WorkingImage>;
}

import { failureMessage } from "../../service/failure";

export { failureMessage };

/** The file name as the upload header carries it: UTF-8 percent-encoding, - _ . ! ~ * ' ( ) kept. */
export const encodeFileName = (name: string): string => encodeURIComponent(name);

const postJson = (body: unknown): RequestInit => ({ method: "POST", body: JSON.stringify(body) });

/**
 * A success answer holding what the page cannot show, edit or send back (regions, suggestions,
 * the catalogue's entries, a version) fails as an unreadable one, before any of it is applied:
 * taken in, it would break the views that show it and lose the corrections not yet saved, or a
 * region or a version would go back to the service altered or unreadable.
 */
function requireReadable(readable: boolean): void {
  if (!readable) throw new Error(UNREADABLE_BODY_TEXT);
}

export function createWorkspaceOperations(
  store: WorkspaceStore,
  services: WorkspaceServices,
): WorkspaceOperations {
  const { api } = services;
  const set = (patch: Partial<ReturnType<WorkspaceStore["get"]>>) =>
    store.update((state) => ({ ...state, ...patch }));

  async function runTask(action: TaskAction): Promise<void> {
    set({ busy: true, errorText: "" });
    try {
      await action();
    } catch (failure) {
      set({ errorText: failureMessage(failure) });
    } finally {
      set({ busy: false });
    }
  }

  async function refreshCatalog(): Promise<void> {
    const [taxa, images, health] = await Promise.all([
      api("/api/taxa").then(listAnswer<Taxon>),
      api("/api/images").then(listAnswer<ImageSummary>),
      api<HealthInfo | null>("/api/health"),
    ]);
    requireReadable(
      listOf(taxa).every(isReadableTaxon) &&
        listOf(images).every(isReadableImageSummary) &&
        listOf(health?.models).every(isReadableModel),
    );
    const stored = services.readModelChoice();
    store.update((state) => withCatalog(state, taxa, images, health, stored));
  }

  const commitRegions = (regions: RegionList) =>
    store.update((state) => withCommit(state, regions));

  const undo = () => store.update(withUndo);

  function selectModel(modelId: string): void {
    set({ selectedModelId: modelId });
    services.storeModelChoice(modelId);
  }

  const loadWorkingImage = (record: ImageRecord) => downloadWorkingImage(imagePath(record.id));

  /** Downloads and decodes; `decoding` is called once the decoder has the bytes. */
  async function downloadWorkingImage(path: string, decoding = () => {}): Promise<WorkingImage> {
    const response = await services.download(`${path}/file`);
    if (!response.ok) throw new Error(IMAGE_READ_FAILED);
    const type = response.headers.get("Content-Type") || "image/png";
    // The answer's own blob, not a copy of its bytes: a copy would cross into the page's memory
    // and back before the decoder could start.
    const body = await response.blob();
    try {
      const decoded = services.decodeImage(
        body.type === type ? body : body.slice(0, body.size, type),
      );
      decoding();
      return await decoded;
    } catch {
      throw new Error(IMAGE_DECODE_FAILED);
    }
  }

  async function openImageRecord(imageId: Identifier): Promise<void> {
    const path = imagePath(imageId);
    // The image's bytes come while the record comes, and the record's regions are checked while
    // the image decodes: the decode is the longest wait of an opening and needs only the path.
    // A failed or unreadable record still fails the open first; the image's own failure is then
    // not asked for.
    let decoding = () => {};
    const started = new Promise<void>((resolve) => (decoding = resolve));
    const early = downloadWorkingImage(path, decoding);
    early.then(decoding, decoding);
    const record = answerHolding<ImageRecord>(await api(path), "id");
    // A record that names another image than the one asked for brings its own image.
    const own = imagePath(record.id) === path;
    if (own) await started;
    const opening = openingOf(record);
    requireReadable(isReadableRegionList(opening.regions) && isReadableVersion(record.version));
    const image = await (own ? early : loadWorkingImage(record));
    // The fit takes the stage size of this moment, after the decode.
    store.update((state) => withOpenedImage(state, record, image, opening));
  }

  async function uploadImage(file: File): Promise<void> {
    const headers: Record<string, string> = { "x-file-name": encodeFileName(file.name) };
    if (file.type) headers["Content-Type"] = file.type;
    const answer = answerHolding<UploadAnswer>(
      await api("/api/images", { method: "POST", body: file, headers }),
      "id",
    );
    await openImageRecord(answer.id);
    await refreshCatalog();
  }

  async function saveRevision(): Promise<void> {
    const state = store.get();
    if (!state.currentImage) return;
    const answer = answerHolding<SaveRevisionAnswer>(
      await api(`${imagePath(state.currentImage.id)}/revision`, {
        method: "PUT",
        body: revisionBody(state),
      }),
      "version",
    );
    requireReadable(isReadableVersion(answer.version));
    store.update((now) => withSavedVersion(now, answer.version));
    await refreshCatalog();
  }

  async function runRecognition(): Promise<void> {
    const state = store.get();
    if (!state.currentImage) return;
    const answer = answerHolding<RecognizeAnswer>(
      await api(
        `${imagePath(state.currentImage.id)}/recognize`,
        postJson({ model_id: state.selectedModelId }),
      ),
      "id",
    );
    const instances = listOf(answer.instances);
    requireReadable(isReadableRegionList(instances));
    store.update((now) => withRecognition(now, answer.id, instances));
    await refreshCatalog();
    set({ statusText: statusRecognized(instances.length) });
  }

  async function classifySelectedRegion(): Promise<void> {
    const state = store.get();
    const region = selectedRegionOf(state);
    if (!state.currentImage || !region) return;
    const answer = answerHolding<ClassifyRegionAnswer>(
      await api(
        `${imagePath(state.currentImage.id)}/classify-region`,
        postJson({ bbox_xyxy: region.bbox_xyxy, model_id: state.selectedModelId }),
      ),
      "id",
    );
    requireReadable(isReadableSuggestion(answer.suggestion));
    const regions = state.regions.map((entry) =>
      entry === region ? { ...entry, classification: answer.suggestion } : entry,
    );
    store.update((now) => ({
      ...withCommit(now, regions),
      inferenceRunId: answer.id,
      statusText: STATUS_SUGGESTION_READY,
    }));
  }

  async function classifyPendingRegions(): Promise<void> {
    const state = store.get();
    if (!state.currentImage) return;
    const path = `${imagePath(state.currentImage.id)}/classify-regions`;
    const pending = pendingRegions(state.regions);
    const collected = new Map<string, Suggestion>();
    let lastRunId: Identifier | undefined;
    for (let start = 0; start < pending.length; start += CLASSIFY_CHUNK_SIZE) {
      const chunk: Region[] = pending.slice(start, start + CLASSIFY_CHUNK_SIZE);
      const answer = answerHolding<ClassifyRegionsAnswer>(
        await api(
          path,
          postJson({
            model_id: state.selectedModelId,
            regions: chunk.map((region) => ({
              instance_id: region.id,
              bbox_xyxy: region.bbox_xyxy,
            })),
          }),
        ),
        "id",
      );
      const suggestions = listOf(answer.suggestions);
      requireReadable(suggestions.every(isReadableSuggestionEntry));
      for (const entry of suggestions) {
        collected.set(entry.instance_id, entry.suggestion);
      }
      lastRunId = answer.id;
    }
    const status = statusPendingClassified(collected.size);
    if (collected.size === 0 || lastRunId === undefined) {
      set({ statusText: status });
      return;
    }
    const regions = withSuggestions(state.regions, collected);
    const runId = lastRunId;
    store.update((now) => ({
      ...withCommit(now, regions),
      inferenceRunId: runId,
      statusText: status,
    }));
  }

  async function onGenerated(imageId: Identifier): Promise<void> {
    await openImageRecord(imageId);
    await refreshCatalog();
  }

  const save = (data: Blob, suggestedName: string) =>
    saveBlobAs(
      data,
      suggestedName,
      () => set({ statusText: STATUS_EXPORTED }),
      services.saveTarget,
    );

  return {
    runTask,
    refreshCatalog,
    commitRegions,
    undo,
    selectModel,
    loadWorkingImage,
    openImageRecord,
    uploadImage,
    saveRevision,
    runRecognition,
    classifySelectedRegion,
    classifyPendingRegions,
    onGenerated,
    exportRecords: () => exportRecords(store.get().currentImage, services.requestText, save),
    exportOriginal: () => exportOriginal(store.get().currentImage, services.download, save),
  };
}
