import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ApiRequest } from "../../service/apiRequest";
import { RegionEditor } from "../editor/RegionEditor";
import type { ImageRecord, ModelInfo, Region } from "../../model/records";
import { deriveWorkspace, initialWorkspaceState } from "../state/workspaceState";
import type { WorkspaceController, WorkspaceState } from "../state/workspaceTypes";
import { RecognizeView } from "./RecognizeView";

const sable: ModelInfo = { id: "K-7.3 Sable", available: true, status: "可用" };
const image = {
  id: "img-1",
  filename: "a.png",
  width: 640,
  height: 480,
  version: 1,
  origin: "upload",
} as unknown as ImageRecord;
const region = {
  id: "r-1",
  taxon_id: null,
  bbox_xyxy: [1, 2, 30, 40],
  count_unit: "individual",
  flags: [],
} as unknown as Region;

/** A workspace whose operations only record their calls; `runTask` runs the action. */
function fakeController(over: Partial<WorkspaceState> = {}): WorkspaceController {
  const state = { ...initialWorkspaceState(null), ...over };
  const op = () => vi.fn(async () => undefined);
  return {
    ...state,
    ...deriveWorkspace(state),
    page: "recognize",
    onNavigate: vi.fn(),
    api: vi.fn(async () => ({ materials: [] })) as unknown as ApiRequest,
    runTask: vi.fn(async (action) => {
      await action();
    }),
    refreshCatalog: op(),
    openImageRecord: op(),
    uploadImage: op(),
    saveRevision: op(),
    runRecognition: op(),
    classifySelectedRegion: op(),
    classifyPendingRegions: op(),
    exportRecords: op(),
    exportOriginal: op(),
    onGenerated: op(),
    commitRegions: vi.fn(),
    undo: vi.fn(),
    selectModel: vi.fn(),
    setSelectedRegionId: vi.fn(),
    setView: vi.fn(),
    setStageSize: vi.fn(),
    setStatusText: vi.fn(),
    clearError: vi.fn(),
    setSyntheticOpen: vi.fn(),
    setModelDialogOpen: vi.fn(),
  };
}

function renderView(ws: WorkspaceController) {
  return render(
    <RecognizeView
      ws={ws}
      canvasPanel={<div>canvas</div>}
      regionEditor={<RegionEditor {...ws} />}
      objectSummary={<div>summary</div>}
    />,
  );
}

const button = (name: string) => screen.getByRole("button", { name });

