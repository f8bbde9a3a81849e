import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ImageRecord, Region } from "../../model/records";
import { bytes, fakeService, json, testServices, type FakeService } from "../testing/fakeService";
import { createWorkspaceOperations, type WorkspaceOperations } from "./workspaceOperations";
import { initialWorkspaceState } from "./workspaceState";
import { createWorkspaceStore, type WorkspaceStore } from "./workspaceStore";
import { SETTLE } from "../../test/waits";

const region = (id: string, extra: Record<string, unknown> = {}): Region => ({
  id,
  taxon_id: null,
  bbox_xyxy: [1.5, 2.25, 10, 20],
  count_unit: "individual",
  flags: [],
  ...extra,
});

const imageRecord = (id: string, extra: Partial<ImageRecord> = {}): ImageRecord => ({
  id,
  filename: "a.png",
  width: 200,
  height: 100,
  version: 4,
  revision: { instances: [region("a"), region("b")], inference_run_id: "run-rev" },
  ...extra,
});

interface Harness {
  service: FakeService;
  store: WorkspaceStore;
  ops: WorkspaceOperations;
  stored: () => string | null;
}

function harness(stored: string | null = null): Harness {
  const service = fakeService();
  service.on("GET /api/taxa", [
    { taxon_id: "t1", rank: "species", verification_status: "verified" },
  ]);
  service.on("GET /api/images", [{ id: "img", filename: "a.png", width: 200, height: 100 }]);
  service.on("GET /api/health", {
    models: [
      { id: "M1", available: true, status: "ok", description: "", classifier: { class_map: [] } },
    ],
    default_model_id: "M1",
  });
  const services = testServices(service, stored);
  const store = createWorkspaceStore(initialWorkspaceState(stored));
  return {
    service,
    store,
    ops: createWorkspaceOperations(store, services),
    stored: () => services.stored,
  };
}

function serveImage(service: FakeService, record: ImageRecord, type = "image/png"): void {
  service.on(`GET /api/images/${record.id}`, record);
  service.on(`GET /api/images/${record.id}/file`, () => bytes("PNG", type));
}

/** A workspace with image "img" open, one edit committed and region "a" selected. */
async function edited(): Promise<Harness> {
  const h = harness();
  serveImage(h.service, imageRecord("img"));
  await h.ops.runTask(() => h.ops.openImageRecord("img"));
  h.ops.commitRegions([...h.store.get().regions, region("c")]);
  h.store.update((s) => ({ ...s, selectedRegionId: "a" }));
  h.service.requests.length = 0;
  return h;
}

beforeEach(() => localStorage.clear());

