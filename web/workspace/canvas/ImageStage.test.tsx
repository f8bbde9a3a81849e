import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import Konva from "konva/lib/Core";
import type { Transformer as TransformerNode } from "konva/lib/shapes/Transformer";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BoxXYXY, Region } from "../../model/records";
import { RecognitionWorkspace } from "../RecognitionWorkspace";
import { bytes, fakeService, testServices } from "../testing/fakeService";
import { CanvasPanel, stageHeightFor } from "./CanvasPanel";
import { canvasPanelProps } from "../testing/canvasPanel";
import { stubCanvasContext } from "../testing/canvasContext";
import { canvasPoint } from "./geometry";
import ImageStage from "./ImageStage";
import { RasterCache, SELECTED_STROKE } from "./raster";
import type { ImageStageProps } from "./ImageStage";

beforeEach(stubCanvasContext);

const region = (id: string, box: [number, number, number, number]): Region => ({
  id,
  taxon_id: null,
  bbox_xyxy: box,
  count_unit: "individual",
  flags: [],
});

type Point = [number, number];

// An awkward zoom, as a user's wheel leaves it: the handles' arithmetic then shows its rounding.
const VIEW = { scale: 1.37, offset: canvasPoint(12.5, 12.5) };
const at = (u: number, v: number): Point => [
  VIEW.offset.x + VIEW.scale * u,
  VIEW.offset.y + VIEW.scale * v,
];

/** The props of a shown 600 × 450 stage over a 400 × 300 image without pixels. */
function stageProps(regions: Region[], selectedRegionId: string): ImageStageProps {
  return {
    image: null,
    imageSize: { width: 400, height: 300 },
    regions,
    selectedRegionId,
    setSelectedRegionId: vi.fn(),
    commitRegions: vi.fn(),
    view: VIEW,
    setView: vi.fn(),
    stageSize: { width: 600, height: 450 },
    shown: true,
    drawingMode: false,
    setDrawingMode: vi.fn(),
  };
}

/** The stage with one selected box [100, 50, 200, 130]. */
function stageWithSelectedBox() {
  const props = stageProps([region("a", [100, 50, 200, 130])], "a");
  render(<ImageStage {...props} />);
  return { committed: () => vi.mocked(props.commitRegions).mock.calls.map(([list]) => list[0]) };
}

/**
 * Drags a handle of the selected box through canvas points, as the mouse would, with Alt held
 * for the first `altMoves` moves.
 */
function dragHandle(name: string, from: Point, through: Point[], altMoves = 0) {
  const konvaStage = Konva.stages[Konva.stages.length - 1];
  const handles = konvaStage.findOne("Transformer") as TransformerNode;
  const anchor = handles.findOne(`.${name}`);
  if (!anchor) throw new Error(`no handle ${name}`);
  const mouse = (type: string, [x, y]: Point, altKey = false) =>
    new MouseEvent(type, { clientX: x, clientY: y, button: 0, bubbles: true, altKey });
  act(() => {
    const down = mouse("mousedown", from);
    konvaStage.setPointersPositions(down);
    anchor.fire("mousedown", { evt: down });
    through.forEach((point, i) => window.dispatchEvent(mouse("mousemove", point, i < altMoves)));
    window.dispatchEvent(mouse("mouseup", through[through.length - 1]));
  });
}

