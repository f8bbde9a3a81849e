import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiRequest } from "../service/apiRequest";
import { LOGOUT_EVENT, SESSION_STORAGE_KEY } from "../service/session";
import type { RecognitionWorkspaceProps } from "../workspace/RecognitionWorkspace";
import { App } from "./App";
import { firstScreenMarkup } from "./firstScreen";

// Widget-heavy renders are slow on a loaded machine; this is a hang guard, not a speed check.
vi.setConfig({ testTimeout: 30_000 });

const stubs = vi.hoisted(() => ({
  workspaceMounts: 0,
  catalogueMounts: 0,
  catalogueFails: false,
  pendingUpdate: null as null | { version: string; currentVersion: string },
  updateDialogFails: false,
  /** The unsaved-corrections flag that the root last handed to the update checks. */
  updatesDirty: false,
  checkForUpdate: vi.fn(async () => {}),
  dismissUpdate: vi.fn(),
}));

// The workspace stand-in reports its flag only when told, so the root's own copy is what counts.
vi.mock("../workspace/RecognitionWorkspace", () => ({
  RecognitionWorkspace: ({ page, onDirty }: RecognitionWorkspaceProps) => {
    useEffect(() => void (stubs.workspaceMounts += 1), []);
    return (
      <div data-testid="workspace">
        workspace {page}
        <button onClick={() => onDirty(true)}>mark dirty</button>
        <button onClick={() => onDirty(false)}>mark saved</button>
      </div>
    );
  },
}));
vi.mock("../catalogue/SpeciesCataloguePage", () => ({
  SpeciesCataloguePage: () => {
    if (stubs.catalogueFails) throw new Error("the catalogue page failed");
    useEffect(() => void (stubs.catalogueMounts += 1), []);
    return <div data-testid="catalogue">catalogue</div>;
  },
}));
vi.mock("../updates/useUpdates", () => ({
  useUpdates: (dirty: boolean) => {
    stubs.updatesDirty = dirty;
    return {
      updateStatus: "",
      pendingUpdate: stubs.pendingUpdate,
      installingUpdate: false,
      checkForUpdate: stubs.checkForUpdate,
      installUpdate: async () => {},
      dismissUpdate: stubs.dismissUpdate,
    };
  },
}));
vi.mock("../updates/UpdateDialog", () => ({
  UpdateDialog: ({ open }: { open: boolean }) => {
    if (stubs.updateDialogFails) throw new Error("the update dialog failed");
    return open ? <div role="alertdialog">新版本</div> : null;
  },
}));

const USER = { display_name: "林青", phone: "13812345678", has_password: true };

type Reply = [status: number, body?: unknown] | Promise<[number, unknown?]>;

