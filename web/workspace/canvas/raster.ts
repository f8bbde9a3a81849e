// Cached drawing of what does not move on the stage. With thousands of boxes a frame cannot
// afford to draw every box, nor the full-size image: both are painted once per zoom level into
// bitmaps that cover the visible part of the canvas with a margin, and a pan only copies them.
//
// Positions are in device pixels. An image point u lands at O + S·u, with S the device pixels
// per image pixel and O the device position of the image's corner. A bitmap is made for one S
// and one fractional part of O, so that copying it to a whole-pixel position gives exactly
// what drawing in place would give.

import type { RegionList } from "../records";
import type { Size } from "./geometry";

export const BOX_STROKE = "#00bfa5";
export const BOX_FILL = "#00bfa508";
export const SELECTED_STROKE = "#ffab40";
export const SELECTED_FILL = "#ffab4026";
/** Outline width in screen pixels at every zoom. */
export const STROKE_SCREEN_WIDTH = 2;

/** An index of region boxes by grid cell, so that a view only visits the boxes it shows. */
export class BoxGrid {
  private readonly cellW: number;
  private readonly cellH: number;
  private readonly offsets: Int32Array;
  private readonly items: Int32Array;
  /** Boxes that cover too many cells to list in each; always visited. */
  private readonly large: number[] = [];
  private readonly stamp: Uint32Array;
  private generation = 0;

  constructor(
    private readonly regions: RegionList,
    image: Size,
    private readonly side = 64,
  ) {
    this.cellW = Math.max(image.width, 1) / side;
    this.cellH = Math.max(image.height, 1) / side;
    this.stamp = new Uint32Array(regions.length);
    const counts = new Int32Array(side * side + 1);
    const spans: (readonly [number, number, number, number] | null)[] = [];
    regions.forEach((region, index) => {
      const span = this.cellSpan(...region.bbox_xyxy);
      const cells = (span[2] - span[0] + 1) * (span[3] - span[1] + 1);
      if (cells > side) {
        this.large.push(index);
        spans.push(null);
        return;
      }
      spans.push(span);
      for (let cy = span[1]; cy <= span[3]; cy += 1) {
        for (let cx = span[0]; cx <= span[2]; cx += 1) counts[cy * side + cx + 1] += 1;
      }
    });
    for (let i = 1; i < counts.length; i += 1) counts[i] += counts[i - 1];
    this.offsets = counts.slice();
    this.items = new Int32Array(counts[counts.length - 1]);
    const fill = counts;
    spans.forEach((span, index) => {
      if (!span) return;
      for (let cy = span[1]; cy <= span[3]; cy += 1) {
        for (let cx = span[0]; cx <= span[2]; cx += 1) {
          this.items[fill[cy * side + cx]] = index;
          fill[cy * side + cx] += 1;
        }
      }
    });
  }

  private cellSpan(x1: number, y1: number, x2: number, y2: number) {
    const cell = (v: number, size: number) =>
      Math.max(0, Math.min(this.side - 1, Math.floor(v / size)));
    return [
      cell(Math.min(x1, x2), this.cellW),
      cell(Math.min(y1, y2), this.cellH),
      cell(Math.max(x1, x2), this.cellW),
      cell(Math.max(y1, y2), this.cellH),
    ] as const;
  }

  /** Indices, ascending (the drawing order), of the boxes that may meet the image rectangle. */
  query(x1: number, y1: number, x2: number, y2: number): Int32Array {
    const span = this.cellSpan(x1, y1, x2, y2);
    if (span[0] === 0 && span[1] === 0 && span[2] === this.side - 1 && span[3] === this.side - 1) {
      return Int32Array.from(this.regions, (_region, index) => index);
    }
    this.generation += 1;
    if (this.generation === 0xffffffff) {
      this.stamp.fill(0);
      this.generation = 1;
    }
    const found: number[] = [];
    const visit = (index: number) => {
      if (this.stamp[index] === this.generation) return;
      this.stamp[index] = this.generation;
      found.push(index);
    };
    this.large.forEach(visit);
    for (let cy = span[1]; cy <= span[3]; cy += 1) {
      for (let cx = span[0]; cx <= span[2]; cx += 1) {
        const cellIndex = cy * this.side + cx;
        for (let i = this.offsets[cellIndex]; i < this.offsets[cellIndex + 1]; i += 1) {
          visit(this.items[i]);
        }
      }
    }
    return Int32Array.from(found).sort();
  }
}

