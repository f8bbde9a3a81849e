// Pixel access for the formats the service analyses itself (PNG, JPEG, uncompressed BMP,
// baseline TIFF), the EXIF orientation transform, and PNG encoding of working images and scenes.
import jpeg from "jpeg-js";
import { PNG } from "pngjs";
import { inflateSync } from "node:zlib";
import { readTiffTags, type ImageHeader } from "./imageFormats.ts";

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

/**
 * Baseline TIFF as microscope cameras write it: strips, chunky samples, 8 or 16 bits, grey or
 * RGB(A), uncompressed or Deflate. 16-bit samples are scaled by the brightest sample.
 */
function decodeTiff(bytes: Buffer): Pixels {
  const { little, tags } = readTiffTags(bytes);
  const one = (tag: number, fallback: number) => tags.get(tag)?.[0] ?? fallback;
  const width = one(256, 0);
  const height = one(257, 0);
  const bits = tags.get(258) ?? [1];
  const compression = one(259, 1);
  const photometric = one(262, 1);
  const channels = one(277, 1);
  const rowsPerStrip = Math.min(one(278, height), height);
  const offsets = tags.get(273) ?? [];
  const counts = tags.get(279) ?? [];
  const depth = bits[0];
  if (
    ![1, 8, 32946].includes(compression) ||
    one(284, 1) !== 1 ||
    one(317, 1) !== 1 ||
    tags.has(322) ||
    (depth !== 8 && depth !== 16) ||
    bits.some((b) => b !== depth) ||
    channels < 1 ||
    channels > 4 ||
    (channels >= 3 ? photometric !== 2 : photometric > 1) ||
    offsets.length !== counts.length ||
    offsets.length < Math.ceil(height / Math.max(1, rowsPerStrip))
  ) {
    throw new UndecodableImageError("unsupported TIFF layout");
  }
  const bytesPerSample = depth / 8;
  const rowBytes = width * channels * bytesPerSample;
  const strips = offsets.map((offset, i) => {
    if (offset + counts[i] > bytes.length) throw new UndecodableImageError("TIFF strip cut off");
    const strip = bytes.subarray(offset, offset + counts[i]);
    // A strip never holds more than its rows; anything larger is refused, not inflated.
    return compression === 1
      ? strip
      : inflateSync(strip, { maxOutputLength: rowBytes * rowsPerStrip });
  });
  const raw = Buffer.concat(strips);
  if (raw.length < rowBytes * height) throw new UndecodableImageError("TIFF data cut off");
  const sample = (index: number) =>
    depth === 8 ? raw[index] : little ? raw.readUInt16LE(index * 2) : raw.readUInt16BE(index * 2);
  const total = width * height * channels;
  let brightest = depth === 8 ? 255 : 1;
  if (depth === 16) for (let i = 0; i < total; i += 1) brightest = Math.max(brightest, sample(i));
  const level = (index: number) => Math.round((sample(index) * 255) / brightest);
  const data = new Uint8Array(width * height * 4);
  for (let p = 0; p < width * height; p += 1) {
    const s = p * channels;
    const d = p * 4;
    if (channels >= 3) {
      data[d] = level(s);
      data[d + 1] = level(s + 1);
      data[d + 2] = level(s + 2);
      data[d + 3] = channels === 4 ? level(s + 3) : 255;
    } else {
      const grey = photometric === 0 ? 255 - level(s) : level(s);
      data.set([grey, grey, grey, channels === 2 ? level(s + 1) : 255], d);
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
      case "tiff":
        return decodeTiff(bytes);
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
