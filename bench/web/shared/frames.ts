// Frame timing the page benchmarks share. Animation-frame callbacks (the canvas library draws in
// them) are held in a queue that a measurement runs at once; the browser's own frame runs
// whatever is left. Importing this module installs the queue.

const realFrame = window.requestAnimationFrame.bind(window);
let queued: FrameRequestCallback[] = [];
export function runQueued() {
  const callbacks = queued;
  queued = [];
  for (const callback of callbacks) callback(performance.now());
}
window.requestAnimationFrame = (callback) => {
  queued.push(callback);
  if (queued.length === 1) realFrame(runQueued);
  return 0;
};

export const nextFrame = () => new Promise<number>((resolve) => realFrame(resolve));
const channel = new MessageChannel();
/** Waits for the tasks queued so far (the renderer's scheduler posts its work the same way). */
export const tasks = () =>
  new Promise<void>((resolve) => {
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

/** Forces every canvas of the page to finish its drawing. */
export function flush() {
  for (const canvas of document.querySelectorAll("canvas")) {
    canvas.getContext("2d")?.getImageData(0, 0, 1, 1);
  }
}

/**
 * What one step takes, in milliseconds, from the input to the end of drawing: its handling, the
 * rendering it causes, the canvas drawing and the rasterisation of every canvas. Starts at a
 * frame's beginning.
 */
export async function timeFrame(step: () => void): Promise<number> {
  await nextFrame();
  const start = performance.now();
  step();
  await tasks();
  await tasks();
  runQueued();
  flush();
  return performance.now() - start;
}

/** Runs `step` once per frame and returns what each took (see `timeFrame`). */
export async function frames(count: number, step: (i: number) => void): Promise<number[]> {
  const times: number[] = [];
  for (let i = 0; i < count; i += 1) times.push(await timeFrame(() => step(i)));
  return times;
}

/** A mouse pointer event at (x, y) of `host`'s box, dispatched on `host`. */
export function pointer(host: HTMLElement, type: string, x: number, y: number, button = 0) {
  const rect = host.getBoundingClientRect();
  host.dispatchEvent(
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

/** A wheel step at (x, y) of `host`'s box: up (zoom in) for a negative `deltaY`. */
export function wheel(host: HTMLElement, deltaY: number, x: number, y: number) {
  const rect = host.getBoundingClientRect();
  host.dispatchEvent(
    new WheelEvent("wheel", {
      bubbles: true,
      cancelable: true,
      deltaY,
      clientX: rect.left + x,
      clientY: rect.top + y,
    }),
  );
}

/**
 * What the engine itself costs per frame, measured alike: a bare canvas of the stage's size
 * laid over the stage, each frame one copy of a bitmap into the whole of it. A browser that
 * paints without a compositor costs per pixel of canvas changed; this is that cost for a frame
 * that changes the whole stage, as a pan or a zoom does.
 */
export async function floorFrames(host: HTMLElement, count: number): Promise<number[]> {
  const stage = host.getBoundingClientRect();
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
}
