// Pixel access for the formats the service analyses itself (PNG, JPEG, uncompressed BMP), the
// EXIF orientation transform, and PNG encoding of working images and generated scenes.
import jpeg from "jpeg-js";
import { PNG } from "pngjs";
import type { ImageHeader } from "./imageFormats.ts";

export interface Pixels {
  width: number;
  height: number;
  /** RGBA, 4 bytes a pixel, rows top to bottom. */
  data: Uint8Array;
}

export class UndecodableImageError extends Error {}

function decodeBmp(bytes: Buffer): Pixels {
  const dataOffset = bytes.readUInt32LE(10);
  const headerSize = bytes.readUInt32LE(14);
  if (headerSize < 40) throw new UndecodableImageError("old BMP header");
  const width = bytes.readInt32LE(18);
  const rawHeight = bytes.readInt32LE(22);
  const bitCount = bytes.readUInt16LE(28);
  const compression = bytes.readUInt32LE(30);
  const height = Math.abs(rawHeight);
  if ((bitCount !== 24 && bitCount !== 32) || (compression !== 0 && compression !== 3)) {
    throw new UndecodableImageError("only 24- and 32-bit uncompressed BMP");
  }
  const bytesPerPixel = bitCount / 8;
  const stride = Math.ceil((width * bytesPerPixel) / 4) * 4;
  if (dataOffset + stride * height > bytes.length) throw new UndecodableImageError("BMP cut off");
  const data = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    const row = dataOffset + (rawHeight > 0 ? height - 1 - y : y) * stride;
    for (let x = 0; x < width; x += 1) {
      const s = row + x * bytesPerPixel;
      const d = (y * width + x) * 4;
      data[d] = bytes[s + 2];
      data[d + 1] = bytes[s + 1];
      data[d + 2] = bytes[s];
      data[d + 3] = 255;
    }
  }
  return { width, height, data };
}

/** Decodes the stored pixels (before orientation). */
export function decodePixels(bytes: Buffer, header: ImageHeader): Pixels {
  try {
    switch (header.format) {
      case "png": {
        const png = PNG.sync.read(bytes);
        return { width: png.width, height: png.height, data: png.data };
      }
      case "jpeg": {
        const image = jpeg.decode(bytes, {
          useTArray: true,
          formatAsRGBA: true,
          maxResolutionInMP: 120,
        });
        return { width: image.width, height: image.height, data: image.data };
      }
      case "bmp":
        return decodeBmp(bytes);
      default:
        throw new UndecodableImageError(`no decoder for ${header.format}`);
    }
  } catch (error) {
    if (error instanceof UndecodableImageError) throw error;
    throw new UndecodableImageError(String(error));
  }
}

/** Applies an EXIF orientation (1..8) so that the result is upright. */
export function orientPixels(source: Pixels, orientation: number): Pixels {
  if (orientation <= 1 || orientation > 8) return source;
  const { width: w, height: h, data } = source;
  const swapped = orientation >= 5;
  const outWidth = swapped ? h : w;
  const outHeight = swapped ? w : h;
  const out = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y += 1) {
    for (let x = 0; x < w; x += 1) {
      let dx: number;
      let dy: number;
      switch (orientation) {
        case 2:
          [dx, dy] = [w - 1 - x, y];
          break;
        case 3:
          [dx, dy] = [w - 1 - x, h - 1 - y];
          break;
        case 4:
          [dx, dy] = [x, h - 1 - y];
          break;
        case 5:
          [dx, dy] = [y, x];
          break;
        case 6:
          [dx, dy] = [h - 1 - y, x];
          break;
        case 7:
          [dx, dy] = [h - 1 - y, w - 1 - x];
          break;
        default:
          [dx, dy] = [y, w - 1 - x];
          break; // 8
      }
      const s = (y * w + x) * 4;
      const d = (dy * outWidth + dx) * 4;
      out[d] = data[s];
      out[d + 1] = data[s + 1];
      out[d + 2] = data[s + 2];
      out[d + 3] = data[s + 3];
    }
  }
  return { width: outWidth, height: outHeight, data: out };
}

/** Encodes RGBA pixels as PNG. */
export function encodePng(pixels: Pixels): Buffer {
  const png = new PNG({ width: pixels.width, height: pixels.height });
  png.data = Buffer.from(pixels.data.buffer, pixels.data.byteOffset, pixels.data.byteLength);
  return PNG.sync.write(png);
}

/** Encodes RGB pixels (3 bytes a pixel) as an RGB PNG; used for large generated scenes. */
export function encodeRgbPng(width: number, height: number, rgb: Buffer): Buffer {
  const png = new PNG({ width, height, colorType: 2, inputColorType: 2, inputHasAlpha: false });
  png.data = rgb;
  return PNG.sync.write(png, {
    colorType: 2,
    inputColorType: 2,
    inputHasAlpha: false,
    deflateLevel: 6,
  });
}