/** A fake service: "METHOD /path" → reply; every request is recorded with its headers. */
function serve(routes: Record<string, Reply | (() => Reply)>) {
  const calls: { route: string; authorization: string | null; body: unknown }[] = [];
  const fetchMock = vi.fn(async (url: string, init: RequestInit = {}) => {
    const route = `${init.method ?? "GET"} ${new URL(url).pathname}`;
    const headers = new Headers(init.headers);
    calls.push({
      route,
      authorization: headers.get("Authorization"),
      body: init.body ? JSON.parse(String(init.body)) : undefined,
    });
    const handler = routes[route];
    if (!handler) throw new Error(`unexpected ${route}`);
    const [status, body] = await (typeof handler === "function" ? handler() : handler);
    return new Response(body === undefined ? null : JSON.stringify(body), { status });
  });
  vi.stubGlobal("fetch", fetchMock);
  return calls;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const nav = (label: string) =>
  within(screen.getByRole("navigation", { name: "主导航" })).getByRole("button", { name: label });

/** Dialogs fade out; wait until none is left, so the page behind is reachable again. */
const noDialogLeft = () =>
  waitFor(() => expect(screen.queryByRole("dialog", { hidden: true })).toBeNull());

async function closeWelcome(user = userEvent.setup()) {
  await user.click(screen.getByRole("button", { name: "我已了解，开始使用" }));
  await waitFor(() =>
    expect(screen.queryByRole("dialog", { name: "欢迎使用澄禾显微AI", hidden: true })).toBeNull(),
  );
}

/** Clicks the area around the dialog's paper, over its backdrop. */
function clickBackdrop(dialog: HTMLElement) {
  const container = dialog.parentElement as HTMLElement;
  fireEvent.mouseDown(container);
  fireEvent.click(container);
}

async function signInByCode(user = userEvent.setup()) {
  await user.type(screen.getByLabelText("手机号"), USER.phone);
  await user.type(screen.getByLabelText("验证码"), "123456");
  await user.click(screen.getByLabelText("我已阅读并同意"));
  await user.click(screen.getByRole("button", { name: "登录" }));
}

beforeEach(() => {
  stubs.workspaceMounts = 0;
  stubs.catalogueFails = false;
  stubs.catalogueMounts = 0;
  stubs.pendingUpdate = null;
  stubs.updateDialogFails = false;
  stubs.dismissUpdate.mockClear();
  localStorage.setItem("tavirel-last-version", "0.2.7");
});
afterEach(() => vi.unstubAllGlobals());

describe("start-up", () => {
  it("without a token sends nothing and shows the sign-in page under the welcome dialog", () => {
    const calls = serve({});
    render(<App />);
    expect(screen.getByRole("dialog", { name: "欢迎使用澄禾显微AI" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "欢迎登录", hidden: true })).toBeInTheDocument();
    expect(calls).toEqual([]);
  });

  it("with a token shows the welcome dialog and the progress indicator while the account loads", async () => {
    localStorage.setItem(SESSION_STORAGE_KEY, "tok");
    const account = deferred<[number, unknown]>();
    const calls = serve({ "GET /api/account": account.promise });
    render(<App />);
    expect(screen.getByRole("progressbar", { hidden: true })).toBeInTheDocument();
    expect(calls).toEqual([
      { route: "GET /api/account", authorization: "Bearer tok", body: undefined },
    ]);
    // The welcome dialog does not wait for the account, and closes while it is still loading.
    await closeWelcome();
    expect(screen.getByRole("progressbar")).toBeInTheDocument();
    await act(async () => account.resolve([200, USER]));
    expect(await screen.findByTestId("workspace")).toHaveTextContent("workspace recognize");
    expect(screen.queryByRole("progressbar")).not.toBeInTheDocument();
  });

  // The page document holds a still picture of the first screen until the first render.
  it.each([
    ["without a token", false],
    ["with a token", true],
  ])("replaces the still first screen with the same sidebar and dialog (%s)", (_name, token) => {
    if (token) localStorage.setItem(SESSION_STORAGE_KEY, "tok");
    serve(token ? { "GET /api/account": deferred<[number, unknown]>().promise } : {});
    const root = document.body.appendChild(document.createElement("div"));
    root.innerHTML = firstScreenMarkup();
    // The only element of each, as a copy without the ids that each render counts on its own, its
    // texts joined as a parsed document's are.
    const drawn = (selector: string) => {
      const found = document.querySelectorAll(selector);
      expect(found).toHaveLength(1);
      const copy = found[0].cloneNode(true) as Element;
      copy.normalize();
      for (const element of [copy, ...copy.querySelectorAll("*")]) {
        element.removeAttribute("id");
        element.removeAttribute("aria-labelledby");
      }
      return copy;
    };
    const still = { sidebar: drawn(".sidebar"), dialog: drawn(".welcome-dialog") };

    render(<App />, { container: root });
    expect(document.querySelector(".first-screen")).toBeNull();
    expect(drawn(".sidebar").isEqualNode(still.sidebar)).toBe(true);
    expect(drawn(".welcome-dialog").isEqualNode(still.dialog)).toBe(true);
  });

  it("keeps the welcome dialog open on backdrop clicks and Escape", () => {
    serve({});
    render(<App />);
    const dialog = screen.getByRole("dialog", { name: "欢迎使用澄禾显微AI" });
    clickBackdrop(dialog);
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "欢迎使用澄禾显微AI" })).toBeVisible();
  });
});

