// The users' images with their inference runs and revisions, and the calls on them.
import { randomUUID } from "node:crypto";
import { findBlobs } from "./analysis.ts";
import { findModel, type ModelInfo } from "./catalogue.ts";
import { suggest } from "./classifier.ts";
import { HttpError } from "./http.ts";
import { ImageFormatError, readImageHeader, type ImageHeader } from "./imageFormats.ts";
import { decodePixels, encodePng, orientPixels, UndecodableImageError } from "./pixels.ts";

export const MAX_UPLOAD_BYTES = 64 * 1024 * 1024;
export const MAX_PIXELS = 120_000_000;
export const MAX_REGIONS_PER_REQUEST = 512;
export const COUNT_UNITS = new Set(["individual", "cell", "colony", "fragment", "unknown"]);
export const REGION_FLAGS = new Set(["empty_shell", "fragment", "colony", "immature", "uncertain"]);

type Json = Record<string, unknown>;

interface InferenceRun {
  id: string;
  model_id: string;
  created_ms: number;
  manifest: { purpose: string; model_id: string };
  instances: Json[];
  [extra: string]: unknown;
}

interface Revision {
  version: number;
  created_ms: number;
  instances: Json[];
  review_status: string;
  annotation_complete: boolean;
  experiment: Json;
  inference_run_id: string | null;
}

interface StoredImage {
  id: string;
  /** Upload order; breaks ties of `created_ms` so the list is always newest first. */
  sequence: number;
  owner: string;
  filename: string;
  header: ImageHeader;
  bytes: Buffer;
  origin: string;
  created_ms: number;
  version: number;
  latest_model: string | null;
  runs: InferenceRun[]; // newest first
  revisions: Revision[]; // newest first
  working?: { bytes: Buffer; contentType: string };
  extra: Json;
}

const isText = (value: unknown): value is string => typeof value === "string";
const isObject = (value: unknown): value is Json =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/** The decoded "x-file-name": refused when missing, badly encoded, empty or unprintable. */
function checkFileName(encoded: string | undefined): string {
  if (!encoded) throw new HttpError(400, "缺少文件名（x-file-name）");
  let name: string;
  try {
    name = decodeURIComponent(encoded);
  } catch {
    throw new HttpError(400, "文件名编码无效");
  }
  // eslint-disable-next-line no-control-regex
  if (name.trim() === "" || name.length > 255 || /[\u0000-\u001f\u007f]/.test(name)) {
    throw new HttpError(400, "文件名无效");
  }
  return encoded;
}

export class ImageStore {
  private readonly images = new Map<string, StoredImage>();
  private sequence = 0;

  constructor(private readonly now: () => number) {}

  add(owner: string, filename: string, bytes: Buffer, origin: string, extra: Json = {}): string {
    if (bytes.length === 0) throw new HttpError(400, "没有收到图片内容");
    let header: ImageHeader;
    try {
      header = readImageHeader(bytes);
    } catch (error) {
      if (error instanceof ImageFormatError && error.message === "not an image") {
        throw new HttpError(415, "仅支持 PNG、JPEG、TIFF、BMP 或 WebP 图片");
      }
      throw new HttpError(400, "图片文件已损坏，无法读取尺寸");
    }
    if (header.width * header.height > MAX_PIXELS)
      throw new HttpError(413, "图片像素过多，无法处理");
    const id = `img-${randomUUID()}`;
    this.images.set(id, {
      id,
      sequence: (this.sequence += 1),
      owner,
      filename,
      header,
      bytes,
      origin,
      created_ms: this.now(),
      version: 0,
      latest_model: null,
      runs: [],
      revisions: [],
      extra,
    });
    return id;
  }

  upload(owner: string, encodedName: string | undefined, bytes: Buffer): { id: string } {
    const filename = checkFileName(encodedName);
    return { id: this.add(owner, filename, bytes, "upload") };
  }

  list(owner: string): Json[] {
    return [...this.images.values()]
      .filter((image) => image.owner === owner)
      .sort((a, b) => b.sequence - a.sequence)
      .map((image) => this.summary(image));
  }

