import { beforeEach, describe, expect, it, vi } from "vitest";
import type { BoxXYXY, Region } from "../../model/records";
import { BoxGrid, boxPainter, RasterCache, visiblePart } from "./raster";
import type { DeviceView, Painter } from "./raster";

const regionsOf = (boxes: BoxXYXY[]): Region[] =>
  boxes.map((bbox_xyxy, i) => ({ id: `r${i}`, bbox_xyxy }));

describe("BoxGrid", () => {
  const regions = regionsOf([
    [10, 10, 20, 20],
    [900, 900, 950, 950],
    [0, 0, 1000, 1000], // covers every cell
    [480, 480, 520, 520],
  ]);
  const grid = new BoxGrid(regions, { width: 1000, height: 1000 }, 10);

  it.each<[string, [number, number, number, number], number[]]>([
    ["a corner", [0, 0, 30, 30], [0, 2]],
    ["the middle", [470, 470, 490, 490], [2, 3]],
    ["the far corner", [890, 890, 1000, 1000], [1, 2]],
    ["everything, in list order", [-50, -50, 2000, 2000], [0, 1, 2, 3]],
  ])("finds the boxes that may meet %s", (_name, rect, indices) => {
    expect([...grid.query(...rect)]).toEqual(indices);
  });
});

describe("visiblePart", () => {
  const image = { width: 100, height: 50 };
  it.each<[string, DeviceView, ReturnType<typeof visiblePart>]>([
    [
      "a fitted image",
      { scale: 2, x: 12, y: 12, width: 300, height: 200 },
      { x: 0, y: 0, width: 200, height: 100 },
    ],
    [
      "a fractional offset",
      { scale: 1, x: 10.5, y: 0.25, width: 300, height: 200 },
      { x: 0, y: 0, width: 101, height: 51 },
    ],
    [
      "zoomed in: the canvas only",
      { scale: 10, x: -300, y: -100, width: 200, height: 100 },
      { x: 300, y: 100, width: 200, height: 100 },
    ],
    ["panned out of sight", { scale: 1, x: 500, y: 0, width: 300, height: 200 }, null],
  ])("%s", (_name, view, part) => {
    expect(visiblePart(view, image, 0)).toEqual(part);
  });
});

/** A fake 2-D context: pixels for painters, a log of copies for the stage's canvas. */
function fakeContext(width: number, height: number) {
  const copies: [number, number, number, number][] = [];
  let pixels: Uint8ClampedArray = new Uint8ClampedArray(width * height * 4);
  const ctx = {
    copies,
    pixels: () => pixels,
    setTransform: vi.fn(),
    clearRect: vi.fn(),
    createImageData: (w: number, h: number) => ({
      data: new Uint8ClampedArray(w * h * 4),
      width: w,
      height: h,
    }),
    // The block of pixels may be larger than what is put: only the given part is copied.
    putImageData: (
      image: { data: Uint8ClampedArray; width: number },
      _x: number,
      _y: number,
      sx: number,
      sy: number,
      sw: number,
      sh: number,
    ) => {
      pixels = new Uint8ClampedArray(sw * sh * 4);
      for (let row = 0; row < sh; row += 1) {
        const from = ((sy + row) * image.width + sx) * 4;
        pixels.set(image.data.subarray(from, from + sw * 4), row * sw * 4);
      }
    },
    drawImage: (...args: number[]) => copies.push([args[5], args[6], args[7], args[8]]),
  };
  return ctx;
}

/**
 * The painted pixels as text: T/O opaque teal/orange, t/o translucent, "." empty, "?" a blend
 * of the two colours.
 */
function picture(pixels: Uint8ClampedArray, width: number): string[] {
  const rows: string[] = [];
  for (let y = 0; y < pixels.length / 4 / width; y += 1) {
    let row = "";
    for (let x = 0; x < width; x += 1) {
      const [r, g, b, a] = pixels.subarray((y * width + x) * 4, (y * width + x) * 4 + 4);
      const teal = r === 0x00 && g === 0xbf && b === 0xa5;
      const orange = r === 0xff && g === 0xab && b === 0x40;
      const mark = teal ? "t" : orange ? "o" : a === 0 ? "." : "?";
      row += a === 255 && mark !== "." ? mark.toUpperCase() : mark;
    }
    rows.push(row);
  }
  return rows;
}

