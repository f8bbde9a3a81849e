/** How long a test waits for the page or its promises to settle: a loaded CI machine is slow. */
export const SETTLE_TIMEOUT_MS = 15_000;

/** `vi.waitFor` options with that limit (its own default gives up after 1 s). */
export const SETTLE = { timeout: SETTLE_TIMEOUT_MS };
