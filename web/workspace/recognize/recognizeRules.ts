// What the recognition view shows and enables, derived from the workspace's state alone.
import type { ModelInfo } from "../../model/records";
import {
  hasClassification,
  listOf,
  PURPOSE_DIAGNOSTIC_ONLY,
  PURPOSE_MICROORGANISM_CANDIDATE,
} from "../../model/records";
import type { WorkspaceController } from "../state/workspaceTypes";

/** Shown in the model selector until the service has listed its models. */
export const PLACEHOLDER_MODELS: readonly ModelInfo[] = [
  "K-7.3 Sable",
  "K-7.2 Sable",
  "K-7 Sable",
  "K-7 Ember",
].map((id) => ({ id, available: false, status: "连接中" }) as ModelInfo);

export const modelEntries = (modelList: readonly ModelInfo[]): readonly ModelInfo[] =>
  modelList.length > 0 ? modelList : PLACEHOLDER_MODELS;

export const modelEntryText = (model: ModelInfo): string =>
  model.available ? model.id : `${model.id} · ${model.status ?? ""}`;

export type BannerKind = "coverage" | "error" | "diagnostic" | "synthetic";

export interface Banner {
  kind: BannerKind;
  severity: "info" | "error";
  text: string;
}

type BannerInputs = Pick<
  WorkspaceController,
  "detectionModel" | "activeClassifier" | "classifierCoverageText" | "errorText" | "currentImage"
>;

/** The banners above the grid, in their order. */
export function banners(ws: BannerInputs): Banner[] {
  const list: Banner[] = [];
  const purpose = ws.detectionModel?.purpose;
  if (purpose === PURPOSE_MICROORGANISM_CANDIDATE) {
    const classes = listOf(ws.detectionModel?.class_map).length;
    const extra = ws.activeClassifier ? `，另提供 ${ws.classifierCoverageText}分类候选` : "";
    list.push({
      kind: "coverage",
      severity: "info",
      text: `当前试用检测覆盖 ${classes} 类${extra}，请人工复核。`,
    });
  }
  if (ws.errorText) list.push({ kind: "error", severity: "error", text: ws.errorText });
  if (purpose === PURPOSE_DIAGNOSTIC_ONLY) {
    list.push({
      kind: "diagnostic",
      severity: "info",
      text: "当前仅加载通用物体诊断模型，生物识别尚未开放。可进行人工标注。",
    });
  }
  if (ws.currentImage?.origin === "synthetic") {
    list.push({
      kind: "synthetic",
      severity: "info",
      text: "模拟图 · 内部测试，默认不进入实拍记录导出",
    });
  }
  return list;
}

export interface ControlStates {
  generateScene: boolean;
  importImage: boolean;
  modelSelector: boolean;
  recognize: boolean;
  classifyPending: boolean;
  classifyPendingShown: boolean;
  save: boolean;
  reload: boolean;
  exportRecords: boolean;
  exportOriginal: boolean;
}

type ControlInputs = Pick<
  WorkspaceController,
  | "busy"
  | "dirty"
  | "currentImage"
  | "modelList"
  | "selectedModelId"
  | "activeClassifier"
  | "regions"
>;

/** Which controls are enabled (and whether the batch classification button shows). */
export function controlStates(ws: ControlInputs): ControlStates {
  const { busy, dirty } = ws;
  const image = ws.currentImage !== null;
  const idle = !busy;
  const modelReady = ws.modelList.some((m) => m.id === ws.selectedModelId && m.available === true);
  return {
    generateScene: idle && !dirty,
    importImage: idle && !dirty,
    modelSelector: idle,
    recognize: image && idle && !dirty && modelReady,
    classifyPending: idle,
    classifyPendingShown:
      ws.activeClassifier !== null && ws.regions.some((region) => !hasClassification(region)),
    save: image && idle && dirty,
    reload: image && idle && !dirty,
    exportRecords: image && idle && !dirty,
    exportOriginal: image && idle,
  };
}