describe("ImageStage handles", () => {
  // Points in image pixels; the box is [100, 50, 200, 130].
  it.each<[string, string, Point, Point[], BoxXYXY, number[]]>([
    [
      "narrows by the right handle",
      "middle-right",
      [200, 90],
      [
        [150, 90],
        [124.5, 90],
      ],
      [100, 50, 124.5, 130],
      [2],
    ],
    [
      "keeps the last box of 1 canvas pixel or more",
      "middle-right",
      [200, 90],
      [
        [120, 90],
        [100.3, 90],
      ],
      [100, 50, 120, 130],
      [2],
    ],
    [
      "stops a right handle pulled past the left edge",
      "middle-right",
      [200, 90],
      [
        [120, 90],
        [60, 90],
      ],
      [100, 50, 120, 130],
      [2],
    ],
    [
      "stops a bottom handle pulled above the top",
      "bottom-center",
      [150, 130],
      [
        [150, 70],
        [150, 10],
      ],
      [100, 50, 200, 70],
      [3],
    ],
    [
      "moves a corner's two edges only",
      "top-left",
      [100, 50],
      [
        [90, 40],
        [80.5, 30.5],
      ],
      [80.5, 30.5, 200, 130],
      [0, 1],
    ],
  ])("%s", (_name, handle, from, through, expected, dragged) => {
    const { committed } = stageWithSelectedBox();
    dragHandle(
      handle,
      at(...from),
      through.map((point) => at(...point)),
    );
    const [box] = committed().map((r) => r.bbox_xyxy);
    // Dragged edges follow the pointer through the handles' arithmetic; the others stay exact.
    expected.forEach((edge, i) =>
      dragged.includes(i) ? expect(box[i]).toBeCloseTo(edge, 9) : expect(box[i]).toBe(edge),
    );
  });

  it("keeps the far edge where Alt moved it when Alt is let go before the release", () => {
    const { committed } = stageWithSelectedBox();
    // About the centre to 220, which takes the left edge to 80; then on without Alt to 230.
    dragHandle("middle-right", at(200, 90), [at(220, 90), at(230, 90)], 1);
    const [box] = committed().map((r) => r.bbox_xyxy);
    [80, 50, 230, 130].forEach((edge, i) => expect(box[i]).toBeCloseTo(edge, 9));
  });

  // A handle can lie over a neighbouring box: a click there must not cost the selected box its
  // classification, nor add an undo step and mark the image unsaved.
  it.each<[string, Point[]]>([
    ["a click", [[0, 0]]],
    [
      "a press that wanders less than 3 canvas pixels",
      [
        [2, 0],
        [2.9, -2.9],
      ],
    ],
  ])("%s on a handle commits nothing", (_name, wander) => {
    const { committed } = stageWithSelectedBox();
    const [x, y] = at(200, 90);
    dragHandle(
      "middle-right",
      [x, y],
      wander.map(([dx, dy]) => [x + dx, y + dy]),
    );
    expect(committed()).toEqual([]);
  });
});

