// Small HTTP helpers of the stand-in service: failures as values with Chinese texts, bounded body
// reading, JSON parsing, and the CORS rule.
import type { IncomingMessage, ServerResponse } from "node:http";

/** A failing answer: the status and the `error` text of its body. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export interface Reply {
  status?: number;
  /** A JSON value, or raw bytes sent with `contentType`. */
  json?: unknown;
  bytes?: Buffer;
  contentType?: string;
}

/**
 * Reads the whole body. A body over `limit` bytes is drained (so the client still gets the
 * answer) and then refused with 413 and `tooLarge`.
 */
export async function readBody(
  request: IncomingMessage,
  limit: number,
  tooLarge: string,
): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    const part = chunk as Buffer;
    size += part.length;
    if (size <= limit) chunks.push(part);
  }
  if (size > limit) throw new HttpError(413, tooLarge);
  return Buffer.concat(chunks);
}

export const MAX_JSON_BYTES = 16 * 1024 * 1024;

/** Reads a JSON object body; anything else is a 400 with a text saying what was wrong. */
export async function readJsonObject(request: IncomingMessage): Promise<Record<string, unknown>> {
  const raw = await readBody(request, MAX_JSON_BYTES, "请求内容过大");
  let value: unknown;
  try {
    value = JSON.parse(raw.toString("utf8"));
  } catch {
    throw new HttpError(400, "请求内容不是有效的 JSON");
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    throw new HttpError(400, "请求内容应为 JSON 对象");
  }
  return value as Record<string, unknown>;
}

const LOOPBACK_ORIGIN = /^https?:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d+)?$/;
/** The desktop program's page origins (WebKitGTK and WebView2 forms). */
const SHELL_ORIGINS = new Set([
  "shell://localhost",
  "http://shell.localhost",
  "https://shell.localhost",
]);

export function originAllowed(origin: string, extra: readonly string[]): boolean {
  return LOOPBACK_ORIGIN.test(origin) || SHELL_ORIGINS.has(origin) || extra.includes(origin);
}

export function corsHeaders(
  request: IncomingMessage,
  extra: readonly string[],
): Record<string, string> {
  const origin = request.headers.origin;
  if (!origin || !originAllowed(origin, extra)) return {};
  const headers: Record<string, string> = {
    "Access-Control-Allow-Origin": origin,
    Vary: "Origin",
  };
  if (request.method === "OPTIONS") {
    headers["Access-Control-Allow-Methods"] = "GET, POST, PUT, OPTIONS";
    headers["Access-Control-Allow-Headers"] = "Authorization, Content-Type, x-file-name";
    headers["Access-Control-Max-Age"] = "600";
    if (request.headers["access-control-request-private-network"] === "true") {
      headers["Access-Control-Allow-Private-Network"] = "true";
    }
  }
  return headers;
}

export function send(
  response: ServerResponse,
  reply: Reply,
  headers: Record<string, string>,
): void {
  const status = reply.status ?? 200;
  if (reply.bytes) {
    response.writeHead(status, {
      ...headers,
      "Content-Type": reply.contentType ?? "application/octet-stream",
      "Content-Length": String(reply.bytes.length),
      "Cache-Control": "no-store",
    });
    response.end(reply.bytes);
    return;
  }
  if (reply.json === undefined || status === 204) {
    response.writeHead(status, { ...headers, "Cache-Control": "no-store" });
    response.end();
    return;
  }
  const body = Buffer.from(
    typeof reply.json === "string" && reply.contentType ? reply.json : JSON.stringify(reply.json),
  );
  response.writeHead(status, {
    ...headers,
    "Content-Type": reply.contentType ?? "application/json; charset=utf-8",
    "Content-Length": String(body.length),
    "Cache-Control": "no-store",
  });
  response.end(body);
}
