// @vitest-environment node
import { connect } from "node:net";
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startService, type RunningService } from "./service.ts";
import { call, makeJpeg, makePng, makeTiff, rectanglesPng, signIn, upload } from "./testing.ts";

// The service answers over real sockets; a busy machine can make that slow.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

let service: RunningService;
let token: string;

beforeAll(async () => {
  service = await startService({ log: () => undefined });
  token = await signIn(service);
});
afterAll(() => service.stop());

const get = (path: string, as = token) => call(service.httpOrigin, "GET", path, { token: as });

describe("uploads and the image list", () => {
  it("stores an upload under its percent-encoded name and lists the newest first", async () => {
    const owner = await signIn(service);
    const png = makePng(7, 5, () => [10, 20, 30]);
    const first = await upload(service, owner, png, "显微 图 (1).png");
    const second = await upload(service, owner, makeJpeg(4, 6), "b.jpg");

    const list = await get("/api/images", owner);
    expect(list.status).toBe(200);
    expect(list.body).toEqual([
      expect.objectContaining({ id: second, filename: "b.jpg", width: 4, height: 6 }),
      {
        id: first,
        filename: encodeURIComponent("显微 图 (1).png"),
        width: 7,
        height: 5,
        version: 0,
        latest_model: null,
        created_ms: expect.any(Number),
      },
    ]);

    const record = await get(`/api/images/${first}`, owner);
    expect(record.body).toMatchObject({
      id: first,
      origin: "upload",
      revision: null,
      revisions: [],
      inference_runs: [],
    });
    const original = await get(`/api/images/${first}/original`, owner);
    expect(original.headers.get("content-type")).toBe("image/png");
    expect(original.bytes.equals(png)).toBe(true);
    const file = await get(`/api/images/${first}/file`, owner);
    expect(file.bytes.equals(png)).toBe(true);
  });

  it("lists the newest first also when uploads share a millisecond", async () => {
    const frozen = await startService({ log: () => undefined, now: () => 1_800_000_000_000 });
    try {
      const owner = await signIn(frozen);
      const ids = [];
      for (const name of ["a.png", "b.png", "c.png"]) {
        ids.push(await upload(frozen, owner, rectanglesPng(4, 4, []), name));
      }
      const list = await call(frozen.httpOrigin, "GET", "/api/images", { token: owner });
      expect((list.body as { id: string }[]).map((image) => image.id)).toEqual(ids.reverse());
    } finally {
      await frozen.stop();
    }
  });

  it("applies EXIF orientation 6 to the size and to the working image", async () => {
    // Stored 6 wide and 4 high, left half dark: upright it is 4 wide, 6 high, top half dark.
    const jpeg = makeJpeg(6, 4, 6, (x) => (x < 3 ? [0, 0, 0] : [255, 255, 255]));
    const id = await upload(service, token, jpeg, "rotated.jpg");
    expect((await get(`/api/images/${id}`)).body).toMatchObject({ width: 4, height: 6 });

    const original = await get(`/api/images/${id}/original`);
    expect(original.bytes.equals(jpeg)).toBe(true);
    const file = await get(`/api/images/${id}/file`);
    expect(file.headers.get("content-type")).toBe("image/png");
    const upright = PNG.sync.read(file.bytes);
    expect([upright.width, upright.height]).toEqual([4, 6]);
    const luma = (x: number, y: number) => upright.data[(y * 4 + x) * 4];
    expect(luma(1, 0)).toBeLessThan(60);
    expect(luma(1, 5)).toBeGreaterThan(200);
  });

  it("serves a TIFF as an upright PNG working image, and recognises in it", async () => {
    // 16-bit grey, stored 8 wide and 6 high with a dark block at the left, orientation 6.
    const tiff = makeTiff(8, 6, (x, y) => (x >= 1 && x < 3 && y >= 2 && y < 4 ? 100 : 4000), {
      depth: 16,
      orientation: 6,
    });
    const id = await upload(service, token, tiff, "slide.tif");
    expect((await get(`/api/images/${id}`)).body).toMatchObject({ width: 6, height: 8 });
    expect((await get(`/api/images/${id}/original`)).bytes.equals(tiff)).toBe(true);
    const file = await get(`/api/images/${id}/file`);
    expect(file.headers.get("content-type")).toBe("image/png");
    expect([PNG.sync.read(file.bytes).width, PNG.sync.read(file.bytes).height]).toEqual([6, 8]);
    const found = await call(service.httpOrigin, "POST", `/api/images/${id}/recognize`, {
      token,
      json: { model_id: "K-7.3 Sable" },
    });
    // Upright, the block spans x 2..4 (6 − 4 .. 6 − 2) and y 1..3.
    expect(
      (found.body as { instances: { bbox_xyxy: number[] }[] }).instances.map((i) => i.bbox_xyxy),
    ).toEqual([[2, 1, 4, 3]]);
  });

  const bad: [string, Record<string, string>, Buffer | string, number][] = [
    ["no file name", {}, rectanglesPng(4, 4, []), 400],
    [
      "a file name that is not percent-encoding",
      { "x-file-name": "%E4%B8" },
      rectanglesPng(4, 4, []),
      400,
    ],
    ["an empty file name", { "x-file-name": "%20" }, rectanglesPng(4, 4, []), 400],
    ["a text file", { "x-file-name": "notes.txt" }, "just some notes", 415],
    ["a PDF", { "x-file-name": "a.pdf" }, "%PDF-1.7\n", 415],
    ["an empty body", { "x-file-name": "a.png" }, Buffer.alloc(0), 400],
    [
      "a PNG cut after its signature",
      { "x-file-name": "a.png" },
      rectanglesPng(4, 4, []).subarray(0, 10),
      400,
    ],
  ];

  it.each(bad)("refuses %s and stores nothing", async (_name, headers, body, status) => {
    const owner = await signIn(service);
    const answer = await call(service.httpOrigin, "POST", "/api/images", {
      token: owner,
      headers,
      body,
    });
    expect(answer.status).toBe(status);
    expect(answer.body).toEqual({ error: expect.any(String) });
    expect((await get("/api/images", owner)).body).toEqual([]);
  });

  it("keeps serving after a client drops an upload half-way", async () => {
    const { hostname, port } = new URL(service.httpOrigin);
    await new Promise<void>((done, fail) => {
      const socket = connect(Number(port), hostname, () => {
        socket.write(
          `POST /api/images HTTP/1.1\r\nHost: ${hostname}\r\nAuthorization: Bearer ${token}\r\n` +
            "x-file-name: cut.png\r\nContent-Length: 100000\r\n\r\n\x89PNG",
          () => {
            socket.destroy();
            done();
          },
        );
      });
      socket.on("error", fail);
    });
    const list = await get("/api/images");
    expect(list.status).toBe(200);
    expect((list.body as { filename: string }[]).map((image) => image.filename)).not.toContain(
      "cut.png",
    );
  });

  it("refuses an upload over the size limit", async () => {
    const small = await startService({ log: () => undefined, maxUploadBytes: 4096 });
    try {
      const owner = await signIn(small);
      const png = rectanglesPng(4, 4, []);
      const send = (size: number) => {
        const bytes = Buffer.alloc(size);
        png.copy(bytes);
        return call(small.httpOrigin, "POST", "/api/images", {
          token: owner,
          headers: { "x-file-name": "big.png" },
          body: bytes,
        });
      };
      expect((await send(4097)).status).toBe(413);
      expect((await send(4096)).status).toBe(200);
      expect(
        (await call(small.httpOrigin, "GET", "/api/images", { token: owner })).body,
      ).toHaveLength(1);
    } finally {
      await small.stop();
    }
  });
});

