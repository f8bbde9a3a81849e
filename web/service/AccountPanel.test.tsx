import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { AccountPanel } from "./AccountPanel";
import type { ApiRequest } from "./apiRequest";
import type { User } from "./session";

// Widget-heavy renders are slow on a loaded machine; this is a hang guard, not a speed check.
vi.setConfig({ testTimeout: 30_000 });

const WITH_PASSWORD: User = { display_name: "林青", phone: "13812345678", has_password: true };

function deferred() {
  let resolve!: (value: unknown) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function renderPanel(user: User, request: (path: string, init?: RequestInit) => Promise<unknown>) {
  const onChange = vi.fn();
  const onLogout = vi.fn();
  const fake = vi.fn(request);
  const view = render(
    <AccountPanel
      user={user}
      onChange={onChange}
      onLogout={onLogout}
      request={fake as unknown as ApiRequest}
    />,
  );
  return { onChange, onLogout, request: fake, view };
}

const button = (name: string) => screen.getByRole("button", { name });

describe("account header", () => {
  it.each([
    ["13812345678", "138 **** 5678"],
    ["", ""],
  ])("masks %j as %j", (phone, masked) => {
    renderPanel({ ...WITH_PASSWORD, phone }, async () => ({}));
    expect(screen.getByRole("heading", { name: "林青" }).nextSibling).toHaveTextContent(
      masked ? masked : /^$/,
    );
    if (masked) expect(screen.queryByText(phone)).toBeNull();
  });

  it.each([
    ["林青", "林", false],
    ["𠀋木", "𠀋", false],
    ["", "", true],
  ])("shows the avatar of %j", (name, letter, figure) => {
    const { view } = renderPanel({ ...WITH_PASSWORD, display_name: name }, async () => ({}));
    const avatar = view.container.querySelector(".MuiAvatar-root")!;
    expect(avatar.textContent).toBe(letter);
    expect(avatar.querySelector("svg") !== null).toBe(figure);
  });

  it("signs out through the root, even while a call runs", () => {
    const pending = deferred();
    const { onLogout } = renderPanel(WITH_PASSWORD, () => pending.promise);
    fireEvent.change(screen.getByLabelText("昵称"), { target: { value: "新名" } });
    fireEvent.click(button("保存"));
    fireEvent.click(button("退出登录"));
    expect(onLogout).toHaveBeenCalledTimes(1);
  });
});

describe("nickname", () => {
  it("is saved only when changed, then reports the saved account", async () => {
    const saved = { ...WITH_PASSWORD, display_name: "新名", extra: 1 };
    const { request, onChange, view } = renderPanel(WITH_PASSWORD, async () => saved);
    expect(button("保存")).toBeDisabled();
    fireEvent.change(screen.getByLabelText("昵称"), { target: { value: "新名" } });
    expect(button("保存")).toBeEnabled();
    await act(async () => fireEvent.click(button("保存")));
    expect(request).toHaveBeenCalledWith("/api/account", {
      method: "PUT",
      body: JSON.stringify({ display_name: "新名" }),
    });
    expect(onChange).toHaveBeenCalledWith(saved);
    expect(screen.getByRole("alert")).toHaveTextContent("个人信息已保存");
    view.rerender(
      <AccountPanel
        user={saved}
        onChange={onChange}
        onLogout={vi.fn()}
        request={request as never}
      />,
    );
    expect(button("保存")).toBeDisabled();
    expect(screen.getByRole("heading", { name: "新名" })).toBeInTheDocument();
  });

  it.each([
    [
      "an HTML page (the service client's fallback record)",
      { error: "服务暂时不可用，请稍后重试" },
    ],
    ["a null", null],
  ])("answered by %s, reports the failure and keeps the account held", async (_, answer) => {
    const { onChange } = renderPanel(WITH_PASSWORD, async () => answer);
    fireEvent.change(screen.getByLabelText("昵称"), { target: { value: "新名" } });
    await act(async () => fireEvent.click(button("保存")));
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent("服务暂时不可用，请稍后重试");
  });
});

describe("password dialog", () => {
  it.each([
    [true, "修改密码", "登录密码", "也可随时使用验证码登录", true, "old-pass"],
    [false, "设置密码", "设置登录密码", "设置后可使用手机号和密码登录", false, ""],
  ])("has_password %s: %s", async (hasPassword, action, rowTitle, caption, asksOld, sentOld) => {
    const user = { ...WITH_PASSWORD, has_password: hasPassword };
    const { request, onChange } = renderPanel(user, async () => ({}));
    expect(screen.getByText(rowTitle)).toBeInTheDocument();
    expect(screen.getByText(caption)).toBeInTheDocument();
    fireEvent.click(button(action));
    const dialog = screen.getByRole("dialog", { name: action });
    expect(within(dialog).queryByLabelText("原密码") !== null).toBe(asksOld);
    if (asksOld)
      fireEvent.change(within(dialog).getByLabelText("原密码"), { target: { value: "old-pass" } });
    const fresh = within(dialog).getByLabelText("新密码（至少 8 个字符）");
    fireEvent.change(fresh, { target: { value: "1234567" } });
    expect(within(dialog).getByRole("button", { name: "保存密码" })).toBeDisabled();
    fireEvent.change(fresh, { target: { value: "12345678" } });
    await act(async () =>
      fireEvent.click(within(dialog).getByRole("button", { name: "保存密码" })),
    );
    expect(request).toHaveBeenCalledWith("/api/account/password", {
      method: "PUT",
      body: JSON.stringify({ password: "12345678", old_password: sentOld }),
    });
    expect(onChange).toHaveBeenCalledWith({ ...user, has_password: true });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getByRole("alert")).toHaveTextContent("密码已更新");
  });

  it("cannot be closed while busy and keeps the message and passwords after a failure", async () => {
    const pending = deferred();
    renderPanel(WITH_PASSWORD, () => pending.promise);
    fireEvent.click(button("修改密码"));
    const dialog = screen.getByRole("dialog", { name: "修改密码" });
    fireEvent.change(within(dialog).getByLabelText("原密码"), { target: { value: "old" } });
    fireEvent.change(within(dialog).getByLabelText("新密码（至少 8 个字符）"), {
      target: { value: "new-password" },
    });
    fireEvent.click(within(dialog).getByRole("button", { name: "保存密码" }));

    expect(within(dialog).getByRole("button", { name: "取消" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "保存密码" })).toBeDisabled();
    fireEvent.keyDown(dialog, { key: "Escape" });
    const container = dialog.closest(".MuiDialog-container")!;
    fireEvent.mouseDown(container);
    fireEvent.click(container);
    expect(screen.getByRole("dialog", { name: "修改密码" })).toBeVisible();

    await act(async () => pending.reject(new Error("原密码不正确")));
    expect(within(dialog).getByRole("alert")).toHaveTextContent("原密码不正确");
    expect(within(dialog).getByLabelText("原密码")).toHaveValue("old");

    fireEvent.click(within(dialog).getByRole("button", { name: "取消" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getByRole("alert")).toHaveTextContent("原密码不正确");
    fireEvent.click(button("修改密码"));
    const reopened = screen.getByRole("dialog", { name: "修改密码" });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(within(reopened).getByLabelText("新密码（至少 8 个字符）")).toHaveValue("new-password");
  });
});
