import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Local dates in the tests read as in China. Set here, before any test process or thread starts:
// the time zone a running process has already read does not follow later changes of TZ.
process.env.TZ = "Asia/Shanghai";

export default defineConfig({
  plugins: [react()],
  define: { __SERVICE_ORIGIN__: JSON.stringify("https://service.test") },
  test: {
    environment: "jsdom",
    include: [
      "web/**/*.test.{ts,tsx}",
      "tests/service/**/*.test.ts",
      "tests/bridge/**/*.test.ts",
      "web/build/**/*.test.ts",
      "bench/**/*.test.ts",
    ],
    setupFiles: ["./web/test/setup.ts"],
    restoreMocks: true,
    // Widget-heavy component tests are slow in jsdom on a loaded machine; these are limits, not goals.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