describe("what each action changes", () => {
  type Case = [
    string,
    (h: Harness) => void | Promise<void>,
    {
      regions: string[];
      selection: string | null;
      undo: number;
      dirty: boolean;
      status: string;
      run: string | null;
    },
  ];
  const cases: Case[] = [
    [
      "commitRegions",
      (h) => h.ops.commitRegions([region("z")]),
      {
        regions: ["z"],
        selection: "a",
        undo: 2,
        dirty: true,
        status: "有未保存修改",
        run: "run-rev",
      },
    ],
    [
      "undo",
      (h) => h.ops.undo(),
      {
        regions: ["a", "b"],
        selection: "a",
        undo: 0,
        dirty: true,
        status: "有未保存修改",
        run: "run-rev",
      },
    ],
    [
      "openImageRecord",
      (h) => h.ops.runTask(() => h.ops.openImageRecord("img")),
      {
        regions: ["a", "b"],
        selection: null,
        undo: 0,
        dirty: false,
        status: "已读取版本 4",
        run: "run-rev",
      },
    ],
    [
      "saveRevision",
      (h) => {
        h.service.on("PUT /api/images/img/revision", { version: 5 });
        return h.ops.runTask(h.ops.saveRevision);
      },
      {
        regions: ["a", "b", "c"],
        selection: "a",
        undo: 1,
        dirty: false,
        status: "已保存 · 版本 5",
        run: "run-rev",
      },
    ],
    [
      "runRecognition",
      (h) => {
        h.service.on("POST /api/images/img/recognize", {
          id: "run-new",
          instances: [region("n1"), null],
        });
        return h.ops.runTask(h.ops.runRecognition);
      },
      {
        regions: ["n1"],
        selection: null,
        undo: 0,
        dirty: false,
        status: "识别完成 · 1 个候选，可选框纠错",
        run: "run-new",
      },
    ],
    [
      "classifySelectedRegion",
      (h) => {
        h.service.on("POST /api/images/img/classify-region", {
          id: "run-c",
          suggestion: { candidates: [] },
        });
        return h.ops.runTask(h.ops.classifySelectedRegion);
      },
      {
        regions: ["a", "b", "c"],
        selection: "a",
        undo: 2,
        dirty: true,
        status: "分类建议已生成，请人工确认",
        run: "run-c",
      },
    ],
    [
      "classifyPendingRegions",
      (h) => {
        h.service.on("POST /api/images/img/classify-regions", {
          id: "run-p",
          suggestions: [{ instance_id: "b", suggestion: { candidates: [] } }],
        });
        return h.ops.runTask(h.ops.classifyPendingRegions);
      },
      {
        regions: ["a", "b", "c"],
        selection: "a",
        undo: 2,
        dirty: true,
        status: "已为 1 个框生成建议，类别保留人工确认",
        run: "run-p",
      },
    ],
    [
      "selectModel",
      (h) => h.ops.selectModel("M1"),
      {
        regions: ["a", "b", "c"],
        selection: "a",
        undo: 1,
        dirty: true,
        status: "有未保存修改",
        run: "run-rev",
      },
    ],
    [
      "refreshCatalog",
      (h) => h.ops.runTask(h.ops.refreshCatalog),
      {
        regions: ["a", "b", "c"],
        selection: "a",
        undo: 1,
        dirty: true,
        status: "有未保存修改",
        run: "run-rev",
      },
    ],
  ];

  it.each(cases)("%s", async (_, act, expected) => {
    const h = await edited();
    await act(h);
    const s = h.store.get();
    expect(s.errorText).toBe("");
    expect(s.busy).toBe(false);
    expect({
      regions: s.regions.map((r) => r.id),
      selection: s.selectedRegionId,
      undo: s.undoHistory.length,
      dirty: s.dirty,
      status: s.statusText,
      run: s.inferenceRunId,
    }).toEqual(expected);
  });

  it("classifies the selected region keeping its taxon and other fields", async () => {
    const h = await edited();
    h.ops.commitRegions(
      h.store.get().regions.map((r) => (r.id === "a" ? { ...r, taxon_id: "t1", score: 0.4 } : r)),
    );
    const suggestion = { hierarchy: { rank: "genus", taxon_id: "g", candidates: {} } };
    h.service.on("POST /api/images/img/classify-region", { id: "run-c", suggestion });
    await h.ops.runTask(h.ops.classifySelectedRegion);
    expect(h.service.sent("POST /api/images/img/classify-region")[0].json).toEqual({
      bbox_xyxy: [1.5, 2.25, 10, 20],
      model_id: "K-7.3 Sable",
    });
    expect(h.store.get().regions[0]).toEqual({
      ...region("a"),
      taxon_id: "t1",
      score: 0.4,
      classification: suggestion,
    });
  });

  it.each([
    [
      "classifySelectedRegion without a selection",
      (o: WorkspaceOperations) => o.classifySelectedRegion(),
    ],
    ["saveRevision without an image", (o: WorkspaceOperations) => o.saveRevision()],
    ["runRecognition without an image", (o: WorkspaceOperations) => o.runRecognition()],
    [
      "classifyPendingRegions without an image",
      (o: WorkspaceOperations) => o.classifyPendingRegions(),
    ],
    ["exportRecords without an image", (o: WorkspaceOperations) => o.exportRecords()],
    ["exportOriginal without an image", (o: WorkspaceOperations) => o.exportOriginal()],
  ])("%s does nothing", async (_, act) => {
    const h = harness();
    const before = h.store.get();
    await act(h.ops);
    expect(h.service.requests).toEqual([]);
    expect(h.store.get()).toBe(before);
  });
});

describe("runTask", () => {
  it.each([
    ["an error", () => Promise.reject(new Error("坏了")), "坏了"],
    [
      "a plain text from the host",
      () => Promise.reject("Command plugin:fs|write_file not allowed by ACL"),
      "Command plugin:fs|write_file not allowed by ACL",
    ],
    ["success", () => Promise.resolve(), ""],
  ])("shows the failure of %s and ends idle", async (_, action, message) => {
    const h = harness();
    h.store.update((s) => ({ ...s, errorText: "earlier" }));
    const running = h.ops.runTask(action);
    expect(h.store.get()).toMatchObject({ busy: true, errorText: "" });
    await running;
    expect(h.store.get()).toMatchObject({ busy: false, errorText: message });
  });
});

