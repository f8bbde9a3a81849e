// @vitest-environment node
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startService, type RunningService } from "./service.ts";
import { call, signIn } from "./testing.ts";

// The service answers over real sockets; a busy machine can make that slow.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

let service: RunningService;
let token: string;

beforeAll(async () => {
  service = await startService({ log: () => undefined });
  token = await signIn(service);
});
afterAll(() => service.stop());

const MIXED = {
  mode: "stress",
  taxon_ids: ["sp.brachionus-calyciflorus", "sp.euglena-gracilis"],
  instance_count: 6,
  width: 1920,
  height: 1080,
  seed: 4294967295,
  split: "train",
  imaging_group: "engineering-mixed-nonoptical",
};

const order = (json: unknown) =>
  call(service.httpOrigin, "POST", "/api/synthetic", { token, json });
const get = (path: string) => call(service.httpOrigin, "GET", path, { token });

describe("GET /api/synthetic/materials", () => {
  it("lists train and other materials, some approved for mixing", async () => {
    const answer = await get("/api/synthetic/materials");
    const { materials } = answer.body as {
      materials: {
        taxon_id: string;
        split: string;
        imaging_group: string;
        source?: { engineering_mixed_approved?: unknown };
      }[];
    };
    const train = materials.filter((m) => m.split === "train");
    const approved = train.filter((m) => m.source?.engineering_mixed_approved === true);
    expect(train.length).toBeLessThan(materials.length);
    expect(approved.length).toBeGreaterThan(6);
    expect(approved.length).toBeLessThan(train.length);
    expect(materials.every((m) => m.imaging_group)).toBe(true);
  });
});

describe("POST /api/synthetic", () => {
  it("stores the scene as a new synthetic image; the same order gives the same image", async () => {
    const first = await order(MIXED);
    expect(first.status).toBe(200);
    const { id } = first.body as { id: string };
    expect(await get(`/api/images/${id}`).then((a) => a.body)).toMatchObject({
      id,
      origin: "synthetic",
      width: 1920,
      height: 1080,
      version: 0,
    });
    const bytes = (await get(`/api/images/${id}/original`)).bytes;
    const png = PNG.sync.read(bytes);
    expect([png.width, png.height]).toEqual([1920, 1080]);

    const again = (await order(MIXED)).body as { id: string };
    expect(again.id).not.toBe(id);
    expect((await get(`/api/images/${again.id}/original`)).bytes.equals(bytes)).toBe(true);
    const other = (await order({ ...MIXED, seed: 7 })).body as { id: string };
    expect((await get(`/api/images/${other.id}/original`)).bytes.equals(bytes)).toBe(false);

    const listed = (await get("/api/images")).body as { id: string }[];
    expect(listed.slice(0, 3).map((image) => image.id)).toEqual([other.id, again.id, id]);
  });

  it("draws objects that recognition finds", async () => {
    const { id } = (await order({ ...MIXED, instance_count: 3, seed: 11 })).body as { id: string };
    const found = await call(service.httpOrigin, "POST", `/api/images/${id}/recognize`, {
      token,
      json: { model_id: "K-7.3 Sable" },
    });
    const count = (found.body as { instances: unknown[] }).instances.length;
    expect(count).toBeGreaterThanOrEqual(1);
    expect(count).toBeLessThanOrEqual(3);
  });

  it("makes a single-taxon scene with the material's imaging group", async () => {
    const answer = await order({
      ...MIXED,
      mode: "reasonable",
      taxon_ids: ["sp.trachelomonas-volvocina"],
      imaging_group: "phase-contrast-40x",
      instance_count: 1,
      seed: 0,
    });
    expect(answer.status).toBe(200);
  });

  it.each([
    ["an unknown mode", { mode: "chaos" }],
    ["no taxa", { taxon_ids: [] }],
    ["a taxon without train material", { taxon_ids: ["sp.scenedesmus-acutus"] }],
    ["a mixed scene with an unapproved material", { taxon_ids: ["sp.trachelomonas-volvocina"] }],
    ["a mixed scene with another imaging group", { imaging_group: "brightfield-40x" }],
    ["a single-taxon scene of two taxa", { mode: "reasonable", imaging_group: "brightfield-40x" }],
    [
      "a single-taxon scene with a wrong group",
      { mode: "reasonable", taxon_ids: ["sp.euglena-gracilis"] },
    ],
    ["fewer objects than taxa", { instance_count: 1 }],
    ["0 objects", { instance_count: 0 }],
    ["1001 objects", { instance_count: 1001 }],
    ["12.5 objects", { instance_count: 12.5 }],
    ["a size outside the list", { width: 1000, height: 1000 }],
    ["a width and height from different sizes", { width: 1920, height: 2160 }],
    ["a negative seed", { seed: -1 }],
    ["a seed over 32 bits", { seed: 4294967296 }],
    ["a seed as text", { seed: "1" }],
    ["another split", { split: "test" }],
  ])("refuses %s and stores nothing", async (_name, change) => {
    const before = ((await get("/api/images")).body as unknown[]).length;
    const answer = await order({ ...MIXED, ...change });
    expect(answer.status).toBe(400);
    expect(answer.body).toEqual({ error: expect.any(String) });
    expect(((await get("/api/images")).body as unknown[]).length).toBe(before);
  });
});
