// Helpers for the stand-in service's own tests and for suites that drive it: image fixtures made
// at test time and a small client.
import jpeg from "jpeg-js";
import { randomInt } from "node:crypto";
import { deflateSync } from "node:zlib";
import { PNG } from "pngjs";
import type { RunningService } from "./service.ts";

export type Rgb = [number, number, number];

/** A PNG whose pixel colours come from `paint`. */
export function makePng(
  width: number,
  height: number,
  paint: (x: number, y: number) => Rgb,
): Buffer {
  const png = new PNG({ width, height });
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const [r, g, b] = paint(x, y);
      const o = (y * width + x) * 4;
      png.data[o] = r;
      png.data[o + 1] = g;
      png.data[o + 2] = b;
      png.data[o + 3] = 255;
    }
  }
  return PNG.sync.write(png);
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Dark rectangles on white paper: what a bright-field slide with a few organisms looks like. */
export function rectanglesPng(width: number, height: number, rects: readonly Rect[]): Buffer {
  return makePng(width, height, (x, y) =>
    rects.some((r) => x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
      ? [40, 60, 50]
      : [245, 245, 240],
  );
}

/** An APP1 segment holding EXIF with only the orientation tag (big-endian TIFF). */
export function exifSegment(orientation: number): Buffer {
  const tiff = Buffer.alloc(8 + 2 + 12 + 4);
  tiff.write("MM", 0, "latin1");
  tiff.writeUInt16BE(42, 2);
  tiff.writeUInt32BE(8, 4);
  tiff.writeUInt16BE(1, 8); // one entry
  tiff.writeUInt16BE(0x0112, 10);
  tiff.writeUInt16BE(3, 12); // SHORT
  tiff.writeUInt32BE(1, 14);
  tiff.writeUInt16BE(orientation, 18);
  tiff.writeUInt32BE(0, 22); // no next IFD
  const payload = Buffer.concat([Buffer.from("Exif\0\0", "latin1"), tiff]);
  const head = Buffer.alloc(4);
  head.writeUInt16BE(0xffe1, 0);
  head.writeUInt16BE(payload.length + 2, 2);
  return Buffer.concat([head, payload]);
}

/** A JPEG of the given stored size, with an EXIF orientation when one is given. */
export function makeJpeg(
  width: number,
  height: number,
  orientation?: number,
  paint?: (x: number, y: number) => Rgb,
): Buffer {
  const data = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const [r, g, b] = paint ? paint(x, y) : [200, 180, 160];
      data.set([r, g, b, 255], (y * width + x) * 4);
    }
  }
  const encoded = jpeg.encode({ data, width, height }, 90).data;
  if (orientation === undefined) return encoded;
  // The EXIF segment goes right after the start-of-image marker.
  return Buffer.concat([encoded.subarray(0, 2), exifSegment(orientation), encoded.subarray(2)]);
}

export interface Answer {
  status: number;
  body: unknown;
  bytes: Buffer;
  headers: Headers;
}

export interface CallOptions {
  token?: string;
  json?: unknown;
  body?: Uint8Array | string;
  headers?: Record<string, string>;
}

/** One request to the service; the body is read as JSON when it is JSON. */
export async function call(
  origin: string,
  method: string,
  path: string,
  options: CallOptions = {},
): Promise<Answer> {
  const headers: Record<string, string> = { ...options.headers };
  if (options.token) headers.Authorization = `Bearer ${options.token}`;
  let body: BodyInit | undefined;
  if (options.json !== undefined) {
    headers["Content-Type"] = "application/json";
    body = JSON.stringify(options.json);
  } else if (options.body !== undefined) {
    body = typeof options.body === "string" ? options.body : new Uint8Array(options.body);
  }
  const response = await fetch(origin + path, { method, headers, body });
  const bytes = Buffer.from(await response.arrayBuffer());
  let parsed: unknown;
  try {
    parsed = JSON.parse(bytes.toString("utf8"));
  } catch {
    parsed = null;
  }
  return { status: response.status, body: parsed, bytes, headers: response.headers };
}

/** A fresh valid phone number per call, so tests never meet each other's code limits. */
export function freshPhone(): string {
  return `15${String(randomInt(0, 1_000_000_000)).padStart(9, "0")}`;
}

/** How a test reaches a running stand-in: its address and the code it last "sent" to a number. */
export interface ServiceAccess {
  readonly origin: string;
  readonly sentCode: (phone: string) => Promise<string>;
}

/** A stand-in running in this process, or one reached over its test-control paths. */
function accessOf(service: RunningService | ServiceAccess): ServiceAccess {
  if (!("lastCode" in service)) return service;
  return {
    origin: service.httpOrigin,
    sentCode: async (phone) => {
      const code = service.lastCode(phone);
      if (!code) throw new Error(`the stand-in sent no code to ${phone}`);
      return code;
    },
  };
}

