// The service origin is one build setting shared by the page (API_BASE_URL) and the shell's
// content-security policy. Unset, a plain build talks to the stand-in service on loopback.
export const DEFAULT_SERVICE_ORIGIN = "http://127.0.0.1:8787";

/**
 * The origin the page calls. The shell's build takes the same text for the content-security
 * policy and the update endpoint with only its trailing slashes removed, so anything the URL
 * parser would rewrite (blanks, upper case, a default port, a host outside ASCII) is refused:
 * the two halves would otherwise disagree, and the page could not reach the service or the
 * program would look for updates elsewhere.
 */
export function serviceOrigin(env: NodeJS.ProcessEnv = process.env): string {
  const value = env.SERVICE_ORIGIN ?? "";
  if (!value) return DEFAULT_SERVICE_ORIGIN;
  const url = URL.canParse(value) ? new URL(value) : null;
  if (!url || value.replace(/\/+$/, "") !== url.origin) {
    const written = url && url.origin !== "null" ? ` (written as ${url.origin})` : "";
    throw new Error(`SERVICE_ORIGIN must be a bare origin${written}, got "${value}"`);
  }
  return url.origin;
}
