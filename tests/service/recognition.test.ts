// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { ancestorOfRank, MODELS } from "./catalogue.ts";
import { startService, type RunningService } from "./service.ts";
import { call, makeJpeg, rectanglesPng, signIn, upload } from "./testing.ts";

// The service answers over real sockets; a busy machine can make that slow.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

let service: RunningService;
let token: string;
let slide: string;

const SLIDE_RECTS = [
  { x: 5, y: 4, w: 8, h: 6 },
  { x: 30, y: 8, w: 10, h: 12 },
  { x: 12, y: 30, w: 20, h: 5 },
];

beforeAll(async () => {
  service = await startService({ log: () => undefined });
  token = await signIn(service);
  slide = await upload(service, token, rectanglesPng(48, 40, SLIDE_RECTS));
});
afterAll(() => service.stop());

const post = (path: string, json: unknown) =>
  call(service.httpOrigin, "POST", path, { token, json });
const record = async (id: string) =>
  (await call(service.httpOrigin, "GET", `/api/images/${id}`, { token })).body as Record<
    string,
    unknown
  >;

describe("catalogue and status", () => {
  it("serves a catalogue whose parents exist and a health with models", async () => {
    const taxa = (await call(service.httpOrigin, "GET", "/api/taxa", { token })).body as {
      taxon_id: string;
      parent_id: string | null;
      rank: string;
    }[];
    const ids = new Set(taxa.map((t) => t.taxon_id));
    expect(taxa.every((t) => t.parent_id === null || ids.has(t.parent_id))).toBe(true);
    const count = (rank: string) => taxa.filter((t) => t.rank === rank).length;
    expect([
      count("family") >= 3,
      count("genus") >= 6,
      count("species") >= 12,
      count("subgenus") >= 1,
    ]).toEqual([true, true, true, true]);

    const health = (await call(service.httpOrigin, "GET", "/api/health", { token })).body as {
      model: { purpose: string };
      models: { id: string; available: boolean }[];
      default_model_id: string;
    };
    expect(health.model.purpose).toBe("microorganism_candidate");
    expect(health.models.map((m) => [m.id, m.available])).toContainEqual(["K-7 Ember", false]);
    expect(health.models.find((m) => m.id === health.default_model_id)?.available).toBe(true);
  });
});

describe("POST /recognize", () => {
  it("finds the objects of the slide as regions and records the run", async () => {
    const answer = await post(`/api/images/${slide}/recognize`, { model_id: "K-7.3 Sable" });
    expect(answer.status).toBe(200);
    const { id, instances } = answer.body as { id: string; instances: Record<string, unknown>[] };
    expect(instances.map((i) => i.bbox_xyxy)).toEqual(
      SLIDE_RECTS.map((r) => [r.x, r.y, r.x + r.w, r.y + r.h]),
    );
    for (const instance of instances) {
      expect(instance).toMatchObject({
        id: expect.any(String),
        taxon_id: null,
        count_unit: "individual",
        flags: [],
      });
    }
    expect(new Set(instances.map((i) => i.id)).size).toBe(3);
    const stored = await record(slide);
    expect(stored.latest_model).toBe("K-7.3 Sable");
    expect((stored.inference_runs as unknown[])[0]).toMatchObject({
      id,
      manifest: { purpose: "experimental_assistance" },
      instances,
    });
  });

  it("finds regions in upright coordinates of a rotated photo", async () => {
    // Stored 30 × 20 with a dark block at the left; orientation 6 puts it at the top.
    const photo = makeJpeg(30, 20, 6, (x, y) =>
      x >= 2 && x < 10 && y >= 5 && y < 15 ? [0, 0, 0] : [250, 250, 250],
    );
    const id = await upload(service, token, photo, "rotated.jpg");
    const answer = await post(`/api/images/${id}/recognize`, { model_id: "K-7.3 Sable" });
    const [box] = (answer.body as { instances: { bbox_xyxy: number[] }[] }).instances.map(
      (i) => i.bbox_xyxy,
    );
    // Upright: 20 wide, 30 high; the block spans x 5..15 (20-15..20-5) and y 2..10 (JPEG blur allows ±1).
    [5, 2, 15, 10].forEach((edge, k) => expect(Math.abs(box[k] - edge)).toBeLessThanOrEqual(1));
  });

  it.each([
    ["an unavailable model", { model_id: "K-7 Ember" }, 409],
    ["an unknown model", { model_id: "K-9" }, 400],
    ["no model", {}, 400],
  ])("refuses %s and records nothing", async (_name, json, status) => {
    const before = (await record(slide)).inference_runs as unknown[];
    const answer = await post(`/api/images/${slide}/recognize`, json);
    expect(answer.status).toBe(status);
    expect(answer.body).toEqual({ error: expect.any(String) });
    expect((await record(slide)).inference_runs).toEqual(before);
  });
});