describe("RecognizeView", () => {
  it("uploads the chosen file, empties the input every time, and ignores an empty choice", () => {
    const ws = fakeController();
    renderView(ws);
    const input = screen.getByTestId("image-file-input") as HTMLInputElement;
    expect(input.accept).toBe("image/png,image/jpeg,image/tiff,image/bmp,image/webp");
    const file = new File([new Uint8Array([1, 2, 3])], "sample.png", { type: "image/png" });
    // A browser fires no change for a choice equal to the input's current value, so the view
    // must write the value back to empty after each choice.
    const written: string[] = [];
    Object.defineProperty(input, "value", {
      configurable: true,
      get: () => "",
      set: (value: string) => written.push(value),
    });

    fireEvent.change(input, { target: { files: [file] } });
    fireEvent.change(input, { target: { files: [file] } });
    expect(written).toEqual(["", ""]);
    fireEvent.change(input, { target: { files: [] } });

    expect(ws.uploadImage).toHaveBeenCalledTimes(2);
    expect(vi.mocked(ws.uploadImage).mock.calls).toEqual([[file], [file]]);
    expect(ws.runTask).toHaveBeenCalledTimes(2);
  });

  it("offers the four connecting placeholders, none of them choosable, while no model is listed", () => {
    const ws = fakeController({ currentImage: image });
    renderView(ws);
    const selector = screen.getByRole("combobox", { name: "选择识别模型" });
    expect(selector).toHaveTextContent("K-7.3 Sable · 连接中");
    expect(button("开始识别")).toBeDisabled();
    fireEvent.mouseDown(selector);
    const options = within(screen.getByRole("listbox")).getAllByRole("option");
    expect(options.map((option) => option.textContent)).toEqual([
      "K-7.3 Sable · 连接中",
      "K-7.2 Sable · 连接中",
      "K-7 Sable · 连接中",
      "K-7 Ember · 连接中",
    ]);
    expect(options.every((option) => option.getAttribute("aria-disabled") === "true")).toBe(true);
    fireEvent.click(options[1]);
    expect(ws.selectModel).not.toHaveBeenCalled();
  });

  it("stores a choice of the model already shown, so a later default of the service does not replace it", () => {
    // Nothing stored: the shown model is the service's default until the user picks one.
    const k72: ModelInfo = { id: "K-7.2 Sable", available: true, status: "可用" };
    const ws = fakeController({ modelList: [sable, k72], selectedModelId: "K-7.2 Sable" });
    renderView(ws);
    const choose = (name: string) => {
      fireEvent.mouseDown(screen.getByRole("combobox", { name: "选择识别模型" }));
      fireEvent.click(within(screen.getByRole("listbox")).getByRole("option", { name }));
    };
    choose("K-7.2 Sable");
    choose("K-7.3 Sable");
    // Typing on the closed drop-down still changes the model.
    fireEvent.keyDown(screen.getByRole("combobox", { name: "选择识别模型" }), { key: "k" });
    expect(vi.mocked(ws.selectModel).mock.calls).toEqual([
      ["K-7.2 Sable"],
      ["K-7.3 Sable"],
      ["K-7.3 Sable"],
    ]);
  });

  it.each([
    [false, false],
    [true, true],
  ])("busy %s: the grid is inert and marked busy: %s", (busy, marked) => {
    const { container } = renderView(fakeController({ busy }));
    const grid = container.querySelector(".workspace") as HTMLElement;
    expect(grid.hasAttribute("inert")).toBe(marked);
    expect(grid.getAttribute("aria-busy")).toBe(String(marked));
    expect(button("导入图片").hasAttribute("disabled")).toBe(marked);
    expect(button("生成模拟图").hasAttribute("disabled")).toBe(marked);
  });

  it("shows the banners in order and lets only the error banner be closed", () => {
    const ws = fakeController({
      errorText: "图片读取失败",
      detectionModel: { purpose: "microorganism_candidate", class_map: [{}, {}] } as never,
      currentImage: { ...image, origin: "synthetic" } as ImageRecord,
    });
    renderView(ws);
    const alerts = screen.getAllByRole("alert");
    expect(alerts.map((alert) => alert.textContent)).toEqual([
      "当前试用检测覆盖 2 类，请人工复核。",
      "图片读取失败",
      "模拟图 · 内部测试，默认不进入实拍记录导出",
    ]);
    expect(alerts.map((alert) => within(alert).queryAllByRole("button").length)).toEqual([0, 1, 0]);
    fireEvent.click(within(alerts[1]).getByRole("button"));
    expect(ws.clearError).toHaveBeenCalledTimes(1);
  });

  const controlNames = [
    "生成模拟图",
    "导入图片",
    "开始识别",
    "保存纠错",
    "重新读取",
    "导出记录",
    "导出原图",
  ];
  it.each([
    ["idle, no image", {}, ["生成模拟图", "导入图片"]],
    [
      "idle with an image",
      { currentImage: image },
      ["生成模拟图", "导入图片", "开始识别", "重新读取", "导出记录", "导出原图"],
    ],
    ["dirty", { currentImage: image, dirty: true }, ["保存纠错", "导出原图"]],
    ["busy", { currentImage: image, busy: true }, []],
  ] as const)("%s", (_name, over, enabled) => {
    renderView(fakeController({ modelList: [sable], ...over }));
    const actual = controlNames.filter((name) => !button(name).hasAttribute("disabled"));
    expect(actual).toEqual(enabled);
  });

  it("starts each action of the panel through the task wrapper", () => {
    const ws = fakeController({ currentImage: image, modelList: [sable] });
    renderView(ws);
    fireEvent.click(button("开始识别"));
    fireEvent.click(button("重新读取"));
    fireEvent.click(button("导出记录"));
    fireEvent.click(button("导出原图"));
    expect(ws.runRecognition).toHaveBeenCalledTimes(1);
    expect(ws.openImageRecord).toHaveBeenCalledWith("img-1");
    expect(ws.exportRecords).toHaveBeenCalledTimes(1);
    expect(ws.exportOriginal).toHaveBeenCalledTimes(1);
    expect(ws.runTask).toHaveBeenCalledTimes(4);
  });

  it("puts the region editor with one suggestion button in place of the hint when a box is selected", () => {
    const unselected = fakeController({ currentImage: image, regions: [region] });
    const { unmount } = renderView(unselected);
    expect(screen.getByText("选中图中框可修改位置、大小和类别。")).toBeInTheDocument();
    unmount();

    renderView(fakeController({ currentImage: image, regions: [region], selectedRegionId: "r-1" }));
    expect(screen.queryByText("选中图中框可修改位置、大小和类别。")).not.toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "获取分类建议" })).toHaveLength(1);
  });
});
