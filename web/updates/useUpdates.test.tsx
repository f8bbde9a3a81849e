import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateHandle } from "./updateChecks";
import { useUpdates, type UpdateEnvironment } from "./useUpdates";

function environment(shell = true) {
  const update: UpdateHandle = {
    version: "0.2.8",
    currentVersion: "0.2.7",
    downloadAndInstall: vi.fn(() => Promise.reject("failed")),
    close: vi.fn(async () => {}),
  };
  const checkUpdate = vi.fn(async (): Promise<UpdateHandle | null> => null);
  const env: UpdateEnvironment = {
    isDesktopShell: () => shell,
    loadClient: vi.fn(async () => ({ checkUpdate })),
    now: () => Date.now(),
  };
  return { env, checkUpdate, update };
}

/** Lets the awaited check finish inside act. */
const settle = () => act(async () => {});

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("useUpdates triggers", () => {
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout", "Date"],
    });
    vi.setSystemTime(new Date("2026-12-13T08:00:00Z"));
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("checks at once, every 300,000 ms, and on focus, online and visibility after 60,000 ms", async () => {
    const { env, checkUpdate } = environment();
    const { result } = renderHook(() => useUpdates(false, env));
    await settle();
    expect(checkUpdate).toHaveBeenCalledTimes(1);
    expect(result.current.updateStatus).toBe("当前已是最新版本");

    const steps: [string, number, () => void, number][] = [
      ["focus at 30 s", 30_000, () => window.dispatchEvent(new Event("focus")), 1],
      ["focus at 61 s", 31_000, () => window.dispatchEvent(new Event("focus")), 2],
      ["online at 91 s", 30_000, () => window.dispatchEvent(new Event("online")), 2],
      ["online at 122 s", 31_000, () => window.dispatchEvent(new Event("online")), 3],
      ["hidden at 200 s", 78_000, () => setVisibility("hidden"), 3],
      ["visible at 200 s", 0, () => setVisibility("visible"), 4],
    ];
    for (const [name, wait, fire, calls] of steps) {
      await act(async () => {
        vi.advanceTimersByTime(wait);
        fire();
      });
      await settle();
      expect(checkUpdate, name).toHaveBeenCalledTimes(calls);
    }
    // The repeating timer fires at 300 s and 600 s after mount.
    await act(async () => {
      vi.advanceTimersByTime(100_000);
    });
    await settle();
    expect(checkUpdate).toHaveBeenCalledTimes(5);
    await act(async () => {
      vi.advanceTimersByTime(300_000);
    });
    await settle();
    expect(checkUpdate).toHaveBeenCalledTimes(6);
  });

  it("removes every trigger when unmounted", async () => {
    const { env, checkUpdate } = environment();
    const { unmount } = renderHook(() => useUpdates(false, env));
    await settle();
    unmount();
    vi.advanceTimersByTime(900_000);
    window.dispatchEvent(new Event("focus"));
    window.dispatchEvent(new Event("online"));
    setVisibility("visible");
    await Promise.resolve();
    expect(checkUpdate).toHaveBeenCalledTimes(1);
  });

  it("outside the shell never loads the client; the manual check says where it works", async () => {
    const { env } = environment(false);
    const { result } = renderHook(() => useUpdates(false, env));
    await settle();
    vi.advanceTimersByTime(300_000);
    expect(env.loadClient).not.toHaveBeenCalled();
    expect(result.current.updateStatus).toBe("");
    await act(() => result.current.checkForUpdate(true));
    expect(result.current.updateStatus).toBe("请在 Windows 应用内检查更新");
  });

  it("installs only when the workspace holds nothing unsaved", async () => {
    const { env, checkUpdate, update } = environment();
    checkUpdate.mockResolvedValueOnce(update);
    const { result, rerender } = renderHook(({ dirty }) => useUpdates(dirty, env), {
      initialProps: { dirty: true },
    });
    await settle();
    expect(result.current.pendingUpdate).toBe(update);
    await act(() => result.current.installUpdate());
    expect(update.downloadAndInstall).not.toHaveBeenCalled();
    rerender({ dirty: false });
    await act(() => result.current.installUpdate());
    expect(update.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect(result.current.updateStatus).toBe("更新未完成，请检查网络后重试");
    expect(result.current.installingUpdate).toBe(false);
  });
});