/** Signs a (new) number in by code and answers its token. */
export async function signIn(
  service: RunningService | ServiceAccess,
  phone = freshPhone(),
): Promise<string> {
  const { origin, sentCode } = accessOf(service);
  const sent = await call(origin, "POST", "/api/auth/code", { json: { phone } });
  if (sent.status !== 200) throw new Error(`code request failed: ${JSON.stringify(sent.body)}`);
  const login = await call(origin, "POST", "/api/auth/login", {
    json: { phone, agreement_accepted: true, code: await sentCode(phone) },
  });
  if (login.status !== 200) throw new Error(`sign-in failed: ${JSON.stringify(login.body)}`);
  return (login.body as { token: string }).token;
}

/** Uploads bytes under a (plain) file name and answers the new image id. */
export async function upload(
  service: RunningService | ServiceAccess,
  token: string,
  bytes: Uint8Array,
  name = "slide.png",
): Promise<string> {
  const answer = await call(accessOf(service).origin, "POST", "/api/images", {
    token,
    body: bytes,
    headers: { "x-file-name": encodeURIComponent(name) },
  });
  if (answer.status !== 200) throw new Error(`upload failed: ${JSON.stringify(answer.body)}`);
  return (answer.body as { id: string }).id;
}

export interface TiffOptions {
  /** Samples a pixel: 1 (grey) or 3 (RGB). */
  channels?: 1 | 3;
  depth?: 8 | 16;
  bigEndian?: boolean;
  deflate?: boolean;
  orientation?: number;
  /** 0 = WhiteIsZero, 1 = BlackIsZero (grey only). */
  photometric?: 0 | 1;
}

/** A baseline TIFF, one strip, whose samples come from `sample` (0..255 or 0..65535). */
export function makeTiff(
  width: number,
  height: number,
  sample: (x: number, y: number, channel: number) => number,
  options: TiffOptions = {},
): Buffer {
  const channels = options.channels ?? 1;
  const depth = options.depth ?? 8;
  const big = options.bigEndian ?? false;
  const raw = Buffer.alloc(width * height * channels * (depth / 8));
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      for (let c = 0; c < channels; c += 1) {
        const i = (y * width + x) * channels + c;
        const v = sample(x, y, c);
        if (depth === 8) raw[i] = v;
        else if (big) raw.writeUInt16BE(v, i * 2);
        else raw.writeUInt16LE(v, i * 2);
      }
    }
  }
  const data = options.deflate ? deflateSync(raw) : raw;
  const photometric = channels === 3 ? 2 : (options.photometric ?? 1);
  const entries: [number, number, number[]][] = [
    [256, 4, [width]],
    [257, 4, [height]],
    [258, 3, Array(channels).fill(depth)],
    [259, 3, [options.deflate ? 8 : 1]],
    [262, 3, [photometric]],
    [273, 4, [0]], // strip offset, filled in below
    [274, 3, [options.orientation ?? 1]],
    [277, 3, [channels]],
    [278, 4, [height]],
    [279, 4, [data.length]],
  ];
  const ifdSize = 2 + entries.length * 12 + 4;
  const extraStart = 8 + ifdSize;
  const extras: Buffer[] = [];
  let extraLength = 0;
  const header = Buffer.alloc(8 + ifdSize);
  const u16 = (v: number, o: number, b = header) =>
    big ? b.writeUInt16BE(v, o) : b.writeUInt16LE(v, o);
  const u32 = (v: number, o: number, b = header) =>
    big ? b.writeUInt32BE(v, o) : b.writeUInt32LE(v, o);
  header.write(big ? "MM" : "II", 0, "latin1");
  u16(42, 2);
  u32(8, 4);
  u16(entries.length, 8);
  const valuesSize = entries.reduce((n, [, type, values]) => {
    const size = values.length * (type === 3 ? 2 : 4);
    return n + (size > 4 ? size : 0);
  }, 0);
  const dataOffset = extraStart + valuesSize;
  entries.forEach(([tag, type, values], i) => {
    const o = 10 + i * 12;
    const list = tag === 273 ? [dataOffset] : values;
    u16(tag, o);
    u16(type, o + 2);
    u32(list.length, o + 4);
    const size = list.length * (type === 3 ? 2 : 4);
    const target = size > 4 ? Buffer.alloc(size) : header;
    const base = size > 4 ? 0 : o + 8;
    list.forEach((v, k) =>
      type === 3 ? u16(v, base + 2 * k, target) : u32(v, base + 4 * k, target),
    );
    if (size > 4) {
      u32(extraStart + extraLength, o + 8);
      extras.push(target);
      extraLength += size;
    }
  });
  return Buffer.concat([header, ...extras, data]);
}