  /** The owner's image; another user's image is as unknown as a missing one. */
  get(owner: string, id: string): StoredImage {
    const image = this.images.get(id);
    if (!image || image.owner !== owner) throw new HttpError(404, "图片不存在");
    return image;
  }

  record(image: StoredImage): Json {
    const latest = image.revisions[0];
    return {
      ...this.summary(image),
      origin: image.origin,
      media_type: image.header.mediaType,
      ...image.extra,
      revision: latest ? structuredClone(latest) : null,
      revisions: structuredClone(image.revisions),
      inference_runs: structuredClone(image.runs),
    };
  }

  /**
   * The working image: the upload with its orientation applied, re-encoded as PNG when needed
   * and always for TIFF, which browsers do not show.
   */
  workingFile(image: StoredImage): { bytes: Buffer; contentType: string } {
    const { header } = image;
    const convert =
      header.format === "tiff" ||
      (header.orientation !== 1 && (header.format === "png" || header.format === "jpeg"));
    if (!convert) return { bytes: image.bytes, contentType: header.mediaType };
    if (!image.working) {
      try {
        const upright = orientPixels(decodePixels(image.bytes, header), header.orientation);
        image.working = { bytes: encodePng(upright), contentType: "image/png" };
      } catch {
        return { bytes: image.bytes, contentType: header.mediaType }; // the viewer reports it
      }
    }
    return image.working;
  }

  saveRevision(image: StoredImage, body: Json): { version: number } {
    const base = body.base_version;
    if (typeof base !== "number" || !Number.isInteger(base))
      throw new HttpError(400, "base_version 应为整数");
    if (!Array.isArray(body.instances)) throw new HttpError(400, "instances 应为列表");
    const ids = new Set<string>();
    body.instances.forEach((region, index) => {
      this.checkRegion(image, region, index);
      const id = (region as Json).id as string;
      if (ids.has(id)) throw new HttpError(400, `第 ${index + 1} 个框的 id 重复`);
      ids.add(id);
    });
    if (!isText(body.review_status)) throw new HttpError(400, "review_status 应为文本");
    if (typeof body.annotation_complete !== "boolean")
      throw new HttpError(400, "annotation_complete 应为布尔值");
    if (!isObject(body.experiment)) throw new HttpError(400, "experiment 应为对象");
    if (!("inference_run_id" in body)) throw new HttpError(400, "缺少 inference_run_id");
    const runId = body.inference_run_id;
    if (runId !== null && (!isText(runId) || !image.runs.some((run) => run.id === runId))) {
      throw new HttpError(400, "inference_run_id 不属于这张图片");
    }
    // Checked last so that a stale save never hides a malformed body, and changes nothing.
    if (base !== image.version) {
      throw new HttpError(
        409,
        `图片已有更新的版本（当前版本 ${image.version}），请重新读取后再保存`,
      );
    }
    image.version += 1;
    image.revisions.unshift({
      version: image.version,
      created_ms: this.now(),
      instances: structuredClone(body.instances as Json[]),
      review_status: body.review_status,
      annotation_complete: body.annotation_complete,
      experiment: structuredClone(body.experiment),
      inference_run_id: runId as string | null,
    });
    return { version: image.version };
  }

  recognize(image: StoredImage, body: Json): { id: string; instances: Json[] } {
    const model = this.model(body.model_id);
    if (!model.available) throw new HttpError(409, `模型 ${model.id} 暂不可用，请选择其他模型`);
    let pixels;
    try {
      pixels = orientPixels(decodePixels(image.bytes, image.header), image.header.orientation);
    } catch (error) {
      if (error instanceof UndecodableImageError) {
        throw new HttpError(422, "暂不支持自动识别这种图片格式，请手动框选");
      }
      throw error;
    }
    const instances = findBlobs(pixels).map((blob) => ({
      id: randomUUID(),
      taxon_id: null,
      bbox_xyxy: blob.bbox_xyxy,
      count_unit: "individual",
      flags: [],
      score: blob.score,
      class_id: 0,
    }));
    const run = this.addRun(image, model, "experimental_assistance", { instances });
    image.latest_model = model.id;
    return { id: run.id, instances: structuredClone(instances) };
  }

