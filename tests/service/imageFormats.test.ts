// @vitest-environment node
import { deflateSync } from "node:zlib";
import { describe, expect, it, vi } from "vitest";
import { findBlobs } from "./analysis.ts";
import { readImageHeader } from "./imageFormats.ts";
import { decodePixels, orientPixels, type Pixels } from "./pixels.ts";
import { exifSegment, makeJpeg, makePng, makeTiff, type TiffOptions } from "./testing.ts";

// The service answers over real sockets; a busy machine can make that slow.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

function tiff(width: number, height: number, orientation: number): Buffer {
  const entries: [number, number, number][] = [
    [256, 3, width], // SHORT
    [257, 4, height], // LONG
    [274, 3, orientation],
  ];
  const bytes = Buffer.alloc(8 + 2 + entries.length * 12 + 4);
  bytes.write("II*\0", 0, "latin1");
  bytes.writeUInt32LE(8, 4);
  bytes.writeUInt16LE(entries.length, 8);
  entries.forEach(([tag, type, value], i) => {
    const o = 10 + i * 12;
    bytes.writeUInt16LE(tag, o);
    bytes.writeUInt16LE(type, o + 2);
    bytes.writeUInt32LE(1, o + 4);
    if (type === 3) bytes.writeUInt16LE(value, o + 8);
    else bytes.writeUInt32LE(value, o + 8);
  });
  return bytes;
}

