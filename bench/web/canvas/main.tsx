// Mounts the canvas panel with a 7680 × 4320 image and 10,000 regions, holding the workspace
// state the panel needs, and offers the measurements to the driving script as window.bench.
// The script is self-contained (styles included), so that it can also be run inside the desktop
// program's own page, whose other content it hides.
import { createRoot } from "react-dom/client";
import { useCallback, useEffect, useState } from "react";
import { CanvasPanel } from "../../../web/workspace/canvas/CanvasPanel";
import { fitView } from "../../../web/workspace/canvas/geometry";
import type { CanvasPoint, StageSize } from "../../../web/workspace/state/workspaceTypes";
import type { ImageRecord, Region, RegionList } from "../../../web/model/records";
import appStyles from "../../../web/frame/app.css?inline";

const WIDTH = 7680;
const HEIGHT = 4320;

let seed = 0x7f4a7c15;
const random = () => {
  seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
  return seed / 2_147_483_648;
};

function makeRegions(count: number): Region[] {
  return Array.from({ length: count }, (_unused, i) => {
    const w = 20 + random() * 100;
    const h = 20 + random() * 100;
    const x = random() * (WIDTH - w);
    const y = random() * (HEIGHT - h);
    return {
      id: `r${i}`,
      taxon_id: null,
      bbox_xyxy: [x, y, x + w, y + h],
      count_unit: "individual",
      flags: [],
    };
  });
}

async function makeImage(): Promise<HTMLImageElement> {
  const canvas = new OffscreenCanvas(WIDTH, HEIGHT);
  const ctx = canvas.getContext("2d") as OffscreenCanvasRenderingContext2D;
  const gradient = ctx.createLinearGradient(0, 0, WIDTH, HEIGHT);
  gradient.addColorStop(0, "#dfe9d8");
  gradient.addColorStop(1, "#b9cfc4");
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, WIDTH, HEIGHT);
  for (let i = 0; i < 3000; i += 1) {
    ctx.fillStyle = `hsla(${100 + random() * 80}, 40%, ${30 + random() * 30}%, 0.6)`;
    ctx.beginPath();
    ctx.arc(random() * WIDTH, random() * HEIGHT, 5 + random() * 60, 0, Math.PI * 2);
    ctx.fill();
  }
  const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 0.9 });
  const image = new Image();
  image.src = URL.createObjectURL(blob);
  await image.decode();
  return image;
}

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

// Animation-frame callbacks (the canvas library draws in them) are held in a queue that a
// measurement can run at once; the browser's own frame runs whatever is left.
const realFrame = window.requestAnimationFrame.bind(window);
let queued: FrameRequestCallback[] = [];
function runQueued() {
  const callbacks = queued;
  queued = [];
  for (const callback of callbacks) callback(performance.now());
}
window.requestAnimationFrame = (callback) => {
  queued.push(callback);
  if (queued.length === 1) realFrame(runQueued);
  return 0;
};

const nextFrame = () => new Promise<number>((resolve) => realFrame(resolve));
const channel = new MessageChannel();
/** Waits for the tasks queued so far (the renderer's scheduler posts its work the same way). */
const tasks = () =>
  new Promise<void>((resolve) => {
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

/** Forces every canvas of the stage to finish its drawing. */
function flush() {
  for (const canvas of document.querySelectorAll("canvas")) {
    canvas.getContext("2d")?.getImageData(0, 0, 1, 1);
  }
}

function host(): HTMLElement {
  return document.querySelector('[data-testid="image-stage"]') as HTMLElement;
}

function pointer(type: string, x: number, y: number, button = 0) {
  const rect = host().getBoundingClientRect();
  host().dispatchEvent(
    new PointerEvent(type, {
      bubbles: true,
      cancelable: true,
      pointerId: 1,
      pointerType: "mouse",
      isPrimary: true,
      button: type === "pointermove" ? -1 : button,
      buttons: type === "pointerup" ? 0 : 1,
      clientX: rect.left + x,
      clientY: rect.top + y,
    }),
  );
}

/**
 * Runs `step` once per frame and returns what each took: the input's handling, the rendering
 * it causes, the canvas drawing and the rasterisation of every canvas, in milliseconds.
 */
async function frames(count: number, step: (i: number) => void): Promise<number[]> {
  const times: number[] = [];
  for (let i = 0; i < count; i += 1) {
    await nextFrame();
    const start = performance.now();
    step(i);
    await tasks();
    await tasks();
    runQueued();
    flush();
    times.push(performance.now() - start);
  }
  return times;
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
    const rect = host().getBoundingClientRect();
    return frames(count, (i) =>
      host().dispatchEvent(
        new WheelEvent("wheel", {
          bubbles: true,
          cancelable: true,
          deltaY: i % 2 === 0 ? -100 : 100,
          clientX: rect.left + 300,
          clientY: rect.top + 200,
        }),
      ),
    );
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
    const rect = host().getBoundingClientRect();
    while (currentView().scale < target) {
      host().dispatchEvent(
        new WheelEvent("wheel", {
          bubbles: true,
          cancelable: true,
          deltaY: -100,
          clientX: rect.left + 400,
          clientY: rect.top + 280,
        }),
      );
      await nextFrame();
    }
  },
  /**
   * What the engine itself costs per frame, measured alike: a bare canvas of the stage's size
   * laid over the stage, each frame one copy of a bitmap into the whole of it. A browser that
   * paints without a compositor costs per pixel of canvas changed; this is that cost for a frame
   * that changes the whole stage, as a pan or a zoom does.
   */
  async floor(count: number): Promise<number[]> {
    const stage = host().getBoundingClientRect();
    const canvas = document.createElement("canvas");
    canvas.width = stage.width;
    canvas.height = stage.height;
    Object.assign(canvas.style, {
      position: "absolute",
      left: `${stage.left + window.scrollX}px`,
      top: `${stage.top + window.scrollY}px`,
    });
    document.body.append(canvas);
    const source = document.createElement("canvas");
    source.width = stage.width;
    source.height = stage.height;
    const sourceContext = source.getContext("2d") as CanvasRenderingContext2D;
    sourceContext.fillStyle = "#b9cfc4";
    sourceContext.fillRect(0, 0, stage.width, stage.height);
    const context = canvas.getContext("2d") as CanvasRenderingContext2D;
    try {
      return await frames(count, (i) => {
        context.clearRect(0, 0, stage.width, stage.height);
        context.drawImage(source, i % 7, 0);
      });
    } finally {
      canvas.remove();
    }
  },
  view: () => currentView(),
  regions: () => currentRegions(),
};

declare global {
  interface Window {
    bench: typeof bench;
  }
}
window.bench = bench;
for (const element of document.body.children) (element as HTMLElement).style.display = "none";
const styles = document.createElement("style");
styles.textContent = appStyles;
document.head.append(styles);
const mount = document.createElement("div");
mount.style.width = "802px";
document.body.style.margin = "0";
document.body.prepend(mount);
createRoot(mount).render(<Bench />);
