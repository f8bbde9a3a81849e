// The stand-in recognition service: routing, bearer-token checks, the update endpoint, and the
// HTTP and HTTPS listeners. State lives in memory; only the certificate goes to a temp folder.
import { timingSafeEqual } from "node:crypto";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { createServer as createHttpsServer } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Accounts } from "./accounts.ts";
import { healthInfo, materialList, TAXA } from "./catalogue.ts";
import { makeCertificate } from "./certificate.ts";
import { corsHeaders, HttpError, readBody, readJsonObject, send, type Reply } from "./http.ts";
import { ImageStore, MAX_UPLOAD_BYTES } from "./images.ts";
import { renderScene, validateScene } from "./synthetic.ts";

export interface ServiceOptions {
  host?: string;
  /** 0 (the default) takes a free port. */
  httpPort?: number;
  httpsPort?: number;
  /** Where the "text messages" go; the console by default. */
  log?: (line: string) => void;
  /** The clock, for code lifetimes and creation times. */
  now?: () => number;
  /** Page origins allowed beside loopback and the desktop program's own. */
  allowedOrigins?: string[];
  /**
   * Enables the test-control paths under "/__control/" for callers that present this key in
   * "x-control-key" (test workers in other processes use them to read codes and set updates).
   */
  controlKey?: string;
  /** Largest accepted upload; 64 MiB by default. */
  maxUploadBytes?: number;
}

export interface UpdateAnswer {
  /** An object is sent as JSON; a string is sent as it stands; null answers 204. */
  manifest: unknown;
  status?: number;
}

export interface RunningService {
  httpOrigin: string;
  httpsOrigin: string;
  /** PEM of the HTTPS certificate (self-signed, also its own authority) and its file. */
  certificate: string;
  certificatePath: string;
  /** The code last "sent" to this phone (or to anyone), while valid. */
  lastCode(phone?: string): string | undefined;
  /** What "/updates/latest.json" answers; nothing set means 204. */
  setUpdateManifest(manifest: unknown, status?: number): void;
  /** A file served under "/updates/" + name. */
  setUpdateFile(name: string, bytes: Uint8Array): void;
  stop(): Promise<void>;
}

type Handler = (
  request: IncomingMessage,
  match: string[],
  phone: string,
  token: string,
) => Promise<Reply>;

interface Route {
  method: string;
  pattern: RegExp;
  handler: Handler;
}

const UPDATE_FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

function listen(server: Server, host: string, port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve((server.address() as AddressInfo).port));
  });
}

