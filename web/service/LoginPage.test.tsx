import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ApiRequest } from "./apiRequest";
import { LoginPage } from "./LoginPage";
import { SESSION_STORAGE_KEY } from "./session";

// Widget-heavy renders are slow on a loaded machine; this is a hang guard, not a speed check.
vi.setConfig({ testTimeout: 30_000 });

const USER = { display_name: "林青", phone: "13812345678", has_password: false };

function renderPage(request: (path: string, init?: RequestInit) => Promise<unknown>) {
  const onLogin = vi.fn();
  const onLegal = vi.fn();
  const fake = vi.fn(request);
  render(<LoginPage onLogin={onLogin} onLegal={onLegal} request={fake as unknown as ApiRequest} />);
  return { onLogin, onLegal, request: fake };
}

const field = (label: string) => screen.getByLabelText(label);
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const type = (label: string, text: string) =>
  fireEvent.change(field(label), { target: { value: text } });
const chooseTab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));

afterEach(() => vi.useRealTimers());

describe("sign-in enabled states", () => {
  it.each([
    ["valid code sign-in", "验证码登录", "13812345678", "123456", "", true, true, true],
    ["10 digits", "验证码登录", "1381234567", "123456", "", true, false, false],
    ["starts with 2", "验证码登录", "23812345678", "123456", "", true, false, false],
    ["inner space", "验证码登录", "138 1234567", "123456", "", true, false, false],
    ["full-width digit", "验证码登录", "1381234567８", "123456", "", true, false, false],
    ["code of 5", "验证码登录", "13812345678", "12345", "", true, true, false],
    ["code of any 6 characters", "验证码登录", "13812345678", "ab c-D", "", true, true, true],
    ["box not ticked", "验证码登录", "13812345678", "123456", "", false, true, false],
    ["password present", "密码登录", "13812345678", "", "x", true, true, true],
    ["password empty", "密码登录", "13812345678", "123456", "", true, true, false],
  ])("%s", (_name, tab, phone, code, password, agreed, codeButton, loginButton) => {
    renderPage(async () => ({}));
    type("手机号", phone);
    type("验证码", code);
    if (agreed) fireEvent.click(field("我已阅读并同意"));
    chooseTab(tab);
    if (password) type("密码", password);
    expect(button("登录")).toHaveProperty("disabled", !loginButton);
    chooseTab("验证码登录");
    expect(button("获取验证码")).toHaveProperty("disabled", !codeButton);
  });

  it("submits nothing by Enter while the box is not ticked", () => {
    const { request } = renderPage(async () => ({}));
    type("手机号", "13812345678");
    type("验证码", "123456");
    fireEvent.submit(field("验证码").closest("form")!);
    expect(request).not.toHaveBeenCalled();
  });
});

describe("signing in", () => {
  it.each([
    ["验证码登录", { phone: "13812345678", agreement_accepted: true, code: "654321" }],
    ["密码登录", { phone: "13812345678", agreement_accepted: true, password: "s3cret!" }],
  ])(
    "sends only the secret of the %s tab, stores the token, then hands over the user",
    async (tab, body) => {
      const { request, onLogin } = renderPage(async () => ({ token: "tok-1", user: USER }));
      type("手机号", "13812345678");
      type("验证码", "654321");
      chooseTab("密码登录");
      type("密码", "s3cret!");
      chooseTab(tab);
      fireEvent.click(field("我已阅读并同意"));
      onLogin.mockImplementation(() =>
        expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBe("tok-1"),
      );
      await act(async () => fireEvent.click(button("登录")));
      expect(request).toHaveBeenCalledWith("/api/auth/login", {
        method: "POST",
        body: JSON.stringify(body),
      });
      expect(onLogin).toHaveBeenCalledWith(USER);
    },
  );

  it("keeps what was typed on failure and empties the error before the next attempt", async () => {
    let answer: (value: unknown) => void = () => {};
    let fail: (error: Error) => void = () => {};
    renderPage(
      () =>
        new Promise((resolve, reject) => {
          answer = resolve;
          fail = reject;
        }),
    );
    type("手机号", "13812345678");
    type("验证码", "000000");
    fireEvent.click(field("我已阅读并同意"));
    fireEvent.click(button("登录"));
    expect(button("请稍候…")).toBeDisabled();
    await act(async () => fail(new Error("验证码错误")));
    expect(screen.getByRole("alert")).toHaveTextContent("验证码错误");
    expect(field("手机号")).toHaveValue("13812345678");
    expect(field("验证码")).toHaveValue("000000");
    expect(field("我已阅读并同意")).toBeChecked();
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBeNull();

    fireEvent.click(button("登录"));
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => answer({ token: "t", user: USER }));
  });

  it("reports a success without a token as a failure and stores nothing", async () => {
    const { onLogin } = renderPage(async () => ({ error: "服务暂时不可用，请稍后重试" }));
    type("手机号", "13812345678");
    type("验证码", "000000");
    fireEvent.click(field("我已阅读并同意"));
    await act(async () => fireEvent.click(button("登录")));
    expect(screen.getByRole("alert")).toHaveTextContent("服务暂时不可用，请稍后重试");
    expect(onLogin).not.toHaveBeenCalled();
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBeNull();
  });
});

