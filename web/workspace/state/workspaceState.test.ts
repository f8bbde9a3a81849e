import { describe, expect, it } from "vitest";
import type {
  ClassifierInfo,
  HealthInfo,
  ImageRecord,
  ModelInfo,
  Region,
} from "../../model/records";
import { classifierCoverageText } from "../editor/labels";
import {
  activeClassifierOf,
  DEFAULT_MODEL_ID,
  fitView,
  initialWorkspaceState,
  openingOf,
  selectedRegionOf,
  withCatalog,
  withCommit,
  withRecognition,
  withSuggestions,
  withUndo,
} from "./workspaceState";

const region = (id: string, extra: Partial<Region> = {}): Region => ({
  id,
  taxon_id: null,
  bbox_xyxy: [0, 0, 10, 10],
  count_unit: "individual",
  flags: [],
  ...extra,
});

const record = (extra: Partial<ImageRecord>): ImageRecord => ({
  id: "img",
  filename: "a.png",
  width: 100,
  height: 50,
  version: 2,
  ...extra,
});

describe("commitRegions and undo", () => {
  it("keeps the 50 newest snapshots; a 51st commit drops the oldest", () => {
    let state = initialWorkspaceState(null);
    const lists: Region[][] = [];
    for (let n = 0; n <= 51; n += 1) {
      const list = [region(`r${n}`)];
      lists.push(list);
      state = withCommit(state, list);
    }
    expect(state.undoHistory).toHaveLength(50);
    // The history holds what stood before commits 3..52: lists 1..50.
    expect(state.undoHistory[0][0].id).toBe("r1");
    let undos = 0;
    while (state.undoHistory.length > 0) {
      state = withUndo(state);
      undos += 1;
    }
    expect(undos).toBe(50);
    expect(state.regions[0].id).toBe("r1");
    expect(withUndo(state)).toBe(state);
  });

  it.each([
    ["commit", (s: ReturnType<typeof initialWorkspaceState>) => withCommit(s, [region("b")])],
    ["undo", (s: ReturnType<typeof initialWorkspaceState>) => withUndo(s)],
  ])("%s marks the workspace dirty with the unsaved status and keeps the selection", (_, act) => {
    const start = {
      ...withCommit(initialWorkspaceState(null), [region("a")]),
      dirty: false,
      statusText: "已保存 · 版本 3",
      selectedRegionId: "gone",
    };
    const next = act(start);
    expect(next.dirty).toBe(true);
    expect(next.statusText).toBe("有未保存修改");
    expect(next.selectedRegionId).toBe("gone");
    expect(selectedRegionOf(next)).toBeNull();
  });

  it("freezes committed regions so that no later edit reaches a snapshot", () => {
    const opened = initialWorkspaceState(null);
    const first = withCommit(opened, [region("a", { bbox_xyxy: [1.25, 2, 3, 4] })]);
    const second = withCommit(first, [...first.regions, region("b")]);
    const snapshot = second.undoHistory[1];
    expect(snapshot).toBe(first.regions);
    expect(() => {
      (snapshot[0].bbox_xyxy as unknown as number[])[0] = 99;
    }).toThrow(TypeError);
    expect(() => {
      (snapshot as Region[]).push(region("c"));
    }).toThrow(TypeError);
    expect(() => {
      (snapshot[0] as { taxon_id: string | null }).taxon_id = "x";
    }).toThrow(TypeError);
    expect(withUndo(second).regions[0].bbox_xyxy).toEqual([1.25, 2, 3, 4]);
  });
});

/** Whether a value and everything it holds are frozen. */
function deeplyFrozen(value: unknown): boolean {
  if (value === null || typeof value !== "object") return true;
  return Object.isFrozen(value) && Object.values(value).every(deeplyFrozen);
}

// The object summary and the box bitmaps keep what they worked out per region object and per
// box: whatever way regions come in, neither they nor anything they hold may change afterwards.
describe("regions as they come in", () => {
  const suggestion = () => ({
    hierarchy: { rank: "species", taxon_id: null, candidates: { species: [{ taxon_id: "S" }] } },
  });
  const sent = () => region("a", { classification: suggestion(), extra: { nested: [1] } });
  const start = initialWorkspaceState(null);
  it.each<[string, () => readonly Region[]]>([
    ["opened", () => openingOf(record({ revision: { instances: [sent()] } })).regions],
    ["recognised", () => withRecognition(start, "run", [sent()]).regions],
    [
      "classified",
      () => {
        const before = withCommit(start, [region("a"), region("b")]);
        const suggested = new Map([["b", suggestion()]]);
        return withCommit(before, withSuggestions(before.regions, suggested)).regions;
      },
    ],
    [
      "edited after an earlier commit",
      () => {
        const before = withCommit(start, [sent()]);
        return withCommit(before, [{ ...before.regions[0], flags: ["empty_shell"] }]).regions;
      },
    ],
  ])("%s, are frozen with all they hold", (_name, arrive) => {
    const regions = arrive();
    expect(regions.length).toBeGreaterThan(0);
    expect(deeplyFrozen(regions)).toBe(true);
  });
});