function close(server: Server): Promise<void> {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

export async function startService(options: ServiceOptions = {}): Promise<RunningService> {
  const host = options.host ?? "127.0.0.1";
  const now = options.now ?? Date.now;
  const log = options.log ?? ((line: string) => console.log(line));
  const extraOrigins = options.allowedOrigins ?? [];
  const maxUpload = options.maxUploadBytes ?? MAX_UPLOAD_BYTES;
  const tooLarge = `图片超过 ${Math.floor(maxUpload / 1024 / 1024)} MB，无法上传`;
  const accounts = new Accounts(now, log);
  const images = new ImageStore(now);
  let update: UpdateAnswer = { manifest: null };
  const updateFiles = new Map<string, Buffer>();

  const routes: Route[] = [];
  const on = (method: string, path: string, handler: Handler) =>
    routes.push({ method, pattern: new RegExp(`^${path}$`), handler });

  on("GET", "/api/account", async (_r, _m, phone) => ({ json: accounts.account(phone) }));
  on("PUT", "/api/account", async (r, _m, phone) => ({
    json: accounts.rename(phone, await readJsonObject(r)),
  }));
  on("PUT", "/api/account/password", async (r, _m, phone) => ({
    json: await accounts.setPassword(phone, await readJsonObject(r)),
  }));
  on("POST", "/api/account/logout", async (_r, _m, _p, token) => {
    accounts.logout(token);
    return { status: 204 };
  });
  on("GET", "/api/taxa", async () => ({ json: TAXA }));
  on("GET", "/api/health", async () => ({ json: healthInfo() }));
  on("GET", "/api/images", async (_r, _m, phone) => ({ json: images.list(phone) }));
  on("POST", "/api/images", async (r, _m, phone) => {
    const name = r.headers["x-file-name"];
    const bytes = await readBody(r, maxUpload, tooLarge);
    return { json: images.upload(phone, typeof name === "string" ? name : undefined, bytes) };
  });
  const image = "/api/images/([^/]+)";
  on("GET", image, async (_r, m, phone) => ({ json: images.record(images.get(phone, m[0])) }));
  on("GET", `${image}/file`, async (_r, m, phone) => {
    const file = images.workingFile(images.get(phone, m[0]));
    return { bytes: file.bytes, contentType: file.contentType };
  });
  on("GET", `${image}/original`, async (_r, m, phone) => {
    const stored = images.get(phone, m[0]);
    return { bytes: stored.bytes, contentType: stored.header.mediaType };
  });
  on("PUT", `${image}/revision`, async (r, m, phone) => {
    const body = await readJsonObject(r);
    return { json: images.saveRevision(images.get(phone, m[0]), body) };
  });
  on("POST", `${image}/recognize`, async (r, m, phone) => {
    const body = await readJsonObject(r);
    return { json: images.recognize(images.get(phone, m[0]), body) };
  });
  on("POST", `${image}/classify-region`, async (r, m, phone) => {
    const body = await readJsonObject(r);
    return { json: images.classifyRegion(images.get(phone, m[0]), body) };
  });
  on("POST", `${image}/classify-regions`, async (r, m, phone) => {
    const body = await readJsonObject(r);
    return { json: images.classifyRegions(images.get(phone, m[0]), body) };
  });
  on("GET", "/api/synthetic/materials", async () => ({ json: materialList() }));
  on("POST", "/api/synthetic", async (r, _m, phone) => {
    const scene = validateScene(await readJsonObject(r));
    if (typeof scene === "string") throw new HttpError(400, scene);
    const name = encodeURIComponent(
      `synthetic-${scene.mode}-${scene.width}x${scene.height}-${scene.seed}.png`,
    );
    const id = images.add(phone, name, renderScene(scene), "synthetic", { synthetic: scene });
    return { json: { id } };
  });

  async function updates(request: IncomingMessage, path: string): Promise<Reply> {
    if (request.method !== "GET") throw new HttpError(405, "不支持的请求方法");
    if (path === "/updates/latest.json") {
      if (update.manifest === null) return { status: update.status ?? 204 };
      return typeof update.manifest === "string"
        ? { status: update.status ?? 200, json: update.manifest, contentType: "application/json" }
        : { status: update.status ?? 200, json: update.manifest };
    }
    const file = updateFiles.get(path.slice("/updates/".length));
    if (!file) throw new HttpError(404, "更新文件不存在");
    return { bytes: file, contentType: "application/octet-stream" };
  }

  function controlAllowed(request: IncomingMessage): boolean {
    const given = request.headers["x-control-key"];
    if (!options.controlKey || typeof given !== "string") return false;
    const a = Buffer.from(given);
    const b = Buffer.from(options.controlKey);
    return a.length === b.length && timingSafeEqual(a, b);
  }

  async function control(request: IncomingMessage, url: URL): Promise<Reply> {
    if (!controlAllowed(request)) throw new HttpError(404, "接口不存在");
    if (request.method === "GET" && url.pathname === "/__control/code") {
      const code = accounts.lastCode(url.searchParams.get("phone") ?? undefined);
      if (!code) throw new HttpError(404, "没有发送过验证码");
      return { json: { code } };
    }
    if (request.method === "PUT" && url.pathname === "/__control/update") {
      const body = await readJsonObject(request);
      service.setUpdateManifest(
        body.manifest ?? null,
        typeof body.status === "number" ? body.status : undefined,
      );
      return { status: 204 };
    }
    const file = /^\/__control\/update-file\/(.+)$/.exec(url.pathname);
    if (request.method === "PUT" && file) {
      if (!UPDATE_FILE_NAME.test(decodeURIComponent(file[1])))
        throw new HttpError(400, "文件名无效");
      service.setUpdateFile(
        decodeURIComponent(file[1]),
        await readBody(request, maxUpload, "文件过大"),
      );
      return { status: 204 };
    }
    throw new HttpError(404, "接口不存在");
  }

  async function dispatch(request: IncomingMessage): Promise<Reply> {
    const url = new URL(request.url ?? "/", "http://service.invalid");
    const path = url.pathname;
    if (path.startsWith("/__control/")) return control(request, url);
    if (path === "/updates/latest.json" || path.startsWith("/updates/"))
      return updates(request, path);
    if (request.method === "POST" && path === "/api/auth/code") {
      return { json: accounts.sendCode(await readJsonObject(request)) };
    }
    if (request.method === "POST" && path === "/api/auth/login") {
      return { json: await accounts.login(await readJsonObject(request)) };
    }
    if (!path.startsWith("/api/")) throw new HttpError(404, "接口不存在");
    // Every call but sign-in needs a valid token, also for paths that do not exist.
    const { phone, token } = accounts.authenticate(request.headers.authorization);
    let pathKnown = false;
    for (const route of routes) {
      const match = route.pattern.exec(path);
      if (!match) continue;
      pathKnown = true;
      if (route.method === request.method)
        return route.handler(request, match.slice(1), phone, token);
    }
    throw pathKnown ? new HttpError(405, "不支持的请求方法") : new HttpError(404, "接口不存在");
  }

  async function handle(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const cors = corsHeaders(request, extraOrigins);
    if (request.method === "OPTIONS") {
      send(response, { status: 204 }, cors);
      return;
    }
    let reply: Reply;
    try {
      reply = await dispatch(request);
    } catch (error) {
      if (error instanceof HttpError)
        reply = { status: error.status, json: { error: error.message } };
      else {
        log(
          `[stand-in] internal error: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`,
        );
        reply = { status: 500, json: { error: "服务内部错误" } };
      }
      // Unread request bodies are drained so that the answer reaches the client.
      request.resume();
    }
    if (!response.headersSent) send(response, reply, cors);
  }

  // A client that goes away mid-answer must never take the service down with it.
  const listener = (request: IncomingMessage, response: ServerResponse) =>
    void handle(request, response).catch((error: unknown) => {
      log(`[stand-in] answer failed: ${error instanceof Error ? error.message : String(error)}`);
      response.destroy();
    });
  const folder = await mkdtemp(join(tmpdir(), "standin-service-"));
  const certificate = await makeCertificate(folder);
  const httpServer = createServer(listener);
  const httpsServer = createHttpsServer({ cert: certificate.cert, key: certificate.key }, listener);
  for (const server of [httpServer, httpsServer]) {
    // Clients close idle connections first, so a request never races the server's own close.
    server.keepAliveTimeout = 65_000;
    server.headersTimeout = 70_000;
  }
  const httpPort = await listen(httpServer, host, options.httpPort ?? 0);
  const httpsPort = await listen(httpsServer, host, options.httpsPort ?? 0);
  const origin = (scheme: string, port: number) =>
    `${scheme}://${host.includes(":") ? `[${host}]` : host}:${port}`;

  const service: RunningService = {
    httpOrigin: origin("http", httpPort),
    httpsOrigin: origin("https", httpsPort),
    certificate: certificate.cert,
    certificatePath: certificate.certPath,
    lastCode: (phone) => accounts.lastCode(phone),
    setUpdateManifest(manifest, status) {
      update = { manifest, status };
    },
    setUpdateFile(name, bytes) {
      if (!UPDATE_FILE_NAME.test(name)) throw new Error(`bad update file name ${name}`);
      updateFiles.set(name, Buffer.from(bytes));
    },
    async stop() {
      await Promise.all([close(httpServer), close(httpsServer)]);
      await rm(folder, { recursive: true, force: true });
    },
  };
  return service;
}