function bmp(width: number, height: number): Buffer {
  const bytes = Buffer.alloc(54);
  bytes.write("BM", 0, "latin1");
  bytes.writeUInt32LE(54, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(width, 18);
  bytes.writeInt32LE(height, 22);
  bytes.writeUInt16LE(24, 28);
  return bytes;
}

function riff(chunks: [string, Buffer][]): Buffer {
  const body = Buffer.concat(
    chunks.map(([type, data]) => {
      const head = Buffer.alloc(8);
      head.write(type, 0, "latin1");
      head.writeUInt32LE(data.length, 4);
      return Buffer.concat([head, data, Buffer.alloc(data.length % 2)]);
    }),
  );
  const head = Buffer.alloc(12);
  head.write("RIFF", 0, "latin1");
  head.writeUInt32LE(body.length + 4, 4);
  head.write("WEBP", 8, "latin1");
  return Buffer.concat([head, body]);
}

function webpLossless(width: number, height: number): Buffer {
  const data = Buffer.alloc(5);
  data[0] = 0x2f;
  data.writeUInt32LE((width - 1) | ((height - 1) << 14), 1);
  return riff([["VP8L", data]]);
}

function webpExtended(width: number, height: number, orientation: number): Buffer {
  const vp8x = Buffer.alloc(10);
  vp8x[0] = 0x08; // EXIF present
  vp8x.writeUIntLE(width - 1, 4, 3);
  vp8x.writeUIntLE(height - 1, 7, 3);
  const exif = exifSegment(orientation).subarray(4); // "Exif\0\0" + TIFF
  return riff([
    ["VP8X", vp8x],
    ["EXIF", exif],
  ]);
}

function pngWithExif(width: number, height: number, orientation: number): Buffer {
  const png = makePng(width, height, () => [0, 0, 0]);
  const payload = exifSegment(orientation).subarray(10); // TIFF only
  const chunk = Buffer.alloc(12 + payload.length);
  chunk.writeUInt32BE(payload.length, 0);
  chunk.write("eXIf", 4, "latin1");
  payload.copy(chunk, 8);
  const afterHeader = 8 + 25; // signature + IHDR chunk
  return Buffer.concat([png.subarray(0, afterHeader), chunk, png.subarray(afterHeader)]);
}

describe("readImageHeader", () => {
  it.each([
    ["PNG", makePng(5, 3, () => [0, 0, 0]), "png", 5, 3],
    ["PNG with eXIf orientation 6", pngWithExif(5, 3, 6), "png", 3, 5],
    ["JPEG without EXIF", makeJpeg(5, 3), "jpeg", 5, 3],
    ["JPEG orientation 1", makeJpeg(5, 3, 1), "jpeg", 5, 3],
    ["JPEG orientation 3", makeJpeg(5, 3, 3), "jpeg", 5, 3],
    ["JPEG orientation 6", makeJpeg(5, 3, 6), "jpeg", 3, 5],
    ["JPEG orientation 8", makeJpeg(5, 3, 8), "jpeg", 3, 5],
    ["JPEG invalid orientation 9", makeJpeg(5, 3, 9), "jpeg", 5, 3],
    ["TIFF orientation 6", tiff(7, 4, 6), "tiff", 4, 7],
    ["TIFF orientation 1", tiff(7, 4, 1), "tiff", 7, 4],
    ["BMP bottom-up", bmp(6, 4), "bmp", 6, 4],
    ["BMP top-down", bmp(6, -4), "bmp", 6, 4],
    ["WebP lossless", webpLossless(300, 200), "webp", 300, 200],
    ["WebP extended with orientation 6", webpExtended(10, 20, 6), "webp", 20, 10],
  ])("%s", (_name, bytes, format, width, height) => {
    expect(readImageHeader(bytes)).toMatchObject({ format, width, height });
  });

  it.each([
    ["text", Buffer.from("hello, world")],
    ["PNG signature only", makePng(2, 2, () => [0, 0, 0]).subarray(0, 12)],
    ["JPEG cut inside a segment", makeJpeg(4, 4, 6).subarray(0, 10)],
    ["TIFF with its IFD outside the file", Buffer.from("II*\0\xff\0\0\0", "latin1")],
    ["BMP of zero width", bmp(0, 4)],
    ["empty", Buffer.alloc(0)],
  ])("refuses %s", (_name, bytes) => {
    expect(() => readImageHeader(bytes)).toThrow();
  });
});

describe("orientPixels", () => {
  // A 3 × 2 image whose pixels carry their own stored coordinates.
  const w = 3;
  const h = 2;
  const stored: Pixels = { width: w, height: h, data: new Uint8Array(w * h * 4) };
  for (let y = 0; y < h; y += 1)
    for (let x = 0; x < w; x += 1) stored.data.set([x, y, 0, 255], (y * w + x) * 4);

  // Which stored pixel shows at upright position (X, Y), per EXIF orientation.
  const source: Record<number, (X: number, Y: number) => [number, number]> = {
    1: (X, Y) => [X, Y],
    2: (X, Y) => [w - 1 - X, Y],
    3: (X, Y) => [w - 1 - X, h - 1 - Y],
    4: (X, Y) => [X, h - 1 - Y],
    5: (X, Y) => [Y, X],
    6: (X, Y) => [Y, h - 1 - X],
    7: (X, Y) => [w - 1 - Y, h - 1 - X],
    8: (X, Y) => [w - 1 - Y, X],
  };

  it.each([1, 2, 3, 4, 5, 6, 7, 8])("orientation %i", (orientation) => {
    const upright = orientPixels(stored, orientation);
    const swapped = orientation >= 5;
    expect([upright.width, upright.height]).toEqual(swapped ? [h, w] : [w, h]);
    for (let Y = 0; Y < upright.height; Y += 1) {
      for (let X = 0; X < upright.width; X += 1) {
        const o = (Y * upright.width + X) * 4;
        expect([upright.data[o], upright.data[o + 1]]).toEqual(source[orientation](X, Y));
      }
    }
  });
});

describe("findBlobs", () => {
  const pixelsOf = (
    width: number,
    height: number,
    paint: (x: number, y: number) => number,
  ): Pixels => {
    const data = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        const v = paint(x, y);
        data.set([v, v, v, 255], (y * width + x) * 4);
      }
    }
    return { width, height, data };
  };
  const inRect = (x: number, y: number, [x1, y1, x2, y2]: number[]) =>
    x >= x1 && x < x2 && y >= y1 && y < y2;

  it("finds dark objects on a light slide with their exact boxes", () => {
    const boxes = [
      [4, 4, 10, 9],
      [20, 5, 26, 15],
      [8, 20, 30, 24],
    ];
    const image = pixelsOf(40, 30, (x, y) => (boxes.some((b) => inRect(x, y, b)) ? 30 : 240));
    expect(findBlobs(image).map((b) => b.bbox_xyxy)).toEqual(boxes);
  });

  it("finds light objects on a dark field", () => {
    const boxes = [
      [2, 2, 6, 6],
      [30, 10, 36, 20],
    ];
    const image = pixelsOf(40, 30, (x, y) => (boxes.some((b) => inRect(x, y, b)) ? 220 : 20));
    expect(findBlobs(image).map((b) => b.bbox_xyxy)).toEqual(boxes);
  });

  it.each([
    ["a uniform image", () => 128],
    [
      "faint noise below the contrast floor",
      (x: number, y: number) => 120 + ((x * 7 + y * 13) % 9),
    ],
    ["single-pixel specks", (x: number, y: number) => (x % 10 === 5 && y % 10 === 5 ? 0 : 255)],
  ])("finds nothing in %s", (_name, paint) => {
    expect(findBlobs(pixelsOf(40, 30, paint))).toEqual([]);
  });

  it("joins diagonal neighbours into one object", () => {
    const image = pixelsOf(20, 20, (x, y) => (x === y && x >= 5 && x < 12 ? 0 : 255));
    expect(findBlobs(image).map((b) => b.bbox_xyxy)).toEqual([[5, 5, 12, 12]]);
  });

  it("keeps the count and the boxes' places when a large image is sampled coarsely", () => {
    const boxes = [
      [100, 100, 300, 250],
      [1600, 100, 1800, 200],
      [1000, 600, 1300, 900],
    ];
    const image = pixelsOf(1920, 1080, (x, y) => (boxes.some((b) => inRect(x, y, b)) ? 40 : 230));
    const found = findBlobs(image, { maxPixels: 200_000 });
    expect(found).toHaveLength(3);
    found.forEach((blob, i) => {
      blob.bbox_xyxy.forEach((edge, k) =>
        expect(Math.abs(edge - boxes[i][k])).toBeLessThanOrEqual(5),
      );
    });
  });
});

