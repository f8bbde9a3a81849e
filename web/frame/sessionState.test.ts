import { describe, expect, it } from "vitest";
import { initialSessionState, sessionReducer } from "./sessionState";
import type { SessionAction, SessionState } from "./sessionState";

const USER = { display_name: "林青", phone: "13812345678", has_password: true };
const OTHER = { display_name: "周敏", phone: "13900001111", has_password: false };
const signedIn: SessionState = { ...initialSessionState(""), user: USER, sessionKey: 3 };

const run = (state: SessionState, ...actions: SessionAction[]) =>
  actions.reduce(sessionReducer, state);

describe("session transitions", () => {
  it.each([
    ["a stored token starts loading", initialSessionState("tok"), [], { accountLoading: true }],
    ["no token starts signed out", initialSessionState(""), [], { accountLoading: false }],
    [
      "a retry keeps the key and clears the alert only on success",
      { ...signedIn, rootError: "x" },
      [
        { type: "retryStarted" },
        { type: "accountLoaded", user: USER, clearError: true, sessionKey: 3 },
      ],
      { sessionKey: 3, rootError: "", accountLoading: false },
    ],
    [
      "an account asked for before another sign-in ends the loading but keeps the new user",
      { ...initialSessionState("tok"), sessionKey: 3 },
      [
        { type: "signedIn", user: OTHER },
        { type: "accountLoaded", user: USER, clearError: true, sessionKey: 3 },
      ],
      { user: OTHER, sessionKey: 4, accountLoading: false },
    ],
    [
      "a rejected retry ends signed out with the message",
      { ...signedIn, rootError: "x", dirty: true },
      [
        { type: "retryStarted" },
        { type: "forcedSignOut" },
        { type: "accountFailed", message: "失效", sessionKey: 3 },
      ],
      { user: null, sessionKey: 4, rootError: "失效", accountLoading: false, dirty: false },
    ],
    [
      "a refused sign-out's message shows on the sign-in page its forced sign-out left",
      signedIn,
      [{ type: "forcedSignOut" }, { type: "signOutFailed", message: "失效", sessionKey: 3 }],
      { user: null, sessionKey: 4, rootError: "失效" },
    ],
    [
      "a failed sign-out of an ended session shows nothing over the next sign-in",
      signedIn,
      [
        { type: "forcedSignOut" },
        { type: "signedIn", user: OTHER },
        { type: "signOutFailed", message: "旧消息", sessionKey: 3 },
      ],
      { user: OTHER, sessionKey: 5, rootError: "" },
    ],
    [
      "an account call that fails after another sign-in ends the loading and shows nothing",
      { ...initialSessionState("tok"), sessionKey: 3 },
      [
        { type: "signedIn", user: OTHER },
        { type: "accountFailed", message: "旧消息", sessionKey: 3 },
      ],
      { user: OTHER, sessionKey: 4, rootError: "", accountLoading: false },
    ],
    [
      "a sign-in clears the alert and bumps the key",
      { ...initialSessionState(""), rootError: "失效", sessionKey: 4 },
      [{ type: "signedIn", user: USER }],
      { user: USER, rootError: "", sessionKey: 5 },
    ],
    [
      "a sign-out keeps the alert and bumps the key",
      { ...signedIn, rootError: "旧消息" },
      [{ type: "signedOut" }],
      { user: null, rootError: "旧消息", sessionKey: 4 },
    ],
    [
      "an account change of the current session replaces the user",
      signedIn,
      [{ type: "userChanged", user: { ...USER, display_name: "新名" }, sessionKey: 3 }],
      { user: { ...USER, display_name: "新名" } },
    ],
    [
      "an account change from an ended session is dropped",
      signedIn,
      [{ type: "signedOut" }, { type: "userChanged", user: USER, sessionKey: 3 }],
      { user: null, sessionKey: 4 },
    ],
    [
      "a refused sign-out changes nothing but the alert",
      { ...signedIn, dirty: true },
      [{ type: "signOutRefused" }],
      {
        user: USER,
        dirty: true,
        sessionKey: 3,
        rootError: "请先在识别页面保存纠错结果，再退出登录",
      },
    ],
  ] as [string, SessionState, SessionAction[], Partial<SessionState>][])(
    "%s",
    (_name, start, actions, expected) => {
      expect(run(start, ...actions)).toMatchObject(expected);
    },
  );
});
