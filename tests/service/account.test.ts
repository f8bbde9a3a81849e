// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startService, type RunningService } from "./service.ts";
import { call, rectanglesPng, signIn, upload } from "./testing.ts";

// The service answers over real sockets; a busy machine can make that slow.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

let service: RunningService;

beforeAll(async () => {
  service = await startService({ log: () => undefined });
});
afterAll(() => service.stop());

const request = (method: string, path: string, token: string, json?: unknown) =>
  call(service.httpOrigin, method, path, { token, json });

describe("account", () => {
  it("renames the account and refuses names the editor would not allow", async () => {
    const token = await signIn(service);
    const renamed = await request("PUT", "/api/account", token, { display_name: "显微 实验室" });
    expect(renamed).toMatchObject({
      status: 200,
      body: { display_name: "显微 实验室", has_password: false },
    });
    for (const display_name of ["", "   ", "名".repeat(41), 7]) {
      const refused = await request("PUT", "/api/account", token, { display_name });
      expect(refused.status).toBe(400);
    }
    const account = await request("GET", "/api/account", token);
    expect(account.body).toMatchObject({ display_name: "显微 实验室" });
  });

  it("sets a password without an old one, then asks for the old one", async () => {
    const token = await signIn(service);
    const short = await request("PUT", "/api/account/password", token, {
      password: "1234567",
      old_password: "",
    });
    expect(short.status).toBe(400);
    expect(
      (
        await request("PUT", "/api/account/password", token, {
          password: "12345678",
          old_password: "",
        })
      ).status,
    ).toBe(200);
    expect((await request("GET", "/api/account", token)).body).toMatchObject({
      has_password: true,
    });

    // A wrong old password is a plain refusal, not a 401 that would end the session.
    const wrongOld = await request("PUT", "/api/account/password", token, {
      password: "abcdefgh",
      old_password: "nope",
    });
    expect(wrongOld).toMatchObject({ status: 400, body: { error: "原密码不正确" } });
    const changed = await request("PUT", "/api/account/password", token, {
      password: "abcdefgh",
      old_password: "12345678",
    });
    expect(changed.status).toBe(200);
  });

  it("revokes the token at sign-out and leaves other sessions signed in", async () => {
    const first = await signIn(service);
    const logout = await request("POST", "/api/account/logout", first);
    expect(logout.status).toBe(204);
    expect(await request("GET", "/api/account", first)).toMatchObject({
      status: 401,
      body: { error: expect.any(String) },
    });
    const second = await signIn(service);
    expect((await request("GET", "/api/account", second)).status).toBe(200);
  });
});

describe("every call but sign-in needs a valid token", () => {
  const calls: [string, string][] = [
    ["GET", "/api/account"],
    ["PUT", "/api/account"],
    ["PUT", "/api/account/password"],
    ["POST", "/api/account/logout"],
    ["GET", "/api/taxa"],
    ["GET", "/api/health"],
    ["GET", "/api/images"],
    ["POST", "/api/images"],
    ["GET", "/api/images/IMAGE"],
    ["GET", "/api/images/IMAGE/file"],
    ["GET", "/api/images/IMAGE/original"],
    ["PUT", "/api/images/IMAGE/revision"],
    ["POST", "/api/images/IMAGE/recognize"],
    ["POST", "/api/images/IMAGE/classify-region"],
    ["POST", "/api/images/IMAGE/classify-regions"],
    ["GET", "/api/synthetic/materials"],
    ["POST", "/api/synthetic"],
    ["GET", "/api/no-such-call"],
  ];
  let image = "";
  let revoked = "";

  beforeAll(async () => {
    const owner = await signIn(service);
    image = await upload(service, owner, rectanglesPng(8, 8, []));
    revoked = await signIn(service);
    await request("POST", "/api/account/logout", revoked);
  });

  it.each(calls)("%s %s answers 401 with an error", async (method, path) => {
    const target = path.replace("IMAGE", image);
    for (const authorization of [
      undefined,
      "Bearer not-a-token",
      `Bearer ${revoked}`,
      "Basic abc",
    ]) {
      const answer = await call(service.httpOrigin, method, target, {
        json: method === "GET" ? undefined : {},
        headers: authorization ? { Authorization: authorization } : {},
      });
      expect(answer.status, `${authorization}`).toBe(401);
      expect(answer.body).toEqual({ error: expect.any(String) });
    }
  });

  it("answers CORS preflights from the page's origins only", async () => {
    const preflight = (origin: string) =>
      fetch(`${service.httpOrigin}/api/images`, {
        method: "OPTIONS",
        headers: {
          Origin: origin,
          "Access-Control-Request-Method": "POST",
          "Access-Control-Request-Headers": "authorization,x-file-name",
        },
      });
    for (const origin of ["http://127.0.0.1:4173", "http://localhost:5173", "shell://localhost"]) {
      const answer = await preflight(origin);
      expect(answer.status).toBe(204);
      expect(answer.headers.get("access-control-allow-origin")).toBe(origin);
      expect(answer.headers.get("access-control-allow-headers")?.toLowerCase()).toContain(
        "x-file-name",
      );
    }
    const stranger = await preflight("https://example.com");
    expect(stranger.headers.get("access-control-allow-origin")).toBeNull();
  });

  it("lets the page read its answers, refusals included", async () => {
    // Without the header the browser hides a 401's message behind a network failure.
    const origin = "http://127.0.0.1:4173";
    const token = await signIn(service);
    const variants: Record<string, string>[] = [
      { Origin: origin },
      { Origin: origin, Authorization: `Bearer ${token}` },
    ];
    for (const headers of variants) {
      const answer = await fetch(`${service.httpOrigin}/api/images`, { headers });
      expect(answer.headers.get("access-control-allow-origin")).toBe(origin);
    }
  });
});
