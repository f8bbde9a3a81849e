// Box maths of the image stage. Image points are pixels of the orientation-corrected image, as
// floating-point numbers that are never rounded; canvas points are CSS pixels from the canvas's
// top-left corner. The two are branded apart so that one cannot be passed for the other.

import type { BoxXYXY } from "../../model/records";

declare const imageSpace: unique symbol;
declare const canvasSpace: unique symbol;

export type ImagePoint = { readonly x: number; readonly y: number; readonly [imageSpace]: true };
export type CanvasPoint = { readonly x: number; readonly y: number; readonly [canvasSpace]: true };

export const imagePoint = (x: number, y: number): ImagePoint => ({ x, y }) as ImagePoint;
export const canvasPoint = (x: number, y: number): CanvasPoint => ({ x, y }) as CanvasPoint;

export interface Size {
  readonly width: number;
  readonly height: number;
}

/** The view: canvas pixels per image pixel, and the canvas position of the image's corner. */
export interface View {
  readonly scale: number;
  readonly offset: CanvasPoint;
}

/** Margin around a fitted image, canvas pixels. */
export const FIT_MARGIN = 12;
export const BUTTON_ZOOM_FACTOR = 1.2;
export const WHEEL_ZOOM_FACTOR = 1.1;
/** Distance in canvas pixels (the larger of x and y) at which a press becomes a drag. */
export const DRAG_DISTANCE = 3;
/** A drawn box must be wider and higher than this, in image pixels, to be kept. */
export const MIN_DRAWN_SIZE = 2;

const clamp = (value: number, low: number, high: number): number =>
  Math.max(low, Math.min(value, high));

export function canvasToImage(view: View, p: CanvasPoint): ImagePoint {
  return imagePoint((p.x - view.offset.x) / view.scale, (p.y - view.offset.y) / view.scale);
}

export function imageToCanvas(view: View, p: ImagePoint): CanvasPoint {
  return canvasPoint(view.offset.x + view.scale * p.x, view.offset.y + view.scale * p.y);
}

/**
 * The image point under the pointer, clamped to the image; null without a pointer position or
 * without an open image.
 */
export function pointerToImage(
  view: View,
  pointer: CanvasPoint | null,
  image: Size | null,
): ImagePoint | null {
  if (!pointer || !image) return null;
  const p = canvasToImage(view, pointer);
  return imagePoint(clamp(p.x, 0, image.width), clamp(p.y, 0, image.height));
}

/** The box spanned by two corners: smaller coordinates first. */
export function normaliseBox(a: ImagePoint, b: ImagePoint): BoxXYXY {
  return [Math.min(a.x, b.x), Math.min(a.y, b.y), Math.max(a.x, b.x), Math.max(a.y, b.y)];
}

/** Whether a drawn (normalised) box is large enough to become a region. */
export function isKeptDrawing(box: BoxXYXY): boolean {
  return box[2] - box[0] > MIN_DRAWN_SIZE && box[3] - box[1] > MIN_DRAWN_SIZE;
}

/**
 * A box of the size of `box` put with its top-left corner at (left, top), then pushed back
 * inside the image; a box larger than the image ends with that edge at 0.
 */
export function clampMove(box: BoxXYXY, left: number, top: number, image: Size): BoxXYXY {
  const w = box[2] - box[0];
  const h = box[3] - box[1];
  const x = Math.max(0, Math.min(left, image.width - w));
  const y = Math.max(0, Math.min(top, image.height - h));
  return [x, y, x + w, y + h];
}

/**
 * While a handle is dragged (canvas pixels): a box under one canvas pixel wide or high, or one
 * turned inside out (a negative size), is refused and the handles stay at the last accepted box.
 */
export function keepHandleBox<B extends Size>(accepted: B, proposed: B): B {
  return proposed.width < 1 || proposed.height < 1 ? accepted : proposed;
}

/** Which edges of a box a handle drag moves. */
export interface Edges {
  readonly left: boolean;
  readonly top: boolean;
  readonly right: boolean;
  readonly bottom: boolean;
}

