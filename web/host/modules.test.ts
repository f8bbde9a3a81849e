import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { saveFileDialog } from "./dialog";
import { writeFile } from "./fs";
import { PendingUpdate, checkUpdate } from "./updater";

let invoke: ReturnType<typeof vi.fn>;

beforeEach(() => {
  invoke = vi.fn((): Promise<unknown> => Promise.resolve(null));
  let next = 1;
  Object.defineProperty(window, "__SHELL_INTERNALS__", {
    value: { invoke, transformCallback: () => next++, unregisterCallback: () => {} },
    configurable: true,
  });
});

afterEach(() => {
  delete (window as unknown as Record<string, unknown>).__SHELL_INTERNALS__;
});

describe("saveFileDialog", () => {
  it("asks for a path with the suggested name and freezes the options", async () => {
    invoke.mockResolvedValueOnce("/home/u/42-records.json");
    const options = { defaultPath: "42-records.json" };
    await expect(saveFileDialog(options)).resolves.toBe("/home/u/42-records.json");
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|save", { options }, undefined);
    expect(Object.isFrozen(options)).toBe(true);
  });

  it("resolves null when cancelled", async () => {
    await expect(saveFileDialog({ defaultPath: "a.png" })).resolves.toBeNull();
  });
});

describe("writeFile", () => {
  it.each([
    { path: "/home/u/导出 a.json", encoded: "%2Fhome%2Fu%2F%E5%AF%BC%E5%87%BA%20a.json" },
    { path: new URL("file:///tmp/a%20b"), encoded: "file%3A%2F%2F%2Ftmp%2Fa%2520b" },
  ])("sends the bytes as the body with the path header ($path)", async ({ path, encoded }) => {
    const data = new Uint8Array([0, 1, 255]);
    await writeFile(path, data);
    expect(invoke).toHaveBeenCalledWith("plugin:fs|write_file", data, {
      headers: { path: encoded, options: "undefined" },
    });
  });

  it("sends given options as JSON", async () => {
    await writeFile("/a", new Uint8Array(), { append: true });
    expect(invoke.mock.calls[0][2].headers.options).toBe('{"append":true}');
  });

  it("refuses URLs that are not file URLs before calling the shell", async () => {
    const failure = writeFile(new URL("https://example.com/a"), new Uint8Array());
    await expect(failure).rejects.toThrow(TypeError);
    await expect(failure).rejects.toThrow("Must be a file URL.");
    expect(invoke).not.toHaveBeenCalled();
  });

  it("rejects with the shell's text", async () => {
    invoke.mockRejectedValueOnce("forbidden path: /etc/passwd");
    await expect(writeFile("/etc/passwd", new Uint8Array([1]))).rejects.toBe(
      "forbidden path: /etc/passwd",
    );
  });
});

describe("updates", () => {
  const offered = {
    rid: 3,
    currentVersion: "0.2.7",
    version: "0.3.0",
    date: "2026-12-01 08:00:00.0 +00:00:00",
    body: "修复",
    rawJson: { version: "0.3.0" },
  };

  it("checks with empty arguments; null means no update", async () => {
    await expect(checkUpdate()).resolves.toBeNull();
    expect(invoke).toHaveBeenCalledWith("plugin:updater|check", {}, undefined);
  });

  it("turns an offer into a pending update that installs and releases by handle", async () => {
    invoke.mockResolvedValueOnce(offered);
    const update = (await checkUpdate())!;
    expect(update).toBeInstanceOf(PendingUpdate);
    expect(update).toMatchObject({ ...offered, available: true });

    await update.downloadAndInstall();
    const [cmd, args] = invoke.mock.calls[1];
    expect(cmd).toBe("plugin:updater|download_and_install");
    expect(JSON.parse(JSON.stringify(args))).toEqual({
      onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/),
      rid: 3,
    });

    await update.close();
    expect(invoke).toHaveBeenLastCalledWith("plugin:resources|close", { rid: 3 }, undefined);
  });

  it("refuses to install before a download", async () => {
    const update = new PendingUpdate(offered);
    await expect(update.install()).rejects.toThrow("Update.install called before Update.download");
  });

  it("releases downloaded bytes before the update itself", async () => {
    const update = new PendingUpdate(offered);
    invoke.mockResolvedValueOnce(9);
    await update.download(undefined, { headers: { Accept: "x" } });
    expect(invoke.mock.calls[0][1].headers).toEqual([["accept", "x"]]);
    await update.close();
    expect(invoke.mock.calls.slice(1).map((c) => c[1])).toEqual([{ rid: 9 }, { rid: 3 }]);
  });
});
