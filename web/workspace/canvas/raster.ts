// Cached drawing of what does not move on the stage. With thousands of boxes a frame cannot
// afford to draw every box, nor the full-size image: both are painted once per zoom level into
// bitmaps that cover the visible part of the canvas with a margin, and a pan only copies them.
//
// Positions are in device pixels. An image point u lands at O + S·u, with S the device pixels
// per image pixel and O the device position of the image's corner. A bitmap is made for one S
// and one fractional part of O, so that copying it to a whole-pixel position gives exactly
// what drawing in place would give.

import type { RegionList } from "../../model/records";
import type { Size } from "./geometry";

export const BOX_STROKE = "#00bfa5";
export const BOX_FILL = "#00bfa508";
export const SELECTED_STROKE = "#ffab40";
export const SELECTED_FILL = "#ffab4026";
/** Outline width in screen pixels at every zoom. */
export const STROKE_SCREEN_WIDTH = 2;

/** The boxes of each grid cell: cell c lists items[offsets[c]] up to items[offsets[c + 1]]. */
interface CellIndex {
  readonly offsets: Int32Array;
  readonly items: Int32Array;
  /** Boxes that cover too many cells to list in each; always visited. */
  readonly large: readonly number[];
  readonly stamp: Uint32Array;
}

/**
 * An index of region boxes by grid cell, so that a view only visits the boxes it shows. It is
 * built at the first query that needs it: a commit makes a new grid, and one that paints no
 * bitmap (the moved box is drawn live) or a view of the whole image needs none.
 */
export class BoxGrid {
  private readonly cellW: number;
  private readonly cellH: number;
  private index: CellIndex | null = null;
  private generation = 0;

  constructor(
    private readonly regions: RegionList,
    image: Size,
    private readonly side = 64,
  ) {
    this.cellW = Math.max(image.width, 1) / side;
    this.cellH = Math.max(image.height, 1) / side;
  }

  private build(): CellIndex {
    const { regions, side } = this;
    const large: number[] = [];
    // Each box's cell span, or -1 for a large box; plain loops over typed arrays, since the
    // grid is built anew for 10,000 boxes after a commit and WebKit's engine pays for every
    // temporary (a spread, a closure, a tuple per box took it several times Chromium's time).
    const spans = new Int32Array(regions.length * 4);
    const counts = new Int32Array(side * side + 1);
    for (let index = 0; index < regions.length; index += 1) {
      const at = index * 4;
      const box = regions[index].bbox_xyxy;
      this.spanInto(box[0], box[1], box[2], box[3], spans, at);
      const cx1 = spans[at];
      const cy1 = spans[at + 1];
      const cx2 = spans[at + 2];
      const cy2 = spans[at + 3];
      if ((cx2 - cx1 + 1) * (cy2 - cy1 + 1) > side) {
        large.push(index);
        spans[at] = -1;
        continue;
      }
      for (let cy = cy1; cy <= cy2; cy += 1) {
        for (let cx = cx1; cx <= cx2; cx += 1) counts[cy * side + cx + 1] += 1;
      }
    }
    for (let i = 1; i < counts.length; i += 1) counts[i] += counts[i - 1];
    const offsets = counts.slice();
    const items = new Int32Array(counts[counts.length - 1]);
    const fill = counts;
    for (let index = 0; index < regions.length; index += 1) {
      const at = index * 4;
      if (spans[at] < 0) continue;
      for (let cy = spans[at + 1]; cy <= spans[at + 3]; cy += 1) {
        for (let cx = spans[at]; cx <= spans[at + 2]; cx += 1) {
          items[fill[cy * side + cx]] = index;
          fill[cy * side + cx] += 1;
        }
      }
    }
    return { offsets, items, large, stamp: new Uint32Array(regions.length) };
  }

  private cell(v: number, size: number): number {
    return Math.max(0, Math.min(this.side - 1, Math.floor(v / size)));
  }