describe("refreshCatalog", () => {
  it("applies nothing when one of the three calls fails", async () => {
    const h = harness();
    await h.ops.runTask(h.ops.refreshCatalog);
    const before = h.store.get();
    h.service.on("GET /api/health", json({ error: "服务维护中" }, 503));
    h.service.on("GET /api/taxa", []);
    await h.ops.runTask(h.ops.refreshCatalog);
    const after = h.store.get();
    expect(after.errorText).toBe("服务维护中");
    expect(after.taxa).toBe(before.taxa);
    expect(after.images).toBe(before.images);
    expect(after.modelList).toBe(before.modelList);
  });

  it("keeps a picked model across later refreshes and stores only the pick", async () => {
    const h = harness();
    await h.ops.runTask(h.ops.refreshCatalog);
    expect(h.store.get().selectedModelId).toBe("M1");
    expect(h.stored()).toBeNull();
    h.ops.selectModel("M2");
    await h.ops.runTask(h.ops.refreshCatalog);
    expect(h.store.get().selectedModelId).toBe("M2");
    expect(h.stored()).toBe("M2");
  });
});

describe("refreshCatalog given entries the page cannot show", () => {
  // Each would break a view that shows it: the summary, the taxon picker, a history card, the
  // model selector or the dialog "模型说明".
  const taxon = { taxon_id: "t2", rank: "genus", verification_status: "verified" };
  const image = { id: "img2", filename: "b.png", width: 10, height: 10 };
  const model = { id: "M2", available: true };
  it.each([
    ["a taxon whose Chinese name is a number", "GET /api/taxa", [{ ...taxon, name_zh: 5 }]],
    [
      "a taxon whose scientific name is an object",
      "GET /api/taxa",
      [{ ...taxon, scientific_name: {} }],
    ],
    ["a taxon whose aliases are not a list", "GET /api/taxa", [{ ...taxon, alias_ids: 5 }]],
    [
      "an image whose latest model is an object",
      "GET /api/images",
      [{ ...image, latest_model: {} }],
    ],
    ["a model whose id is an object", "GET /api/health", { models: [{ ...model, id: {} }] }],
    [
      "a model whose description is a list",
      "GET /api/health",
      { models: [{ ...model, description: ["x"] }] },
    ],
  ])("%s fails and keeps the lists and the corrections", async (_, route, answer) => {
    const h = await edited();
    await h.ops.runTask(h.ops.refreshCatalog);
    h.service.on(route, answer);
    const before = h.store.get();
    await h.ops.runTask(h.ops.refreshCatalog);
    expect(h.store.get()).toEqual({ ...before, errorText: "服务暂时不可用，请稍后重试" });
  });
});