describe("what's new", () => {
  it.each([
    ["first start", null],
    ["an older version", "0.2.6"],
  ])("shows once per version after the welcome dialog (%s)", async (_name, stored) => {
    serve({});
    if (stored === null) localStorage.removeItem("tavirel-last-version");
    else localStorage.setItem("tavirel-last-version", stored);
    const first = render(<App />);
    expect(localStorage.getItem("tavirel-last-version")).toBe(stored);
    await closeWelcome();
    const notes = await screen.findByRole("dialog", { name: "更新说明 · v0.2.7" });
    expect(within(notes).getAllByText(/^• /)).toHaveLength(2);
    // Stored at once, before the dialog is closed.
    expect(localStorage.getItem("tavirel-last-version")).toBe("0.2.7");
    first.unmount();

    render(<App />);
    await closeWelcome();
    expect(screen.queryByRole("dialog", { hidden: true })).toBeNull();
  });

  it("opens from the about card without touching the stored version", async () => {
    localStorage.setItem(SESSION_STORAGE_KEY, "tok");
    localStorage.setItem("tavirel-last-version", "0.1.0-other");
    serve({ "GET /api/account": [200, USER] });
    const user = userEvent.setup();
    render(<App />);
    await waitFor(() => expect(screen.queryByRole("progressbar", { hidden: true })).toBeNull());
    await closeWelcome(user);
    await user.keyboard("{Escape}");
    await noDialogLeft();
    localStorage.setItem("tavirel-last-version", "kept");
    await user.click(nav("我的"));
    await user.click(await screen.findByRole("button", { name: "更新说明" }));
    expect(await screen.findByRole("dialog", { name: "更新说明 · v0.2.7" })).toBeInTheDocument();
    expect(localStorage.getItem("tavirel-last-version")).toBe("kept");
  });

  it("holds a found update back until both the welcome and the what's-new dialogs are closed", async () => {
    serve({});
    localStorage.removeItem("tavirel-last-version");
    stubs.pendingUpdate = { version: "0.2.8", currentVersion: "0.2.7" };
    const user = userEvent.setup();
    render(<App />);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await closeWelcome(user);
    expect(screen.getByRole("dialog", { name: "更新说明 · v0.2.7" })).toBeInTheDocument();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await user.click(screen.getByRole("button", { name: "知道了" }));
    expect(await screen.findByRole("alertdialog")).toHaveTextContent("新版本");
  });

  it("a new-version dialog that fails to show can still be dismissed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    serve({});
    stubs.pendingUpdate = { version: "0.2.8", currentVersion: "0.2.7" };
    stubs.updateDialogFails = true;
    const user = userEvent.setup();
    render(<App />);
    await closeWelcome(user);
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("内容加载失败，请重试");
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(stubs.dismissUpdate).toHaveBeenCalledTimes(1);
  });
});

async function startSignedIn(routes: Parameters<typeof serve>[0] = {}) {
  localStorage.setItem(SESSION_STORAGE_KEY, "tok");
  const calls = serve({ "GET /api/account": [200, USER], ...routes });
  const user = userEvent.setup();
  render(<App />);
  await closeWelcome(user);
  await screen.findByTestId("workspace");
  return { calls, user };
}

