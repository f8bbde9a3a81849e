import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { CanvasPanel, stageHeightFor } from "./CanvasPanel";
import { canvasPanelProps } from "../testing/canvasPanel";
import { CHUNK_FAILED_TEXT } from "../../service/ChunkBoundary";

// The stage's chunk cannot be fetched (a dropped connection, a build replaced under the page).
vi.mock("./ImageStage", () => {
  throw new TypeError("Failed to fetch dynamically imported module");
});
import { CanvasStatusBar } from "./CanvasStatusBar";
import { decodeFileName } from "../../model/records";
import { CanvasToolbar } from "./CanvasToolbar";
import type { CanvasToolbarProps } from "./CanvasToolbar";

describe("texts of the panel", () => {
  it.each([
    ["%E6%A0%B7%E6%9C%AC%201.png", "样本 1.png"],
    ["plain.jpg", "plain.jpg"],
    ["broken%E6%A0.png", "broken%E6%A0.png"],
    ["100%.png", "100%.png"],
  ])("file name %s reads %s", (stored, shown) => {
    expect(decodeFileName(stored)).toBe(shown);
  });

  it.each([
    [900, 680],
    [700, 510],
    [400, 350],
  ])("a window %s high gives a canvas %s high", (windowHeight, height) => {
    expect(stageHeightFor(windowHeight)).toBe(height);
  });
});

function toolbar(overrides: Partial<CanvasToolbarProps> = {}) {
  const props: CanvasToolbarProps = {
    filename: "a%20b.png",
    viewScale: 5.36,
    imageOpen: true,
    busy: false,
    drawingMode: false,
    canUndo: true,
    onZoomOut: vi.fn(),
    onZoomIn: vi.fn(),
    onToggleDrawing: vi.fn(),
    onUndo: vi.fn(),
    ...overrides,
  };
  render(<CanvasToolbar {...props} />);
  return props;
}

describe("CanvasToolbar", () => {
  it("shows the file and the zoom, and forwards the buttons", async () => {
    const props = toolbar();
    expect(screen.getByText("a b.png")).toBeInTheDocument();
    expect(screen.getByText("536%")).toBeInTheDocument();
    for (const name of ["缩小", "放大", "补框", "撤销"]) {
      await userEvent.click(screen.getByRole("button", { name }));
    }
    expect(
      [props.onZoomOut, props.onZoomIn, props.onToggleDrawing, props.onUndo].map(
        (f) => vi.mocked(f).mock.calls.length,
      ),
    ).toEqual([1, 1, 1, 1]);
  });

  it.each<[string, Partial<CanvasToolbarProps>, Record<string, boolean>]>([
    [
      "no image",
      { imageOpen: false, filename: null, canUndo: false },
      { 缩小: true, 放大: true, 补框: true, 撤销: true },
    ],
    ["busy", { busy: true }, { 缩小: false, 放大: false, 补框: true, 撤销: false }],
    ["drawing", { drawingMode: true }, { 缩小: false, 放大: false, 补框: false, 撤销: false }],
  ])("with %s", (_name, overrides, disabled) => {
    toolbar(overrides);
    for (const [name, off] of Object.entries(disabled)) {
      expect(screen.getByRole("button", { name })).toHaveProperty("disabled", off);
    }
    if (overrides.filename === null) expect(screen.getByText("尚未选择图像")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "补框" })).toHaveClass(
      overrides.drawingMode ? "MuiButton-contained" : "MuiButton-outlined",
    );
  });
});

describe("CanvasStatusBar", () => {
  it.each([
    [
      { image: { width: 800, height: 600 }, regionCount: 3, busy: false },
      "800 × 600 · 3 个标注",
      "有未保存修改",
    ],
    [{ image: null, regionCount: 0, busy: true }, "支持照片和显微图像", "处理中…"],
  ])("shows %j", (state, left, right) => {
    render(<CanvasStatusBar {...state} dirty statusText="有未保存修改" />);
    expect(screen.getByText(left)).toBeInTheDocument();
    expect(screen.getByText(right)).toBeInTheDocument();
  });
});

describe("CanvasPanel", () => {
  it("says so in Chinese when the stage's chunk cannot be loaded", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const props = canvasPanelProps({
      currentImage: { id: "img-1", filename: "a.png", width: 800, height: 600 },
    });
    render(<CanvasPanel {...props} />);
    expect(await screen.findByText(CHUNK_FAILED_TEXT)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "重试" })).toBeInTheDocument();
    expect(screen.getByText("800 × 600 · 0 个标注")).toBeInTheDocument();
  });
});