describe("openImageRecord and the working image", () => {
  it.each([
    ["with a stored token", "tok-1", { authorization: "Bearer tok-1" }],
    ["without a token", null, {}],
  ])("downloads the working image %s with no other header", async (_, token, headers) => {
    if (token) localStorage.setItem("tavirel-session", token);
    const h = harness();
    serveImage(h.service, imageRecord("img"));
    await h.ops.runTask(() => h.ops.openImageRecord("img"));
    const [download] = h.service.sent("GET /api/images/img/file");
    expect(Object.fromEntries(download.headers.entries())).toEqual(headers);
  });

  it("decodes bytes without a content type as PNG and fits them to the stage of the moment", async () => {
    const h = harness();
    h.service.on("GET /api/images/img", imageRecord("img", { width: 100, height: 100 }));
    h.service.on("GET /api/images/img/file", () => bytes(new Uint8Array([1, 2, 3])));
    h.store.update((s) => ({
      ...s,
      stageSize: { width: 424, height: 524 },
      viewOffset: { x: 40, y: 1 },
    }));
    await h.ops.runTask(() => h.ops.openImageRecord("img"));
    const s = h.store.get();
    expect(s.workingImage).toEqual({ decodedType: "image/png" });
    expect(s.viewScale).toBe(4);
    expect(s.viewOffset).toEqual({ x: 12, y: 12 });
  });

  it.each([
    [
      "a failing status",
      (service: FakeService) => service.on("GET /api/images/next/file", bytes("", undefined, 404)),
      "图片读取失败",
    ],
    [
      "no connection",
      (service: FakeService) =>
        service.on("GET /api/images/next/file", () =>
          Promise.reject(new TypeError("Failed to fetch")),
        ),
      "暂时无法连接，请检查网络后重试",
    ],
    [
      "bytes that do not decode",
      (service: FakeService) =>
        service.on("GET /api/images/next/file", () => bytes("x", "image/broken")),
      "图片解码失败",
    ],
    [
      "a failing record",
      (service: FakeService) =>
        service.on("GET /api/images/next", json({ error: "无此图片" }, 404)),
      "无此图片",
    ],
    [
      "a failing record whose image fails too (the image is fetched meanwhile)",
      (service: FakeService) => {
        service.on("GET /api/images/next", json({ error: "无此图片" }, 404));
        service.on("GET /api/images/next/file", bytes("", undefined, 404));
      },
      "无此图片",
    ],
  ])("changes nothing on %s", async (_, breakIt, message) => {
    const h = await edited();
    h.service.on("GET /api/images/next", imageRecord("next"));
    h.service.on("GET /api/images/next/file", () => bytes("PNG", "image/png"));
    breakIt(h.service);
    const before = h.store.get();
    await h.ops.runTask(() => h.ops.openImageRecord("next"));
    const after = h.store.get();
    expect(after.errorText).toBe(message);
    expect({ ...after, errorText: "", busy: false }).toEqual({
      ...before,
      errorText: "",
      busy: false,
    });
  });

  it("shows the image of the record's own id when the record names another", async () => {
    const h = harness();
    h.service.on("GET /api/images/img", imageRecord("other"));
    h.service.on("GET /api/images/img/file", () => bytes("PNG", "image/png"));
    h.service.on("GET /api/images/other/file", () => bytes("JPG", "image/jpeg"));
    await h.ops.runTask(() => h.ops.openImageRecord("img"));
    expect(h.store.get().errorText).toBe("");
    expect(h.store.get().workingImage).toEqual({ decodedType: "image/jpeg" });
  });

  it.each([
    [7, "已读取版本 7"],
    [0, "已读取版本 0"],
    [null, "已读取版本 0"],
    [undefined, "已读取版本 0"],
  ])("reports version %s as %s", async (version, status) => {
    const h = harness();
    serveImage(h.service, imageRecord("img", { version }));
    await h.ops.runTask(() => h.ops.openImageRecord("img"));
    expect(h.store.get().statusText).toBe(status);
  });

  it("drops the answers that arrive after the workspace is gone", async () => {
    const h = harness();
    serveImage(h.service, imageRecord("img"));
    const opening = h.ops.openImageRecord("img");
    h.store.setActive(false);
    await opening;
    expect(h.store.get().currentImage).toBeNull();
  });
});

describe("uploadImage", () => {
  it("sends the bytes with the encoded name and its own type, then opens and refreshes", async () => {
    const h = harness();
    h.service.on("POST /api/images", { id: "up" });
    serveImage(h.service, imageRecord("up"));
    const file = new File(["data"], "藻 a(1)!.png", { type: "image/png" });
    await h.ops.runTask(() => h.ops.uploadImage(file));
    const [upload] = h.service.sent("POST /api/images");
    expect(upload.headers.get("x-file-name")).toBe("%E8%97%BB%20a(1)!.png");
    expect(upload.headers.get("content-type")).toBe("image/png");
    expect(upload.body).toBe(file);
    expect(h.store.get().currentImage?.id).toBe("up");
    expect(h.service.sent("GET /api/images")).toHaveLength(1);
  });

  it("keeps the previous image and the lists when the new image does not decode", async () => {
    const h = await edited();
    h.service.on("POST /api/images", { id: "up" });
    serveImage(h.service, imageRecord("up"), "image/broken");
    await h.ops.runTask(() => h.ops.uploadImage(new File(["x"], "x.png")));
    const s = h.store.get();
    expect(s.errorText).toBe("图片解码失败");
    expect(s.currentImage?.id).toBe("img");
    expect(s.regions.map((r) => r.id)).toEqual(["a", "b", "c"]);
    expect(s.dirty).toBe(true);
    expect(h.service.sent("GET /api/images")).toHaveLength(0);
  });
});

