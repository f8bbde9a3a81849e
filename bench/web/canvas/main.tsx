// Mounts the canvas panel with a 7680 × 4320 image and 10,000 regions, holding the workspace
// state the panel needs, and offers the measurements to the driving script as window.bench.
// The script is self-contained (styles included), so that it can also be run inside the desktop
// program's own page, whose other content it hides.
import { createRoot } from "react-dom/client";
import { useCallback, useEffect, useState } from "react";
import { CanvasPanel } from "../../../web/workspace/canvas/CanvasPanel";
import { fitView } from "../../../web/workspace/canvas/geometry";
import type { CanvasPoint, StageSize } from "../../../web/workspace/state/workspaceTypes";
import type { ImageRecord, RegionList } from "../../../web/model/records";
import appStyles from "../../../web/frame/app.css?inline";
import { mountOverPage } from "../shared/mountOverPage";
import {
  floorFrames,
  flush,
  frames,
  nextFrame,
  pointer as pointerOn,
  runQueued,
  tasks,
  wheel,
} from "../shared/frames";
import { HEIGHT, WIDTH, makeImage, makeRegions } from "../shared/scene";

const record: ImageRecord = { id: 1, filename: "bench%20image.jpg", width: WIDTH, height: HEIGHT };

interface Opened {
  image: HTMLImageElement;
  regions: RegionList;
}

let openImage: (opened: Opened) => void = () => {};
let currentRegions: () => RegionList = () => [];
let currentView: () => { scale: number; offset: CanvasPoint } = () => ({
  scale: 1,
  offset: { x: 12, y: 12 },
});

function Bench() {
  const [opened, setOpened] = useState<Opened | null>(null);
  const [regions, setRegions] = useState<RegionList>([]);
  const [undoHistory, setUndoHistory] = useState<RegionList[]>([]);
  const [selectedRegionId, setSelectedRegionId] = useState<string | null>(null);
  const [viewScale, setViewScale] = useState(1);
  const [viewOffset, setViewOffset] = useState<CanvasPoint>({ x: 12, y: 12 });
  const [stageSize, setStageSize] = useState<StageSize>({ width: 800, height: 560 });

  useEffect(() => {
    openImage = (next) => {
      const fit = fitView(stageSize, record);
      setViewScale(fit.scale);
      setViewOffset(fit.offset);
      setRegions(next.regions);
      setOpened(next);
    };
    currentRegions = () => regions;
    currentView = () => ({ scale: viewScale, offset: viewOffset });
  });

  const commitRegions = useCallback(
    (next: RegionList) => {
      setUndoHistory((history) => [...history.slice(-49), regions]);
      setRegions(next);
    },
    [regions],
  );
  const setView = useCallback((scale: number, offset: CanvasPoint) => {
    setViewScale(scale);
    setViewOffset(offset);
  }, []);

  return (
    <CanvasPanel
      page="recognize"
      stageSizeCurrent
      currentImage={opened ? record : null}
      workingImage={opened?.image ?? null}
      regions={regions}
      selectedRegionId={selectedRegionId}
      setSelectedRegionId={setSelectedRegionId}
      commitRegions={commitRegions}
      busy={false}
      dirty={undoHistory.length > 0}
      statusText=""
      undoHistory={undoHistory}
      undo={() => {}}
      viewScale={viewScale}
      viewOffset={viewOffset}
      setView={setView}
      stageSize={stageSize}
      setStageSize={setStageSize}
    />
  );
}

function host(): HTMLElement {
  return document.querySelector('[data-testid="image-stage"]') as HTMLElement;
}

function pointer(type: string, x: number, y: number) {
  pointerOn(host(), type, x, y);
}

/** Waits until the stage shows the image: a pixel inside it is no longer transparent. */
async function waitForImage() {
  for (;;) {
    const base = document.querySelector("canvas");
    const pixel = base?.getContext("2d")?.getImageData(400, 100, 1, 1).data;
    if (pixel && pixel[3] > 0) return;
    await nextFrame();
  }
}

const bench = {
  async prepare(regionCount: number) {
    // The stage's chunk is fetched before timing starts; the opening is measured without it.
    await import("../../../web/workspace/canvas/ImageStage");
    const image = await makeImage();
    return { image, regions: makeRegions(regionCount) };
  },
  /** Opens the image: the time until the boxes are drawn, and until the image shows too. */
  async open(regionCount: number): Promise<{ regions: number; image: number }> {
    const prepared = await bench.prepare(regionCount);
    await nextFrame();
    const start = performance.now();
    openImage(prepared);
    // The stage draws into one canvas, present once the stage's chunk has rendered.
    while (!document.querySelector("[data-testid=image-stage] canvas")) await tasks();
    await tasks();
    runQueued();
    flush();
    const regions = performance.now() - start;
    await waitForImage();
    return { regions, image: performance.now() - start };
  },
  /**
   * Pans by dragging the empty canvas below the image (at a high zoom, whatever lies there).
   * A click there first clears the selection that an earlier drag left: with a box selected, a
   * drag does not pan.
   */
  async pan(count: number): Promise<number[]> {
    pointer("pointerdown", 400, 530);
    pointer("pointerup", 400, 530);
    await nextFrame();
    pointer("pointerdown", 400, 530);
    const result = await frames(count, (i) => pointer("pointermove", 400 + 4 + (i % 40), 530));
    pointer("pointerup", 400 + 4 + ((count - 1) % 40), 530);
    return result;
  },
  /** Wheel steps about a point, alternating in and out. */
  async wheel(count: number): Promise<number[]> {
    return frames(count, (i) => wheel(host(), i % 2 === 0 ? -100 : 100, 300, 200));
  },
  /** Drags the topmost box under a point by its middle. */
  async drag(count: number): Promise<number[]> {
    const view = currentView();
    const regions = currentRegions();
    const region = regions[regions.length - 1];
    const [x1, y1, x2, y2] = region.bbox_xyxy;
    const x = view.offset.x + view.scale * ((x1 + x2) / 2);
    const y = view.offset.y + view.scale * ((y1 + y2) / 2);
    pointer("pointerdown", x, y);
    const result = await frames(count, (i) => pointer("pointermove", x + 4 + (i % 30), y + 4));
    pointer("pointerup", x + 4, y + 4);
    return result;
  },
  /** Zooms in by the wheel until the scale has grown by `factor`, about the canvas centre. */
  async zoomIn(factor: number) {
    const target = currentView().scale * factor;
    while (currentView().scale < target) {
      wheel(host(), -100, 400, 280);
      await nextFrame();
    }
  },
  floor: (count: number) => floorFrames(host(), count),
  view: () => currentView(),
  regions: () => currentRegions(),
};

declare global {
  interface Window {
    bench: typeof bench;
  }
}
window.bench = bench;
const mount = mountOverPage();
const styles = document.createElement("style");
styles.textContent = appStyles;
document.head.append(styles);
mount.style.width = "802px";
createRoot(mount).render(<Bench />);
