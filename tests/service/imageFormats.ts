// Recognises uploaded image files by their signature and reads their size and EXIF orientation
// from the headers alone.

export type ImageFormat = "png" | "jpeg" | "tiff" | "bmp" | "webp";

export interface ImageHeader {
  format: ImageFormat;
  mediaType: string;
  /** Size as stored in the file, before the orientation is applied. */
  storedWidth: number;
  storedHeight: number;
  /** EXIF orientation 1..8 (1 when the file carries none or an invalid value). */
  orientation: number;
  /** Size with the orientation applied: the coordinate space of every region. */
  width: number;
  height: number;
}

const MEDIA_TYPES: Record<ImageFormat, string> = {
  png: "image/png",
  jpeg: "image/jpeg",
  tiff: "image/tiff",
  bmp: "image/bmp",
  webp: "image/webp",
};

export class ImageFormatError extends Error {}

const ascii = (bytes: Uint8Array, start: number, length: number) =>
  Buffer.from(bytes.buffer, bytes.byteOffset + start, length).toString("latin1");

export function sniffFormat(bytes: Uint8Array): ImageFormat | undefined {
  if (bytes.length >= 8 && ascii(bytes, 0, 8) === "\x89PNG\r\n\x1a\n") return "png";
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) {
    return "jpeg";
  }
  if (bytes.length >= 4) {
    const head = ascii(bytes, 0, 4);
    if (head === "II*\0" || head === "MM\0*") return "tiff";
  }
  if (bytes.length >= 2 && ascii(bytes, 0, 2) === "BM") return "bmp";
  if (bytes.length >= 12 && ascii(bytes, 0, 4) === "RIFF" && ascii(bytes, 8, 4) === "WEBP") {
    return "webp";
  }
  return undefined;
}

/** A bounds-checked reader over a TIFF structure (a TIFF file or an EXIF block). */
class TiffReader {
  private readonly view: DataView;
  readonly little: boolean;

  constructor(private readonly bytes: Uint8Array) {
    if (bytes.length < 8) throw new ImageFormatError("short TIFF header");
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const order = ascii(bytes, 0, 2);
    if (order !== "II" && order !== "MM") throw new ImageFormatError("bad TIFF byte order");
    this.little = order === "II";
    if (this.u16(2) !== 42) throw new ImageFormatError("bad TIFF magic");
  }

  u16(offset: number): number {
    if (offset < 0 || offset + 2 > this.bytes.length) throw new ImageFormatError("TIFF overrun");
    return this.view.getUint16(offset, this.little);
  }

  u32(offset: number): number {
    if (offset < 0 || offset + 4 > this.bytes.length) throw new ImageFormatError("TIFF overrun");
    return this.view.getUint32(offset, this.little);
  }

  /** The first IFD's entries as tag → first value (SHORT or LONG only). */
  firstIfd(): Map<number, number> {
    const tags = new Map<number, number>();
    const ifd = this.u32(4);
    const count = this.u16(ifd);
    for (let i = 0; i < count; i += 1) {
      const entry = ifd + 2 + i * 12;
      const tag = this.u16(entry);
      const type = this.u16(entry + 2);
      if (type === 3) tags.set(tag, this.u16(entry + 8));
      else if (type === 4) tags.set(tag, this.u32(entry + 8));
    }
    return tags;
  }

  /** The first IFD's SHORT and LONG entries with all their values. */
  firstIfdValues(): Map<number, number[]> {
    const tags = new Map<number, number[]>();
    const ifd = this.u32(4);
    const count = this.u16(ifd);
    for (let i = 0; i < count; i += 1) {
      const entry = ifd + 2 + i * 12;
      const type = this.u16(entry + 2);
      if (type !== 3 && type !== 4) continue;
      const size = type === 3 ? 2 : 4;
      const n = this.u32(entry + 4);
      if (n * size > this.bytes.length) throw new ImageFormatError("TIFF entry too long");
      const at = n * size <= 4 ? entry + 8 : this.u32(entry + 8);
      const values: number[] = [];
      for (let k = 0; k < n; k += 1)
        values.push(size === 2 ? this.u16(at + 2 * k) : this.u32(at + 4 * k));
      tags.set(this.u16(entry), values);
    }
    return tags;
  }
}

/** The first IFD of a TIFF file: byte order and tag → values. */
export function readTiffTags(bytes: Uint8Array): { little: boolean; tags: Map<number, number[]> } {
  const reader = new TiffReader(bytes);
  return { little: reader.little, tags: reader.firstIfdValues() };
}

function orientationOf(tiff: Uint8Array): number {
  try {
    const value = new TiffReader(tiff).firstIfd().get(0x0112);
    return value !== undefined && value >= 1 && value <= 8 ? value : 1;
  } catch {
    return 1; // a damaged EXIF block leaves the image as stored
  }
}

/** An EXIF payload with or without its "Exif\0\0" prefix. */
function exifOrientation(payload: Uint8Array): number {
  const body =
    payload.length >= 6 && ascii(payload, 0, 6) === "Exif\0\0" ? payload.subarray(6) : payload;
  return orientationOf(body);
}

const be16 = (b: Uint8Array, o: number) => (b[o] << 8) | b[o + 1];
const be32 = (b: Uint8Array, o: number) =>
  ((b[o] << 24) >>> 0) + (b[o + 1] << 16) + (b[o + 2] << 8) + b[o + 3];
