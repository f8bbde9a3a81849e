import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/dom";
import { afterEach } from "vitest";
import { SETTLE_TIMEOUT_MS } from "./waits";

// findBy/waitFor give up after this long; a loaded CI machine renders widgets slowly.
configure({ asyncUtilTimeout: SETTLE_TIMEOUT_MS });

// Node-environment suites (the stand-in service, stylesheet rules) have no DOM to clean.
afterEach(async () => {
  if (typeof document === "undefined") return;
  const { cleanup } = await import("@testing-library/react");
  cleanup();
  localStorage.clear();
});
