import type { User } from "../service/session";

/** The session as the root holds it: who is signed in, whether the account loads, the root alert. */
export interface SessionState {
  user: User | null;
  accountLoading: boolean;
  rootError: string;
  /** Identity key of the workspace: every change discards it and mounts a fresh one. */
  sessionKey: number;
  /** The root's copy of the workspace's unsaved-corrections flag. */
  dirty: boolean;
}

export type SessionAction =
  | { type: "retryStarted" }
  /** `sessionKey`: the session in which the account was asked for. */
  | { type: "accountLoaded"; user: User; clearError: boolean; sessionKey: number }
  /** `sessionKey` (here and at signOutFailed): the session in which the failed call was sent. */
  | { type: "accountFailed"; message: string; sessionKey: number }
  | { type: "signedIn"; user: User }
  | { type: "signOutRefused" }
  | { type: "signOutFailed"; message: string; sessionKey: number }
  | { type: "signedOut" }
  | { type: "forcedSignOut" }
  /** `sessionKey`: the session in which the change was asked for. */
  | { type: "userChanged"; user: User; sessionKey: number }
  | { type: "dirtyChanged"; dirty: boolean }
  | { type: "rootErrorClosed" };

export const SIGN_OUT_REFUSED_TEXT = "请先在识别页面保存纠错结果，再退出登录";

/** A stored token means the account is fetched at once, so the first render already waits for it. */
export function initialSessionState(storedToken: string): SessionState {
  return {
    user: null,
    accountLoading: storedToken !== "",
    rootError: "",
    sessionKey: 0,
    dirty: false,
  };
}

/**
 * The root alert after a failed call. When someone has signed in since the call was sent, its
 * failure is old news that must not stand over the new session; a call that ended its own
 * session (a 401) still reports on the sign-in page it left.
 */
const failureText = (state: SessionState, failed: { message: string; sessionKey: number }) =>
  state.user !== null && state.sessionKey !== failed.sessionKey ? state.rootError : failed.message;

export function sessionReducer(state: SessionState, action: SessionAction): SessionState {
  switch (action.type) {
    case "retryStarted":
      // Loading replaces the pages and so discards the workspace; with unsaved corrections the
      // account is fetched again behind the pages as they stand.
      return state.dirty ? state : { ...state, accountLoading: true };
    case "accountLoaded":
      // Asked for before a sign-in or sign-out that has happened since: the account no longer
      // speaks for the stored token, so it must not sign anyone in.
      if (action.sessionKey !== state.sessionKey) return { ...state, accountLoading: false };
      return {
        ...state,
        user: action.user,
        accountLoading: false,
        rootError: action.clearError ? "" : state.rootError,
      };
    case "accountFailed":
      return { ...state, rootError: failureText(state, action), accountLoading: false };
    case "signedIn":
      return { ...state, user: action.user, rootError: "", sessionKey: state.sessionKey + 1 };
    case "signOutRefused":
      return { ...state, rootError: SIGN_OUT_REFUSED_TEXT };
    case "signOutFailed":
      return { ...state, rootError: failureText(state, action) };
    case "signedOut":
      // Sign-out starts only without unsaved corrections; any made while its call ran went with
      // the discarded workspace.
      return { ...state, user: null, sessionKey: state.sessionKey + 1, dirty: false };
    case "forcedSignOut":
      // The corrections went with the discarded workspace; the failing call reports its own message.
      return {
        ...state,
        user: null,
        accountLoading: false,
        sessionKey: state.sessionKey + 1,
        dirty: false,
      };
    case "userChanged":
      // An account answer that outlived its session (signed out, or someone else signed in since)
      // must neither sign anyone back in nor show one account's data to another.
      return action.sessionKey === state.sessionKey ? { ...state, user: action.user } : state;
    case "dirtyChanged":
      return state.dirty === action.dirty ? state : { ...state, dirty: action.dirty };
    case "rootErrorClosed":
      return { ...state, rootError: "" };
    default:
      return assertNever(action);
  }
}

function assertNever(value: never): never {
  throw new Error(`unhandled session action ${JSON.stringify(value)}`);
}