/** Where the image sits on the device canvas and how large the canvas is. */
export interface DeviceView {
  /** Device pixels per image pixel. */
  readonly scale: number;
  /** Device position of the image's top-left corner. */
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

/** A rectangle in the bitmap space of a cache: whole device pixels relative to floor(O). */
export interface PixelRect {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

/** The part of the image's extent (grown by `pad`) that the view shows, or null when none. */
export function visiblePart(
  view: DeviceView,
  image: Size,
  pad: number,
  margin = 0,
): PixelRect | null {
  const fx = view.x - Math.floor(view.x);
  const fy = view.y - Math.floor(view.y);
  const left = Math.max(Math.floor(fx - pad), -Math.floor(view.x) - margin);
  const top = Math.max(Math.floor(fy - pad), -Math.floor(view.y) - margin);
  const right = Math.min(
    Math.ceil(fx + view.scale * image.width + pad),
    -Math.floor(view.x) + view.width + margin,
  );
  const bottom = Math.min(
    Math.ceil(fy + view.scale * image.height + pad),
    -Math.floor(view.y) + view.height + margin,
  );
  if (right <= left || bottom <= top) return null;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

function contains(outer: PixelRect, inner: PixelRect): boolean {
  return (
    inner.x >= outer.x &&
    inner.y >= outer.y &&
    inner.x + inner.width <= outer.x + outer.width &&
    inner.y + inner.height <= outer.y + outer.height
  );
}

/** Painter of a cache: draws into `ctx`, whose pixel (0, 0) is `rect`'s corner. */
export type Painter = (
  ctx: CanvasRenderingContext2D,
  rect: PixelRect,
  fx: number,
  fy: number,
) => void;

/**
 * A bitmap of one layer of content for one zoom level, covering the view with a margin. It is
 * repainted when the zoom, the fractional offset or the content changes, or when a pan leaves
 * the covered area.
 */
export class RasterCache {
  private canvas: HTMLCanvasElement | null = null;
  private rect: PixelRect | null = null;
  private key: readonly unknown[] = [];
  /** How many times the cache has been painted; read by benchmarks. */
  paints = 0;

  constructor(private readonly pad: number) {}

  /**
   * Copies the content for `view` onto `target` (in device pixels, identity transform),
   * painting it first when the cached bitmap does not serve. `content` identifies what the
   * painter draws; any change of it repaints.
   */
  draw(
    target: CanvasRenderingContext2D,
    view: DeviceView,
    image: Size,
    content: readonly unknown[],
    paint: Painter,
  ): void {
    const needed = visiblePart(view, image, this.pad);
    if (!needed) return;
    const fx = view.x - Math.floor(view.x);
    const fy = view.y - Math.floor(view.y);
    const key = [view.scale, fx, fy, ...content];
    const fresh =
      this.rect !== null &&
      this.canvas !== null &&
      key.length === this.key.length &&
      key.every((part, i) => Object.is(part, this.key[i])) &&
      contains(this.rect, needed);
    if (!fresh) {
      const margin = Math.max(256, Math.ceil(Math.max(view.width, view.height) / 2));
      const rect = visiblePart(view, image, this.pad, margin) ?? needed;
      this.canvas ??= document.createElement("canvas");
      if (this.canvas.width !== rect.width || this.canvas.height !== rect.height) {
        this.canvas.width = rect.width;
        this.canvas.height = rect.height;
      }
      const ctx = this.canvas.getContext("2d");
      if (!ctx) return;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, rect.width, rect.height);
      paint(ctx, rect, fx, fy);
      this.rect = rect;
      this.key = key;
      this.paints += 1;
    }
    const rect = this.rect as PixelRect;
    target.drawImage(
      this.canvas as HTMLCanvasElement,
      Math.floor(view.x) + rect.x,
      Math.floor(view.y) + rect.y,
    );
  }

  /** Forgets the bitmap (its memory goes with it). */
  release(): void {
    if (this.canvas) {
      this.canvas.width = 0;
      this.canvas.height = 0;
    }
    this.canvas = null;
    this.rect = null;
    this.key = [];
  }
}

/** Paints the image at its natural size. */
export function imagePainter(image: CanvasImageSource, scale: number): Painter {
  return (ctx, rect, fx, fy) => {
    ctx.setTransform(scale, 0, 0, scale, fx - rect.x, fy - rect.y);
    ctx.drawImage(image, 0, 0);
  };
}

export interface BoxPaintRequest {
  readonly regions: RegionList;
  readonly grid: BoxGrid;
  /** Device pixels per image pixel, and device pixels per CSS pixel. */
  readonly scale: number;
  readonly pixelRatio: number;
  /** Paints indices in [from, to). */
  readonly from: number;
  readonly to: number;
  /** The index drawn in the selected style, or -1. */
  readonly selected: number;
}

/**
 * Paints the boxes of a range of the region list in list order. Boxes of the plain style are
 * batched: each is filled, and their outlines go into one path stroked at once. Outlines are
 * opaque and the fill shares their colour, so this looks as drawing them one by one does. The
 * selected box interrupts the batch so that it stays in its place in the order.
 */
export function boxPainter(request: BoxPaintRequest): Painter {
  return (ctx, rect, fx, fy) => {
    const { regions, grid, scale, pixelRatio, from, to, selected } = request;
    if (from >= to) return;
    const lineWidth = STROKE_SCREEN_WIDTH * pixelRatio;
    const pad = lineWidth / scale;
    const indices = grid.query(
      (rect.x - fx) / scale - pad,
      (rect.y - fy) / scale - pad,
      (rect.x + rect.width - fx) / scale + pad,
      (rect.y + rect.height - fy) / scale + pad,
    );
    const ox = fx - rect.x;
    const oy = fy - rect.y;
    ctx.lineWidth = lineWidth;
    let open = false;
    const flush = () => {
      if (!open) return;
      ctx.strokeStyle = BOX_STROKE;
      ctx.stroke();
      open = false;
    };
    for (const index of indices) {
      if (index < from || index >= to) continue;
      const [x1, y1, x2, y2] = regions[index].bbox_xyxy;
      const x = ox + scale * x1;
      const y = oy + scale * y1;
      const w = scale * (x2 - x1);
      const h = scale * (y2 - y1);
      if (index === selected) {
        flush();
        ctx.fillStyle = SELECTED_FILL;
        ctx.fillRect(x, y, w, h);
        ctx.strokeStyle = SELECTED_STROKE;
        ctx.strokeRect(x, y, w, h);
        continue;
      }
      if (!open) {
        ctx.beginPath();
        ctx.fillStyle = BOX_FILL;
        open = true;
      }
      ctx.fillRect(x, y, w, h);
      ctx.rect(x, y, w, h);
    }
    flush();
  };
}
