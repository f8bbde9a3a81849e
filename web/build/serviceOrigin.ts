// The service origin is one build setting shared by the page (API_BASE_URL) and the shell's
// content-security policy. Unset, a plain build talks to the stand-in service on loopback.
export const DEFAULT_SERVICE_ORIGIN = "http://127.0.0.1:8787";

export function serviceOrigin(env: NodeJS.ProcessEnv = process.env): string {
  const value = (env.SERVICE_ORIGIN ?? "").trim();
  if (!value) return DEFAULT_SERVICE_ORIGIN;
  const url = new URL(value);
  if (url.pathname !== "/" || url.search || url.hash) {
    throw new Error(`SERVICE_ORIGIN must be a bare origin, got ${value}`);
  }
  return url.origin;
}