describe("classification suggestions", () => {
  type Candidate = { taxon_id: string; score: number; rank: string };
  type Suggestion = {
    hierarchy: { rank: string; taxon_id: string | null; candidates: Record<string, Candidate[]> };
  };

  it("answers family, genus and species candidates as a function of the box", async () => {
    const ask = (bbox: number[], model_id = "K-7.3 Sable") =>
      post(`/api/images/${slide}/classify-region`, { bbox_xyxy: bbox, model_id });
    const first = await ask([5, 4, 13, 10]);
    expect(first.status).toBe(200);
    const { suggestion } = first.body as { id: string; suggestion: Suggestion };
    const { candidates } = suggestion.hierarchy;
    const sable = MODELS[0].classifier.class_map.map((e) => e.taxon_id);
    expect(candidates.species.length).toBeGreaterThan(0);
    expect(candidates.species.every((c) => sable.includes(c.taxon_id))).toBe(true);
    for (const rank of ["family", "genus", "species"]) {
      const scores = candidates[rank].map((c) => c.score);
      expect(scores).toEqual([...scores].sort((a, b) => b - a));
      expect(scores.every((s) => s > 0 && s <= 1)).toBe(true);
      expect(candidates[rank].every((c) => c.rank === rank)).toBe(true);
    }
    // The leading species belongs to one of the genus candidates.
    const genusOfLead = ancestorOfRank(candidates.species[0].taxon_id, "genus")?.taxon_id;
    expect(candidates.genus.map((c) => c.taxon_id)).toContain(genusOfLead);

    const again = await ask([5, 4, 13, 10]);
    expect((again.body as { suggestion: unknown }).suggestion).toEqual(suggestion);
    expect((again.body as { id: string }).id).not.toBe((first.body as { id: string }).id);

    // A model that cannot recognise now still classifies with its own classes.
    const ember = await ask([5, 4, 13, 10], "K-7 Ember");
    const emberClasses = MODELS[2].classifier.class_map.map((e) => e.taxon_id);
    const emberSpecies = (ember.body as { suggestion: Suggestion }).suggestion.hierarchy.candidates
      .species;
    expect(emberSpecies.every((c) => emberClasses.includes(c.taxon_id))).toBe(true);
  });

  it("answers one suggestion per region of a batch", async () => {
    const regions = [
      { instance_id: "a", bbox_xyxy: [0, 0, 10, 10] },
      { instance_id: "b", bbox_xyxy: [20, 20, 30.5, 40] },
    ];
    const answer = await post(`/api/images/${slide}/classify-regions`, {
      model_id: "K-7.3 Sable",
      regions,
    });
    expect(answer.status).toBe(200);
    const { suggestions } = answer.body as {
      suggestions: { instance_id: string; suggestion: Suggestion }[];
    };
    expect(suggestions.map((s) => s.instance_id)).toEqual(["a", "b"]);
    expect(suggestions[0].suggestion.hierarchy.candidates.species.length).toBeGreaterThan(0);
  });

  it.each([
    [
      "513 regions",
      {
        regions: Array.from({ length: 513 }, (_, i) => ({
          instance_id: `r${i}`,
          bbox_xyxy: [0, 0, 1, 1],
        })),
      },
    ],
    ["a box outside the image", { regions: [{ instance_id: "a", bbox_xyxy: [0, 0, 49, 10] }] }],
    ["an inverted box", { regions: [{ instance_id: "a", bbox_xyxy: [10, 0, 5, 10] }] }],
    ["a box of three numbers", { regions: [{ instance_id: "a", bbox_xyxy: [0, 0, 5] }] }],
    ["a region without id", { regions: [{ bbox_xyxy: [0, 0, 5, 5] }] }],
    ["regions that are not a list", { regions: { a: [0, 0, 5, 5] } }],
    ["an unknown model", { model_id: "K-0", regions: [] }],
  ])("refuses %s", async (_name, change) => {
    const before = (await record(slide)).inference_runs as unknown[];
    const answer = await post(`/api/images/${slide}/classify-regions`, {
      model_id: "K-7.3 Sable",
      ...change,
    });
    expect(answer.status).toBe(400);
    expect(answer.body).toEqual({ error: expect.any(String) });
    expect(((await record(slide)).inference_runs as unknown[]).length).toBe(before.length);
  });

  it("accepts 512 regions in one batch", async () => {
    const regions = Array.from({ length: 512 }, (_, i) => ({
      instance_id: `r${i}`,
      bbox_xyxy: [0, 0, 1 + (i % 40), 2],
    }));
    const answer = await post(`/api/images/${slide}/classify-regions`, {
      model_id: "K-7.3 Sable",
      regions,
    });
    expect(answer.status).toBe(200);
    expect((answer.body as { suggestions: unknown[] }).suggestions).toHaveLength(512);
  });
});