  /** Writes the cells a rectangle covers, [x1, y1, x2, y2] inclusive, to `out` at `at`. */
  private spanInto(x1: number, y1: number, x2: number, y2: number, out: Int32Array, at: number) {
    out[at] = this.cell(Math.min(x1, x2), this.cellW);
    out[at + 1] = this.cell(Math.min(y1, y2), this.cellH);
    out[at + 2] = this.cell(Math.max(x1, x2), this.cellW);
    out[at + 3] = this.cell(Math.max(y1, y2), this.cellH);
  }

  /** Indices, ascending (the drawing order), of the boxes that may meet the image rectangle. */
  query(x1: number, y1: number, x2: number, y2: number): Int32Array {
    const span = new Int32Array(4);
    this.spanInto(x1, y1, x2, y2, span, 0);
    if (span[0] === 0 && span[1] === 0 && span[2] === this.side - 1 && span[3] === this.side - 1) {
      const all = new Int32Array(this.regions.length);
      for (let i = 0; i < all.length; i += 1) all[i] = i;
      return all;
    }
    const { offsets, items, large, stamp } = (this.index ??= this.build());
    this.generation += 1;
    if (this.generation === 0xffffffff) {
      stamp.fill(0);
      this.generation = 1;
    }
    const found: number[] = [];
    const visit = (index: number) => {
      if (stamp[index] === this.generation) return;
      stamp[index] = this.generation;
      found.push(index);
    };
    large.forEach(visit);
    for (let cy = span[1]; cy <= span[3]; cy += 1) {
      for (let cx = span[0]; cx <= span[2]; cx += 1) {
        const cellIndex = cy * this.side + cx;
        for (let i = offsets[cellIndex]; i < offsets[cellIndex + 1]; i += 1) visit(items[i]);
      }
    }
    return Int32Array.from(found).sort();
  }
}

/**
 * What a box bitmap shows, as its cache's content: the boxes of a range of the region list, one
 * of them perhaps drawn as selected. `of` answers the same key for as long as those boxes stay
 * the same, so that a commit that changes a box outside the range (the moved, live box) or its
 * undo does not paint the range's thousands of boxes again. Boxes are compared by identity: an
 * edit makes a new box for a changed region only.
 */
export class BoxRangeKey {
  private regions: RegionList | null = null;
  private from = 0;
  private to = 0;
  private selected = -1;
  private key: object = {};

  of(regions: RegionList, from: number, to: number, selected: number): object {
    if (!this.sameBoxes(regions, from, to, selected)) this.key = {};
    this.regions = regions;
    this.from = from;
    this.to = to;
    this.selected = selected;
    return this.key;
  }

