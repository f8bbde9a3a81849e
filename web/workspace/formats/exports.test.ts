import { describe, expect, it, vi } from "vitest";
import { exportOriginal, exportRecords, saveBlobAs, type SaveTarget } from "./exports";
import type { ImageRecord } from "../../model/records";
import { bytes, fakeService, json, testServices, TEST_BASE } from "../testing/fakeService";
import { createWorkspaceOperations } from "../state/workspaceOperations";
import { createTextRequest } from "../state/workspaceServices";
import { initialWorkspaceState } from "../state/workspaceState";
import { createWorkspaceStore } from "../state/workspaceStore";

interface Recorder {
  target: SaveTarget;
  events: string[];
  written: { path: string; data: Uint8Array }[];
  timers: { callback: () => void; ms: number }[];
}

function recorder(shell: boolean, chosenPath: string | null = "/tmp/out.json"): Recorder {
  const events: string[] = [];
  const written: { path: string; data: Uint8Array }[] = [];
  const timers: { callback: () => void; ms: number }[] = [];
  return {
    events,
    written,
    timers,
    target: {
      isDesktopShell: () => shell,
      loadDialogModule: async () => {
        events.push("load dialog");
        return {
          saveFileDialog: async (options) => {
            events.push(`dialog ${options.defaultPath}`);
            return chosenPath;
          },
        };
      },
      loadFsModule: async () => {
        events.push("load fs");
        return {
          writeFile: async (path, data) => {
            events.push(`write ${path}`);
            written.push({ path: String(path), data });
          },
        };
      },
      createObjectURL: () => {
        events.push("url");
        return "blob:1";
      },
      revokeObjectURL: (url) => events.push(`revoke ${url}`),
      clickLink: (url, name) => events.push(`click ${url} ${name}`),
      setTimeout: (callback, ms) => timers.push({ callback, ms }),
    },
  };
}

describe("saveBlobAs", () => {
  const data = new Blob([new Uint8Array([0, 1, 255])], { type: "image/png" });

  it("writes through the shell after the dialog, then reports the export", async () => {
    const r = recorder(true);
    const onWritten = vi.fn();
    await saveBlobAs(data, "a b.png", onWritten, r.target);
    expect(r.events).toEqual(["load dialog", "dialog a b.png", "load fs", "write /tmp/out.json"]);
    expect([...r.written[0].data]).toEqual([0, 1, 255]);
    expect(onWritten).toHaveBeenCalledOnce();
  });

  it("ends quietly when the dialog is cancelled", async () => {
    const r = recorder(true, null);
    const onWritten = vi.fn();
    await saveBlobAs(data, "a.png", onWritten, r.target);
    expect(r.events).toEqual(["load dialog", "dialog a.png"]);
    expect(onWritten).not.toHaveBeenCalled();
  });

  it("fails with the shell's text and reports nothing when the write is refused", async () => {
    const r = recorder(true);
    r.target = {
      ...r.target,
      loadFsModule: async () => ({
        writeFile: () => Promise.reject("Command plugin:fs|write_file not allowed by ACL"),
      }),
    };
    const onWritten = vi.fn();
    await expect(saveBlobAs(data, "a.png", onWritten, r.target)).rejects.toBe(
      "Command plugin:fs|write_file not allowed by ACL",
    );
    expect(onWritten).not.toHaveBeenCalled();
  });

  it("hands a browser download over at once and releases its URL 1,000 ms later", async () => {
    const r = recorder(false);
    const onWritten = vi.fn();
    await saveBlobAs(data, "img-1-records.json", onWritten, r.target);
    expect(r.events).toEqual(["url", "click blob:1 img-1-records.json"]);
    expect(r.timers.map((timer) => timer.ms)).toEqual([1000]);
    r.timers[0].callback();
    expect(r.events.at(-1)).toBe("revoke blob:1");
    expect(onWritten).not.toHaveBeenCalled();
  });
});

const openImage: ImageRecord = {
  id: "img-1",
  filename: "%E8%97%BB%20a.png",
  width: 10,
  height: 10,
  version: 0,
};

