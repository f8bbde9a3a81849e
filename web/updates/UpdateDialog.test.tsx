import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { UpdateDialog } from "./UpdateDialog";
import type { UpdateState } from "./useUpdates";

function state(overrides: Partial<UpdateState> = {}): UpdateState {
  return {
    updateStatus: "发现新版本 0.2.8",
    pendingUpdate: {
      version: "0.2.8",
      currentVersion: "0.2.7",
      body: null,
      downloadAndInstall: async () => {},
      close: async () => {},
    },
    installingUpdate: false,
    dirty: false,
    checkForUpdate: vi.fn(async () => {}),
    installUpdate: vi.fn(async () => {}),
    dismissUpdate: vi.fn(),
    ...overrides,
  };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("UpdateDialog", () => {
  it("shows the version, default notes, the warning and the status line", () => {
    render(<UpdateDialog open updates={state()} />);
    expect(screen.getByText("新版本 0.2.8")).toBeInTheDocument();
    expect(screen.getByText("优化使用体验与稳定性。")).toBeInTheDocument();
    expect(screen.getByText("安装将关闭应用，请先保存当前纠错结果。")).toBeInTheDocument();
    expect(screen.getByText("发现新版本 0.2.8")).toBeInTheDocument();
    expect(screen.queryByText("正在下载并安装，请稍候…")).toBeNull();
  });

  it("keeps the lines and spaces of the release notes", () => {
    const updates = state();
    updates.pendingUpdate = { ...updates.pendingUpdate!, body: "修复导出\n  改进识别" };
    render(<UpdateDialog open updates={updates} />);
    const notes = screen.getByText((_, el) => el?.textContent === "修复导出\n  改进识别");
    expect(getComputedStyle(notes).whiteSpace).toBe("pre-wrap");
  });

  it.each([
    ["idle", { installingUpdate: false, dirty: false }, false, false, true],
    ["dirty", { installingUpdate: false, dirty: true }, false, true, true],
    ["installing", { installingUpdate: true, dirty: false }, true, true, false],
  ])("buttons and closing while %s", (_name, flags, laterDisabled, installDisabled, closes) => {
    const updates = state(flags);
    render(<UpdateDialog open updates={updates} />);
    expect(button("稍后").disabled).toBe(laterDisabled);
    expect(button("安装更新").disabled).toBe(installDisabled);
    if (flags.dirty)
      expect(screen.getByText("请先保存当前纠错结果，再安装更新。")).toBeInTheDocument();
    if (flags.installingUpdate)
      expect(screen.getByText("正在下载并安装，请稍候…")).toBeInTheDocument();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(updates.dismissUpdate).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it("runs installUpdate and dismissUpdate from its buttons", () => {
    const updates = state();
    render(<UpdateDialog open updates={updates} />);
    fireEvent.click(button("安装更新"));
    expect(updates.installUpdate).toHaveBeenCalledTimes(1);
    fireEvent.click(button("稍后"));
    expect(updates.dismissUpdate).toHaveBeenCalledTimes(1);
  });

  it("stays closed while not allowed to open", () => {
    render(<UpdateDialog open={false} updates={state()} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("keeps the version and notes of the dismissed update while it fades out", () => {
    const updates = state();
    updates.pendingUpdate = { ...updates.pendingUpdate!, body: "修复导出" };
    const { rerender } = render(<UpdateDialog open updates={updates} />);
    rerender(<UpdateDialog open updates={{ ...updates, pendingUpdate: null }} />);
    expect(screen.getByText("新版本 0.2.8")).toBeInTheDocument();
    expect(screen.getByText("修复导出")).toBeInTheDocument();
  });
});