describe("openingOf", () => {
  const assist = {
    id: "run-a",
    manifest: { purpose: "experimental_assistance" },
    instances: [region("from-run")],
  };
  const other = { id: "run-o", manifest: { purpose: "benchmark" }, instances: [region("other")] };
  const experiment = {
    sample_code: "S1",
    field_id: "F",
    non_overlapping: true,
    method: "m",
    started_at: null,
    ended_at: "t",
    note: 1,
  };
  const defaultExperiment = { sample_code: "", field_id: "", non_overlapping: false, method: "" };

  it.each([
    [
      "revision with regions and run id",
      record({
        revision: { instances: [region("rev")], inference_run_id: "run-r", experiment },
        inference_runs: [assist],
      }),
      ["rev"],
      "run-r",
      experiment,
    ],
    [
      "revision with an empty list",
      record({ revision: { instances: [] }, inference_runs: [assist] }),
      [],
      "run-a",
      defaultExperiment,
    ],
    [
      "revision without run id",
      record({ revision: { instances: [region("rev")] }, inference_runs: [other, assist] }),
      ["rev"],
      "run-a",
      defaultExperiment,
    ],
    [
      "revision without an instance list",
      record({ revision: { instances: null, experiment: null }, inference_runs: [assist] }),
      ["from-run"],
      "run-a",
      defaultExperiment,
    ],
    [
      "only a non-assistance run",
      record({ inference_runs: [null, other] as ImageRecord["inference_runs"] }),
      [],
      null,
      defaultExperiment,
    ],
    ["neither revision nor run", record({}), [], null, defaultExperiment],
    [
      "null regions skipped",
      record({ revision: { instances: [null, region("x")] as Region[] } }),
      ["x"],
      null,
      defaultExperiment,
    ],
  ])("%s", (_, image, ids, runId, expected) => {
    const opening = openingOf(image);
    expect(opening.regions.map((r) => r.id)).toEqual(ids);
    expect(opening.inferenceRunId).toBe(runId);
    expect(opening.experiment).toEqual(expected);
  });

  it("keeps unknown region fields as the service sent them", () => {
    const sent = region("a", { score: 0.5, class_id: 3, future: { nested: [1] } });
    const opening = openingOf(record({ revision: { instances: [sent] } }));
    expect(opening.regions[0]).toEqual(sent);
  });
});

describe("fitView", () => {
  it.each([
    [{ width: 800, height: 560 }, 100, 100, 5.36],
    [{ width: 800, height: 560 }, 4000, 1000, 0.194],
    [{ width: 424, height: 1024 }, 100, 200, 4],
  ])("fits %o around %i × %i at %f", (stage, w, h, scale) => {
    const view = fitView(stage, w, h);
    expect(view.viewScale).toBeCloseTo(scale, 10);
    expect(view.viewOffset).toEqual({ x: 12, y: 12 });
  });
});

describe("withCatalog and the model choice", () => {
  const health = (extra: Partial<HealthInfo>): HealthInfo => ({ models: [], ...extra });

  it.each([
    ["nothing stored, default given", null, "K-7.2 Sable", "K-7.2 Sable"],
    ["nothing stored, no default", null, undefined, DEFAULT_MODEL_ID],
    ["nothing stored, empty default", "", "", DEFAULT_MODEL_ID],
    ["a choice stored", "K-7 Ember", "K-7.2 Sable", "K-7 Ember"],
  ])("%s", (_, stored, defaultId, expected) => {
    const start = initialWorkspaceState(stored);
    const next = withCatalog(start, [], [], health({ default_model_id: defaultId }), stored);
    expect(next.selectedModelId).toBe(expected);
  });

  it("reads absent and null answers leniently", () => {
    const next = withCatalog(initialWorkspaceState(null), null, [null], null, null);
    expect(next.taxa).toEqual([]);
    expect(next.images).toEqual([]);
    expect(next.modelList).toEqual([]);
    expect(next.detectionModel).toBeNull();
    expect(next.healthClassifier).toBeNull();
  });
});

describe("activeClassifier and its coverage text", () => {
  const flat: ClassifierInfo = { class_map: [{ taxon_id: "a", rank: "species" }, null] };
  const ranked: ClassifierInfo = {
    class_map: [],
    rank_class_maps: {
      family: [{ taxon_id: "f", rank: "family" }],
      species: [
        { taxon_id: "s1", rank: "species" },
        { taxon_id: "s2", rank: "species" },
      ],
    },
  };
  const model = (id: string, classifier?: ClassifierInfo, available = true): ModelInfo => ({
    id,
    available,
    status: "ok",
    description: "",
    classifier,
  });

  it.each([
    [
      "the chosen model's classifier",
      [model("A", flat), model("B", ranked)],
      "B",
      ranked,
      "1科 / 0属 / 2种",
    ],
    ["a stored id no longer listed", [model("A", flat)], "gone", null, "0类"],
    ["a listed model without classifier", [model("A")], "A", null, "0类"],
    ["an unavailable model with a classifier", [model("A", flat, false)], "A", flat, "1类"],
    ["no models: the health's classifier", [], "anything", ranked, "1科 / 0属 / 2种"],
  ])("%s", (_, modelList, selectedModelId, expected, text) => {
    const classifier = activeClassifierOf({ modelList, selectedModelId, healthClassifier: ranked });
    expect(classifier).toBe(expected);
    expect(classifierCoverageText(classifier)).toBe(text);
  });
});
