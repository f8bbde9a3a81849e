import { describe, expect, it } from "vitest";
import { createApiRequest } from "../service/apiRequest";
import { fetchCatalogue } from "./loadCatalogue";

/** A fetch whose answers the test releases by path, in the order it chooses. */
function heldFetch() {
  const pending = new Map<string, (response: Response) => void>();
  const fetch = (input: string) =>
    new Promise<Response>((resolve) => pending.set(new URL(input).pathname, resolve));
  const answer = (path: string, status: number, body: unknown) =>
    pending.get(path)!(new Response(JSON.stringify(body), { status }));
  return { fetch, pending, answer };
}

const HEALTH = { classifier: { class_map: [] }, models: [], taxonomy_version: "v" };

describe("fetchCatalogue", () => {
  it("sends both requests before either answers", async () => {
    const held = heldFetch();
    const load = fetchCatalogue(createApiRequest("https://service.test", held.fetch));
    await Promise.resolve();
    expect([...held.pending.keys()].sort()).toEqual(["/api/health", "/api/taxa"]);
    held.answer("/api/health", 200, HEALTH);
    held.answer("/api/taxa", 200, [{ taxon_id: "a", rank: "family" }, null]);
    await expect(load).resolves.toEqual({
      taxa: [{ taxon_id: "a", rank: "family" }],
      health: HEALTH,
    });
  });

  it.each<[string, [string, number, unknown][], string]>([
    [
      "the failure that comes first",
      [
        ["/api/health", 503, { error: "状态服务维护中" }],
        ["/api/taxa", 500, { error: "分类库维护中" }],
      ],
      "状态服务维护中",
    ],
    [
      "a missing classifier, whatever the models",
      [
        ["/api/taxa", 200, []],
        ["/api/health", 200, { ...HEALTH, classifier: null, models: [{ id: "m" }] }],
      ],
      "模型分类目录暂不可用，请稍后重试",
    ],
    [
      "an empty health answer",
      [
        ["/api/taxa", 200, []],
        ["/api/health", 200, null],
      ],
      "模型分类目录暂不可用，请稍后重试",
    ],
  ])("fails with %s", async (_name, answers, message) => {
    const held = heldFetch();
    const load = fetchCatalogue(createApiRequest("https://service.test", held.fetch));
    await Promise.resolve();
    for (const [path, status, body] of answers) held.answer(path, status, body);
    await expect(load).rejects.toThrow(new Error(message));
  });

  it("fails when the taxon catalogue comes back as a gateway's page, not a list", async () => {
    const held = heldFetch();
    const load = fetchCatalogue(createApiRequest("https://service.test", held.fetch));
    await Promise.resolve();
    held.answer("/api/health", 200, HEALTH);
    held.pending.get("/api/taxa")!(new Response("<!doctype html><title>502</title>"));
    await expect(load).rejects.toThrow(new Error("服务暂时不可用，请稍后重试"));
  });
});
