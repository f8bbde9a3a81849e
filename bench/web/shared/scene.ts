// Synthetic data the page benchmarks share: a 7680 × 4320 micrograph with its regions, and a
// catalogue of 20,000 taxa with three models. One seeded random stream, so that each page draws
// the same scene at every run.
import type { HealthInfo, Region } from "../../../web/model/records";
import type { Taxon } from "../../../web/model/taxa";

export const WIDTH = 7680;
export const HEIGHT = 4320;

let seed = 0x7f4a7c15;
const random = () => {
  seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
  return seed / 2_147_483_648;
};

/** Boxes of 20 to 120 pixels anywhere on the image, without a taxon. */
export function makeRegions(count: number): Region[] {
  return Array.from({ length: count }, (_unused, i) => {
    const w = 20 + random() * 100;
    const h = 20 + random() * 100;
    const x = random() * (WIDTH - w);
    const y = random() * (HEIGHT - h);
    return {
      id: `r${i}`,
      taxon_id: null,
      bbox_xyxy: [x, y, x + w, y + h],
      count_unit: "individual",
      flags: [],
    };
  });
}

/** A JPEG of the image's size: a gradient under 3,000 translucent discs. */
export async function makeImageBlob(): Promise<Blob> {
  const canvas = new OffscreenCanvas(WIDTH, HEIGHT);
  const ctx = canvas.getContext("2d") as OffscreenCanvasRenderingContext2D;
  const gradient = ctx.createLinearGradient(0, 0, WIDTH, HEIGHT);
  gradient.addColorStop(0, "#dfe9d8");
  gradient.addColorStop(1, "#b9cfc4");
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, WIDTH, HEIGHT);
  for (let i = 0; i < 3000; i += 1) {
    ctx.fillStyle = `hsla(${100 + random() * 80}, 40%, ${30 + random() * 30}%, 0.6)`;
    ctx.beginPath();
    ctx.arc(random() * WIDTH, random() * HEIGHT, 5 + random() * 60, 0, Math.PI * 2);
    ctx.fill();
  }
  return canvas.convertToBlob({ type: "image/jpeg", quality: 0.9 });
}

export async function makeImage(): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = URL.createObjectURL(await makeImageBlob());
  await image.decode();
  return image;
}

const FAMILIES = 200;
const GENERA_PER_FAMILY = 10;
const SPECIES_PER_GENUS = 8;

/** 200 families of 10 genera of 8 species, and species straight under a family up to 20,000. */
export function makeTaxa(): Taxon[] {
  const taxa: Taxon[] = [];
  const add = (taxon_id: string, rank: string, parent_id: string | null, n: number) =>
    taxa.push({
      taxon_id,
      rank,
      parent_id,
      name_zh: `${rank === "family" ? "科" : rank === "genus" ? "属" : "种"}${n}号`,
      scientific_name: `${rank[0].toUpperCase()}${rank.slice(1)}us number${n}`,
      verification_status: "verified",
    });
  for (let f = 0; f < FAMILIES; f += 1) {
    add(`f${f}`, "family", null, f);
    for (let g = 0; g < GENERA_PER_FAMILY; g += 1) {
      const genus = f * GENERA_PER_FAMILY + g;
      add(`g${genus}`, "genus", `f${f}`, genus);
      for (let s = 0; s < SPECIES_PER_GENUS; s += 1) {
        const species = genus * SPECIES_PER_GENUS + s;
        add(`s${species}`, "species", `g${genus}`, species);
      }
    }
  }
  for (let i = 0; taxa.length < 20_000; i += 1) add(`x${i}`, "species", `f${i % FAMILIES}`, i);
  return taxa;
}

/** Three models, each classifying a different share of the catalogue. */
export function makeHealth(taxa: readonly Taxon[]): HealthInfo {
  return {
    classifier: { class_map: [] },
    taxonomy_version: "bench",
    models: ["A", "B", "C"].map((id, m) => ({
      id,
      available: true,
      description: `model ${id}`,
      classifier: {
        class_map: taxa
          .filter((_taxon, i) => i % (m + 2) === 0)
          .map((taxon) => ({ taxon_id: taxon.taxon_id, rank: taxon.rank as string })),
      },
    })),
  } as HealthInfo;
}