  classifyRegion(image: StoredImage, body: Json): { id: string; suggestion: unknown } {
    const model = this.model(body.model_id);
    const bbox = this.checkBox(image, body.bbox_xyxy, "bbox_xyxy");
    const suggestion = suggest(model, bbox);
    const run = this.addRun(image, model, "classification", {
      suggestions: [{ bbox_xyxy: bbox, suggestion }],
    });
    return { id: run.id, suggestion };
  }

  classifyRegions(image: StoredImage, body: Json): { id: string; suggestions: unknown[] } {
    const model = this.model(body.model_id);
    if (!Array.isArray(body.regions)) throw new HttpError(400, "regions 应为列表");
    if (body.regions.length > MAX_REGIONS_PER_REQUEST) {
      throw new HttpError(400, `一次最多为 ${MAX_REGIONS_PER_REQUEST} 个框生成建议`);
    }
    const suggestions = body.regions.map((region, index) => {
      if (!isObject(region) || !isText(region.instance_id) || region.instance_id === "") {
        throw new HttpError(400, `第 ${index + 1} 个框缺少 instance_id`);
      }
      const bbox = this.checkBox(image, region.bbox_xyxy, `第 ${index + 1} 个框的 bbox_xyxy`);
      return { instance_id: region.instance_id, suggestion: suggest(model, bbox) };
    });
    const run = this.addRun(image, model, "classification", { suggestions });
    return { id: run.id, suggestions: structuredClone(suggestions) };
  }

  private summary(image: StoredImage): Json {
    return {
      id: image.id,
      filename: image.filename,
      width: image.header.width,
      height: image.header.height,
      version: image.version,
      latest_model: image.latest_model,
      created_ms: image.created_ms,
    };
  }

  private model(id: unknown): ModelInfo {
    const model = findModel(id);
    if (!model) throw new HttpError(400, isText(id) ? `未知模型：${id}` : "model_id 应为文本");
    return model;
  }

  private addRun(
    image: StoredImage,
    model: ModelInfo,
    purpose: string,
    content: Json,
  ): InferenceRun {
    const run: InferenceRun = {
      id: `run-${randomUUID()}`,
      model_id: model.id,
      created_ms: this.now(),
      manifest: { purpose, model_id: model.id },
      instances: [],
      ...content,
    };
    image.runs.unshift(run);
    return run;
  }

  private checkBox(image: StoredImage, value: unknown, what: string): number[] {
    const { width, height } = image.header;
    if (
      !Array.isArray(value) ||
      value.length !== 4 ||
      !value.every((v) => typeof v === "number" && Number.isFinite(v))
    ) {
      throw new HttpError(400, `${what} 应为四个数字`);
    }
    const [x1, y1, x2, y2] = value as number[];
    if (x1 > x2 || y1 > y2 || x1 < 0 || y1 < 0 || x2 > width || y2 > height) {
      throw new HttpError(400, `${what} 超出图片范围`);
    }
    return value as number[];
  }

  private checkRegion(image: StoredImage, region: unknown, index: number): void {
    const at = `第 ${index + 1} 个框`;
    if (!isObject(region)) throw new HttpError(400, `${at}应为对象`);
    if (!isText(region.id) || region.id === "") throw new HttpError(400, `${at}缺少 id`);
    if (region.taxon_id !== null && !isText(region.taxon_id)) {
      throw new HttpError(400, `${at}的 taxon_id 应为文本或 null`);
    }
    this.checkBox(image, region.bbox_xyxy, `${at}的 bbox_xyxy`);
    if (!isText(region.count_unit) || !COUNT_UNITS.has(region.count_unit)) {
      throw new HttpError(400, `${at}的计数单位无效`);
    }
    const flags = region.flags;
    if (
      !Array.isArray(flags) ||
      !flags.every((flag) => isText(flag) && REGION_FLAGS.has(flag)) ||
      new Set(flags).size !== flags.length
    ) {
      throw new HttpError(400, `${at}的标记无效`);
    }
  }
}
