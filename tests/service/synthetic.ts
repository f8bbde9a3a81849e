// Synthetic microscope scenes: request validation and a seeded drawing of ellipsoid objects in
// the materials' colours on a bright-field background.
import { MATERIALS, MIXED_IMAGING_GROUP, type SyntheticMaterial } from "./catalogue.ts";
import { encodeRgbPng } from "./pixels.ts";

export interface SceneRequest {
  mode: "stress" | "reasonable";
  taxon_ids: string[];
  instance_count: number;
  width: number;
  height: number;
  seed: number;
  split: "train";
  imaging_group: string;
}

const SIZES = new Set(["1920x1080", "3840x2160", "7680x4320"]);

const isInteger = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value);

/** Checks every member; answers the request or the error text to send back. */
export function validateScene(body: unknown): SceneRequest | string {
  if (body === null || typeof body !== "object" || Array.isArray(body)) return "请求内容应为对象";
  const r = body as Record<string, unknown>;
  if (r.mode !== "stress" && r.mode !== "reasonable") return "场景类型只能是 stress 或 reasonable";
  if (r.split !== "train") return "只能使用训练集素材（split 应为 train）";
  if (!Array.isArray(r.taxon_ids) || r.taxon_ids.length === 0) return "请至少选择一个类别";
  if (!r.taxon_ids.every((id) => typeof id === "string")) return "类别 id 应为文本";
  const ids = r.taxon_ids as string[];
  const trainMaterials = MATERIALS.filter((m) => m.split === "train");
  const materials: SyntheticMaterial[] = [];
  for (const id of ids) {
    const found = trainMaterials.find((m) => m.taxon_id === id);
    if (!found) return `没有可用的训练素材：${id}`;
    materials.push(found);
  }
  if (r.mode === "stress") {
    if (!materials.every((m) => m.source.engineering_mixed_approved === true)) {
      return "所选素材未获准用于混合场景";
    }
    if (r.imaging_group !== MIXED_IMAGING_GROUP)
      return `混合场景的成像组应为 ${MIXED_IMAGING_GROUP}`;
  } else {
    if (new Set(ids).size !== 1) return "单类场景只能选择一个类别";
    if (r.imaging_group !== materials[0].imaging_group) return "成像组与所选素材不一致";
  }
  if (!isInteger(r.instance_count) || r.instance_count < 1 || r.instance_count > 1000) {
    return "对象数量应为 1 到 1000 的整数";
  }
  if (r.instance_count < ids.length) return "对象数量不能少于所选类别数";
  if (!isInteger(r.width) || !isInteger(r.height) || !SIZES.has(`${r.width}x${r.height}`)) {
    return "图像尺寸只能是 1920×1080、3840×2160 或 7680×4320";
  }
  if (!isInteger(r.seed) || r.seed < 0 || r.seed > 4294967295)
    return "随机种子应为 0 到 4294967295 的整数";
  return {
    mode: r.mode,
    taxon_ids: ids,
    instance_count: r.instance_count,
    width: r.width,
    height: r.height,
    seed: r.seed,
    split: "train",
    imaging_group: r.imaging_group as string,
  };
}

/** mulberry32: a small, fast 32-bit generator; the same seed gives the same sequence. */
function generator(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Draws the scene as an RGB PNG; identical requests give identical bytes. */
export function renderScene(request: SceneRequest): Buffer {
  const { width, height } = request;
  const random = generator(request.seed ^ (request.instance_count * 2654435761));
  const rgb = Buffer.alloc(width * height * 3);
  // Bright-field background with a gentle vignette, computed per row for speed.
  const cx = width / 2;
  const cy = height / 2;
  const reachSquared = cx * cx + cy * cy;
  for (let y = 0; y < height; y += 1) {
    const dy2 = (y - cy) * (y - cy);
    for (let x = 0; x < width; x += 1) {
      const fallSquared = ((x - cx) * (x - cx) + dy2) / reachSquared;
      const light = 238 - Math.round(fallSquared * 14);
      const o = (y * width + x) * 3;
      rgb[o] = light - 4;
      rgb[o + 1] = light;
      rgb[o + 2] = light - 8;
    }
  }
  const tints = request.taxon_ids.map(
    (id) => MATERIALS.find((m) => m.taxon_id === id)?.tint ?? [100, 100, 100],
  );
  const base = height / 60;
  for (let i = 0; i < request.instance_count; i += 1) {
    // Every chosen taxon appears at least once; the rest are drawn at random.
    const tint = tints[i < tints.length ? i : Math.floor(random() * tints.length)];
    const rx = base * (0.6 + random() * 1.2);
    const ry = rx * (0.45 + random() * 0.5);
    const angle = random() * Math.PI;
    const px = rx + random() * (width - 2 * rx);
    const py = rx + random() * (height - 2 * rx);
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    const x0 = Math.max(0, Math.floor(px - rx));
    const x1 = Math.min(width - 1, Math.ceil(px + rx));
    const y0 = Math.max(0, Math.floor(py - rx));
    const y1 = Math.min(height - 1, Math.ceil(py + rx));
    for (let y = y0; y <= y1; y += 1) {
      for (let x = x0; x <= x1; x += 1) {
        const u = ((x - px) * cos + (y - py) * sin) / rx;
        const v = (-(x - px) * sin + (y - py) * cos) / ry;
        const d = u * u + v * v;
        if (d > 1) continue;
        const shade = 0.75 + 0.25 * d; // darker core, lighter rim
        const o = (y * width + x) * 3;
        rgb[o] = Math.round(tint[0] * shade);
        rgb[o + 1] = Math.round(tint[1] * shade);
        rgb[o + 2] = Math.round(tint[2] * shade);
      }
    }
  }
  return encodeRgbPng(width, height, rgb);
}