describe("another user's images", () => {
  it.each(["", "/file", "/original"])(
    "are unknown on GET %s, like missing ones",
    async (suffix) => {
      const owner = await signIn(service);
      const id = await upload(service, owner, rectanglesPng(4, 4, []));
      for (const path of [`/api/images/${id}${suffix}`, `/api/images/img-missing${suffix}`]) {
        const answer = await get(path);
        expect(answer.status).toBe(404);
        expect(answer.body).toEqual({ error: expect.any(String) });
      }
    },
  );

  it.each([
    [
      "revision",
      "PUT",
      {
        base_version: 0,
        instances: [],
        review_status: "draft",
        annotation_complete: false,
        experiment: {},
        inference_run_id: null,
      },
    ],
    ["recognize", "POST", { model_id: "K-7.3 Sable" }],
    ["classify-region", "POST", { model_id: "K-7.3 Sable", bbox_xyxy: [0, 0, 1, 1] }],
    ["classify-regions", "POST", { model_id: "K-7.3 Sable", regions: [] }],
  ])("cannot be changed through /%s", async (action, method, json) => {
    const owner = await signIn(service);
    const id = await upload(service, owner, rectanglesPng(4, 4, []));
    const answer = await call(service.httpOrigin, method, `/api/images/${id}/${action}`, {
      token,
      json,
    });
    expect(answer.status).toBe(404);
    expect((await get(`/api/images/${id}`, owner)).body).toMatchObject({
      version: 0,
      inference_runs: [],
    });
  });
});