  private sameBoxes(regions: RegionList, from: number, to: number, selected: number): boolean {
    const last = this.regions;
    if (last === null || from !== this.from || to !== this.to) return false;
    const inRange = (index: number) => index >= from && index < to;
    if (selected !== this.selected && (inRange(selected) || inRange(this.selected))) return false;
    if (last === regions) return true;
    for (let i = from; i < to; i += 1) {
      if (last[i].bbox_xyxy !== regions[i].bbox_xyxy) return false;
    }
    return true;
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

/** Scale changes up to this factor, either way, may show a cached bitmap resampled. */
const PREVIEW_RATIO = 3;
/** Device pixels at the edges that a resampled bitmap may leave uncovered (rounding, padding). */
const PREVIEW_SLACK = 2;

/**
 * A bitmap of one layer of content for one zoom level, covering the view with a margin. It is
 * repainted when the zoom, the fractional offset or the content changes, or when a pan leaves
 * the covered area. While the view zooms, the bitmap of an earlier zoom level may stand in,
 * resampled, so that each step shows at once; the caller asks for the crisp repaint later.
 */
export class RasterCache {
  private canvas: HTMLCanvasElement | null = null;
  private rect: PixelRect | null = null;
  /** The device view's scale and offset fractions the bitmap was painted for. */
  private painted: readonly [number, number, number] = [0, 0, 0];
  private content: readonly unknown[] = [];

  constructor(private readonly pad: number) {}

  /**
   * Copies the content for `view` onto `target` (in device pixels, identity transform),
   * painting it first when the cached bitmap does not serve. `content` identifies what the
   * painter draws; any change of it repaints. With `preview`, a bitmap of the same content at
   * another zoom serves resampled when it covers the view; the result is then true, and a later
   * call without `preview` paints the view crisp.
   */
  draw(
    target: CanvasRenderingContext2D,
    view: DeviceView,
    image: Size,
    content: readonly unknown[],
    paint: Painter,
    preview = false,
  ): boolean {
    const needed = visiblePart(view, image, this.pad);
    if (!needed) return false;
    const fx = view.x - Math.floor(view.x);
    const fy = view.y - Math.floor(view.y);
    const sameContent =
      this.canvas !== null &&
      this.rect !== null &&
      content.length === this.content.length &&
      content.every((part, i) => Object.is(part, this.content[i]));
    const [scale, oldFx, oldFy] = this.painted;
    const sameView = Object.is(scale, view.scale) && Object.is(oldFx, fx) && Object.is(oldFy, fy);
    if (sameContent && !sameView && preview && this.drawResampled(target, view, needed)) {
      return true;
    }
    const fresh = sameContent && sameView && contains(this.rect as PixelRect, needed);
    if (!fresh) {
      // A new zoom level paints little beyond the view, so that a zoom step stays cheap; a pan
      // that leaves the painted area paints a wide margin, so that the next pans only copy.
      const margin =
        sameContent && sameView
          ? Math.max(256, Math.ceil(Math.max(view.width, view.height) / 2))
          : 64;
      const rect = visiblePart(view, image, this.pad, margin) ?? needed;
      this.canvas ??= document.createElement("canvas");
      // The bitmap keeps its size across zoom steps (a new size costs a new allocation) and
      // only grows, or shrinks when it has become much larger than needed.
      const fits = (have: number, want: number) => have >= want && have <= want * 2 + 512;
      if (!fits(this.canvas.width, rect.width) || !fits(this.canvas.height, rect.height)) {
        this.canvas.width = Math.ceil(rect.width / 256) * 256 + 256;
        this.canvas.height = Math.ceil(rect.height / 256) * 256 + 256;
      }
      const ctx = this.canvas.getContext("2d");
      if (!ctx) return false;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
      paint(ctx, rect, fx, fy);
      this.rect = rect;
      this.painted = [view.scale, fx, fy];
      this.content = content;
    }
    const rect = this.rect as PixelRect;
    target.drawImage(
      this.canvas as HTMLCanvasElement,
      0,
      0,
      rect.width,
      rect.height,
      Math.floor(view.x) + rect.x,
      Math.floor(view.y) + rect.y,
      rect.width,
      rect.height,
    );
    return false;
  }

  /** Shows the bitmap resampled to `view` when it covers `needed` there; false when not. */
  private drawResampled(target: CanvasRenderingContext2D, view: DeviceView, needed: PixelRect) {
    const rect = this.rect as PixelRect;
    const [scale, oldFx, oldFy] = this.painted;
    const k = view.scale / scale;
    if (!(k <= PREVIEW_RATIO && k >= 1 / PREVIEW_RATIO)) return false;
    // A bitmap pixel p (relative to the old whole-pixel origin) shows the image point
    // (p − old fraction) ÷ old scale, which now lands at O + k·(p − old fraction).
    const left = view.x + k * (rect.x - oldFx);
    const top = view.y + k * (rect.y - oldFy);
    const right = left + k * rect.width;
    const bottom = top + k * rect.height;
    const origin = [Math.floor(view.x), Math.floor(view.y)];
    if (
      left > origin[0] + needed.x + PREVIEW_SLACK ||
      top > origin[1] + needed.y + PREVIEW_SLACK ||
      right < origin[0] + needed.x + needed.width - PREVIEW_SLACK ||
      bottom < origin[1] + needed.y + needed.height - PREVIEW_SLACK
    ) {
      return false;
    }
    target.drawImage(
      this.canvas as HTMLCanvasElement,
      0,
      0,
      rect.width,
      rect.height,
      left,
      top,
      right - left,
      bottom - top,
    );
    return true;
  }

  /** Forgets the bitmap (its memory goes with it). */
  release(): void {
    if (this.canvas) {
      this.canvas.width = 0;
      this.canvas.height = 0;
    }
    this.canvas = null;
    this.rect = null;
    this.content = [];
  }
}

/**
 * The image at its natural size and at halvings of it, each halving made on first use. A scale
 * is drawn from the smallest copy that is not smaller than what is shown, so a far view does not
 * sample a huge bitmap. The natural size is the decoded image itself: a copy of it would cost
 * seconds for a large image (measured: 1.9 s in Chromium and 0.7 s in WebKitGTK for 7680 × 4320,
 * where a view drawn from the image itself took 30 ms and 11 ms).
 */
export class ImagePyramid {
  private readonly levels: HTMLCanvasElement[] = [];

  constructor(
    readonly source: CanvasImageSource,
    private readonly width: number,
    private readonly height: number,
  ) {}

  /** The copy to draw at `scale` device pixels per image pixel, and its reduction factor. */
  pick(scale: number): { image: CanvasImageSource; factor: number } {
    const deepest = Math.max(
      0,
      Math.floor(Math.log2(Math.max(1, Math.min(this.width, this.height)))),
    );
    const level = Math.min(deepest, Math.max(0, Math.floor(Math.log2(1 / scale))));
    if (level === 0) return { image: this.source, factor: 1 };
    if (!this.levels[level]) this.levels[level] = this.make(level);
    return { image: this.levels[level], factor: 2 ** level };
  }

  private make(level: number): HTMLCanvasElement {
    // The nearest finer copy already made serves as the source: no second decoding.
    let from: CanvasImageSource = this.source;
    for (let finer = level - 1; finer >= 1; finer -= 1) {
      if (this.levels[finer]) {
        from = this.levels[finer];
        break;
      }
    }
    const factor = 2 ** level;
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.ceil(this.width / factor));
    canvas.height = Math.max(1, Math.ceil(this.height / factor));
    const ctx = canvas.getContext("2d");
    if (ctx) {
      ctx.imageSmoothingQuality = "high";
      ctx.drawImage(from, 0, 0, this.width / factor, this.height / factor);
    }
    return canvas;
  }

  /** Frees the copies' memory. */
  release(): void {
    for (const canvas of this.levels) {
      if (!canvas) continue;
      canvas.width = 0;
      canvas.height = 0;
    }
    this.levels.length = 0;
  }
}

/** Paints the image at its natural size. */
export function imagePainter(pyramid: ImagePyramid, scale: number): Painter {
  return (ctx, rect, fx, fy) => {
    const { image, factor } = pyramid.pick(scale);
    ctx.setTransform(scale * factor, 0, 0, scale * factor, fx - rect.x, fy - rect.y);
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

type Rgba = readonly [number, number, number, number];
const rgba = (hex: string): Rgba => {
  const value = (at: number) => parseInt(hex.slice(at, at + 2), 16);
  return [value(1), value(3), value(5), hex.length > 7 ? value(7) : 255];
};
const PLAIN = { fill: rgba(BOX_FILL), stroke: rgba(BOX_STROKE) };
const SELECTED = { fill: rgba(SELECTED_FILL), stroke: rgba(SELECTED_STROKE) };

/**
 * Boxes snapped to whole device pixels, in list order, with the total area they cover; the
 * outline then covers exactly `lineWidth` pixels across each edge, as a crisp line.
 */
function snappedBoxes(request: BoxPaintRequest, rect: PixelRect, fx: number, fy: number) {
  const { regions, grid, scale, pixelRatio, from, to } = request;
  const lineWidth = Math.max(1, Math.round(STROKE_SCREEN_WIDTH * pixelRatio));
  const pad = lineWidth / scale;
  const indices = grid.query(
    (rect.x - fx) / scale - pad,
    (rect.y - fy) / scale - pad,
    (rect.x + rect.width - fx) / scale + pad,
    (rect.y + rect.height - fy) / scale + pad,
  );
  const ox = fx - rect.x;
  const oy = fy - rect.y;
  const boxes = new Int32Array(indices.length * 5);
  let count = 0;
  let area = 0;
  for (let k = 0; k < indices.length; k += 1) {
    const index = indices[k];
    if (index < from || index >= to) continue;
    const box = regions[index].bbox_xyxy;
    const left = Math.round(ox + scale * box[0]);
    const top = Math.round(oy + scale * box[1]);
    const right = Math.round(ox + scale * box[2]);
    const bottom = Math.round(oy + scale * box[3]);
    const at = count * 5;
    boxes[at] = index;
    boxes[at + 1] = left;
    boxes[at + 2] = top;
    boxes[at + 3] = right;
    boxes[at + 4] = bottom;
    count += 1;
    area += (right - left + lineWidth) * (bottom - top + lineWidth);
  }
  return { boxes: boxes.subarray(0, count * 5), area, lineWidth };
}

/**
 * Paints the boxes of a range of the region list in list order, each filled, then outlined.
 * Many small boxes (the whole image at a low zoom) are written straight into the pixels, which
 * costs per pixel; fewer larger ones go through the canvas, which costs per call.
 */
export function boxPainter(request: BoxPaintRequest): Painter {
  return (ctx, rect, fx, fy) => {
    if (request.from >= request.to) return;
    const { boxes, area, lineWidth } = snappedBoxes(request, rect, fx, fy);
    const count = boxes.length / 5;
    // Measured here: about 2 µs per canvas call against about 5 ns per pixel written.
    if (count * 2000 > area * 5 + rect.width * rect.height) {
      paintPixels(ctx, rect, boxes, lineWidth, request.selected);
    } else {
      paintCalls(ctx, boxes, lineWidth, request.selected);
    }
  };
}

function paintCalls(
  ctx: CanvasRenderingContext2D,
  boxes: Int32Array,
  lineWidth: number,
  selected: number,
) {
  ctx.lineWidth = lineWidth;
  let style: typeof PLAIN | null = null;
  for (let i = 0; i < boxes.length; i += 5) {
    const wanted = boxes[i] === selected ? SELECTED : PLAIN;
    if (wanted !== style) {
      style = wanted;
      ctx.fillStyle = wanted === SELECTED ? SELECTED_FILL : BOX_FILL;
      ctx.strokeStyle = wanted === SELECTED ? SELECTED_STROKE : BOX_STROKE;
    }
    const w = boxes[i + 3] - boxes[i + 1];
    const h = boxes[i + 4] - boxes[i + 2];
    ctx.fillRect(boxes[i + 1], boxes[i + 2], w, h);
    ctx.strokeRect(boxes[i + 1], boxes[i + 2], w, h);
  }
}

/** A colour ready for writing whole pixels (little-endian RGBA words, signed). */
interface Ink {
  readonly r: number;
  readonly g: number;
  readonly b: number;
  readonly a: number;
  readonly rgb: number;
  readonly word: number;
  /** Alpha after this colour is laid over a pixel of the same colour with alpha i. */
  readonly over: Int32Array;
}
const ink = ([r, g, b, a]: Rgba): Ink => {
  const rgb = r | (g << 8) | (b << 16);
  const over = new Int32Array(256);
  for (let i = 0; i < 256; i += 1) over[i] = Math.round(a + i * (1 - a / 255));
  return { r, g, b, a, rgb, word: rgb | (a << 24), over };
};
const PLAIN_INK = { fill: ink(PLAIN.fill), stroke: ink(PLAIN.stroke) };
const SELECTED_INK = { fill: ink(SELECTED.fill), stroke: ink(SELECTED.stroke) };

/** Source-over blending of a translucent colour into one pixel (unpremultiplied RGBA). */
function blendPixel(words: Int32Array, bytes: Uint8ClampedArray, p: number, colour: Ink) {
  const dst = words[p];
  if (dst === 0) {
    words[p] = colour.word;
  } else if ((dst & 0xffffff) === colour.rgb) {
    words[p] = colour.rgb | (colour.over[dst >>> 24] << 24);
  } else {
    const sa = colour.a / 255;
    const q = p << 2;
    const da = (bytes[q + 3] / 255) * (1 - sa);
    const oa = sa + da;
    bytes[q] = (colour.r * sa + bytes[q] * da) / oa;
    bytes[q + 1] = (colour.g * sa + bytes[q + 1] * da) / oa;
    bytes[q + 2] = (colour.b * sa + bytes[q + 2] * da) / oa;
    bytes[q + 3] = oa * 255;
  }
}

function paintPixels(
  ctx: CanvasRenderingContext2D,
  rect: PixelRect,
  boxes: Int32Array,
  lineWidth: number,
  selected: number,
) {
  const { width, height } = rect;
  const image = scratchPixels(ctx, width, height);
  const stride = image.width;
  const bytes = image.data;
  const words = new Int32Array(bytes.buffer, bytes.byteOffset, stride * image.height);
  const before = Math.floor(lineWidth / 2);
  const clampX = (v: number) => (v < 0 ? 0 : v > width ? width : v);
  const clampY = (v: number) => (v < 0 ? 0 : v > height ? height : v);
  for (let i = 0; i < boxes.length; i += 5) {
    const style = boxes[i] === selected ? SELECTED_INK : PLAIN_INK;
    const fill = style.fill;
    const word = style.stroke.word;
    // Outer and inner edges of the outline, which is opaque and centred on the box's edges:
    // the fill shows only inside it.
    const ol = clampX(boxes[i + 1] - before);
    const il = Math.max(ol, clampX(boxes[i + 1] - before + lineWidth));
    const or = clampX(boxes[i + 3] - before + lineWidth);
    const ir = Math.max(il, Math.min(or, clampX(boxes[i + 3] - before)));
    const ot = clampY(boxes[i + 2] - before);
    const it = Math.max(ot, clampY(boxes[i + 2] - before + lineWidth));
    const ob = clampY(boxes[i + 4] - before + lineWidth);
    const ib = Math.max(it, Math.min(ob, clampY(boxes[i + 4] - before)));
    for (let y = ot; y < ob; y += 1) {
      const row = y * stride;
      if (y < it || y >= ib) {
        for (let p = row + ol; p < row + or; p += 1) words[p] = word;
        continue;
      }
      for (let p = row + ol; p < row + il; p += 1) words[p] = word;
      for (let p = row + il; p < row + ir; p += 1) blendPixel(words, bytes, p, fill);
      for (let p = row + ir; p < row + or; p += 1) words[p] = word;
    }
  }
  ctx.putImageData(image, 0, 0, 0, 0, width, height);
}

// One block of pixels serves every paint: allocating a new one per zoom step costs more than the
// painting itself (WebKit took 70 to 140 ms for 1,400 × 1,200 pixels), clearing one costs little.
let scratch: ImageData | null = null;

/** A cleared block of at least `width` × `height` pixels; rows are its own width apart. */
function scratchPixels(ctx: CanvasRenderingContext2D, width: number, height: number): ImageData {
  if (!scratch || scratch.width < width || scratch.height < height) {
    scratch = ctx.createImageData(
      Math.max(width, scratch?.width ?? 0),
      Math.max(height, scratch?.height ?? 0),
    );
    return scratch;
  }
  const words = new Int32Array(scratch.data.buffer, scratch.data.byteOffset);
  if (width === scratch.width) words.fill(0, 0, width * height);
  else
    for (let y = 0; y < height; y += 1) words.fill(0, y * scratch.width, y * scratch.width + width);
  return scratch;
}
