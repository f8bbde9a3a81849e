export const SESSION_STORAGE_KEY = "tavirel-session";
export const LOGOUT_EVENT = "tavirel-logout";

/** The stored session token, read afresh every time; "" when none is stored. */
export function getSessionToken(): string {
  return localStorage.getItem(SESSION_STORAGE_KEY) ?? "";
}

export function storeSessionToken(token: string): void {
  localStorage.setItem(SESSION_STORAGE_KEY, token);
}

export function clearSessionToken(): void {
  localStorage.removeItem(SESSION_STORAGE_KEY);
}

/** The signed-in account; members the service adds travel along untouched. */
export interface User {
  display_name: string;
  phone: string;
  has_password: boolean;
  [extra: string]: unknown;
}

/** The body of every failing answer of the service. */
export interface ApiError {
  error: string;
}
