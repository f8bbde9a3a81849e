import { useCallback, useEffect, useReducer, useRef } from "react";
import { answerHolding, type ApiRequest } from "../service/apiRequest";
import { clearSessionToken, getSessionToken, LOGOUT_EVENT } from "../service/session";
import type { User } from "../service/session";
import { initialSessionState, sessionReducer } from "./sessionState";
import type { SessionState } from "./sessionState";

export interface Session extends SessionState {
  onLogin(user: User): void;
  logout(): Promise<void>;
  retry(): Promise<void>;
  setUser(user: User): void;
  setDirty(dirty: boolean): void;
  closeRootError(): void;
}

const messageOf = (error: unknown): string =>
  error instanceof Error ? error.message : String(error);

/**
 * The session rules of the root: the account fetch at mount (after the sign-out listener is in
 * place), sign-in completion, sign-out, the forced sign-out on the logout event, and "重试".
 */
export function useSession(request: ApiRequest): Session {
  const [state, dispatch] = useReducer(sessionReducer, undefined, () =>
    initialSessionState(getSessionToken()),
  );

  const { sessionKey } = state;
  const loadAccount = useCallback(
    async (retry: boolean) => {
      if (retry) dispatch({ type: "retryStarted" });
      try {
        const user = answerHolding<User>(await request("/api/account"), "phone");
        dispatch({ type: "accountLoaded", user, clearError: retry, sessionKey });
      } catch (error) {
        dispatch({ type: "accountFailed", message: messageOf(error), sessionKey });
      }
    },
    [request, sessionKey],
  );

  useEffect(() => {
    const onForcedSignOut = () => dispatch({ type: "forcedSignOut" });
    window.addEventListener(LOGOUT_EVENT, onForcedSignOut);
    if (getSessionToken()) void loadAccount(false);
    return () => window.removeEventListener(LOGOUT_EVENT, onForcedSignOut);
    // Runs once at mount: the start fetch is never repeated by a re-render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const { dirty } = state;
  // A second press while the sign-out call runs would send the revoked token again: its 401
  // would end the session a second time and show an error over the finished sign-out.
  const signingOut = useRef(false);
  const logout = useCallback(async () => {
    if (signingOut.current) return;
    if (dirty) {
      dispatch({ type: "signOutRefused" });
      return;
    }
    signingOut.current = true;
    const token = getSessionToken();
    try {
      await request("/api/account/logout", { method: "POST" });
    } catch (error) {
      dispatch({ type: "signOutFailed", message: messageOf(error), sessionKey });
      return;
    } finally {
      signingOut.current = false;
    }
    // A session ended by force while the call ran is gone already, and one signed in since then
    // is not this sign-out's to end.
    if (getSessionToken() !== token) return;
    clearSessionToken();
    dispatch({ type: "signedOut" });
  }, [dirty, request, sessionKey]);

  const onLogin = useCallback((user: User) => dispatch({ type: "signedIn", user }), []);
  const retry = useCallback(() => loadAccount(true), [loadAccount]);
  // Bound to the session it was handed out in: a screen's call still running when that session
  // ends reports to this callback, not to the next session's.
  const setUser = useCallback(
    (user: User) => dispatch({ type: "userChanged", user, sessionKey }),
    [sessionKey],
  );
  const setDirty = useCallback(
    (flag: boolean) => dispatch({ type: "dirtyChanged", dirty: flag }),
    [],
  );
  const closeRootError = useCallback(() => dispatch({ type: "rootErrorClosed" }), []);

  return { ...state, onLogin, logout, retry, setUser, setDirty, closeRootError };
}
