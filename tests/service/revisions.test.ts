// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startService, type RunningService } from "./service.ts";
import { call, rectanglesPng, signIn, upload } from "./testing.ts";

// The service answers over real sockets; a busy machine can make that slow.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

let service: RunningService;
let token: string;

beforeAll(async () => {
  service = await startService({ log: () => undefined });
  token = await signIn(service);
});
afterAll(() => service.stop());

const region = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  taxon_id: null,
  bbox_xyxy: [1, 2, 10.5, 12],
  count_unit: "individual",
  flags: [],
  ...extra,
});

function body(base_version: number, instances: unknown[], inference_run_id: string | null = null) {
  return {
    base_version,
    instances,
    review_status: "draft",
    annotation_complete: false,
    experiment: { sample_code: "", field_id: "", method: "", non_overlapping: false },
    inference_run_id,
  };
}

const save = (id: string, json: unknown) =>
  call(service.httpOrigin, "PUT", `/api/images/${id}/revision`, { token, json });
const record = async (id: string) =>
  (await call(service.httpOrigin, "GET", `/api/images/${id}`, { token })).body as Record<
    string,
    unknown
  >;

describe("PUT /revision", () => {
  it("saves new versions on the current one and refuses a stale base without a change", async () => {
    const id = await upload(service, token, rectanglesPng(40, 30, [{ x: 3, y: 3, w: 6, h: 6 }]));
    const run = (
      await call(service.httpOrigin, "POST", `/api/images/${id}/recognize`, {
        token,
        json: { model_id: "K-7.3 Sable" },
      })
    ).body as { id: string };
    const kept = region("r1", {
      taxon_id: "sp.euglena-gracilis",
      flags: ["uncertain", "immature"],
      classification: {
        hierarchy: { rank: "genus", taxon_id: "gen.euglena", candidates: {} },
        extra: [1],
      },
      lab_note: { any: "thing" },
    });

    const first = await save(id, body(0, [kept], run.id));
    expect(first).toMatchObject({ status: 200, body: { version: 1 } });
    const second = await save(id, body(1, [kept, region("r2", { count_unit: "colony" })], run.id));
    expect(second.body).toEqual({ version: 2 });

    const stale = await save(id, body(1, [], null));
    expect(stale.status).toBe(409);
    expect(stale.body).toEqual({ error: expect.any(String) });

    const stored = await record(id);
    expect(stored.version).toBe(2);
    expect(stored.revision).toMatchObject({
      version: 2,
      inference_run_id: run.id,
      review_status: "draft",
    });
    // Regions come back exactly as saved, fields the service does not know included.
    expect((stored.revision as { instances: unknown[] }).instances).toEqual([
      kept,
      region("r2", { count_unit: "colony" }),
    ]);
    expect((stored.revisions as unknown[]).length).toBe(2);
    const listed = (await call(service.httpOrigin, "GET", "/api/images", { token })).body as {
      id: string;
      version: number;
    }[];
    expect(listed.find((image) => image.id === id)?.version).toBe(2);
  });

  it.each([
    ["a body that is not JSON", "{not json"],
    ["a list body", []],
    ["base_version as text", { ...body(0, []), base_version: "0" }],
    ["no base_version", { ...body(0, []), base_version: undefined }],
    ["no inference_run_id", { ...body(0, []), inference_run_id: undefined }],
    ["instances that are not a list", { ...body(0, []), instances: {} }],
    ["a region without id", body(0, [{ ...region("x"), id: "" }])],
    ["two regions with one id", body(0, [region("x"), region("x")])],
    ["a box outside the image", body(0, [region("x", { bbox_xyxy: [0, 0, 41, 5] })])],
    ["an inverted box", body(0, [region("x", { bbox_xyxy: [9, 0, 3, 5] })])],
    ["a box with a text edge", body(0, [region("x", { bbox_xyxy: [0, 0, "5", 5] })])],
    ["an unknown count unit", body(0, [region("x", { count_unit: "dozen" })])],
    ["an unknown flag", body(0, [region("x", { flags: ["broken"] })])],
    ["a repeated flag", body(0, [region("x", { flags: ["colony", "colony"] })])],
    ["a taxon that is a number", body(0, [region("x", { taxon_id: 7 })])],
    ["no experiment", { ...body(0, []), experiment: null }],
    ["annotation_complete as text", { ...body(0, []), annotation_complete: "false" }],
    ["a run of another image", body(0, [], "run-elsewhere")],
  ])("refuses %s and keeps the image as it was", async (_name, json) => {
    const id = await upload(service, token, rectanglesPng(40, 30, []));
    const answer =
      typeof json === "string"
        ? await call(service.httpOrigin, "PUT", `/api/images/${id}/revision`, { token, body: json })
        : await save(id, json);
    expect(answer.status).toBe(400);
    expect(answer.body).toEqual({ error: expect.any(String) });
    expect(await record(id)).toMatchObject({ version: 0, revision: null, revisions: [] });
  });
});
