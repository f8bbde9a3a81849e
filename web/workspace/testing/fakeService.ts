// A stand-in for the recognition service inside unit tests: routes keyed by method and path,
// every request recorded, and the workspace's services built around it.

import { createApiRequest } from "../../service/apiRequest";
import type { SaveTarget } from "../formats/exports";
import type { WorkspaceServices } from "../state/workspaceServices";
import { createDirectDownload, createTextRequest } from "../state/workspaceServices";
import type { WorkingImage } from "../state/workspaceTypes";

export const TEST_BASE = "https://service.test";

export interface RecordedRequest {
  readonly method: string;
  readonly path: string;
  readonly headers: Headers;
  readonly body: RequestInit["body"];
  /** The JSON body parsed, for JSON requests. */
  readonly json: unknown;
}

export type Route = (request: RecordedRequest) => Response | Promise<Response>;

export const json = (body: unknown, status = 200): Response =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

export const bytes = (
  data: Uint8Array<ArrayBuffer> | string,
  type?: string,
  status = 200,
): Response => new Response(data, { status, headers: type ? { "Content-Type": type } : {} });

export interface FakeService {
  readonly routes: Map<string, Route>;
  readonly requests: RecordedRequest[];
  readonly fetch: (input: string, init?: RequestInit) => Promise<Response>;
  /** Sets the answer of "METHOD /path": a JSON body, a response, or a route. */
  on(key: string, answer: unknown): void;
  /** Sets the route that answers "METHOD /path". */
  handle(key: string, route: Route): void;
  /** The requests sent to "METHOD /path". */
  sent(key: string): RecordedRequest[];
}

export function fakeService(): FakeService {
  const routes = new Map<string, Route>();
  const requests: RecordedRequest[] = [];
  return {
    routes,
    requests,
    async fetch(input, init = {}) {
      const method = init.method ?? "GET";
      const path = input.slice(TEST_BASE.length);
      const body = init.body;
      let parsed: unknown;
      if (typeof body === "string") parsed = JSON.parse(body);
      const request = { method, path, headers: new Headers(init.headers), body, json: parsed };
      requests.push(request);
      const route = routes.get(`${method} ${path}`);
      if (!route) return json({ error: `no route ${method} ${path}` }, 404);
      return route(request);
    },
    handle(key, route) {
      routes.set(key, route);
    },
    on(key, route) {
      if (typeof route === "function") routes.set(key, route as Route);
      else if (route instanceof Response) routes.set(key, () => route.clone());
      else routes.set(key, () => json(route));
    },
    sent(key) {
      return requests.filter((request) => `${request.method} ${request.path}` === key);
    },
  };
}

/** A decoded image as the tests see it: it remembers the bytes' type. */
export interface FakeImage {
  readonly decodedType: string;
}

export interface TestServices extends WorkspaceServices {
  stored: string | null;
}

/** The workspace's services on the fake service; bytes typed "broken" fail to decode. */
export function testServices(service: FakeService, stored: string | null = null): TestServices {
  const saveTarget: SaveTarget = {
    isDesktopShell: () => false,
    loadDialogModule: () => Promise.reject("no shell"),
    loadFsModule: () => Promise.reject("no shell"),
    createObjectURL: () => "blob:test",
    revokeObjectURL: () => undefined,
    clickLink: () => undefined,
    setTimeout: () => undefined,
  };
  const services: TestServices = {
    stored,
    api: createApiRequest(TEST_BASE, service.fetch),
    requestText: createTextRequest(TEST_BASE, service.fetch),
    download: createDirectDownload(
      TEST_BASE,
      service.fetch,
      () => localStorage.getItem("tavirel-session") ?? "",
    ),
    decodeImage: async (data) => {
      if (data.type === "image/broken") throw new Error("decode");
      return { decodedType: data.type } as unknown as WorkingImage;
    },
    readModelChoice: () => services.stored,
    storeModelChoice: (id) => {
      services.stored = id;
    },
    saveTarget,
  };
  return services;
}
