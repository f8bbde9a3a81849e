// @vitest-environment node
import { get as httpsGet } from "node:https";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startService, type RunningService } from "./service.ts";
import { call } from "./testing.ts";

// The service answers over real sockets; a busy machine can make that slow.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

let service: RunningService;
const CONTROL_KEY = "control-key-for-this-run";

beforeAll(async () => {
  service = await startService({ log: () => undefined, controlKey: CONTROL_KEY });
});
afterAll(() => service.stop());

/** GET over HTTPS trusting only the service's own certificate. */
function secureGet(path: string, trusted = true): Promise<{ status: number; body: Buffer }> {
  return new Promise((resolve, reject) => {
    httpsGet(
      service.httpsOrigin + path,
      { ca: trusted ? service.certificate : undefined },
      (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (chunk: Buffer) => chunks.push(chunk));
        response.on("end", () =>
          resolve({ status: response.statusCode ?? 0, body: Buffer.concat(chunks) }),
        );
      },
    ).on("error", reject);
  });
}

const MANIFEST = {
  version: "0.2.8",
  notes: "修复若干问题",
  pub_date: "2026-12-01T08:00:00Z",
  platforms: {
    "windows-x86_64-nsis": { url: "https://127.0.0.1/updates/setup.exe", signature: "c2ln" },
  },
};

describe("the update endpoint", () => {
  it("answers 204 until a manifest is set, then the manifest, over HTTPS without a token", async () => {
    service.setUpdateManifest(null);
    expect((await secureGet("/updates/latest.json")).status).toBe(204);
    service.setUpdateManifest(MANIFEST);
    const answer = await secureGet("/updates/latest.json");
    expect(answer.status).toBe(200);
    expect(JSON.parse(answer.body.toString("utf8"))).toEqual(MANIFEST);
    expect((await call(service.httpOrigin, "GET", "/updates/latest.json")).body).toEqual(MANIFEST);
  });

  it.each([
    ["a raw text as it stands", "{not json", 200, "{not json"],
    ["a failing status", { error: "down" }, 503, '{"error":"down"}'],
  ])("serves %s", async (_name, manifest, status, body) => {
    service.setUpdateManifest(manifest, status);
    const answer = await secureGet("/updates/latest.json");
    expect(answer.status).toBe(status);
    expect(answer.body.toString("utf8")).toBe(body);
  });

  it("serves the package files it was given and nothing else", async () => {
    const bytes = new Uint8Array([0x50, 0x4b, 3, 4, 9, 9]);
    service.setUpdateFile("velmoc-w_0.2.8_x64-setup.nsis.zip", bytes);
    const file = await secureGet("/updates/velmoc-w_0.2.8_x64-setup.nsis.zip");
    expect(file.status).toBe(200);
    expect([...file.body]).toEqual([...bytes]);
    for (const path of ["/updates/other.zip", "/updates/..%2Fpackage.json", "/updates/"]) {
      expect((await secureGet(path)).status).toBe(404);
    }
    expect(() => service.setUpdateFile("../escape", bytes)).toThrow();
  });

  it("is refused by a client that does not trust the certificate", async () => {
    await expect(secureGet("/updates/latest.json", false)).rejects.toThrow();
  });
});

describe("test control paths", () => {
  it("read codes and set the manifest only with the key", async () => {
    const phone = "13900000001";
    await call(service.httpOrigin, "POST", "/api/auth/code", { json: { phone } });
    const withKey = { headers: { "x-control-key": CONTROL_KEY } };
    const code = await call(service.httpOrigin, "GET", `/__control/code?phone=${phone}`, withKey);
    expect(code.body).toEqual({ code: service.lastCode(phone) });
    for (const key of [undefined, "wrong", CONTROL_KEY + "x"]) {
      const refused = await call(service.httpOrigin, "GET", `/__control/code?phone=${phone}`, {
        headers: key ? { "x-control-key": key } : {},
      });
      expect(refused.status).toBe(404);
    }
    const set = await call(service.httpOrigin, "PUT", "/__control/update", {
      ...withKey,
      json: { manifest: { version: "9.9.9" } },
    });
    expect(set.status).toBe(204);
    expect((await secureGet("/updates/latest.json")).body.toString("utf8")).toBe(
      '{"version":"9.9.9"}',
    );
  });
});