const le16 = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8);
const le24 = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8) | (b[o + 2] << 16);
const le32 = (b: Uint8Array, o: number) =>
  (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)) >>> 0;

function need(bytes: Uint8Array, end: number): void {
  if (end > bytes.length) throw new ImageFormatError("file ends inside its header");
}

function readPng(bytes: Uint8Array): [number, number, number] {
  need(bytes, 24);
  if (ascii(bytes, 12, 4) !== "IHDR") throw new ImageFormatError("PNG without IHDR");
  const width = be32(bytes, 16);
  const height = be32(bytes, 20);
  let orientation = 1;
  for (let offset = 8; offset + 8 <= bytes.length;) {
    const length = be32(bytes, offset);
    const type = ascii(bytes, offset + 4, 4);
    if (type === "IEND") break;
    if (type === "eXIf" && offset + 8 + length <= bytes.length) {
      orientation = exifOrientation(bytes.subarray(offset + 8, offset + 8 + length));
    }
    offset += 12 + length;
  }
  return [width, height, orientation];
}

const SOF_MARKERS = new Set([
  0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf,
]);

function readJpeg(bytes: Uint8Array): [number, number, number] {
  let orientation = 1;
  let offset = 2;
  while (offset + 4 <= bytes.length) {
    if (bytes[offset] !== 0xff) throw new ImageFormatError("JPEG marker expected");
    const marker = bytes[offset + 1];
    if (marker === 0xff) {
      offset += 1; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      offset += 2;
      continue;
    }
    const length = be16(bytes, offset + 2);
    if (length < 2) throw new ImageFormatError("bad JPEG segment length");
    const data = offset + 4;
    need(bytes, offset + 2 + length);
    if (marker === 0xe1 && length >= 8 && ascii(bytes, data, 6) === "Exif\0\0") {
      orientation = exifOrientation(bytes.subarray(data, offset + 2 + length));
    }
    if (SOF_MARKERS.has(marker)) {
      need(bytes, data + 5);
      return [be16(bytes, data + 3), be16(bytes, data + 1), orientation];
    }
    if (marker === 0xda || marker === 0xd9) break;
    offset += 2 + length;
  }
  throw new ImageFormatError("JPEG without a frame header");
}

function readTiff(bytes: Uint8Array): [number, number, number] {
  const tags = new TiffReader(bytes).firstIfd();
  const width = tags.get(256) ?? 0;
  const height = tags.get(257) ?? 0;
  const orientation = tags.get(0x0112) ?? 1;
  return [width, height, orientation >= 1 && orientation <= 8 ? orientation : 1];
}

function readBmp(bytes: Uint8Array): [number, number, number] {
  need(bytes, 26);
  const headerSize = le32(bytes, 14);
  if (headerSize === 12) return [le16(bytes, 18), le16(bytes, 20), 1];
  need(bytes, 26);
  const width = le32(bytes, 18) | 0;
  const height = le32(bytes, 22) | 0;
  return [Math.abs(width), Math.abs(height), 1];
}

function readWebp(bytes: Uint8Array): [number, number, number] {
  let width = 0;
  let height = 0;
  let orientation = 1;
  for (let offset = 12; offset + 8 <= bytes.length;) {
    const type = ascii(bytes, offset, 4);
    const size = le32(bytes, offset + 4);
    const data = offset + 8;
    if (type === "VP8X") {
      need(bytes, data + 10);
      width = le24(bytes, data + 4) + 1;
      height = le24(bytes, data + 7) + 1;
    } else if (type === "VP8 " && width === 0) {
      need(bytes, data + 10);
      if (bytes[data + 3] !== 0x9d || bytes[data + 4] !== 0x01 || bytes[data + 5] !== 0x2a) {
        throw new ImageFormatError("bad VP8 start code");
      }
      width = le16(bytes, data + 6) & 0x3fff;
      height = le16(bytes, data + 8) & 0x3fff;
    } else if (type === "VP8L" && width === 0) {
      need(bytes, data + 5);
      if (bytes[data] !== 0x2f) throw new ImageFormatError("bad VP8L signature");
      const bits = le32(bytes, data + 1);
      width = (bits & 0x3fff) + 1;
      height = ((bits >>> 14) & 0x3fff) + 1;
    } else if (type === "EXIF" && data + size <= bytes.length) {
      orientation = exifOrientation(bytes.subarray(data, data + size));
    }
    offset = data + size + (size % 2);
  }
  return [width, height, orientation];
}

/** Reads the header of an image file; fails with ImageFormatError for anything else. */
export function readImageHeader(bytes: Uint8Array): ImageHeader {
  const format = sniffFormat(bytes);
  if (!format) throw new ImageFormatError("not an image");
  const readers = { png: readPng, jpeg: readJpeg, tiff: readTiff, bmp: readBmp, webp: readWebp };
  const [storedWidth, storedHeight, orientation] = readers[format](bytes);
  if (!(storedWidth > 0 && storedHeight > 0)) throw new ImageFormatError("image without a size");
  const swapped = orientation >= 5;
  return {
    format,
    mediaType: MEDIA_TYPES[format],
    storedWidth,
    storedHeight,
    orientation,
    width: swapped ? storedHeight : storedWidth,
    height: swapped ? storedWidth : storedHeight,
  };
}
