import "@testing-library/jest-dom/vitest";
import { afterEach } from "vitest";

// Node-environment suites (the stand-in service, stylesheet rules) have no DOM to clean.
afterEach(async () => {
  if (typeof document === "undefined") return;
  const { cleanup } = await import("@testing-library/react");
  cleanup();
  localStorage.clear();
});