describe("the cached box bitmaps", () => {
  // Boxes told apart by their widths in image pixels: 10, 20, … The middle one is selected, so
  // the first two are painted into the bitmap below it and the last two into the one above.
  const boxes = [10, 20, 30, 40, 50].map((width, i) =>
    region(`r${i}`, [20 + 70 * i, 40, 20 + 70 * i + width, 80]),
  );
  const widened = (list: Region[], at: number, width: number) =>
    list.map((item, i) => {
      if (i !== at) return item;
      const [x1, y1, , y2] = item.bbox_xyxy;
      return { ...item, bbox_xyxy: [x1, y1, x1 + width, y2] as BoxXYXY };
    });

  // The quiet canvas contexts, with the outlines drawn on them written down.
  let outlined: string[] = [];
  beforeEach(() => {
    const getContext = vi.mocked(HTMLCanvasElement.prototype.getContext);
    const quiet = getContext.getMockImplementation() as (
      this: HTMLCanvasElement,
    ) => CanvasRenderingContext2D;
    getContext.mockImplementation(function (this: HTMLCanvasElement) {
      return new Proxy(quiet.call(this), {
        get: (target, key) =>
          key === "strokeRect"
            ? (_x: number, _y: number, width: number) => {
                const selected = target.strokeStyle === SELECTED_STROKE ? " selected" : "";
                outlined.push(`${Math.round(width / VIEW.scale / 10) * 10}${selected}`);
              }
            : Reflect.get(target, key),
      }) as RenderingContext;
    });
  });

  /** The boxes outlined on the bitmaps after `change`: their widths in image pixels, sorted. */
  async function painted(change: () => void): Promise<string[]> {
    outlined = [];
    change();
    await act(() => new Promise((done) => setTimeout(done, 50)));
    return outlined.sort((a, b) => parseFloat(a) - parseFloat(b));
  }

  function stage(regions: Region[], selectedRegionId: string) {
    const props = stageProps(regions, selectedRegionId);
    const { rerender } = render(<ImageStage {...props} />);
    return (next: Partial<ImageStageProps>) => rerender(<ImageStage {...props} {...next} />);
  }

  it.each<[string, Partial<ImageStageProps>, string[]]>([
    ["a changed box below the selected one", { regions: widened(boxes, 1, 70) }, ["10", "70"]],
    ["a changed box above the selected one", { regions: widened(boxes, 4, 90) }, ["40", "90"]],
    ["a box deleted below it", { regions: boxes.filter((_, i) => i !== 0) }, ["20", "40", "50"]],
    ["the selection moved on", { selectedRegionId: "r3" }, ["10", "20", "30", "50"]],
    ["the selected box changed alone", { regions: widened(boxes, 2, 80) }, []],
    [
      "another image of the same size opened with as many boxes under the same ids",
      {
        imageSize: { width: 400, height: 300 },
        regions: [60, 70, 80, 90, 100].reduce((list, width, i) => widened(list, i, width), boxes),
      },
      ["60", "70", "90", "100"],
    ],
  ])(
    "after %s, paint again the bitmaps that change, as they now are",
    async (_name, change, outlines) => {
      let show = (_next: Partial<ImageStageProps>) => {};
      expect(await painted(() => (show = stage(boxes, "r2")))).toEqual(["10", "20", "40", "50"]);
      expect(await painted(() => show(change))).toEqual(outlines);
    },
  );

  it("paint the box that was selected plainly once another box, dragged, is committed", async () => {
    let show = (_next: Partial<ImageStageProps>) => {};
    await painted(() => (show = stage(boxes, "r1")));
    const host = screen.getByTestId("image-stage");
    const [x, y] = at(250, 60);
    const pointer = { pointerId: 1, button: 0, clientY: y };
    // r3 dragged while r1 stays selected: r1 is drawn selected in the bitmap below r3.
    expect(
      await painted(() => {
        fireEvent.pointerDown(host, { ...pointer, clientX: x });
        fireEvent.pointerMove(host, { ...pointer, clientX: x + 10 });
      }),
    ).toEqual(["10", "20 selected", "30", "50"]);
    // The release commits r3 moved and selects it, as the workspace then shows.
    const commit = await painted(() => {
      fireEvent.pointerUp(host, { ...pointer, clientX: x + 10 });
      show({ regions: widened(boxes, 3, 40), selectedRegionId: "r3" });
    });
    expect(commit).toEqual(["10", "20", "30"]);
  });
});

/** Every ResizeObserver the page makes, and a way to report a size of the canvas host. */
class FakeResizeObserver {
  static made: FakeResizeObserver[] = [];
  static watching = () =>
    FakeResizeObserver.made.filter(
      (made) => !made.disconnected && made.target?.classList.contains("image-canvas"),
    );
  disconnected = false;
  target: Element | null = null;
  constructor(private readonly callback: ResizeObserverCallback) {
    FakeResizeObserver.made.push(this);
  }
  observe(target: Element) {
    this.target = target;
  }
  unobserve() {}
  disconnect() {
    this.disconnected = true;
  }
  static report(width: number) {
    const observer = FakeResizeObserver.watching().at(-1);
    if (!observer) throw new Error("nothing watches the canvas host");
    const entry = { contentRect: { width } } as ResizeObserverEntry;
    act(() => observer.callback([entry], observer as unknown as ResizeObserver));
  }
}