describe("decodePixels of TIFF", () => {
  // A 3 × 2 grey ramp: sample value grows with x and y.
  const level = (x: number, y: number) => 40 * x + 100 * y;
  const decode = (bytes: Buffer) => decodePixels(bytes, readImageHeader(bytes));
  const greys = (pixels: Pixels) =>
    Array.from({ length: pixels.width * pixels.height }, (_, p) => pixels.data[p * 4]);

  it.each<[string, TiffOptions, (v: number) => number]>([
    ["8-bit grey", {}, (v) => v],
    ["8-bit grey, Deflate", { deflate: true }, (v) => v],
    ["8-bit grey, white is zero", { photometric: 0 }, (v) => 255 - v],
  ])("%s", (_name, options, expected) => {
    const pixels = decode(makeTiff(3, 2, level, options));
    expect([pixels.width, pixels.height]).toEqual([3, 2]);
    expect(greys(pixels)).toEqual(
      [0, 1].flatMap((y) => [0, 1, 2].map((x) => expected(level(x, y)))),
    );
  });

  it.each([
    ["big-endian", true],
    ["little-endian", false],
  ])("16-bit grey, %s, scaled by the brightest sample", (_name, bigEndian) => {
    // 12 bits used, as many cameras do: the brightest sample (180 × 16) shows as 255.
    const pixels = decode(makeTiff(3, 2, (x, y) => level(x, y) * 16, { depth: 16, bigEndian }));
    const want = [0, 1].flatMap((y) => [0, 1, 2].map((x) => Math.round((level(x, y) * 255) / 180)));
    expect(greys(pixels)).toEqual(want);
  });

  it("reads RGB samples in order", () => {
    const pixels = decode(makeTiff(2, 1, (x, _y, c) => [10, 20, 30][c] + x, { channels: 3 }));
    expect([...pixels.data]).toEqual([10, 20, 30, 255, 11, 21, 31, 255]);
  });

  it("refuses a strip that inflates beyond its rows", () => {
    const small = makeTiff(3, 2, () => 1, { deflate: true });
    const header = readImageHeader(small);
    const countEntry = small.indexOf(Buffer.from([0x17, 0x01, 0x04, 0x00])); // tag 279, LONG
    const oldCount = small.readUInt32LE(countEntry + 8);
    const bomb = deflateSync(Buffer.alloc(1_000_000));
    const forged = Buffer.concat([small.subarray(0, small.length - oldCount), bomb]);
    forged.writeUInt32LE(bomb.length, countEntry + 8);
    expect(() => decodePixels(forged, header)).toThrow();
  });
});
