import { API_BASE_URL } from "./config";
import { clearSessionToken, getSessionToken, LOGOUT_EVENT } from "./session";

export const NETWORK_ERROR_TEXT = "暂时无法连接，请检查网络后重试";
export const UNREADABLE_BODY_TEXT = "服务暂时不可用，请稍后重试";

export const statusErrorText = (status: number): string => `请求未完成（${status}）`;

export type ApiRequest = <T = unknown>(path: string, options?: RequestInit) => Promise<T>;

type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

function isFileBody(body: unknown): boolean {
  return typeof Blob !== "undefined" && body instanceof Blob;
}

function hasBody(body: RequestInit["body"]): boolean {
  return body !== undefined && body !== null && body !== "";
}

async function readBody(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await response.text());
  } catch {
    return { error: UNREADABLE_BODY_TEXT };
  }
}

/** The `error` text an answer carries, or "" when it carries none. */
export function errorText(body: unknown): string {
  if (body === null || typeof body !== "object") return "";
  const message = (body as { error?: unknown }).error;
  return typeof message === "string" ? message : "";
}

/**
 * A success answer that holds `member`, the one the call goes on with. A body that was not JSON
 * (a gateway's page, read as the fallback record) or a null holds nothing to go on with: it fails
 * with the answer's `error`, else with the unreadable-body text, as a failing answer would.
 */
export function answerHolding<T>(answer: unknown, member: string): T {
  if (answer !== null && typeof answer === "object" && !Array.isArray(answer)) {
    const value = (answer as Record<string, unknown>)[member];
    if (value !== undefined && value !== null) return answer as T;
  }
  throw new Error(errorText(answer) || UNREADABLE_BODY_TEXT);
}

/** A list answer as it came (null included: an absent list counts as empty); any other fails. */
export function listAnswer<T>(answer: unknown): readonly (T | null)[] | null {
  if (answer === null || Array.isArray(answer)) return answer as (T | null)[] | null;
  throw new Error(errorText(answer) || UNREADABLE_BODY_TEXT);
}

/** Builds the service client around a base URL and a fetch, so tests can pass their own. */
export function createApiRequest(baseUrl: string, fetchImpl: Fetch): ApiRequest {
  return async <T>(path: string, options: RequestInit = {}): Promise<T> => {
    const headers = new Headers(options.headers);
    if (hasBody(options.body) && !isFileBody(options.body)) {
      headers.set("Content-Type", "application/json");
    }
    const token = getSessionToken();
    if (token) headers.set("Authorization", `Bearer ${token}`);

    let response: Response;
    try {
      response = await fetchImpl(baseUrl + path, { ...options, headers });
    } catch {
      throw new Error(NETWORK_ERROR_TEXT);
    }

    // The session ends before the caller hears of the failure: the listener runs inside dispatch.
    // A 401 speaks for the token the call carried: a session signed in since it was sent stays.
    if (response.status === 401 && !path.startsWith("/api/auth/") && getSessionToken() === token) {
      clearSessionToken();
      window.dispatchEvent(new Event(LOGOUT_EVENT));
    }

    const body = await readBody(response);
    if (!response.ok) {
      throw new Error(errorText(body) || statusErrorText(response.status));
    }
    return body as T;
  };
}

/** The service client every screen uses (the two direct file downloads excepted). */
export const apiRequest: ApiRequest = createApiRequest(API_BASE_URL, (input, init) =>
  fetch(input, init),
);