describe("the stage's size", () => {
  beforeEach(() => {
    FakeResizeObserver.made = [];
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("follows the host's width and the window's height, and ignores width 0", () => {
    const setStageSize = vi.fn();
    const props = canvasPanelProps({ setStageSize });
    const { rerender } = render(<CanvasPanel {...props} />);
    const height = stageHeightFor(window.innerHeight);
    FakeResizeObserver.report(0);
    FakeResizeObserver.report(950);
    FakeResizeObserver.report(0);
    expect(setStageSize.mock.calls).toEqual([[{ width: 950, height }]]);

    // A page change watches afresh.
    rerender(<CanvasPanel {...props} page="history" />);
    expect(FakeResizeObserver.watching()).toHaveLength(1);
    FakeResizeObserver.report(0);
    FakeResizeObserver.report(700);
    expect(setStageSize.mock.calls).toEqual([[{ width: 950, height }], [{ width: 700, height }]]);
  });

  /** A workspace whose one image, 100 × 100, is opened from the history page. */
  function workspaceWithHistory(first: "recognize" | "history") {
    const service = fakeService();
    const image = { id: "i1", filename: "a.png", width: 100, height: 100 };
    service.on("GET /api/taxa", []);
    service.on("GET /api/images", [image]);
    service.on("GET /api/health", { models: [] });
    service.on("GET /api/images/i1", {
      ...image,
      revision: { instances: [region("r1", [10, 10, 40, 40])] },
    });
    service.on("GET /api/images/i1/file", () => bytes("PNG", "image/png"));
    const services = testServices(service);
    const onNavigate = vi.fn();
    const workspace = (page: "recognize" | "history") => (
      <RecognitionWorkspace
        page={page}
        onNavigate={onNavigate}
        onDirty={vi.fn()}
        services={services}
      />
    );
    const { rerender } = render(workspace(first));
    return {
      show: (page: "recognize" | "history") => rerender(workspace(page)),
      /** "查看记录", then the recognition view shown as the open asks. */
      async openFromHistory() {
        await userEvent.click(await screen.findByRole("button", { name: "查看记录" }));
        await waitFor(() => expect(onNavigate).toHaveBeenCalledWith("recognize"));
        rerender(workspace("recognize"));
      },
    };
  }

  // Widths of the canvas host; the window's height gives a canvas 578 high, which a 100 × 100
  // image fills at 554%, so these widths are what limit the fit.
  it.each<[string, "recognize" | "history", number | null, number, string]>([
    ["measured before, the same width since", "recognize", 500, 500, "476%"],
    ["measured before, the window narrowed on the history page", "recognize", 500, 400, "376%"],
    ["never shown before", "history", null, 500, "476%"],
    ["shown before, but left before its first measurement", "recognize", null, 500, "476%"],
  ])(
    "an image opened from history fits the stage it is shown on: %s",
    async (_name, first, before, after, caption) => {
      const ws = workspaceWithHistory(first);
      if (before !== null) FakeResizeObserver.report(before);
      ws.show("history");
      await ws.openFromHistory();
      FakeResizeObserver.report(after);
      expect(await screen.findByText(caption)).toBeInTheDocument();

      // Once fitted to the stage, a later size change leaves the view as it is.
      FakeResizeObserver.report(after - 100);
      expect(screen.getByText(caption)).toBeInTheDocument();
    },
  );

  it("keeps a zoom chosen before the stage was measured", async () => {
    const ws = workspaceWithHistory("history");
    await ws.openFromHistory();
    await userEvent.click(screen.getByRole("button", { name: "放大" }));
    expect(screen.getByText("643%")).toBeInTheDocument();
    FakeResizeObserver.report(500);
    expect(screen.getByText("643%")).toBeInTheDocument();
  });

  it("paints the boxes of an image opened from history only once the stage is shown and measured", async () => {
    const paint = vi.spyOn(RasterCache.prototype, "draw");
    const ws = workspaceWithHistory("history");
    await ws.openFromHistory();
    await act(() => new Promise((done) => setTimeout(done, 50)));
    expect(paint).not.toHaveBeenCalled();
    FakeResizeObserver.report(500);
    expect(screen.getByText("476%")).toBeInTheDocument();
    expect(paint).toHaveBeenCalled();

    // Shown again after another page, it paints again (WebKitGTK shows it blank until then).
    ws.show("history");
    ws.show("recognize");
    paint.mockClear();
    FakeResizeObserver.report(500);
    expect(paint).toHaveBeenCalled();
  });
});
