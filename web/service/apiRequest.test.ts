import { describe, expect, it, vi } from "vitest";
import { createApiRequest } from "./apiRequest";
import { getSessionToken, LOGOUT_EVENT, SESSION_STORAGE_KEY } from "./session";

const BASE = "https://service.test";

function answer(status: number, body: string) {
  return vi.fn(async () => new Response(status === 204 ? null : body, { status }));
}

describe("apiRequest answers", () => {
  it.each([
    ["200 JSON", 200, '{"a":1}', "/api/x", { ok: { a: 1 } }],
    ["200 JSON list", 200, "[1,2]", "/api/x", { ok: [1, 2] }],
    ["204 empty", 204, "", "/api/account/logout", { ok: { error: "服务暂时不可用，请稍后重试" } }],
    ["400 with error", 400, '{"error":"号码格式不正确"}', "/api/x", { fail: "号码格式不正确" }],
    ["400 without error", 400, '{"detail":"x"}', "/api/x", { fail: "请求未完成（400）" }],
    ["400 with empty error", 400, '{"error":""}', "/api/x", { fail: "请求未完成（400）" }],
    ["502 HTML", 502, "<html>Bad gateway</html>", "/api/x", { fail: "服务暂时不可用，请稍后重试" }],
    ["401 inside auth", 401, '{"error":"验证码错误"}', "/api/auth/login", { fail: "验证码错误" }],
    ["401 outside auth", 401, "", "/api/images", { fail: "服务暂时不可用，请稍后重试" }],
  ])("%s", async (_name, status, body, path, expected) => {
    const request = createApiRequest(BASE, answer(status, body));
    const result = request(path);
    if ("ok" in expected) await expect(result).resolves.toEqual(expected.ok);
    else await expect(result).rejects.toThrow(new Error(expected.fail));
  });

  it("fails with the network text when the request cannot be made", async () => {
    const request = createApiRequest(BASE, async () => {
      throw new TypeError("Failed to fetch");
    });
    await expect(request("/api/health")).rejects.toThrow("暂时无法连接，请检查网络后重试");
  });
});

describe("apiRequest headers", () => {
  function sentHeaders(fetchMock: ReturnType<typeof answer>): Headers {
    const init = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    return new Headers(init[1].headers);
  }

  it.each([
    ["JSON body with token", '{"phone":"1"}', "tok", "application/json", "Bearer tok"],
    ["no body, no token", undefined, "", null, null],
    ["empty body", "", "tok", null, "Bearer tok"],
    ["file body", new Blob([new Uint8Array([1, 2])]), "tok", null, "Bearer tok"],
  ])("%s", async (_name, body, token, contentType, authorization) => {
    if (token) localStorage.setItem(SESSION_STORAGE_KEY, token);
    const fetchMock = answer(200, "{}");
    await createApiRequest(BASE, fetchMock)("/api/images", { method: "POST", body });
    const headers = sentHeaders(fetchMock);
    expect(headers.get("Content-Type")).toBe(contentType);
    expect(headers.get("Authorization")).toBe(authorization);
  });

  it("keeps the caller's headers and replaces same-named ones with its own", async () => {
    localStorage.setItem(SESSION_STORAGE_KEY, "tok");
    const fetchMock = answer(200, "{}");
    await createApiRequest(BASE, fetchMock)("/api/images", {
      method: "PUT",
      body: "{}",
      headers: { "x-file-name": "a%20b.png", authorization: "Bearer other", "content-type": "x/y" },
    });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("https://service.test/api/images");
    expect(init.method).toBe("PUT");
    const headers = new Headers(init.headers);
    expect(headers.get("x-file-name")).toBe("a%20b.png");
    expect(headers.get("Authorization")).toBe("Bearer tok");
    expect(headers.get("Content-Type")).toBe("application/json");
  });
});

describe("forced sign-out", () => {
  it("removes the token and dispatches the event before the call fails", async () => {
    localStorage.setItem(SESSION_STORAGE_KEY, "tok");
    const order: string[] = [];
    const listener = () => order.push(`event, token=${JSON.stringify(getSessionToken())}`);
    window.addEventListener(LOGOUT_EVENT, listener);
    try {
      await createApiRequest(
        BASE,
        answer(401, '{"error":"登录已失效"}'),
      )("/api/images").catch((error: Error) => order.push(`failed: ${error.message}`));
    } finally {
      window.removeEventListener(LOGOUT_EVENT, listener);
    }
    expect(order).toEqual(['event, token=""', "failed: 登录已失效"]);
  });

  // A sign-out and a new sign-in, or a sign-in after "重试", can happen while an older call is
  // still on its way: its 401 speaks for the token it carried, not for the one stored since.
  it.each([
    ["a token stored since a call without one", "", "new"],
    ["a new session's token", "old", "new"],
  ])("keeps %s", async (_name, sentWith, storedSince) => {
    if (sentWith) localStorage.setItem(SESSION_STORAGE_KEY, sentWith);
    else localStorage.removeItem(SESSION_STORAGE_KEY);
    const listener = vi.fn();
    window.addEventListener(LOGOUT_EVENT, listener);
    const fetchMock = vi.fn(async () => {
      localStorage.setItem(SESSION_STORAGE_KEY, storedSince);
      return new Response('{"error":"登录已失效"}', { status: 401 });
    });
    const result = createApiRequest(BASE, fetchMock)("/api/account");
    await expect(result).rejects.toThrow("登录已失效");
    window.removeEventListener(LOGOUT_EVENT, listener);
    expect(listener).not.toHaveBeenCalled();
    expect(getSessionToken()).toBe(storedSince);
  });

  it("never touches the token for sign-in paths", async () => {
    localStorage.setItem(SESSION_STORAGE_KEY, "tok");
    const listener = vi.fn();
    window.addEventListener(LOGOUT_EVENT, listener);
    await createApiRequest(BASE, answer(401, "{}"))("/api/auth/code").catch(() => undefined);
    window.removeEventListener(LOGOUT_EVENT, listener);
    expect(listener).not.toHaveBeenCalled();
    expect(getSessionToken()).toBe("tok");
  });
});