describe("exportRecords", () => {
  it("fetches the record afresh and saves its file under the image's id", async () => {
    const service = fakeService();
    service.on(
      "GET /api/images/img-1",
      new Response('{"id":"img-1","10":1,"revision":{"instances":[]},"revisions":[]}'),
    );
    const saved: { name: string; data: Blob }[] = [];
    await exportRecords(
      openImage,
      createTextRequest(TEST_BASE, service.fetch),
      async (data, name) => {
        saved.push({ data, name });
      },
    );
    expect(saved[0].name).toBe("img-1-records.json");
    expect(saved[0].data.type).toBe("application/json");
    expect(await saved[0].data.text()).toBe(
      '{\n  "image": {\n    "id": "img-1",\n    "10": 1\n  },\n  "coordinate_space": "exif_orientation_applied_pixels",\n  "revisions": []\n}',
    );
  });

  it.each([
    ["a failing answer", json({ error: "无权查看" }, 403), "无权查看"],
    ["an answer that is not JSON", new Response("<html>"), "服务暂时不可用，请稍后重试"],
  ])("saves nothing on %s", async (_, answer, message) => {
    const service = fakeService();
    service.on("GET /api/images/img-1", answer);
    const save = vi.fn();
    await expect(
      exportRecords(openImage, createTextRequest(TEST_BASE, service.fetch), save),
    ).rejects.toThrow(message);
    expect(save).not.toHaveBeenCalled();
  });
});

describe("exportOriginal", () => {
  it("saves the uploaded bytes under the decoded name with only the token header", async () => {
    localStorage.setItem("tavirel-session", "tok");
    const service = fakeService();
    service.on("GET /api/images/img-1/original", () => bytes(new Uint8Array([7, 8]), "image/tiff"));
    const saved: { name: string; data: Blob }[] = [];
    await exportOriginal(openImage, testServices(service).download, async (data, name) => {
      saved.push({ data, name });
    });
    expect(saved[0].name).toBe("藻 a.png");
    expect(saved[0].data.type).toBe("image/tiff");
    expect([...new Uint8Array(await saved[0].data.arrayBuffer())]).toEqual([7, 8]);
    const [request] = service.sent("GET /api/images/img-1/original");
    expect(Object.fromEntries(request.headers.entries())).toEqual({ authorization: "Bearer tok" });
  });

  it("types bytes without a content type as octet stream", async () => {
    const service = fakeService();
    service.on("GET /api/images/img-1/original", () => bytes(new Uint8Array([1])));
    const save = vi.fn(async () => undefined);
    await exportOriginal(openImage, testServices(service).download, save);
    expect((save.mock.calls[0] as unknown as [Blob, string])[0].type).toBe(
      "application/octet-stream",
    );
  });

  it.each([
    ["an error text", json({ error: "原图已清理" }, 410), "原图已清理"],
    ["no error text", json({}, 500), "原始文件读取失败"],
    ["a body that is not JSON", new Response("oops", { status: 502 }), "原始文件读取失败"],
    ["a 401, without ending the session", json({ error: "未登录" }, 401), "未登录"],
    [
      "no connection",
      () => Promise.reject(new TypeError("Failed to fetch")),
      "暂时无法连接，请检查网络后重试",
    ],
  ])("fails with %s and saves nothing", async (_, answer, message) => {
    const service = fakeService();
    service.on("GET /api/images/img-1/original", answer);
    const logout = vi.fn();
    window.addEventListener("tavirel-logout", logout);
    const save = vi.fn();
    await expect(exportOriginal(openImage, testServices(service).download, save)).rejects.toThrow(
      message,
    );
    window.removeEventListener("tavirel-logout", logout);
    expect(save).not.toHaveBeenCalled();
    expect(logout).not.toHaveBeenCalled();
  });
});

describe("exports from the workspace", () => {
  async function dirtyWorkspace(chosenPath: string | null) {
    const service = fakeService();
    service.on("GET /api/images/img-1", openImage);
    service.on("GET /api/images/img-1/file", () => bytes(new Uint8Array([1]), "image/png"));
    service.on("GET /api/images/img-1/original", () => bytes(new Uint8Array([1]), "image/png"));
    const r = recorder(true, chosenPath);
    const services = { ...testServices(service), saveTarget: r.target };
    const store = createWorkspaceStore(initialWorkspaceState(null));
    const ops = createWorkspaceOperations(store, services);
    await ops.openImageRecord("img-1");
    ops.commitRegions([]);
    return { store, ops, r };
  }

  it.each([
    ["a written file", "/tmp/a.png", "已导出"],
    ["a cancelled dialog", null, "有未保存修改"],
  ])("after %s the status reads %s and the corrections stay unsaved", async (_, path, status) => {
    const { store, ops } = await dirtyWorkspace(path);
    await ops.runTask(ops.exportOriginal);
    expect(store.get()).toMatchObject({ statusText: status, dirty: true, errorText: "" });
  });
});