describe("saveRevision", () => {
  it("sends the regions as they stand with every field, removed ones absent", async () => {
    const h = await edited();
    const edit = region("k", { future: { x: [1, null] } });
    const kept = { ...edit, score: 0.9, class_id: 2 };
    h.ops.commitRegions([kept]);
    h.ops.commitRegions([{ ...edit, taxon_id: "t1" }]);
    h.service.on("PUT /api/images/img/revision", { version: 9 });
    await h.ops.runTask(h.ops.saveRevision);
    const [put] = h.service.sent("PUT /api/images/img/revision");
    expect(Object.keys(put.json as object)).toEqual([
      "base_version",
      "instances",
      "review_status",
      "annotation_complete",
      "experiment",
      "inference_run_id",
    ]);
    expect(put.json).toEqual({
      base_version: 4,
      instances: [{ ...region("k", { future: { x: [1, null] } }), taxon_id: "t1" }],
      review_status: "draft",
      annotation_complete: false,
      experiment: { sample_code: "", field_id: "", non_overlapping: false, method: "" },
      inference_run_id: "run-rev",
    });
    expect(put.body).not.toContain("score");
    expect(put.body).not.toContain("class_id");
    expect(h.store.get().currentImage?.version).toBe(9);
  });

  it("sends a null run id for an image without revision or assistance run", async () => {
    const h = harness();
    serveImage(h.service, imageRecord("img", { revision: null, inference_runs: [] }));
    await h.ops.runTask(() => h.ops.openImageRecord("img"));
    h.ops.commitRegions([region("d")]);
    h.service.on("PUT /api/images/img/revision", { version: 1 });
    await h.ops.runTask(h.ops.saveRevision);
    expect(h.service.sent("PUT /api/images/img/revision")[0].json).toMatchObject({
      inference_run_id: null,
    });
  });

  it("keeps the save when the refresh after it fails, and undo makes it dirty again", async () => {
    const h = await edited();
    h.service.on("PUT /api/images/img/revision", { version: 5 });
    h.service.on("GET /api/taxa", json({ error: "目录不可用" }, 500));
    await h.ops.runTask(h.ops.saveRevision);
    expect(h.store.get()).toMatchObject({
      dirty: false,
      statusText: "已保存 · 版本 5",
      errorText: "目录不可用",
    });
    h.ops.undo();
    expect(h.store.get()).toMatchObject({ dirty: true, statusText: "有未保存修改" });
    expect(h.store.get().regions.map((r) => r.id)).toEqual(["a", "b"]);
  });

  it("stays dirty when the service refuses the body", async () => {
    const h = await edited();
    h.service.on("PUT /api/images/img/revision", json({ error: "版本冲突" }, 409));
    await h.ops.runTask(h.ops.saveRevision);
    expect(h.store.get()).toMatchObject({
      dirty: true,
      errorText: "版本冲突",
      statusText: "有未保存修改",
    });
  });
});

describe("runRecognition", () => {
  it("replaces the regions but keeps the earlier status when the refresh fails", async () => {
    const h = await edited();
    h.service.on("POST /api/images/img/recognize", { id: "run-new", instances: [region("n")] });
    h.service.on("GET /api/images", json({ error: "列表不可用" }, 500));
    await h.ops.runTask(h.ops.runRecognition);
    const s = h.store.get();
    expect(h.service.sent("POST /api/images/img/recognize")[0].json).toEqual({
      model_id: "K-7.3 Sable",
    });
    expect(s).toMatchObject({
      dirty: false,
      statusText: "有未保存修改",
      errorText: "列表不可用",
      selectedRegionId: null,
    });
    expect(s.regions.map((r) => r.id)).toEqual(["n"]);
  });
});

