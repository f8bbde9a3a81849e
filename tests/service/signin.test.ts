// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startService, type RunningService } from "./service.ts";
import { call, freshPhone } from "./testing.ts";

// The service answers over real sockets; a busy machine can make that slow.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

let service: RunningService;
let clock = 1_800_000_000_000;
const lines: string[] = [];

beforeAll(async () => {
  service = await startService({ log: (line) => lines.push(line), now: () => clock });
});
afterAll(() => service.stop());

const post = (path: string, json: unknown) => call(service.httpOrigin, "POST", path, { json });

async function askCode(phone: string): Promise<string> {
  const answer = await post("/api/auth/code", { phone });
  expect(answer).toMatchObject({ status: 200, body: { retry_after: 60 } });
  return service.lastCode(phone) as string;
}

describe("POST /api/auth/code", () => {
  it.each([
    ["10 digits", "1380000000"],
    ["12 digits", "138000000000"],
    ["not beginning with 1", "23800000000"],
    ["a space inside", "1380000 000"],
    ["full-width digit", "1380000000０"],
    ["a number", 13800000000],
    ["missing", undefined],
  ])("refuses a phone that is %s", async (_name, phone) => {
    const answer = await post("/api/auth/code", { phone });
    expect(answer.status).toBe(400);
    expect(answer.body).toEqual({ error: expect.any(String) });
  });

  it("prints a six-digit code and refuses a second request within the waiting time", async () => {
    const phone = freshPhone();
    const code = await askCode(phone);
    expect(code).toMatch(/^\d{6}$/);
    expect(lines.at(-1)).toContain(phone);
    expect(lines.at(-1)).toContain(code);
    const again = await post("/api/auth/code", { phone });
    expect(again.status).toBe(429);
    expect(service.lastCode(phone)).toBe(code);
    clock += 60_000;
    await askCode(phone);
  });

  it("answers 400 to a body that is not JSON", async () => {
    const answer = await call(service.httpOrigin, "POST", "/api/auth/code", { body: "{phone:" });
    expect(answer).toMatchObject({ status: 400, body: { error: "请求内容不是有效的 JSON" } });
  });
});

describe("POST /api/auth/login", () => {
  it("registers an unknown number at its first code sign-in and signs in once per code", async () => {
    const phone = freshPhone();
    const code = await askCode(phone);
    const login = await post("/api/auth/login", { phone, agreement_accepted: true, code });
    expect(login.status).toBe(200);
    expect(login.body).toMatchObject({
      token: expect.any(String),
      user: { phone, display_name: expect.any(String), has_password: false },
    });
    const token = (login.body as { token: string }).token;
    const account = await call(service.httpOrigin, "GET", "/api/account", { token });
    expect(account.body).toMatchObject({ phone });
    const reuse = await post("/api/auth/login", { phone, agreement_accepted: true, code });
    expect(reuse.status).toBe(401);
  });

  it.each([
    ["without the agreement", { agreement_accepted: false }, 400],
    ["with the agreement as a text", { agreement_accepted: "true" }, 400],
    ["with a wrong code", { code: "wrong!" }, 401],
    ["with both code and password", { password: "whatever1" }, 400],
    ["with neither code nor password", { code: undefined }, 400],
    ["with a bad phone", { phone: "12345" }, 400],
  ])("refuses a sign-in %s and keeps the code usable", async (_name, change, status) => {
    const phone = freshPhone();
    const code = await askCode(phone);
    const answer = await post("/api/auth/login", {
      phone,
      agreement_accepted: true,
      code,
      ...change,
    });
    expect(answer.status).toBe(status);
    expect(answer.body).toEqual({ error: expect.any(String) });
    const good = await post("/api/auth/login", { phone, agreement_accepted: true, code });
    expect(good.status).toBe(200);
  });

  it("voids a code after five wrong guesses and after five minutes", async () => {
    const guessed = freshPhone();
    const code = await askCode(guessed);
    for (let i = 0; i < 5; i += 1) {
      const wrong = await post("/api/auth/login", {
        phone: guessed,
        agreement_accepted: true,
        code: "x" + i,
      });
      expect(wrong.status).toBe(401);
    }
    expect(
      (await post("/api/auth/login", { phone: guessed, agreement_accepted: true, code })).status,
    ).toBe(401);

    const late = freshPhone();
    const lateCode = await askCode(late);
    clock += 5 * 60_000;
    expect(service.lastCode(late)).toBeUndefined();
    expect(
      (await post("/api/auth/login", { phone: late, agreement_accepted: true, code: lateCode }))
        .status,
    ).toBe(401);
  });

  it("signs in by password only once one is set", async () => {
    const phone = freshPhone();
    const before = await post("/api/auth/login", {
      phone,
      agreement_accepted: true,
      password: "password1",
    });
    expect(before.status).toBe(401);
    const code = await askCode(phone);
    const login = await post("/api/auth/login", { phone, agreement_accepted: true, code });
    const token = (login.body as { token: string }).token;
    const set = await call(service.httpOrigin, "PUT", "/api/account/password", {
      token,
      json: { password: "password1", old_password: "" },
    });
    expect(set.status).toBe(200);
    const wrong = await post("/api/auth/login", {
      phone,
      agreement_accepted: true,
      password: "password2",
    });
    expect(wrong.status).toBe(401);
    const right = await post("/api/auth/login", {
      phone,
      agreement_accepted: true,
      password: "password1",
    });
    expect(right).toMatchObject({ status: 200, body: { user: { phone, has_password: true } } });
  });
});