describe("text-message code", () => {
  it("counts down across tab switches and keeps the notice beside later errors", async () => {
    vi.useFakeTimers();
    const { request } = renderPage(async (path) => {
      if (path === "/api/auth/code") return { retry_after: 3 };
      throw new Error("密码错误");
    });
    type("手机号", "13812345678");
    await act(async () => fireEvent.click(button("获取验证码")));
    expect(request).toHaveBeenCalledWith("/api/auth/code", {
      method: "POST",
      body: JSON.stringify({ phone: "13812345678" }),
    });
    expect(button("3 秒后重试")).toBeDisabled();
    expect(screen.getByText("验证码已发送，5 分钟内有效")).toBeInTheDocument();

    chooseTab("密码登录");
    act(() => vi.advanceTimersByTime(1000));
    type("密码", "wrong-password");
    fireEvent.click(field("我已阅读并同意"));
    await act(async () => fireEvent.click(button("登录")));
    expect(screen.getByText("密码错误")).toBeInTheDocument();
    expect(screen.getByText("验证码已发送，5 分钟内有效")).toBeInTheDocument();

    chooseTab("验证码登录");
    expect(screen.queryByText("密码错误")).toBeNull();
    expect(button("2 秒后重试")).toBeDisabled();
    act(() => vi.advanceTimersByTime(1000));
    expect(button("1 秒后重试")).toBeDisabled();
    act(() => vi.advanceTimersByTime(1000));
    expect(button("获取验证码")).toBeEnabled();
    expect(screen.getByText("验证码已发送，5 分钟内有效")).toBeInTheDocument();
  });

  it.each([[{}], [{ retry_after: 0 }]])("starts no count-down for %j", async (answer) => {
    renderPage(async () => answer);
    type("手机号", "13812345678");
    await act(async () => fireEvent.click(button("获取验证码")));
    expect(button("获取验证码")).toBeEnabled();
  });

  // The service client reads a body that is not JSON (a gateway's page) as this record.
  it("reports a success whose body could not be read as a failure, not as a sent code", async () => {
    renderPage(async () => ({ error: "服务暂时不可用，请稍后重试" }));
    type("手机号", "13812345678");
    await act(async () => fireEvent.click(button("获取验证码")));
    expect(screen.getByRole("alert")).toHaveTextContent("服务暂时不可用，请稍后重试");
    expect(screen.queryByText("验证码已发送，5 分钟内有效")).toBeNull();
    expect(button("获取验证码")).toBeEnabled();
  });

  it("drops the pending step when the page goes away", async () => {
    vi.useFakeTimers();
    const { unmount } = render(
      <LoginPage
        onLogin={vi.fn()}
        onLegal={vi.fn()}
        request={(async () => ({ retry_after: 60 })) as ApiRequest}
      />,
    );
    // The first frame passes, and the controls' ripple layers wait for it no longer.
    act(() => vi.runAllTimers());
    type("手机号", "13812345678");
    await act(async () => fireEvent.click(button("获取验证码")));
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("legal links", () => {
  it.each([
    ["《用户协议》", "用户协议"],
    ["《隐私政策》", "隐私政策"],
  ])("%s asks for its document and leaves the box as it was", async (label, title) => {
    const { onLegal, request } = renderPage(async () => ({}));
    const user = userEvent.setup();
    await user.click(button(label));
    expect(onLegal).toHaveBeenCalledWith(title);
    expect(field("我已阅读并同意")).not.toBeChecked();
    expect(request).not.toHaveBeenCalled();
  });
});

describe("keyboard", () => {
  const tabNamed = (name: string) => screen.getByRole("tab", { name });

  // Arrows, Home and End move the focus among the tabs (wrapping round); only Enter or Space
  // chooses the focused one. One tab is in the Tab order: the focused one, else the chosen one.
  it.each([
    ["{ArrowRight}", "密码登录", "验证码登录"],
    ["{ArrowRight}{ArrowRight}", "验证码登录", "验证码登录"],
    ["{ArrowLeft}", "密码登录", "验证码登录"],
    ["{End}", "密码登录", "验证码登录"],
    ["{End}{Home}", "验证码登录", "验证码登录"],
    ["{ArrowDown}{ArrowUp}", "验证码登录", "验证码登录"],
    ["{ArrowRight}{Enter}", "密码登录", "密码登录"],
    ["{ArrowLeft} ", "密码登录", "密码登录"],
    ["{ArrowRight} {ArrowLeft}", "验证码登录", "密码登录"],
  ])("tabs: %s focuses %s and leaves %s chosen", async (keys, focused, chosen) => {
    renderPage(async () => ({}));
    const user = userEvent.setup();
    await user.tab();
    expect(tabNamed("验证码登录")).toHaveFocus();
    await user.keyboard(keys);
    expect(tabNamed(focused)).toHaveFocus();
    expect(tabNamed(chosen)).toHaveAttribute("aria-selected", "true");
    const reachable = screen.getAllByRole("tab").filter((tab) => tab.tabIndex === 0);
    expect(reachable).toEqual([tabNamed(focused)]);

    await user.tab();
    expect(field("手机号")).toHaveFocus();
    await user.tab({ shift: true });
    expect(tabNamed(chosen)).toHaveFocus();
  });

  it.each([
    [" ", true],
    ["  ", false],
    ["{Enter}", false],
  ])("the agreement box after the code field: %j leaves it ticked: %s", async (keys, ticked) => {
    const { request } = renderPage(async () => ({}));
    const user = userEvent.setup();
    await user.click(field("手机号"));
    await user.tab();
    expect(field("验证码")).toHaveFocus();
    // The code button is skipped while no valid number is typed.
    await user.tab();
    expect(field("我已阅读并同意")).toHaveFocus();
    await user.keyboard(keys);
    expect(field("我已阅读并同意")).toHaveProperty("checked", ticked);
    expect(request).not.toHaveBeenCalled();
  });
});
