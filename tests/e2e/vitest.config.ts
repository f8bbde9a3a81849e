import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Browser journeys against the built front end and the stand-in service, one file at a time.
export default defineConfig({
  root: fileURLToPath(new URL("../..", import.meta.url)),
  test: {
    environment: "node",
    include: ["tests/e2e/*.e2e.ts"],
    globalSetup: ["tests/e2e/globalSetup.ts"],
    fileParallelism: false,
    // A real browser against a fresh build on a shared machine: generous, never asserted on.
    testTimeout: 180_000,
    hookTimeout: 600_000,
  },
});