describe("boxPainter", () => {
  const paint = (boxes: BoxXYXY[], selected = -1, fx = 0, fy = 0, width = 12, height = 9) => {
    const regions = regionsOf(boxes);
    const ctx = fakeContext(width, height);
    const request = {
      regions,
      grid: new BoxGrid(regions, { width, height }),
      scale: 1,
      pixelRatio: 1,
      from: 0,
      to: regions.length,
      selected,
    };
    boxPainter(request)(
      ctx as unknown as CanvasRenderingContext2D,
      { x: 0, y: 0, width, height },
      fx,
      fy,
    );
    return picture(ctx.pixels(), width);
  };

  it.each([
    ["alone", () => {}],
    // The block of pixels is kept between paints: nothing of a larger earlier paint may show.
    [
      "after a larger paint",
      () => {
        const many = Array.from({ length: 60 }, (_, i): BoxXYXY => {
          const [x, y] = [i % 20, Math.floor(i / 20) * 5];
          return [x, y, x + 1, y + 1];
        });
        expect(paint(many, -1, 0, 0, 21, 15).join("")).toContain("T");
      },
    ],
  ])("outlines 2 pixels wide, centred on the edges, and fills inside, %s", (_name, before) => {
    before();
    expect(paint([[2, 2, 8, 6]])).toEqual([
      "............",
      ".TTTTTTTT...",
      ".TTTTTTTT...",
      ".TTttttTT...",
      ".TTttttTT...",
      ".TTTTTTTT...",
      ".TTTTTTTT...",
      "............",
      "............",
    ]);
  });

  it("draws in list order: the selected box keeps its place, a later box covers it", () => {
    expect(
      paint(
        [
          [1, 1, 7, 6],
          [4, 3, 10, 8],
          [8, 1, 11, 4],
        ],
        1,
      ),
    ).toEqual([
      "TTTTTTTTTTTT",
      "TTTTTTTTTTTT",
      "TTtOOOOTT?TT",
      "TTtOOOOTTTTT",
      "TTtOO??TTTTT",
      "TTTOO???oOO.",
      "TTTOO???oOO.",
      "...OOOOOOOO.",
      "...OOOOOOOO.",
    ]);
  });

  it("snaps fractional edges to whole pixels", () => {
    expect(paint([[2.4, 2.6, 7.6, 5.4]], -1, 0.2, 0)).toEqual(paint([[2.6, 3, 7.8, 5]], -1));
  });
});

describe("RasterCache", () => {
  const image = { width: 1000, height: 1000 };
  let painted: number;
  const painter: Painter = () => {
    painted += 1;
  };
  let target: ReturnType<typeof fakeContext>;
  let cache: RasterCache;

  beforeEach(() => {
    painted = 0;
    target = fakeContext(1, 1);
    cache = new RasterCache(0);
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(
      fakeContext(1, 1) as unknown as CanvasRenderingContext2D,
    );
  });

  const draw = (view: Partial<DeviceView>, content: unknown[] = ["a"], preview = false) =>
    cache.draw(
      target as unknown as CanvasRenderingContext2D,
      { scale: 1, x: 0, y: 0, width: 200, height: 100, ...view },
      image,
      content,
      painter,
      preview,
    );

  it("paints once per zoom level and copies on pans within its margin", () => {
    draw({ x: -100.5, y: -50 });
    draw({ x: -140.5, y: -20 });
    expect(painted).toBe(1);
    const [first, second] = target.copies;
    expect([second[0] - first[0], second[1] - first[1]]).toEqual([-40, 30]);
  });

  it("after a new zoom level, a pan out of the painted area paints a wide margin once", () => {
    draw({});
    draw({ x: -100 });
    draw({ x: -300 });
    draw({ x: -150, y: -200 });
    expect(painted).toBe(2);
  });

  const preview = (view: Partial<DeviceView>, content: unknown[] = ["a"]) =>
    draw(view, content, true);

  it("while zooming shows the last bitmap resampled, and paints crisp when asked without", () => {
    draw({ x: -100, y: -50 });
    // Zooming in by 2 about the canvas point (100, 50): image point (200, 100) stays there.
    expect(preview({ scale: 2, x: -300, y: -150 })).toBe(true);
    expect(painted).toBe(1);
    const [x, y, width, height] = target.copies[1];
    const [x0, y0, width0, height0] = target.copies[0];
    expect([x - 100, y - 50]).toEqual([2 * (x0 - 100), 2 * (y0 - 50)]);
    expect([width, height]).toEqual([2 * width0, 2 * height0]);
    expect(draw({ scale: 2, x: -300, y: -150 })).toBe(false);
    expect(painted).toBe(2);
  });

  it.each<[string, Partial<DeviceView>, unknown[]]>([
    ["other content", { scale: 1.1 }, ["b"]],
    ["a zoom beyond three times", { scale: 3.5 }, ["a"]],
    ["a view the bitmap does not cover", { scale: 1.1, x: -900 }, ["a"]],
  ])("while zooming paints again for %s", (_name, view, content) => {
    draw({});
    expect(preview(view, content)).toBe(false);
    expect(painted).toBe(2);
  });

  it.each<[string, Partial<DeviceView>, unknown[]]>([
    ["another zoom", { scale: 1.1 }, ["a"]],
    ["another fraction of the offset", { x: 0.5 }, ["a"]],
    ["other content", {}, ["b"]],
    ["a pan beyond the margin", { x: -700 }, ["a"]],
  ])("paints again for %s", (_name, view, content) => {
    draw({});
    draw(view, content);
    expect(painted).toBe(2);
  });
});