describe("classifyPendingRegions", () => {
  async function withRegions(count: number, classified = 0): Promise<Harness> {
    const h = await edited();
    const regions = Array.from({ length: count }, (_, i) =>
      region(`r${i}`, i < classified ? { classification: { candidates: [] } } : {}),
    );
    h.ops.commitRegions(regions);
    return h;
  }
  const answerAll = (id: string) => (request: { json: unknown }) =>
    json({
      id,
      suggestions: (request.json as { regions: { instance_id: string }[] }).regions.map((r) => ({
        instance_id: r.instance_id,
        suggestion: { candidates: [{ taxon_id: "t1" }] },
      })),
    });

  it("sends 1,025 pending regions as 512, 512 and 1, in order, and keeps the last run id", async () => {
    const h = await withRegions(1027, 2);
    let call = 0;
    h.service.handle("POST /api/images/img/classify-regions", (request) =>
      answerAll(`run-${++call}`)(request),
    );
    await h.ops.runTask(h.ops.classifyPendingRegions);
    const sent = h.service
      .sent("POST /api/images/img/classify-regions")
      .map((r) => r.json as { model_id: string; regions: { instance_id: string }[] });
    expect(sent.map((body) => body.regions.length)).toEqual([512, 512, 1]);
    expect(sent.flatMap((body) => body.regions.map((r) => r.instance_id))).toEqual(
      Array.from({ length: 1025 }, (_, i) => `r${i + 2}`),
    );
    expect(sent[0].regions[0]).toEqual({ instance_id: "r2", bbox_xyxy: [1.5, 2.25, 10, 20] });
    const s = h.store.get();
    expect(s.inferenceRunId).toBe("run-3");
    expect(s.statusText).toBe("已为 1025 个框生成建议，类别保留人工确认");
    expect(s.regions.every((r) => r.classification)).toBe(true);
    expect(s.undoHistory).toHaveLength(3);
  });

  it("waits for each answer before sending the next chunk", async () => {
    const h = await withRegions(600);
    const release: (() => void)[] = [];
    h.service.handle(
      "POST /api/images/img/classify-regions",
      (request) =>
        new Promise<Response>((resolve) => release.push(() => resolve(answerAll("run")(request)))),
    );
    const task = h.ops.runTask(h.ops.classifyPendingRegions);
    await vi.waitFor(() => expect(release).toHaveLength(1), SETTLE);
    expect(h.service.sent("POST /api/images/img/classify-regions")).toHaveLength(1);
    release[0]();
    await vi.waitFor(() => expect(release).toHaveLength(2), SETTLE);
    release[1]();
    await task;
    expect(h.service.sent("POST /api/images/img/classify-regions")).toHaveLength(2);
  });

  it("applies nothing and sends no later chunk when the second of three fails", async () => {
    const h = await withRegions(1025);
    let call = 0;
    h.service.handle("POST /api/images/img/classify-regions", (request) =>
      ++call === 2 ? json({ error: "分类服务繁忙" }, 503) : answerAll("run")(request),
    );
    const before = h.store.get();
    await h.ops.runTask(h.ops.classifyPendingRegions);
    const after = h.store.get();
    expect(h.service.sent("POST /api/images/img/classify-regions")).toHaveLength(2);
    expect(after.errorText).toBe("分类服务繁忙");
    expect(after.regions).toBe(before.regions);
    expect(after.undoHistory).toBe(before.undoHistory);
    expect(after.statusText).toBe(before.statusText);
    expect(after.inferenceRunId).toBe(before.inferenceRunId);
  });

  it("commits nothing when the answers carry no suggestions", async () => {
    const h = await edited();
    await h.ops.runTask(() => h.ops.openImageRecord("img"));
    h.service.on("POST /api/images/img/classify-regions", { id: "run-x", suggestions: [] });
    await h.ops.runTask(h.ops.classifyPendingRegions);
    expect(h.store.get()).toMatchObject({
      dirty: false,
      inferenceRunId: "run-rev",
      statusText: "已为 0 个框生成建议，类别保留人工确认",
    });
    expect(h.store.get().undoHistory).toHaveLength(0);
  });
});

describe("onGenerated", () => {
  it("opens the generated image, reloads the lists, and fails for the dialog's task", async () => {
    const h = harness();
    serveImage(h.service, imageRecord("gen", { origin: "synthetic" }));
    await h.ops.onGenerated("gen");
    expect(h.store.get().currentImage?.origin).toBe("synthetic");
    expect(h.service.sent("GET /api/images")).toHaveLength(1);
    await expect(h.ops.onGenerated("missing")).rejects.toThrow();
  });
});

describe("a success answer without what the action relies on", () => {
  // A gateway's HTML page reads as the service client's fallback record; a null is JSON.
  const bodies = {
    "an HTML page": () =>
      new Response("<!doctype html><title>502</title>", {
        headers: { "Content-Type": "text/html" },
      }),
    "a null": () => json(null),
  };
  type Act = (o: WorkspaceOperations) => Promise<void>;
  const actions: [string, string, Act][] = [
    ["uploadImage", "POST /api/images", (o) => o.uploadImage(new File(["x"], "x.png"))],
    ["openImageRecord", "GET /api/images/img", (o) => o.openImageRecord("img")],
    ["saveRevision", "PUT /api/images/img/revision", (o) => o.saveRevision()],
    ["runRecognition", "POST /api/images/img/recognize", (o) => o.runRecognition()],
    [
      "classifySelectedRegion",
      "POST /api/images/img/classify-region",
      (o) => o.classifySelectedRegion(),
    ],
    [
      "classifyPendingRegions",
      "POST /api/images/img/classify-regions",
      (o) => o.classifyPendingRegions(),
    ],
    ["exportRecords", "GET /api/images/img", (o) => o.exportRecords()],
  ];
  const cases = actions.flatMap(([name, route, act]) =>
    Object.entries(bodies).map(([body, answer]) => [name, body, route, act, answer] as const),
  );

  it.each(cases)("%s given %s fails and changes nothing", async (_, _body, route, act, answer) => {
    const h = await edited();
    h.service.on(route, answer);
    const before = h.store.get();
    await h.ops.runTask(() => act(h.ops));
    expect(h.store.get()).toEqual({ ...before, errorText: "服务暂时不可用，请稍后重试" });
    expect(h.service.requests.map((r) => r.path).filter((p) => p.includes("undefined"))).toEqual(
      [],
    );
  });

  it.each(["GET /api/taxa", "GET /api/images"])(
    "refreshCatalog keeps the lists when %s answers an HTML page",
    async (route) => {
      const h = harness();
      await h.ops.runTask(h.ops.refreshCatalog);
      const before = h.store.get();
      h.service.on(route, bodies["an HTML page"]);
      await h.ops.runTask(h.ops.refreshCatalog);
      expect(h.store.get()).toEqual({ ...before, errorText: "服务暂时不可用，请稍后重试" });
    },
  );
});