describe("session", () => {
  it("refuses sign-out while the workspace holds unsaved corrections, sending nothing", async () => {
    const { calls, user } = await startSignedIn({ "POST /api/account/logout": [204] });
    await user.click(screen.getByRole("button", { name: "mark dirty" }));
    await user.click(nav("我的"));
    await user.click(await screen.findByRole("button", { name: "退出登录" }));
    expect(screen.getByRole("alert")).toHaveTextContent("请先在识别页面保存纠错结果，再退出登录");
    expect(calls.map((call) => call.route)).toEqual(["GET /api/account"]);
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBe("tok");
    expect(screen.getByRole("heading", { name: "我的" })).toBeInTheDocument();
  });

  it("signs out, keeps the page and builds a fresh workspace at the next sign-in", async () => {
    const { calls, user } = await startSignedIn({
      "POST /api/account/logout": [204],
      "POST /api/auth/login": [200, { token: "new", user: USER }],
    });
    await user.click(nav("我的"));
    await user.click(await screen.findByRole("button", { name: "退出登录" }));
    expect(await screen.findByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBeNull();
    expect(calls[1]).toMatchObject({
      route: "POST /api/account/logout",
      authorization: "Bearer tok",
    });

    await signInByCode(user);
    expect(await screen.findByRole("heading", { name: "我的" })).toBeInTheDocument();
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBe("new");
    expect(stubs.workspaceMounts).toBe(2);
  });

  it("a double click on 退出登录 signs out once, without an error after it", async () => {
    // The service revokes the token at the first sign-out and answers 401 to any later one;
    // both clicks land while the first call is still on its way.
    const answer = deferred<[number, unknown?]>();
    let revoked = false;
    const { calls, user } = await startSignedIn({
      "POST /api/account/logout": () => {
        if (revoked) return [401, { error: "登录已失效，请重新登录" }];
        revoked = true;
        return answer.promise;
      },
    });
    await user.click(nav("我的"));
    await user.dblClick(await screen.findByRole("button", { name: "退出登录" }));
    await act(async () => {
      answer.resolve([204]);
      await new Promise((settled) => setTimeout(settled, 0));
    });
    expect(await screen.findByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    expect(calls.filter((call) => call.route === "POST /api/account/logout")).toHaveLength(1);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("corrections made while the sign-out call runs go with the workspace, flag and all", async () => {
    const answer = deferred<[number, unknown?]>();
    const { user } = await startSignedIn({ "POST /api/account/logout": () => answer.promise });
    await user.click(nav("我的"));
    await user.click(await screen.findByRole("button", { name: "退出登录" }));
    await user.click(nav("识别"));
    await user.click(screen.getByRole("button", { name: "mark dirty" }));
    expect(stubs.updatesDirty).toBe(true);
    await act(async () => answer.resolve([204]));
    expect(await screen.findByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    // Nothing is left to save, so an update may be installed.
    expect(stubs.updatesDirty).toBe(false);
  });

  it("a sign-out call that answers after a forced sign-out and a new sign-in leaves the new session", async () => {
    const answer = deferred<[number, unknown?]>();
    const OTHER = { display_name: "周敏", phone: "13900001111", has_password: false };
    const { user } = await startSignedIn({
      "POST /api/account/logout": () => answer.promise,
      "GET /api/images": [401, { error: "登录已失效，请重新登录" }],
      "POST /api/auth/login": [200, { token: "new", user: OTHER }],
    });
    await user.click(nav("我的"));
    await user.click(await screen.findByRole("button", { name: "退出登录" }));
    // Another call of the old session is refused meanwhile: the session ends by force.
    await act(() => apiRequest("/api/images").catch(() => undefined));
    expect(await screen.findByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    await signInByCode(user);
    expect(await screen.findByRole("heading", { name: OTHER.display_name })).toBeInTheDocument();
    await user.click(nav("识别"));
    await user.click(screen.getByRole("button", { name: "mark dirty" }));

    await act(async () => {
      answer.resolve([204]);
      await new Promise((settled) => setTimeout(settled, 0));
    });
    expect(screen.getByTestId("workspace")).toBeVisible();
    expect(screen.queryByRole("heading", { name: "欢迎登录" })).toBeNull();
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBe("new");
    expect(stubs.updatesDirty).toBe(true);
  });

  it("keeps the session when the sign-out call fails", async () => {
    const { user } = await startSignedIn({
      "POST /api/account/logout": [500, { error: "稍后再试" }],
    });
    await user.click(nav("我的"));
    await user.click(await screen.findByRole("button", { name: "退出登录" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("稍后再试");
    expect(screen.getByRole("heading", { name: "我的" })).toBeInTheDocument();
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBe("tok");
    await user.click(within(screen.getByRole("alert")).getByRole("button", { name: "关闭" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("on a forced sign-out drops the user, clears the unsaved flag and keeps the page", async () => {
    const { calls, user } = await startSignedIn({
      "POST /api/auth/login": [200, { token: "new", user: USER }],
      "POST /api/account/logout": [204],
    });
    await user.click(screen.getByRole("button", { name: "mark dirty" }));
    await user.click(nav("我的"));
    act(() => {
      localStorage.removeItem(SESSION_STORAGE_KEY);
      window.dispatchEvent(new Event(LOGOUT_EVENT));
    });
    expect(await screen.findByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    expect(nav("我的")).toHaveAttribute("aria-current", "page");

    await signInByCode(user);
    expect(await screen.findByRole("heading", { name: "我的" })).toBeInTheDocument();
    // The corrections went with the old workspace, so sign-out is no longer refused.
    await user.click(await screen.findByRole("button", { name: "退出登录" }));
    expect(await screen.findByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    expect(calls.map((call) => call.route)).toContain("POST /api/account/logout");
  });

  it.each([
    ["succeeds", [200, USER] as Reply, null],
    ["fails", [503, {}] as Reply, "请求未完成（503）"],
  ])(
    "重试 after a refused sign-out that %s keeps the workspace and its unsaved corrections",
    async (_, reply, message) => {
      const { user } = await startSignedIn();
      await user.click(screen.getByRole("button", { name: "mark dirty" }));
      await user.click(nav("我的"));
      await user.click(await screen.findByRole("button", { name: "退出登录" }));
      const retried = serve({ "GET /api/account": reply });
      await user.click(within(screen.getByRole("alert")).getByRole("button", { name: "重试" }));
      if (message) {
        await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent(message));
      } else {
        await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
      }
      expect(retried.map((call) => call.route)).toEqual(["GET /api/account"]);
      expect(stubs.workspaceMounts).toBe(1);
      expect(screen.queryByRole("progressbar")).toBeNull();
      // Still unsaved: signing out is refused again.
      await user.click(screen.getByRole("button", { name: "退出登录" }));
      expect(screen.getByRole("alert")).toHaveTextContent("请先在识别页面保存纠错结果，再退出登录");
    },
  );

  const OTHER = { display_name: "周敏", phone: "13900001111", has_password: false };
  const signOut = (user: ReturnType<typeof userEvent.setup>) =>
    user.click(screen.getByRole("button", { name: "退出登录" }));
  it.each([
    ["a sign-out", signOut, "欢迎登录"],
    [
      "a forced sign-out",
      async () =>
        act(() => {
          localStorage.removeItem(SESSION_STORAGE_KEY);
          window.dispatchEvent(new Event(LOGOUT_EVENT));
        }),
      "欢迎登录",
    ],
    [
      "a sign-out and another account's sign-in",
      async (user: ReturnType<typeof userEvent.setup>) => {
        await signOut(user);
        await signInByCode(user);
      },
      OTHER.display_name,
    ],
  ])("a nickname answer that comes after %s changes nothing", async (_, endSession, heading) => {
    const answer = deferred<[number, unknown?]>();
    const { user } = await startSignedIn({
      "PUT /api/account": () => answer.promise,
      "POST /api/account/logout": [204],
      "POST /api/auth/login": [200, { token: "other", user: OTHER }],
    });
    await user.click(nav("我的"));
    const nickname = await screen.findByLabelText("昵称");
    await user.clear(nickname);
    await user.type(nickname, "旧账号");
    await user.click(screen.getByRole("button", { name: "保存" }));
    await endSession(user);
    expect(await screen.findByRole("heading", { name: heading })).toBeInTheDocument();

    await act(async () => {
      answer.resolve([200, { ...USER, display_name: "旧账号" }]);
      await new Promise((settled) => setTimeout(settled, 0));
    });
    expect(screen.getByRole("heading", { name: heading })).toBeInTheDocument();
    expect(screen.queryByText("旧账号")).toBeNull();
  });

  /**
   * A refused sign-out shows "重试", whose account call (carrying the session's token) is held
   * back; the corrections get saved meanwhile, so the next sign-out goes through.
   */
  async function signOutWhileRetryRuns(routes: Parameters<typeof serve>[0] = {}) {
    const { user } = await startSignedIn({ "POST /api/account/logout": [204] });
    await user.click(screen.getByRole("button", { name: "mark dirty" }));
    await user.click(nav("我的"));
    await user.click(await screen.findByRole("button", { name: "退出登录" }));
    const answer = deferred<[number, unknown?]>();
    serve({
      "GET /api/account": () => answer.promise,
      "POST /api/account/logout": [204],
      ...routes,
    });
    await user.click(within(screen.getByRole("alert")).getByRole("button", { name: "重试" }));
    fireEvent.click(screen.getByRole("button", { name: "mark saved", hidden: true }));
    await user.click(screen.getByRole("button", { name: "退出登录" }));
    return { user, answer, signedOut: screen.findByRole("heading", { name: "欢迎登录" }) };
  }

  it("an account answer of 重试 that comes after a sign-out does not sign the user back in", async () => {
    const { answer, signedOut } = await signOutWhileRetryRuns();
    expect(await signedOut).toBeInTheDocument();

    await act(async () => {
      answer.resolve([200, USER]);
      await new Promise((settled) => setTimeout(settled, 0));
    });
    expect(screen.getByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    expect(screen.queryByRole("progressbar")).toBeNull();
  });

  it("a 401 to the signed-out session's 重试 that comes after a new sign-in leaves the new session", async () => {
    const { user, answer, signedOut } = await signOutWhileRetryRuns({
      "POST /api/auth/login": [200, { token: "new", user: USER }],
    });
    await signedOut;
    await signInByCode(user);
    expect(await screen.findByRole("heading", { name: "我的" })).toBeInTheDocument();

    await act(async () => {
      answer.resolve([401, { error: "登录已失效，请重新登录" }]);
      await new Promise((settled) => setTimeout(settled, 0));
    });
    expect(screen.getByRole("heading", { name: "我的" })).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "欢迎登录" })).toBeNull();
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBe("new");
  });

  /** Ends the session by force (another call of it is refused) and signs OTHER in. */
  async function forcedSignOutAndSignIn(user: ReturnType<typeof userEvent.setup>) {
    await act(() => apiRequest("/api/images").catch(() => undefined));
    expect(await screen.findByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    await signInByCode(user);
    expect(await screen.findByRole("heading", { name: OTHER.display_name })).toBeInTheDocument();
  }

  it.each([
    [
      "退出登录",
      "POST /api/account/logout",
      (user: ReturnType<typeof userEvent.setup>) => signOut(user),
    ],
    [
      "重试",
      "GET /api/account",
      async (user: ReturnType<typeof userEvent.setup>) => {
        // Refused while unsaved, which shows the alert with 重试; retried with the pages kept.
        fireEvent.click(screen.getByRole("button", { name: "mark dirty", hidden: true }));
        await signOut(user);
        await user.click(within(screen.getByRole("alert")).getByRole("button", { name: "重试" }));
      },
    ],
  ])(
    "a failed %s that answers after a forced sign-out and a new sign-in shows nothing over the new session",
    async (_, route, start) => {
      const { user } = await startSignedIn();
      await user.click(nav("我的"));
      await screen.findByRole("button", { name: "退出登录" });
      const answer = deferred<[number, unknown?]>();
      serve({
        [route]: () => answer.promise,
        "GET /api/images": [401, { error: "登录已失效，请重新登录" }],
        "POST /api/auth/login": [200, { token: "new", user: OTHER }],
      });
      await start(user);
      await forcedSignOutAndSignIn(user);
      expect(screen.queryByRole("alert")).toBeNull();

      await act(async () => {
        answer.resolve([503, { error: "旧会话的请求失败" }]);
        await new Promise((settled) => setTimeout(settled, 0));
      });
      expect(screen.queryByText("旧会话的请求失败")).toBeNull();
      expect(screen.getByRole("heading", { name: OTHER.display_name })).toBeInTheDocument();
    },
  );

  it("a sign-in that answers after 重试 has restored the stored session leaves that session", async () => {
    localStorage.setItem(SESSION_STORAGE_KEY, "tok");
    let down = true;
    const login = deferred<[number, unknown?]>();
    serve({
      "GET /api/account": () => (down ? [503, {}] : [200, USER]),
      "POST /api/auth/login": () => login.promise,
    });
    const user = userEvent.setup();
    render(<App />);
    await closeWelcome(user);
    expect(await screen.findByRole("alert")).toHaveTextContent("请求未完成（503）");
    await signInByCode(user);
    down = false;
    await user.click(screen.getByRole("button", { name: "重试" }));
    await user.click(await screen.findByRole("button", { name: "mark dirty" }));

    await act(async () => {
      login.resolve([200, { token: "other", user: OTHER }]);
      await new Promise((settled) => setTimeout(settled, 0));
    });
    expect(stubs.workspaceMounts).toBe(1);
    expect(stubs.updatesDirty).toBe(true);
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBe("tok");
    await user.click(nav("我的"));
    expect(await screen.findByRole("heading", { name: USER.display_name })).toBeInTheDocument();
  });

  it("shows a rejected token's message, and 重试 asks again without a token", async () => {
    localStorage.setItem(SESSION_STORAGE_KEY, "stale");
    const calls = serve({ "GET /api/account": [401, { error: "登录已失效，请重新登录" }] });
    const user = userEvent.setup();
    render(<App />);
    await closeWelcome(user);
    expect(await screen.findByRole("alert")).toHaveTextContent("登录已失效，请重新登录");
    expect(screen.getByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBeNull();

    await user.click(screen.getByRole("button", { name: "重试" }));
    await waitFor(() => expect(calls).toHaveLength(2));
    expect(calls[1]).toEqual({ route: "GET /api/account", authorization: null, body: undefined });
    expect(await screen.findByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("登录已失效，请重新登录");
  });

  it.each([
    ["an empty body", [200] as Reply],
    ["a null", [200, null] as Reply],
  ])(
    "an account answer of %s signs no one in and shows the failure with 重试",
    async (_, reply) => {
      localStorage.setItem(SESSION_STORAGE_KEY, "tok");
      serve({ "GET /api/account": reply });
      render(<App />);
      await closeWelcome();
      expect(await screen.findByRole("alert")).toHaveTextContent("服务暂时不可用，请稍后重试");
      expect(screen.getByRole("button", { name: "重试" })).toBeInTheDocument();
      expect(screen.getByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
      expect(screen.queryByTestId("workspace")).toBeNull();
      expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBe("tok");
    },
  );

  it("重试 that succeeds signs in and empties the alert", async () => {
    localStorage.setItem(SESSION_STORAGE_KEY, "tok");
    let down = true;
    serve({
      "GET /api/account": () => (down ? [503, {}] : [200, USER]),
    });
    const user = userEvent.setup();
    render(<App />);
    await closeWelcome(user);
    expect(await screen.findByRole("alert")).toHaveTextContent("请求未完成（503）");
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBe("tok");
    down = false;
    await user.click(screen.getByRole("button", { name: "重试" }));
    expect(await screen.findByTestId("workspace")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("navigation", () => {
  it("changes the page while signed out and shows the chosen page after sign-in", async () => {
    serve({ "POST /api/auth/login": [200, { token: "t", user: USER }] });
    const user = userEvent.setup();
    render(<App />);
    await closeWelcome(user);
    await user.click(nav("显微镜"));
    expect(nav("显微镜")).toHaveAttribute("aria-current", "page");
    expect(screen.getByRole("heading", { name: "欢迎登录" })).toBeInTheDocument();
    await signInByCode(user);
    expect(
      await screen.findByRole("heading", { name: "显微镜连接，敬请期待" }),
    ).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "先导入图片识别" }));
    expect(screen.getByTestId("workspace")).toBeVisible();
    expect(nav("识别")).toHaveAttribute("aria-current", "page");
  });

  it("keeps the workspace mounted across pages and mounts the catalogue per visit", async () => {
    const { user } = await startSignedIn();
    const workspace = screen.getByTestId("workspace");
    for (const label of ["历史", "支持物种", "我的", "支持物种", "识别"])
      await user.click(nav(label));
    expect(screen.getByTestId("workspace")).toBe(workspace);
    expect(stubs.workspaceMounts).toBe(1);
    expect(stubs.catalogueMounts).toBe(2);
    await user.click(nav("支持物种"));
    expect(await screen.findByTestId("catalogue")).toBeInTheDocument();
    expect(screen.getByTestId("workspace")).not.toBeVisible();
    expect(stubs.catalogueMounts).toBe(3);
  });

  it("shows a page that fails in its place, with the sidebar and the workspace kept", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { user } = await startSignedIn();
    stubs.catalogueFails = true;
    await user.click(nav("支持物种"));
    expect(await screen.findByText("内容加载失败，请重试")).toBeInTheDocument();
    stubs.catalogueFails = false;
    await user.click(screen.getByRole("button", { name: "重试" }));
    expect(await screen.findByTestId("catalogue")).toBeInTheDocument();
    await user.click(nav("识别"));
    expect(screen.getByTestId("workspace")).toBeVisible();
    expect(stubs.workspaceMounts).toBe(1);
  });

  it("runs the manual update check from the about card", async () => {
    const { user } = await startSignedIn();
    await user.click(nav("我的"));
    await user.click(await screen.findByRole("button", { name: "检查更新" }));
    expect(stubs.checkForUpdate).toHaveBeenCalledWith(true);
  });
});
