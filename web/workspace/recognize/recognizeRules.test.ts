import { describe, expect, it } from "vitest";
import type { ImageRecord, ModelInfo, Region } from "../../model/records";
import { banners, controlStates, modelEntries, modelEntryText } from "./recognizeRules";

const sable: ModelInfo = { id: "K-7.3 Sable", available: true, status: "可用" };
const ember: ModelInfo = { id: "K-7 Ember", available: false, status: "维护中" };
const image = { id: "img", filename: "a.png", width: 1, height: 1 } as unknown as ImageRecord;
const region = (classified: boolean) =>
  ({
    id: "r",
    taxon_id: null,
    bbox_xyxy: [0, 0, 1, 1],
    count_unit: "individual",
    flags: [],
    ...(classified ? { classification: { candidates: [] } } : {}),
  }) as unknown as Region;

const base = {
  busy: false,
  dirty: false,
  currentImage: image as ImageRecord | null,
  modelList: [sable, ember],
  selectedModelId: "K-7.3 Sable",
  activeClassifier: { class_map: [] },
  regions: [region(false)],
};

describe("controlStates", () => {
  const enabled = (over: Partial<typeof base>) =>
    Object.entries(controlStates({ ...base, ...over }))
      .filter(([, on]) => on)
      .map(([name]) => name)
      .sort();

  it.each([
    [
      "idle with an image",
      {},
      "classifyPending classifyPendingShown exportOriginal exportRecords generateScene importImage modelSelector recognize reload",
    ],
    ["busy", { busy: true }, "classifyPendingShown"],
    [
      "dirty",
      { dirty: true },
      "classifyPending classifyPendingShown exportOriginal modelSelector save",
    ],
    [
      "no image",
      { currentImage: null, regions: [] },
      "classifyPending generateScene importImage modelSelector",
    ],
    [
      "unavailable model chosen",
      { selectedModelId: "K-7 Ember" },
      "classifyPending classifyPendingShown exportOriginal exportRecords generateScene importImage modelSelector reload",
    ],
    [
      "no models listed",
      { modelList: [] },
      "classifyPending classifyPendingShown exportOriginal exportRecords generateScene importImage modelSelector reload",
    ],
    [
      "no classifier, every region classified",
      { activeClassifier: null, regions: [region(true)] },
      "classifyPending exportOriginal exportRecords generateScene importImage modelSelector recognize reload",
    ],
  ])("%s", (_name, over, expected) => {
    expect(enabled(over as Partial<typeof base>).join(" ")).toBe(expected);
  });
});

describe("model entries", () => {
  it("offers four connecting placeholders while no model is listed", () => {
    expect(modelEntries([]).map(modelEntryText)).toEqual([
      "K-7.3 Sable · 连接中",
      "K-7.2 Sable · 连接中",
      "K-7 Sable · 连接中",
      "K-7 Ember · 连接中",
    ]);
    expect(modelEntries([]).every((m) => !m.available)).toBe(true);
  });

  it("shows the status of unavailable models only", () => {
    expect(modelEntries([sable, ember]).map(modelEntryText)).toEqual([
      "K-7.3 Sable",
      "K-7 Ember · 维护中",
    ]);
  });
});

describe("banners", () => {
  const detector = { purpose: "microorganism_candidate", class_map: [{}, {}, null, {}] };
  it("lists coverage, error, diagnostic and synthetic in that order", () => {
    const synthetic = { ...image, origin: "synthetic" } as unknown as ImageRecord;
    const list = banners({
      detectionModel: detector as never,
      activeClassifier: { class_map: [] },
      classifierCoverageText: "8类",
      errorText: "识别失败",
      currentImage: synthetic,
    });
    expect(list.map((b) => b.text)).toEqual([
      "当前试用检测覆盖 3 类，另提供 8类分类候选，请人工复核。",
      "识别失败",
      "模拟图 · 内部测试，默认不进入实拍记录导出",
    ]);
    const diagnostic = banners({
      detectionModel: { purpose: "diagnostic_only" } as never,
      activeClassifier: null,
      classifierCoverageText: "",
      errorText: "识别失败",
      currentImage: synthetic,
    });
    expect(diagnostic.map((b) => b.kind)).toEqual(["error", "diagnostic", "synthetic"]);
  });

  it("leaves the classifier part out without an active classifier", () => {
    const [coverage] = banners({
      detectionModel: detector as never,
      activeClassifier: null,
      classifierCoverageText: "",
      errorText: "",
      currentImage: null,
    });
    expect(coverage.text).toBe("当前试用检测覆盖 3 类，请人工复核。");
  });
});