describe("an answer holding what the page cannot show, edit or send back", () => {
  // Readable JSON each; the boxes are drawn, hit and moved as four finite numbers, and a
  // candidate's names become its label. 1e999 reads as Infinity, which a save would send as null.
  const badRegions = {
    "a region without bbox_xyxy": `{"id":"m"}`,
    "a box of three numbers": `{"id":"m","bbox_xyxy":[1,2,30]}`,
    "a box of texts": `{"id":"m","bbox_xyxy":["1","2","30","40"]}`,
    "a box of nulls": `{"id":"m","bbox_xyxy":[null,null,null,null]}`,
    "a box past the largest number": `{"id":"m","bbox_xyxy":[0,0,1e999,40]}`,
    "a region that is a number": `5`,
    "a region that is a list": `[1,2,30,40]`,
    "flags that are not a list": `{"id":"m","bbox_xyxy":[1,2,30,40],"flags":{}}`,
    "a classification whose candidate is named by a number": `{"id":"m","bbox_xyxy":[1,2,30,40],"classification":{"candidates":[{"taxon_id":"z","name":5}]}}`,
    // The selection, every edit and classify-regions find a region by its id: regions
    // without one, or sharing one, would all take an edit meant for one of them.
    "a region without an id": `{"bbox_xyxy":[1,2,30,40]}`,
    "a region whose id is null": `{"id":null,"bbox_xyxy":[1,2,30,40]}`,
    "a region whose id is past the largest number": `{"id":1e999,"bbox_xyxy":[1,2,30,40]}`,
    "a region whose id is an object": `{"id":{"n":7},"bbox_xyxy":[1,2,30,40]}`,
    "a region with the id of another": `{"id":"g","bbox_xyxy":[1,2,30,40]}`,
  };
  const badSuggestions = {
    "a flat candidate named by a number": `{"candidates":[{"taxon_id":"z","name":5,"score":0.5}]}`,
    "a family candidate whose Chinese name is a number": `{"hierarchy":{"rank":"family","taxon_id":null,"candidates":{"family":[{"taxon_id":"z","name_zh":7,"score":0.5}]}}}`,
    "an order candidate whose scientific name is a list": `{"hierarchy":{"rank":"order","taxon_id":null,"candidates":{"order":[{"taxon_id":"z","scientific_name":["A"],"score":0.5}]}}}`,
  };
  // A version shows in the status line and goes back as `base_version` with the next save.
  const badVersions = {
    "a version that is an object": `{"n":5}`,
    "a version that is a list": `[5]`,
    "a version that is a text": `"5"`,
    "a version that is a boolean": `true`,
    "a version past the largest number": `1e999`,
  };
  const good = JSON.stringify(region("g"));
  const text = (body: string) => () => new Response(body);
  const record = (fields: string) =>
    text(`{"id":"img","filename":"a.png","width":200,"height":100,"version":4,${fields}}`);
  const fromRevision = (bad: string) => record(`"revision":{"instances":[${good},${bad}]}`);
  type Act = (o: WorkspaceOperations) => Promise<void>;
  const open: Act = (o) => o.openImageRecord("img");

  // Every shape on one path; then each other path that takes regions or suggestions.
  type Case = readonly [string, string, string, () => Response, Act];
  const cases: Case[] = [
    ...Object.entries(badRegions).map(
      ([shape, bad]) =>
        ["openImageRecord", shape, "GET /api/images/img", fromRevision(bad), open] as Case,
    ),
    [
      "openImageRecord from an assistance run",
      "a region without bbox_xyxy",
      "GET /api/images/img",
      record(
        `"inference_runs":[{"id":"r1","manifest":{"purpose":"experimental_assistance"},"instances":[{"id":"m"}]}]`,
      ),
      open,
    ],
    [
      "openImageRecord from an assistance run",
      "regions without an id",
      "GET /api/images/img",
      record(
        `"inference_runs":[{"id":"r1","manifest":{"purpose":"experimental_assistance"},"instances":[{"bbox_xyxy":[1,2,3,4]},{"bbox_xyxy":[5,6,7,8]}]}]`,
      ),
      open,
    ],
    [
      "a generated scene",
      "flags that are not a list",
      "GET /api/images/img",
      fromRevision(badRegions["flags that are not a list"]),
      (o) => o.onGenerated("img"),
    ],
    [
      "runRecognition",
      "a box past the largest number",
      "POST /api/images/img/recognize",
      text(`{"id":"run","instances":[${good},${badRegions["a box past the largest number"]}]}`),
      (o) => o.runRecognition(),
    ],
    [
      "runRecognition",
      "a region with the id of another",
      "POST /api/images/img/recognize",
      text(`{"id":"run","instances":[${good},${badRegions["a region with the id of another"]}]}`),
      (o) => o.runRecognition(),
    ],
    ...Object.entries(badSuggestions).map(
      ([shape, bad]) =>
        [
          "classifySelectedRegion",
          shape,
          "POST /api/images/img/classify-region",
          text(`{"id":"run","suggestion":${bad}}`),
          (o: WorkspaceOperations) => o.classifySelectedRegion(),
        ] as Case,
    ),
    [
      "classifyPendingRegions",
      "a family candidate whose Chinese name is a number",
      "POST /api/images/img/classify-regions",
      text(
        `{"id":"run","suggestions":[{"instance_id":"b","suggestion":{}},{"instance_id":"c","suggestion":${badSuggestions["a family candidate whose Chinese name is a number"]}}]}`,
      ),
      (o) => o.classifyPendingRegions(),
    ],
    ...Object.entries(badVersions).flatMap(([shape, bad]) => [
      [
        "saveRevision",
        shape,
        "PUT /api/images/img/revision",
        text(`{"version":${bad}}`),
        (o: WorkspaceOperations) => o.saveRevision(),
      ] as Case,
      [
        "openImageRecord",
        shape,
        "GET /api/images/img",
        text(`{"id":"img","filename":"a.png","width":200,"height":100,"version":${bad}}`),
        open,
      ] as Case,
    ]),
    ...["5", '"b"', "[1]"].map(
      (entry) =>
        [
          "classifyPendingRegions",
          `an entry ${entry} beside a suggestion`,
          "POST /api/images/img/classify-regions",
          text(`{"id":"run","suggestions":[{"instance_id":"b","suggestion":{}},${entry}]}`),
          (o: WorkspaceOperations) => o.classifyPendingRegions(),
        ] as Case,
    ),
  ];

  it.each(cases)(
    "%s given %s fails and keeps the corrections",
    async (_, _shape, route, answer, act) => {
      const h = await edited();
      h.service.on(route, answer);
      const before = h.store.get();
      await h.ops.runTask(() => act(h.ops));
      expect(h.store.get()).toEqual({ ...before, errorText: "服务暂时不可用，请稍后重试" });
    },
  );

  it("still takes what is read leniently: null entries and fields, unnamed candidates, unknown members, a number for an id", async () => {
    const h = harness();
    const lenient = {
      id: "m",
      bbox_xyxy: [-1.5, 0, 1000, 2.25],
      flags: null,
      count_unit: null,
      classification: { candidates: [{ taxon_id: "z", name: null }, 5], hierarchy: "none" },
      extra: { kept: true },
    };
    // A number for an id is not what the service sends, but it was always taken.
    const numbered = { id: 7, bbox_xyxy: [1, 2, 30, 40] };
    h.service.on(
      "GET /api/images/img",
      record(
        `"revision":{"instances":[null,${JSON.stringify(lenient)},${JSON.stringify(numbered)}]}`,
      ),
    );
    h.service.on("GET /api/images/img/file", () => bytes("PNG", "image/png"));
    await h.ops.runTask(() => open(h.ops));
    expect(h.store.get().errorText).toBe("");
    expect(h.store.get().regions).toEqual([lenient, numbered]);
  });
});
