import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { tmpdir } from "node:os";
import { join } from "node:path";

// The canvas benchmark's page: the real canvas panel on synthetic data, built apart from the
// application into a temporary folder as one classic script (no chunks, styles inside), so that
// the same script also runs when handed to the desktop program's page through its driver.
export default defineConfig({
  root: fileURLToPath(new URL("./canvas", import.meta.url)),
  base: "/",
  plugins: [react()],
  logLevel: "warn",
  build: {
    outDir: process.env.BENCH_PAGE_OUT_DIR || join(tmpdir(), "velmoc-canvas-bench"),
    emptyOutDir: true,
    target: "es2022",
    chunkSizeWarningLimit: 4000,
    rollupOptions: { output: { format: "iife", inlineDynamicImports: true } },
  },
});