/**
 * The edges a transform handle ("top-left", "middle-right", …) moves: the sides it sits on;
 * scaling about the box's centre (Alt held) moves the opposite side along with each of them.
 */
export function handleEdges(anchor: string, aboutCentre: boolean): Edges {
  const horizontal = { left: anchor.includes("left"), right: anchor.includes("right") };
  const vertical = { top: anchor.includes("top"), bottom: anchor.includes("bottom") };
  const x = horizontal.left || horizontal.right;
  const y = vertical.top || vertical.bottom;
  return aboutCentre ? { left: x, right: x, top: y, bottom: y } : { ...horizontal, ...vertical };
}

/**
 * The box at the end of a handle drag: the dragged edges taken from `dragged`, every other edge
 * exactly as stored (the handles' own arithmetic would move it by rounding noise), then kept
 * inside the image and at least one image pixel wide and high.
 */
export function resizeBox(stored: BoxXYXY, dragged: BoxXYXY, edges: Edges, image: Size): BoxXYXY {
  const x1 = clamp(edges.left ? dragged[0] : stored[0], 0, image.width - 1);
  const y1 = clamp(edges.top ? dragged[1] : stored[1], 0, image.height - 1);
  const x2 = clamp(edges.right ? dragged[2] : stored[2], x1 + 1, image.width);
  const y2 = clamp(edges.bottom ? dragged[3] : stored[3], y1 + 1, image.height);
  return [x1, y1, x2, y2];
}

/** The view that shows a whole image of `image` size on a canvas of `stage` size. */
export function fitView(stage: Size, image: Size): View {
  const scale = Math.min(
    (stage.width - 2 * FIT_MARGIN) / image.width,
    (stage.height - 2 * FIT_MARGIN) / image.height,
  );
  return { scale, offset: canvasPoint(FIT_MARGIN, FIT_MARGIN) };
}

/** The zoom buttons scale about the image's top-left corner, which stays in place. */
export function zoomByButton(view: View, direction: "in" | "out"): View {
  const scale =
    direction === "in" ? view.scale * BUTTON_ZOOM_FACTOR : view.scale / BUTTON_ZOOM_FACTOR;
  return { scale, offset: view.offset };
}

/** One wheel step about the pointer: scrolling up zooms in, anything else zooms out. */
export function wheelZoom(view: View, pointer: CanvasPoint, deltaY: number): View {
  const scale = deltaY < 0 ? view.scale * WHEEL_ZOOM_FACTOR : view.scale / WHEEL_ZOOM_FACTOR;
  const ratio = scale / view.scale;
  return {
    scale,
    offset: canvasPoint(
      pointer.x - (pointer.x - view.offset.x) * ratio,
      pointer.y - (pointer.y - view.offset.y) * ratio,
    ),
  };
}

/** The toolbar's zoom caption: the scale in percent, halves rounded up. */
export function zoomCaption(scale: number): string {
  return `${Math.round(scale * 100)}%`;
}

/** Whether the pointer has moved far enough from the press to start a drag. */
export function reachesDragDistance(press: CanvasPoint, now: CanvasPoint): boolean {
  return Math.max(Math.abs(now.x - press.x), Math.abs(now.y - press.y)) >= DRAG_DISTANCE;
}

/**
 * The index of the box that takes the pointer at `p`: the last in list order whose box, grown
 * by `tolerance` image pixels for the outline's outer half, holds the point; -1 when none does.
 */
export function hitBox(
  boxes: readonly { readonly bbox_xyxy: BoxXYXY }[],
  p: ImagePoint,
  tolerance: number,
): number {
  for (let i = boxes.length - 1; i >= 0; i -= 1) {
    const [x1, y1, x2, y2] = boxes[i].bbox_xyxy;
    if (
      p.x >= x1 - tolerance &&
      p.x <= x2 + tolerance &&
      p.y >= y1 - tolerance &&
      p.y <= y2 + tolerance
    ) {
      return i;
    }
  }
  return -1;
}
